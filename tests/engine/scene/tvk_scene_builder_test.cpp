// Scene model through the in-memory builder: a scene built with every kind of record and
// parameter type, replayed into a second scene and through the text writer and reader,
// must come back the same; plus the model's own rules (camera chain, ids, materials,
// clearing, status from several threads, bad input).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scene_test_engine.h"
#include "language/tvk_scene_reader.h"
#include "language/tvk_scene_writer.h"
#include "runtime/tvk_memory.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_camera.h"
#include "api/tvk_engine.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_builder.h"
#include "scene/tvk_scene_emit.h"
#include "scene/tvk_shader.h"
#include "base/tvk_shader_definition.h"
#include "scene/tvk_status.h"
#include "capture_sink.h"
#include "recording_builder.h"

namespace
{

// Two scenes count as equal in these tests when this text is equal: tvk_scene_emit replays the
// scene as builder calls and the recorder joins them. State that the emit leaves out is therefore
// not compared.
std::string recorded(tvkScene* scene)
{
    Recording_builder r;
    tvk_scene_emit(scene, &r);
    return r.joined();
}

// The matrices are written row by row with the translation in the last row, so elements 12 to 14
// hold the move (2, 3, 4). The bounds expected in BuildsTheModelItIsGiven are worked out from
// these numbers.
const double kMove[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
// Doubles every axis; used on the body and again on its group, so the two multiply to a factor of
// 4.
const double kScale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};

// Every parameter of a definition gets a value of its own type (types recorded in seen).
void fill_shader(tvkScene_api& b, const char* type, int depth, std::set<int>& seen)
{
    // A failed ASSERT returns from this helper alone and the caller carries on. The check comes
    // first because the definition found below is used without a test for null.
    ASSERT_TRUE(b.begin_shader(nullptr, type)) << type;
    const tvkShader_definition* d = tvk_shader_definition_find(type);
    for (int i = 0; i < d->parameter_count; ++i) {
        const tvkShader_parameter_def& p = d->parameters[i];
        // Notes the type the table declares, before the switch decides whether a value is set.
        // Shader parameters met at depth 1 are noted too although they get no value there.
        seen.insert(p.type);
        // Most values depend on the index i, so that neighbouring parameters of one type differ
        // and a swap shows up in the comparison. For i = 3 the float is 3.5, the integer 4 and the
        // vector ends in 3.
        const float color[3] = {0.1f * static_cast<float>(i), 0.25f, 0.5f};
        const float f = 0.5f + static_cast<float>(i);
        const double vector[3] = {1.5, -2.0, static_cast<double>(i)};
        // Starts at 1, so integer and boolean parameters get a value other than zero even for the
        // first parameter.
        const int32_t n = i + 1;
        double matrix[16];
        std::memcpy(matrix, kMove, sizeof matrix);
        matrix[12] = i;
        // The quotes and the # are there for the text round trip: the writer has to escape them so
        // that the reader gets the same string back.
        const std::string text = "text " + std::to_string(i) + " \"#quoted\"";
        // A string parameter is passed as the address of a char pointer, hence this named pointer;
        // text has to live until the set_parameter call is done.
        const char* str = text.c_str();
        const float window[4] = {-1.0f, 1.0f, -0.5f, 0.5f};
        const int32_t region[4] = {1, 2, 30, 40};
        switch (p.type) {
        case tvkCOLOR:
            b.set_parameter(p.name, p.type, color);
            break;
        case tvkFLOAT:
            b.set_parameter(p.name, p.type, &f);
            break;
        case tvkVECTOR:
            b.set_parameter(p.name, p.type, vector);
            break;
        case tvkINT:
        case tvkBOOLEAN:
            b.set_parameter(p.name, p.type, &n);
            break;
        case tvkMATRIX:
            b.set_parameter(p.name, p.type, matrix);
            break;
        case tvkSTRING:
            b.set_parameter(p.name, p.type, &str);
            break;
        case tvkWINDOW:
            b.set_parameter(p.name, p.type, window);
            break;
        case tvkREGION:
            b.set_parameter(p.name, p.type, region);
            break;
        case tvkSHADER:
            // The depth test ends the recursion: shaders built at depth 1 skip their own shader
            // parameters, so nesting stops after one level.
            if (depth == 0) {
                b.begin_nested_shader();
                fill_shader(b, "texture_rgb", depth + 1, seen);
                // The handle is fetched while the nested block is still open, right after the
                // inner shader ended, and bound to the outer parameter once the block is closed.
                tvkShader* h = b.last_shader();
                b.end_nested_shader();
                b.set_parameter(p.name, tvkSHADER, &h);
            }
            break;
        case tvkARRAY | tvkSHADER:
            if (depth == 0) {
                // Collects the handles of two different shader types, so a replay that loses one
                // or changes their order gives a different record. Each inner shader has its own
                // nested block.
                std::vector<tvkShader*> handles;
                for (const char* inner : {"tvk_plastic", "tvk_metal"}) {
                    b.begin_nested_shader();
                    fill_shader(b, inner, depth + 1, seen);
                    handles.push_back(b.last_shader());
                    b.end_nested_shader();
                }
                tvkArray array{handles.data(), 2};
                b.set_parameter(p.name, p.type, &array);
            }
            break;
        default:
            break;
        }
    }
    // A texture on the first colour parameter: a shader given to a value parameter.
    for (int i = 0; depth == 0 && i < d->parameter_count; ++i)
        if (d->parameters[i].type == tvkCOLOR) {
            // The loop above already gave this parameter a plain colour; the same name is now set
            // again with type tvkSHADER. For tvk_plastic this is the texture
            // BuildsTheModelItIsGiven looks up under "diffuse". The depth test in the loop keeps
            // texture_rgb from texturing itself without end.
            b.begin_nested_shader();
            fill_shader(b, "texture_rgb", depth + 1, seen);
            tvkShader* h = b.last_shader();
            b.end_nested_shader();
            b.set_parameter(d->parameters[i].name, tvkSHADER, &h);
            break;
        }
    // Callers pick up the finished shader with last_shader() right after this returns, before they
    // begin another one.
    b.end_shader(true);
}

// Parameters no table declares, one per further type code: kept and replayed.
void unknown_parameters(tvkScene_api& b)
{
    const double vector[3] = {7, 8, 9};
    const float window[4] = {1, 2, 3, 4};
    const int32_t region[4] = {5, 6, 7, 8};
    const int32_t ints[4] = {4096, 1, 4097, 2};
    // tvkArray takes a pointer to data that may be changed, so the const has to be cast away; the
    // count is the number of integers, 4.
    tvkArray int_array{const_cast<int32_t*>(ints), 4};
    b.set_parameter("extra vector", tvkVECTOR, vector);
    b.set_parameter("extra window", tvkWINDOW, window);
    b.set_parameter("extra region", tvkREGION, region);
    b.set_parameter("extra matrix", tvkMATRIX, kScale);
    b.set_parameter("extra ints", tvkARRAY | tvkINT, &int_array);
    b.begin_list("extra names");
    // The last literal is split in two because a hex escape takes in every hex digit that follows:
    // written in one piece, the b and e of the next letters would become part of the escape. It
    // also puts UTF-8 bytes outside ASCII through the text writer and reader.
    for (const char* name : {"one", "two words",
                             "dr\xc3\xbc"
                             "ber"})
        b.add_list_value(tvkSTRING, &name);
    b.end_list();
}

// A square from -1 to 1 in x and z at y = 0, made of two triangles. These extents are what the
// expected scene box starts from.
void quad(tvkScene_api& b)
{
    const float vertices[12] = {-1, 0, -1, -1, 0, 1, 1, 0, 1, 1, 0, -1};
    const int32_t triangles[6] = {0, 1, 2, 2, 3, 0};
    const float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    const int32_t two = 2;
    // An array's count is in elements of its type: the vertices are colour-typed triples, so 12
    // floats count as 4, while the uv array below is plain floats and counts all 8, split into
    // pairs by uv_stride.
    tvkArray v{const_cast<float*>(vertices), 4}, t{const_cast<int32_t*>(triangles), 6};
    tvkArray u{const_cast<float*>(uv), 8};
    b.begin_geometry("triangles");
    b.set_parameter("vertices", tvkARRAY | tvkCOLOR, &v);
    b.set_parameter("triangles", tvkARRAY | tvkINT, &t);
    b.set_parameter("uv_stride", tvkINT, &two);
    b.set_parameter("uv", tvkARRAY | tvkFLOAT, &u);
    // The corners use the same indices for positions and uv, so the one index array serves both.
    b.set_parameter("uv_triangles", tvkARRAY | tvkINT, &t);
    b.end_geometry();
}

// Called for the body and for both wheels, each time with id 12. The repeated id is what makes the
// three blocks one material, so the scene ends up with two materials, this one and "Layered".
void paint(tvkScene_api& b, std::set<int>& seen)
{
    b.begin_material("Paint", true);
    fill_shader(b, "tvk_plastic", 0, seen);
    // Binds the shader just finished to slot 0; this has to come before another shader is begun,
    // since last_shader() would then give a different one.
    b.set_material_shader(0, b.last_shader());
    b.set_id(12);
    b.end_material();
}

// Adds the animation to whichever block is open, here the camera "front" and the object "Body".
// BuildsTheModelItIsGiven reads the timing, folder, order and group back from the body's copy.
void animation(tvkScene_api& b, const char* installer, const char* name)
{
    b.begin_animation(installer, name);
    const float degrees = 360, start = 1.5f, duration = 10;
    const int32_t order = 3, group = 7;
    const char* folder = "Intro/Act 1";
    b.set_parameter("degrees", tvkFLOAT, &degrees);
    b.set_parameter("start_time", tvkFLOAT, &start);
    b.set_parameter("duration", tvkFLOAT, &duration);
    b.set_parameter("timeline_folder", tvkSTRING, &folder);
    b.set_parameter("timeline_order", tvkINT, &order);
    b.set_parameter("animation_group", tvkINT, &group);
    b.end_animation();
}

// A scene with every kind of record; returns the parameter types its shaders exercised.
std::set<int> build_rich(tvkScene_builder& b)
{
    std::set<int> seen;
    // With a null group the blocks land directly below the scene's root, where the tests look for
    // them with find_child.
    b.begin_read(nullptr);
    b.begin_module("tvkrtopt.so");
    const int32_t version = 83886160;
    b.set_parameter("version", tvkINT, &version);
    b.end_module();
    b.begin_image_options();
    const int32_t width = 800;
    const float gamma = 1.8f;
    b.set_parameter("width", tvkINT, &width);
    b.set_parameter("gamma", tvkFLOAT, &gamma);
    b.end_image_options();
    b.begin_raytrace_options();
    const int32_t trace = 6;
    const float texture_scale = 0.1f;
    b.set_parameter("trace level", tvkINT, &trace);
    b.set_parameter("texture scale", tvkFLOAT, &texture_scale);
    // No option has this name. The value must still be kept and replayed, which
    // ExercisesEveryParameterTypeCode checks by finding it in the record.
    b.set_parameter("not an option", tvkFLOAT, &gamma);
    b.end_raytrace_options();

    b.begin_camera("front");
    const double position[3] = {0, 1.5, -6};
    const float fov = 45;
    const int32_t flags = 2;
    b.set_parameter("position", tvkVECTOR, position);
    b.set_parameter("fov", tvkFLOAT, &fov);
    b.set_parameter("flags", tvkINT, &flags);
    b.begin_nested_shader();
    // Starting at depth 1 leaves out nested textures, so the environment shader carries plain
    // values only.
    fill_shader(b, "rtrt_environment", 1, seen);
    tvkShader* environment = b.last_shader();
    b.end_nested_shader();
    b.set_parameter("reflection map", tvkSHADER, &environment);
    b.transform(kMove);
    animation(b, "orbit", "Orbit 1");
    b.end_camera();
    // An empty block: this camera has nothing but default values, and it has to come through the
    // replay and the text file as well.
    b.begin_camera("side");
    b.end_camera();

    // Defines the mesh that both wheels refer to by id 5000, so this block comes before their
    // use_object calls. With the shared flag the object gets no place of its own in the hierarchy,
    // and a lookup of an item with this id gives null.
    b.begin_object("Wheel mesh", true);
    b.set_id(5000);
    b.set_flags(tvkOBJECT_SHARED);
    quad(b);
    b.end_object();

    // The quotes and the # in the name test the writer's quoting of block names, as the string
    // parameters do for values.
    b.begin_group("Car \"#1\"", true);
    b.set_id(4100);
    const char* source = "/home/u/car.step";
    b.set_parameter("source file", tvkSTRING, &source);
    b.set_flags(0x10001);
    b.begin_object("Body", true);
    b.set_id(4096);
    quad(b);
    paint(b, seen);
    b.begin_material("Layered", true);
    fill_shader(b, "tvk_composite", 0, seen);
    b.set_material_shader(0, b.last_shader());
    b.set_id(13);
    b.end_material();
    // Set inside the object's block, so these parameters belong to "Body" rather than to a shader
    // or to the options.
    unknown_parameters(b);
    animation(b, "turntable", "Turn 1");
    // The body is scaled by 2 here and by 2 again through its group, which takes the quad's x from
    // -1 to -4 in the scene.
    b.transform(kScale);
    b.end_object();
    // Two instances with ids 4200 and 4201 and the same move share object 5000, so they differ in
    // name and id while their geometry pointer must be equal.
    for (int wheel = 0; wheel < 2; ++wheel) {
        b.begin_instance(wheel ? "Wheel 2" : "Wheel 1");
        b.set_id(4200 + wheel);
        b.use_object(5000);
        paint(b, seen); // same file id: the same material
        b.transform(kMove);
        b.end_instance();
    }
    b.begin_light("Lamp", true);
    b.set_id(4300);
    fill_shader(b, "tvk_point_light", 1, seen);
    b.set_material_shader(0, b.last_shader());
    const int32_t photons = 1000;
    b.set_parameter("caustic photons", tvkINT, &photons);
    b.transform(kMove);
    b.end_light();
    // Holds no geometry, so its two transforms take part in the record but leave the scene's box
    // alone.
    b.begin_group("Sub", true);
    const char* set_name = "Set A";
    b.set_parameter("model set", tvkSTRING, &set_name);
    b.group_local_transform(kMove);
    b.group_texture_transform(kScale);
    b.end_group();
    // Given after the children but before end_group, so it applies to "Car" as a whole, with the
    // body and both wheels.
    b.group_transform(kScale);
    b.end_group();
    b.close();
    return seen;
}

} // namespace

// Looks records up by the ids build_rich gave them and checks the model directly rather than its
// emitted form. Pointers that are followed later are checked with ASSERT, so a missing record ends
// the test instead of crashing it.
TEST(SceneBuilder, BuildsTheModelItIsGiven)
{
    Scene_test_engine e;
    build_rich(e.builder());
    tvkScene* s = e.scene();

    tvkGroup_item* car = tvk_group_item_from_id(s, 4100);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->kind, tvkITEM_GROUP);
    EXPECT_EQ(car->group->name, "Car \"#1\"");
    EXPECT_EQ(car->group->flags, 0x10001);
    EXPECT_EQ(car->group->source_file, "/home/u/car.step");

    tvkObject* body = tvk_object_from_id(s, 4096);
    ASSERT_NE(body, nullptr);
    // An object block places its geometry through an instance item.
    EXPECT_EQ(tvk_group_item_from_id(s, 4096)->kind, tvkITEM_INSTANCE);
    // The object found by the block's id is the placed instance; the triangles sit in a separate
    // object reached through geometry(). That is why the two flags are checked on different
    // objects.
    EXPECT_EQ(body->flags & tvkOBJECT_INSTANCE, tvkOBJECT_INSTANCE);
    EXPECT_EQ(body->geometry()->flags & tvkOBJECT_TRIANGLES, tvkOBJECT_TRIANGLES);
    EXPECT_EQ(body->polygon_count(), 2);
    ASSERT_EQ(body->materials.size(), 2u);
    ASSERT_EQ(body->animations.size(), 1u);
    const tvkAnimation* turn = body->animations[0]->animation;
    EXPECT_EQ(turn->kind, 2);
    EXPECT_FLOAT_EQ(turn->start, 1.5f);
    EXPECT_FLOAT_EQ(turn->duration, 10.0f);
    // The folder may be absent, so it is checked before the next line dereferences it.
    ASSERT_TRUE(turn->timeline_folder);
    EXPECT_EQ(*turn->timeline_folder, "Intro/Act 1");
    EXPECT_EQ(turn->timeline_order, 3);
    EXPECT_EQ(turn->group_id, 7);

    // Instances share one geometry object that is not placed itself.
    tvkObject* w1 = tvk_object_from_id(s, 4200);
    tvkObject* w2 = tvk_object_from_id(s, 4201);
    ASSERT_TRUE(w1 && w2);
    EXPECT_EQ(w1->geometry(), w2->geometry());
    // Id 5000 still belongs to the shared geometry object, while the item lookup below finds
    // nothing under it: the mesh exists without being placed.
    EXPECT_EQ(w1->geometry()->id, 5000);
    EXPECT_EQ(tvk_group_item_from_id(s, 5000), nullptr);
    for (const tvkGroup_item* it = car->group->first; it; it = it->next)
        if (it->object) {
            EXPECT_EQ(it->kind, tvkITEM_INSTANCE) << it->name;
        }
    // The material block repeated with the same id is one material.
    EXPECT_EQ(tvk_material_count(s), 2);
    EXPECT_EQ(w1->materials.at(0).material_id, w2->materials.at(0).material_id);
    tvkMaterial* paint = tvk_material_from_id(s, 12);
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->name, "Paint");
    const int diffuse = paint->shader()->parameter_index("diffuse");
    // A negative index would mean that the shader has no such parameter, and the index is used for
    // the lookup below.
    ASSERT_GE(diffuse, 0);
    tvkShader* texture = tvk_shader_parameter_get_subshader(paint->shader(), diffuse);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->type_name(), "texture_rgb");
    // The same texture must be reached both by its parameter's index and as the shader's first
    // subshader, compared by pointer.
    EXPECT_EQ(tvk_get_subshader(paint->shader(), 0), texture);

    // Hierarchy update: world = local * reference * parent; boxes follow.
    double box[6];
    // The box holds the minimum x, y, z and then the maximum. The wheels reach x = (1 + 2) * 2 = 6
    // and z = (1 + 4) * 2 = 10, which shows that the instance's move is applied before the group's
    // scale.
    ASSERT_TRUE(tvk_info(s, tvkINFO_BOUNDS, box));
    EXPECT_DOUBLE_EQ(box[0], -4.0); // body: quad scaled by itself (2) and the group (2)
    EXPECT_DOUBLE_EQ(box[3], 6.0);  // wheels: quad moved by 2, then scaled by the group
    EXPECT_DOUBLE_EQ(box[5], 10.0);
    double extent = 0;
    ASSERT_TRUE(tvk_info(s, tvkINFO_SCENE_SIZE, &extent));
    // A lower bound: the body alone spans x from -4 to 4, which is 8.
    EXPECT_GE(extent, 8.0);
    EXPECT_EQ(static_cast<tvkOptions*>(tvk_info(s, tvkINFO_OPTIONS)), s->options());
    // An unknown query code must give null and not a pointer to something else.
    EXPECT_FALSE(tvk_info(s, 12345, box));
    ASSERT_NE(tvk_info(s, tvkINFO_LIGHTS), nullptr);
    EXPECT_STREQ(static_cast<tvkLight_entry*>(tvk_info(s, tvkINFO_LIGHTS))->name, "Lamp");
}

// Checks two things: that the shader tables used by build_rich declare each listed type, and that
// parameters no table declares come out in the record with their type codes.
TEST(SceneBuilder, ExercisesEveryParameterTypeCode)
{
    Scene_test_engine e;
    std::set<int> seen = build_rich(e.builder());
    for (int type :
         std::initializer_list<int>{tvkCOLOR, tvkFLOAT, tvkINT, tvkBOOLEAN, tvkSTRING, tvkARRAY | tvkSHADER})
        EXPECT_TRUE(seen.count(type)) << "no definition parameter of type " << type;
    // Each expected piece is a quoted name and its type code, such as 3 for the float "not an
    // option". The space after the code keeps it from matching a longer number that begins the
    // same way.
    const std::string text = recorded(e.scene());
    for (const char* kept :
         {"\"extra vector\" 5 ", "\"extra window\" 15 ", "\"extra region\" 18 ", "\"extra matrix\" 9 ",
          "\"extra ints\" 32774 ", "\"extra names\" 32778 ", "\"not an option\" 3 "})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
}

// begin_read and close frame the replay just as they frame a file read, so the emitted calls go
// through the same builder path as the original ones.
TEST(SceneBuilder, EmitIntoASecondScenePreservesEverything)
{
    Scene_test_engine a, b;
    build_rich(a.builder());
    b.builder().begin_read(nullptr);
    tvk_scene_emit(a.scene(), &b.builder());
    b.builder().close();
    EXPECT_EQ(recorded(a.scene()), recorded(b.scene()));
}

// Adds the text form to the comparison: a value the writer rounds or quotes differently from what
// the reader expects makes the two records differ.
TEST(SceneBuilder, TextRoundTripThroughWriterAndReader)
{
    Scene_test_engine a, b;
    build_rich(a.builder());
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    tvkScene_api* writer = tvk_scene_api_file(file);
    writer->set_option(26, -1);
    tvk_scene_emit(a.scene(), writer);
    // The writer is asked whether all went well before it is freed, since it is not usable
    // afterwards.
    ASSERT_TRUE(tvk_scene_api_file_ok(writer));
    tvk_scene_api_file_free(writer);
    // Writing left the stream at its end; without this the reader would start there and find no
    // text.
    std::rewind(file);
    b.builder().begin_read(nullptr);
    ASSERT_TRUE(tvk_scene_read_stream(&b.builder(), file, "round trip"));
    b.builder().close();
    // A file from tmpfile() is deleted when it is closed, so nothing is left behind.
    std::fclose(file);
    EXPECT_EQ(recorded(a.scene()), recorded(b.scene()));
}

// A wanted id is a request. The first block to ask for 4096 gets it, the later one gets another
// id, and 9000 is free and kept.
TEST(SceneBuilder, IdsKeptWhenFreeElseRenumbered)
{
    Scene_test_engine e;
    tvkScene_builder& b = e.builder();
    b.begin_read(nullptr);
    b.begin_group("first", true);
    b.set_id(4096);
    b.end_group();
    b.begin_object("clash", true);
    b.set_id(4096); // taken by the group: object and item ids share one space
    b.end_object();
    b.begin_object("free", true);
    b.set_id(9000);
    b.end_object();
    b.close();
    const tvkGroup* root = e.scene()->root();
    // Found by name because its new number is not known beforehand.
    const tvkGroup_item* clash = root->find_child(tvkITEM_INSTANCE, "clash");
    ASSERT_NE(clash, nullptr);
    EXPECT_NE(clash->id, 4096);
    // The new id must be registered too, so that a lookup by it leads back to this very object.
    EXPECT_EQ(tvk_object_from_id(e.scene(), clash->id), clash->object);
    EXPECT_EQ(tvk_group_item_from_id(e.scene(), 4096)->kind, tvkITEM_GROUP);
    EXPECT_EQ(tvk_object_from_id(e.scene(), 9000)->name, "free");
}

// True makes a new group and false reuses one of that name: the first pass creates "Parts", the
// second finds it and the third creates another, so the root has 2 items and not 3 or 1.
TEST(SceneBuilder, ReuseFlagFindsTheExistingItemByName)
{
    Scene_test_engine e;
    tvkScene_builder& b = e.builder();
    b.begin_read(nullptr);
    for (bool define : {true, false, true}) {
        b.begin_group("Parts", define);
        b.end_group();
    }
    b.close();
    EXPECT_EQ(e.scene()->root()->item_count(), 2);
}

TEST(SceneBuilder, BadMeshIndicesAreDroppedNotKept)
{
    Scene_test_engine e;
    tvkScene_builder& b = e.builder();
    b.begin_read(nullptr);
    b.begin_object("broken", true);
    const float vertices[6] = {0, 0, 0, 1, 0, 0};
    // With 2 vertices the valid indices are 0 and 1, so index 7 condemns the whole triangle.
    const int32_t triangles[3] = {0, 1, 7};
    tvkArray v{const_cast<float*>(vertices), 2}, t{const_cast<int32_t*>(triangles), 3};
    b.begin_geometry("triangles");
    b.set_parameter("vertices", tvkARRAY | tvkCOLOR, &v);
    b.set_parameter("triangles", tvkARRAY | tvkINT, &t);
    b.end_geometry();
    b.end_object();
    b.close();
    const tvkObject* o = e.scene()->root()->find_child(tvkITEM_INSTANCE, "broken")->object;
    EXPECT_EQ(o->polygon_count(), 0);
    tvkMesh_request request;
    // The request succeeds for a mesh without triangles, and both vertices are still there: the
    // bad triangle goes, the points stay.
    ASSERT_TRUE(o->mesh_request(nullptr, 3, &request));
    EXPECT_EQ(request.vertex_count, 2);
    EXPECT_EQ(request.triangle_count, 0);
}

// The second read adds a group, an object, a material and a camera, so the discard has to cover
// the scene's material and camera lists as well as the hierarchy. What the first, completed read
// built must remain.
TEST(SceneBuilder, FailDiscardsWhatTheReadHalfBuilt)
{
    Scene_test_engine e;
    tvkScene_builder& b = e.builder();
    b.begin_read(nullptr);
    b.begin_group("kept", true);
    b.end_group();
    b.close();
    const std::string before = recorded(e.scene());
    b.begin_read(nullptr);
    b.begin_group("half", true);
    b.begin_object("o", true);
    b.begin_material("new material", true);
    b.end_material();
    b.end_object();
    b.begin_camera("new camera");
    // The group and the camera are still open at this point; close() has to unwind them without
    // their end calls.
    b.fail(1);
    b.close();
    EXPECT_EQ(recorded(e.scene()), before);
}

TEST(SceneRender, ReadWrapsContentInALastImportGroupAndRefusesBrokenText)
{
    Scene_test_engine e;
    tvkRender* render = tvk_get_render(e.engine);
    // The render object reached from the engine and the one reached from its scene must be the
    // same.
    EXPECT_EQ(render, tvk_get_scene_render(e.scene()));
    EXPECT_TRUE(render->accept_version(0x20006, "test"));
    EXPECT_FALSE(render->accept_version(0x20005, "test"));
    EXPECT_STREQ(render->error_text(), "Incorrect tvkrender version");

    const char good[] = "//---tarvik:tsk:7---\ngroup \"g\" {\n  object \"o\" {\n  }\n}\n";
    FILE* f = std::tmpfile();
    std::fputs(good, f);
    std::rewind(f);
    // The caller opened the stream and closes it after the read, in the failing case below as
    // well.
    ASSERT_TRUE(render->read("import.bip", f));
    std::fclose(f);
    tvkGroup* imported = tvk_scene_hierarchy_last_import(e.scene());
    ASSERT_NE(imported, nullptr);
    // find_child looks below the import group, which shows that the file's content was wrapped and
    // not placed straight under the root.
    EXPECT_NE(imported->find_child(tvkITEM_GROUP, "g"), nullptr);

    // Taken after the good import, so the comparison at the end also shows that the failed read
    // left that import in place.
    const std::string before = recorded(e.scene());
    FILE* bad = std::tmpfile();
    // The text stops with both the group and the object still open, so the read has to fail after
    // it has already built something.
    std::fputs("//---tarvik:tsk:7---\ngroup \"cut\" {\n  object \"o\" {\n", bad);
    std::rewind(bad);
    EXPECT_FALSE(render->read("cut.bip", bad));
    std::fclose(bad);
    EXPECT_EQ(recorded(e.scene()), before);
}

TEST(SceneRender, ParsesTheSharedBoxFixture)
{
    Scene_test_engine e;
    tvkRender* render = tvk_get_render(e.engine);
    // The path is made by joining string literals, so the macro has to expand to a literal.
    render->set_scene_path(VISTREL_TEST_DATA "/box.bip");
    ASSERT_TRUE(render->parse());
    EXPECT_EQ(render->scene_error_text(), nullptr);
    EXPECT_TRUE(tvk_scene_has_geometry(e.scene()));
    EXPECT_NE(tvk_camera_get(e.scene(), "active"), nullptr);
    EXPECT_GE(tvk_material_count(e.scene()), 2);
}

// parse -> emit -> write -> parse gives the same scene, for every scene we ship.
TEST(SceneRender, FixturesSurviveAWriteAndReadBack)
{
    for (const char* path :
         {VISTREL_TEST_DATA "/box.bip", VISTREL_TEST_DATA "/startup.bip", VISTREL_TEST_DATA "/preview.bip",
          VISTREL_TEST_DATA "/../../samples/showroom.bip"}) {
        // A new engine for each path, so that no record of one fixture can show up in the
        // comparison of the next.
        Scene_test_engine e;
        tvkRender* render = tvk_get_render(e.engine);
        render->set_scene_path(path);
        ASSERT_TRUE(render->parse()) << path;
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        tvkScene_api* writer = tvk_scene_api_file(file);
        writer->set_option(26, -1);
        tvk_scene_emit(e.scene(), writer);
        ASSERT_TRUE(tvk_scene_api_file_ok(writer)) << path;
        tvk_scene_api_file_free(writer);
        std::rewind(file);
        // The text is read into an engine that has not parsed anything, so whatever its record
        // holds came from the written file.
        Scene_test_engine again;
        again.builder().begin_read(nullptr);
        ASSERT_TRUE(tvk_scene_read_stream(&again.builder(), file, path)) << path;
        again.builder().close();
        std::fclose(file);
        EXPECT_EQ(recorded(e.scene()), recorded(again.scene())) << path;
    }
}

// Each case adds one bad line to a camera block that is otherwise good. The error must name the
// parameter, and the values read before that line must stay.
TEST(SceneRender, CameraNumbersThatAreNotFiniteOrOutOfRangeFailTheReadAndAreNotTaken)
{
    // The field of view of 180 is a finite number but out of range; it is reported with the same
    // wording as the values that are not finite.
    const struct {
        const char* line;
        const char* parameter;
    } cases[] = {
        {"\"position\" vector nan 1.2 -3", "position"},
        {"\"direction\" vector 0 infinity 1", "direction"},
        {"\"up\" vector 0 inf 0", "up"},
        {"\"look_at\" vector nan nan nan", "look_at"},
        {"\"pivot\" vector 0 0 nan", "pivot"},
        {"\"fov\" float nan", "fov"},
        {"\"fov\" float 180", "fov"},
        {"\"half_angles\" window 20 20 inf 20", "half_angles"},
        {"\"window\" window -1 nan -1 1", "window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Scene_test_engine e;
        // mkstemp writes the chosen name over the X characters, so this has to be an array that
        // can be changed and not a pointer to a literal.
        char path[] = "/tmp/tvk_scene_camera_XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        // The stream takes over the descriptor, so the fclose below closes both. It also flushes
        // the text, which must be on disk before the parse.
        FILE* f = fdopen(fd, "w");
        // The bad line comes last, so a case that repeats "position" or "up" shows that the
        // earlier good value is not overwritten.
        std::fprintf(
            f,
            "//---tarvik:tsk:7---\ncamera \"active\" {\n  \"position\" vector 1 2 3\n  \"direction\" "
            "vector 0 0 1\n  \"up\" vector 0 1 0\n  \"fov\" float 40\n  %s\n}\n",
            c.line);
        std::fclose(f);
        tvkRender* render = tvk_get_render(e.engine);
        render->set_scene_path(path);
        render->parse();
        std::remove(path);
        ASSERT_NE(render->scene_error_text(), nullptr);
        EXPECT_NE(std::string(render->scene_error_text())
                      .find(std::string("\"") + c.parameter + "\" is not a finite"),
                  std::string::npos)
            << render->scene_error_text();
        const tvkCamera* camera = tvk_camera_get(e.scene(), "active");
        ASSERT_NE(camera, nullptr);
        // What the camera had before the bad line stays; the defaults where it had nothing.
        const tvkCamera defaults;
        EXPECT_EQ(std::vector<double>(camera->position, camera->position + 3),
                  (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(std::vector<double>(camera->direction, camera->direction + 3),
                  (std::vector<double>{0, 0, 1}));
        EXPECT_EQ(std::vector<double>(camera->up, camera->up + 3), (std::vector<double>{0, 1, 0}));
        EXPECT_EQ(std::vector<double>(camera->look_at, camera->look_at + 3),
                  std::vector<double>(defaults.look_at, defaults.look_at + 3));
        // No line before gave a pivot, so the refused one must not leave the camera marked as
        // having one.
        EXPECT_FALSE(camera->has_pivot);
        // The 20 on each side is half of the field of view of 40 read earlier; it must also
        // survive the cases with a bad "fov" or "half_angles".
        EXPECT_EQ(std::vector<float>(camera->half_angles, camera->half_angles + 4),
                  (std::vector<float>{20, 20, 20, 20}));
        EXPECT_EQ(std::vector<float>(camera->window, camera->window + 4),
                  std::vector<float>(defaults.window, defaults.window + 4));
    }
}

TEST(SceneRender, ParsingAgainReplacesTheScenesOutputDeclarations)
{
    Scene_test_engine e;
    char path[] = "/tmp/tvk_scene_outputs_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    std::fputs("//---tarvik:tsk:7---\nimage {\n  output \"out.png\" \"png\" \"rgb\"\n}\n", f);
    std::fclose(f);
    tvkRender* render = tvk_get_render(e.engine);
    render->set_scene_path(path);
    // The same file is parsed twice into one scene. If declarations were added up, the second pass
    // would find 2 outputs instead of 1.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(render->parse());
        ASSERT_EQ(e.scene()->outputs.size(), 1u);
        EXPECT_EQ(e.scene()->outputs[0].type, "png");
    }
    // Removed after both passes, since each parse needs the file at this path.
    std::remove(path);
}

namespace
{

// Parses a scene text of its own; the engine's error text after it, empty when none.
std::string parse_text(Scene_test_engine& e, const std::string& text)
{
    char path[] = "/tmp/tvk_scene_text_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "no scratch file";
    FILE* f = fdopen(fd, "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    tvkRender* render = tvk_get_render(e.engine);
    render->set_scene_path(path);
    render->parse();
    std::remove(path);
    const char* error = render->scene_error_text();
    // A null error text means success and becomes an empty string, which callers can compare
    // directly.
    return error ? error : "";
}

} // namespace

// Vertices 2 (y infinite) and 4 (x not a number) go with the triangles that use them (1 and 2);
// the other arrays follow, indices are renumbered, the box holds the finite points only.
TEST(SceneBuilder, VerticesThatAreNotFiniteAreDroppedWithTheirTriangles)
{
    // Declared before the engine and so destroyed after it: the sink is in place for the engine's
    // whole life.
    CaptureSink sink;
    Scene_test_engine e;
    const std::string error =
        parse_text(e, "//---tarvik:tsk:7---\n"
                      "object \"part\" {\n"
                      "  geometry \"triangles\" {\n"
                      "    \"vertices\" point[] { 0 0 0  1 0 0  1 inf 0  0 1 0  nan 0 0 }\n"
                      "    \"triangles\" int[] { 0 1 3  1 2 3  0 3 4  3 1 0 }\n"
                      "    \"normals\" point[] { 0 0 1  0 0 2  0 0 3  0 0 4  0 0 5 }\n"
                      "    \"materials\" int[] { 10 11 12 13 }\n"
                      "  }\n"
                      "}\n");
    // Dropped vertices are not an error: the parse succeeds and the loss is told by the warning
    // checked at the end.
    EXPECT_EQ(error, "");
    const tvkGroup_item* item = e.scene()->root()->find_child(tvkITEM_INSTANCE, "part");
    if (!item) // a parse places its content in the import group
        item = tvk_scene_hierarchy_last_import(e.scene())->find_child(tvkITEM_INSTANCE, "part");
    ASSERT_NE(item, nullptr);
    tvkMesh_request mesh;
    ASSERT_TRUE(item->object->mesh_request(nullptr, 3, &mesh));
    EXPECT_EQ(mesh.vertices, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    // Vertices 0, 1 and 3 remain and become 0, 1 and 2. Triangle 0 1 3 turns into 0 1 2, and 3 1 0
    // into 2 1 0.
    EXPECT_EQ(mesh.triangles, (std::vector<uint32_t>{0, 1, 2, 2, 1, 0}));
    // Normals go by vertex, so those of 0, 1 and 3 stay, with z of 1, 2 and 4.
    EXPECT_EQ(mesh.normals, (std::vector<float>{0, 0, 1, 0, 0, 2, 0, 0, 4}));
    // Materials go by triangle, so the entries of the first and the last triangle stay: 10 and 13.
    EXPECT_EQ(mesh.triangle_materials, (std::vector<uint16_t>{10, 13}));
    double min[3], max[3];
    ASSERT_TRUE(item->object->get_bounds(min, max));
    EXPECT_EQ(std::vector<double>(min, min + 3), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(std::vector<double>(max, max + 3), (std::vector<double>{1, 1, 0}));
    EXPECT_NE(
        sink.texts("warning").find(
            "Object \"part\": 2 vertices that are not finite numbers were dropped with their 2 triangles"),
        std::string::npos)
        << sink.texts("warning");
}

// A mesh given to an object by other means than the builder: its box still leaves such points out.
TEST(SceneBuilder, BoundsLeaveOutPointsThatAreNotFinite)
{
    Scene_test_engine e;
    tvkObject object(e.scene());
    object.mesh = std::make_unique<tvkMesh>();
    object.mesh->vertices = {
        -1, 2, 3, std::numeric_limits<float>::infinity(), 0, 0, 4, -5, 6, 0, std::nanf(""), 0};
    // The mesh was assigned directly, so the box has to be computed by hand before it is asked
    // for.
    object.compute_bounds();
    double min[3], max[3];
    ASSERT_TRUE(object.get_bounds(min, max));
    // A point with one bad coordinate is left out whole: the two bad points both have z = 0, yet
    // the smallest z is 3.
    EXPECT_EQ(std::vector<double>(min, min + 3), (std::vector<double>{-1, -5, 3}));
    EXPECT_EQ(std::vector<double>(max, max + 3), (std::vector<double>{4, 2, 6}));
}

// Numbers each finite whose frame aims nowhere: the read fails naming the camera, and the
// camera keeps the frame it had before the block.
TEST(SceneRender, ACameraThatAimsNowhereFailsTheReadAndKeepsItsFrame)
{
    // An empty reason marks a frame that must be accepted. The third case has an up that points
    // exactly against the direction, which is as unusable as one along it.
    const struct {
        const char* lines;
        const char* reason;
    } cases[] = {
        {"\"direction\" vector 0 0 0", "its direction is zero"},
        {"\"up\" vector 0 0 0", "its up is zero or along its direction"},
        {"\"direction\" vector 0 2 0\n  \"up\" vector 0 -1 0", "its up is zero or along its direction"},
        {"\"direction\" vector 0 3 0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Scene_test_engine e;
        // The first parse gives the camera a good frame; the second, into the same engine, names
        // the same camera and so changes it.
        ASSERT_EQ(parse_text(e, "//---tarvik:tsk:7---\ncamera \"view\" {\n  \"position\" vector 1 2 3\n"
                                "  \"direction\" vector 1 0 0\n  \"up\" vector 0 0 1\n}\n"),
                  "");
        const std::string error = parse_text(
            e, std::string("//---tarvik:tsk:7---\ncamera \"view\" {\n  \"position\" vector 7 8 9\n  ") +
                   c.lines + "\n}\n");
        const tvkCamera* camera = tvk_camera_get(e.scene(), "view");
        ASSERT_NE(camera, nullptr);
        // The direction is kept as 0 3 0: it does not need unit length and is not normalized.
        if (!*c.reason) { // a good frame is taken
            EXPECT_EQ(error, "");
            EXPECT_EQ(std::vector<double>(camera->direction, camera->direction + 3),
                      (std::vector<double>{0, 3, 0}));
            continue;
        }
        EXPECT_EQ(error, std::string("Camera \"view\": ") + c.reason);
        // The position 7 8 9 was valid by itself, but it goes with the refused frame and 1 2 3
        // comes back. This differs from a number that is not finite, where the good lines of the
        // same block are kept.
        EXPECT_EQ(std::vector<double>(camera->position, camera->position + 3),
                  (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(std::vector<double>(camera->direction, camera->direction + 3),
                  (std::vector<double>{1, 0, 0}));
        EXPECT_EQ(std::vector<double>(camera->up, camera->up + 3), (std::vector<double>{0, 0, 1}));
    }
}

// A camera the program itself spoiled stays out of the file, which therefore reads back.
TEST(SceneRender, ACameraThatAimsNowhereIsNotWritten)
{
    CaptureSink sink;
    Scene_test_engine e;
    ASSERT_EQ(parse_text(e, "//---tarvik:tsk:7---\ncamera \"kept\" {\n  \"position\" vector 1 2 3\n}\n"
                            "camera \"spoiled\" {\n}\ncamera \"zero\" {\n}\n"),
              "");
    // The fields are changed directly in the scene, past the checks a read makes, which is how a
    // bad frame can reach the emit at all.
    tvk_camera_get(e.scene(), "spoiled")->position[0] = std::nan("");
    std::fill(std::begin(tvk_camera_get(e.scene(), "zero")->direction),
              std::end(tvk_camera_get(e.scene(), "zero")->direction), 0.0);
    // The record comes from tvk_scene_emit and not from the text writer, so it is the emit that
    // skips the cameras, for any receiver. It also raises the warnings, so they are collected
    // after this call.
    const std::string calls = recorded(e.scene());
    // The untouched camera must still be there, which shows that a bad one is skipped by itself
    // and does not end the emit.
    EXPECT_NE(calls.find("begin_camera \"kept\""), std::string::npos) << calls;
    EXPECT_EQ(calls.find("begin_camera \"spoiled\""), std::string::npos) << calls;
    EXPECT_EQ(calls.find("begin_camera \"zero\""), std::string::npos) << calls;
    const std::string warnings = sink.texts("warning");
    EXPECT_NE(
        warnings.find("Camera \"spoiled\" was not written: its position, direction or up is not a finite"),
        std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("Camera \"zero\" was not written: its direction is zero"), std::string::npos)
        << warnings;
}
