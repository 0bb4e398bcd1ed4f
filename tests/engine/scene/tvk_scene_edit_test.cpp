// How reads resolve material names under the builder's option word, module blocks,
// copies of hierarchy items and moves that keep world placement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene_test_engine.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_camera.h"
#include "api/tvk_engine.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_live_scenes.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_builder.h"
#include "scene/tvk_scene_math.h"
#include "scene/tvk_scene_merge.h"
#include "scene/tvk_scene_preview.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"

namespace
{

// One object "o" using a material block named name (defined new or reused by flag).
tvkObject* read_object_with_material(tvkScene_builder& b, const char* name, bool define)
{
    // The blocks nest: the material opens inside the object so that it lands in the object's
    // material list. It stays empty, because these cases depend on its name alone.
    b.begin_read(nullptr);
    b.begin_object("o", true);
    b.begin_material(name, define);
    b.end_material();
    b.end_object();
    b.close();
    // Walks the root's items to the end and returns the object of the last one, which is the item
    // the read just added. An empty root gives nullptr, so the caller asserts on the result.
    tvkObject* last = nullptr;
    for (tvkGroup_item* it = b.scene()->root()->first; it; it = it->next)
        last = it->object;
    return last;
}

} // namespace

// Each row reads an object whose material block is named "Paint" into a scene that already has a
// "Paint", then checks which material the object uses and how many materials the scene and the
// extras list hold.
TEST(SceneReadMaterials, NameTakenIsResolvedByTheOptionWord)
{
    // The flags go in as the whole option word, define is passed on to begin_material, and map and
    // to_extras switch on the extra setup steps in the loop below.
    const struct {
        const char* label;
        int flags;
        bool define;
        bool map;
        bool to_extras;
        const char* expect_name; // material the object ends up with
        // Counted after the read and including the material that was there before. Renaming gives
        // 2 ("Paint" and "Paint #1"), and so does mapping ("Paint" and "Mapped"), where the read
        // itself adds nothing.
        size_t scene_materials;
        size_t extras;
    } cases[] = {
        {"define new renames", 0, true, false, false, "Paint #1", 2, 0},
        {"ref reuses", 0, false, false, false, "Paint", 1, 0},
        {"reuse option", tvkBUILD_REUSE_MATERIALS, true, false, false, "Paint", 1, 0},
        {"taken goes to extras", tvkBUILD_TAKEN_TO_EXTRAS, true, false, false, "Paint", 1, 1},
        {"mapping wins", 0, true, true, false, "Mapped", 2, 0},
        {"material file reads fill extras", 0, true, false, true, "Paint", 1, 1},
    };
    for (const auto& c : cases) {
        // A fresh engine for each row keeps materials, mappings and options of one case from
        // changing the counts of the next.
        Scene_test_engine e;
        tvkScene* s = e.scene();
        // Must exist before the read, since the name clash is what the table is about.
        tvkMaterial* existing = tvk_material_add(s, tvk_material_create("Paint"));
        if (c.map) {
            tvk_material_add(s, tvk_material_create("Mapped"));
            tvk_material_mapping_add(s, "Paint", "Mapped");
        }
        tvkScene_builder& b = e.builder();
        // Options are set before the helper opens the read, so they are in force when the material
        // block arrives.
        b.set_flags_word(c.flags, -1);
        if (c.to_extras)
            b.set_option(20064, -1);
        tvkObject* o = read_object_with_material(b, "Paint", c.define);
        ASSERT_NE(o, nullptr) << c.label;
        ASSERT_EQ(o->materials.size(), 1u) << c.label;
        const int32_t id = o->materials[0].material_id;
        const tvkMaterial* used = tvk_material_from_id(s, id);
        // Rows with extras look for the material in the extras list, while the others look up the
        // object's material id in the scene and compare the name.
        if (c.extras) {
            // An assert rather than an expect, because the next line indexes element 0.
            ASSERT_EQ(tvk_extra_materials_get(s).size(), c.extras) << c.label;
            EXPECT_EQ(tvk_extra_materials_get(s)[0]->name, "Paint") << c.label;
        } else {
            ASSERT_NE(used, nullptr) << c.label;
            EXPECT_EQ(used->name, c.expect_name) << c.label;
        }
        EXPECT_EQ(s->materials.size(), c.scene_materials) << c.label;
        // Whatever happens to the incoming material, the one already in the scene must keep its
        // name.
        EXPECT_EQ(existing->name, "Paint") << c.label;
    }
}

TEST(SceneReadMaterials, MaterialIdsKeptWhenFreeElseRenumbered)
{
    // The names "Clash" and "Free" are both unused here, so the ids are what the two materials
    // differ in: the first asks for the id "Old" holds, the second for 77, which is free.
    Scene_test_engine e;
    tvkScene* s = e.scene();
    tvkMaterial* taken = tvk_material_add(s, tvk_material_create("Old"));
    tvkScene_builder& b = e.builder();
    b.begin_read(nullptr);
    b.begin_object("o", true);
    for (const auto& [name, id] :
         std::vector<std::pair<const char*, int>>{{"Clash", taken->id}, {"Free", 77}}) {
        b.begin_material(name, true);
        // The id is requested inside the open material block, after the name has been given.
        b.set_id(id);
        b.end_material();
    }
    b.end_object();
    b.close();
    // Stops the test here if the material is not found, as the next line dereferences it.
    ASSERT_NE(tvk_material_find(s, "Clash"), nullptr);
    EXPECT_NE(tvk_material_find(s, "Clash")->id, taken->id);
    EXPECT_EQ(tvk_material_find(s, "Free")->id, 77);
}

// A module with a registered reader passes its parameters to that reader; a module without one
// leaves its name in the scene's list of custom modules.
TEST(SceneModules, RegisteredReaderGetsItsKeysOthersAreKeptAsNames)
{
    Scene_test_engine e;
    tvkScene* s = e.scene();
    std::vector<std::string> keys;
    // The lambda captures nothing and reaches the vector through the data pointer, so keys has to
    // outlive every read that can call the reader.
    tvk_register_module_reader(
        s, "tvkrtopt.so",
        [](tvkScene*, const char* key, int, const void*, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(key);
        },
        &keys);
    tvkScene_builder& b = e.builder();
    b.begin_read(nullptr);
    const int32_t one = 1;
    // The unregistered module appears twice to show that its name is kept once, not once per
    // block.
    for (const char* module : {"tvkrtopt.so", "ostrid.so", "ostrid.so"}) {
        b.begin_module(module);
        b.set_parameter("revision", tvkINT, &one);
        b.end_module();
    }
    b.close();
    // One block of the registered module with one parameter gives exactly one key. The same
    // parameter in the other two blocks must not reach this reader.
    EXPECT_EQ(keys, std::vector<std::string>{"revision"});
    EXPECT_EQ(tvk_get_custom_modules(s), std::vector<std::string>{"ostrid.so"});
}

TEST(SceneHierarchy, CloneMakesNewInstancesOfTheSameGeometry)
{
    Scene_test_engine e;
    tvkScene* s = e.scene();
    tvkScene_builder& b = e.builder();
    b.begin_read(nullptr);
    b.begin_group("g", true);
    b.begin_object("o", true);
    const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int32_t triangle[3] = {0, 1, 2};
    // The counts are in elements, not floats: 3 vertices of three floats each, and 3 indices. The
    // casts are there because tvkArray takes a non-const pointer to the local data.
    tvkArray v{const_cast<float*>(vertices), 3}, t{const_cast<int32_t*>(triangle), 3};
    b.begin_geometry("triangles");
    b.set_parameter("vertices", tvkARRAY | tvkCOLOR, &v);
    b.set_parameter("triangles", tvkARRAY | tvkINT, &t);
    b.end_geometry();
    b.begin_animation("turntable", "spin");
    b.end_animation();
    b.end_object();
    b.end_group();
    b.close();
    tvkGroup* g = s->root()->first->group;
    // The clone comes back unplaced; adding it to the root below is the caller's step.
    tvkGroup* copy = g->clone(s);
    ASSERT_NE(copy, nullptr);
    s->root()->add_group(copy);
    const tvkGroup_item* original = g->first;
    const tvkGroup_item* copied = copy->first;
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->kind, tvkITEM_INSTANCE);
    EXPECT_NE(copied->id, original->id);
    // Compares pointers: the copied instance has its own item and id but shares the geometry with
    // the original, so a clone does not duplicate vertex data.
    EXPECT_EQ(copied->object->geometry(), original->object->geometry());
    ASSERT_EQ(copied->object->animations.size(), 1u);
    // Unlike the geometry, the animation must be a separate object, so that a change to the copy's
    // motion leaves the original's alone.
    EXPECT_NE(copied->object->animations[0]->animation, original->object->animations[0]->animation);
    EXPECT_TRUE(tvk_group_item_from_id(s, copy->id()) == copy->holding_item);
}

// Moves an instance between two differently transformed groups and compares a world-space point,
// then tries targets that must be refused, and last checks placement after a given sibling.
TEST(SceneHierarchy, MoveKeepsWorldPlacementAndRefusesBadTargets)
{
    Scene_test_engine e;
    tvkScene* s = e.scene();
    tvkGroup* a = tvk_group_add(s->root(), "a");
    tvkGroup* b = tvk_group_add(s->root(), "b");
    tvkGroup* inner = tvk_group_add(a, "inner");
    // Translation sits in elements 12 to 14, so this moves by 5 along x.
    const double move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    const double scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    a->set_local_transform(move);
    b->set_local_transform(scale);
    // The scene takes ownership of the object through adopt; the test keeps a plain pointer.
    tvkObject* o = tvk_make_instance(s, s->adopt(std::make_unique<tvkObject>(s)));
    tvkGroup_item* item = o->item; // placed in the root; put it into a
    // The item leaves the root's list before it joins a's, so it is never linked into two groups
    // at once.
    s->root()->remove_group_item(item);
    a->add_group_item(item);
    // Brings o->full up to date with a's transform before the reference point is taken from it.
    s->update_locations();
    // Under a, (1, 1, 1) lands at (6, 1, 1). Under b, which scales by 2, the item's own transform
    // has to take the point to (3, 0.5, 0.5) for the world position to stay the same.
    const double origin[3] = {1, 1, 1};
    double before[3], after[3];
    tvk_m16_transform_point(o->full, origin, before);

    const char* error = nullptr;
    ASSERT_TRUE(tvk_group_item_move(item, b->holding_item, &error));
    EXPECT_EQ(item->owner, b);
    tvk_m16_transform_point(o->full, origin, after);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(after[i], before[i], 1e-12);

    // The group inner lies within a, so accepting this move would cut the branch off from the root
    // and close it into a loop.
    EXPECT_FALSE(tvk_group_item_move(a->holding_item, inner->holding_item, &error));
    EXPECT_STREQ(error, "Cannot move a group into itself\n");
    // Built on the stack and never linked into a group, since the refusal depends on the item's
    // kind.
    tvkGroup_item subpart(s, tvkITEM_SUBPART);
    EXPECT_FALSE(tvk_group_item_move(&subpart, b->holding_item, &error));
    EXPECT_STREQ(error, "Cannot move subparts\n");
    tvkGroup_item animation(s, tvkITEM_ANIMATION);
    EXPECT_FALSE(tvk_group_item_move(&animation, &subpart, &error));
    EXPECT_STREQ(error, "Cannot move animation to a subpart\n");
    // After the first move, item lies in b, so the target is inside the group being moved. Only
    // the refusal is checked here, not the message.
    EXPECT_FALSE(tvk_group_item_move(b->holding_item, item, &error));

    // Placed right after a sibling of the new parent.
    tvkGroup* c = tvk_group_add(s->root(), "c");
    // The third argument names the sibling to follow. The root's order goes from a, b, c to a, c,
    // b.
    ASSERT_TRUE(tvk_group_item_move_to_group(c->holding_item, s->root(), a->holding_item, &error));
    EXPECT_EQ(a->holding_item->next, c->holding_item);
    EXPECT_EQ(c->holding_item->next, b->holding_item);
}

TEST(SceneStatus, SceneLessCallsFallBackWhenTheThreadsEngineHasExited)
{
    Scene_test_engine first;
    {
        // The inner scope ends this engine's life while first is still running, which sets up the
        // fallback tested after it.
        Scene_test_engine gone;
        tvk_mode_set(gone.scene(), "Loading Data"); // makes it this thread's scene
        tvk_progress_set(0.25f);
        EXPECT_FLOAT_EQ(tvk_progress_get(gone.scene()), 0.25f);
    }
    tvk_progress_set(0.75f); // the exited engine's scene must not be touched
    // The surviving engine's scene is now the first one, and the progress set without naming a
    // scene must show up there.
    EXPECT_EQ(tvk_engine_first_scene(), first.scene());
    EXPECT_FLOAT_EQ(tvk_progress_get(first.scene()), 0.75f);
}

namespace
{

// Reads one object holding a single triangle in the z = 0 plane and one material. It expects an
// open read; with place null the object gets no transform block.
void triangle_object(tvkScene_builder& b, const char* name, int material_id, const double* place)
{
    b.begin_object(name, true);
    const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int32_t triangle[3] = {0, 1, 2};
    tvkArray v{const_cast<float*>(vertices), 3}, t{const_cast<int32_t*>(triangle), 3};
    b.begin_geometry("triangles");
    b.set_parameter("vertices", tvkARRAY | tvkCOLOR, &v);
    b.set_parameter("triangles", tvkARRAY | tvkINT, &t);
    b.end_geometry();
    // The name follows from the id, 1 giving "one" and any other value "two", so callers use 1 and
    // 2 to keep names and ids paired.
    b.begin_material(material_id == 1 ? "one" : "two", true);
    b.set_id(material_id);
    b.end_material();
    if (place)
        b.transform(place);
    b.end_object();
}

// Counts the direct items of the group and does not descend into subgroups.
int count_kind(const tvkGroup* g, int kind)
{
    int n = 0;
    for (const tvkGroup_item* it = g->first; it; it = it->next)
        n += it->kind == kind;
    return n;
}

} // namespace

// The model holds one subgroup, lifted by 5 along y, with three triangles: "a" and "b" on material
// 1, "c" on material 2. After merging, the subgroup is gone and the triangles are grouped by
// material without moving.
TEST(SceneHierarchy, MergeFlattensPartsAndJoinsObjectsPerMaterial)
{
    Scene_test_engine e;
    tvkScene* s = e.scene();
    tvkScene_builder& b = e.builder();
    const double up[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1};
    const double right[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
    b.begin_read(nullptr);
    b.begin_group("model", true);
    b.begin_group("part", true);
    b.group_local_transform(up);
    triangle_object(b, "a", 1, nullptr);
    triangle_object(b, "b", 1, right);
    triangle_object(b, "c", 2, nullptr);
    b.end_group();
    b.end_group();
    b.close();
    tvkGroup* model = s->root()->first->group;
    double before[6], after[6];
    // Taken before the merge as the reference: flattening and joining may rearrange objects but
    // must leave the scene's bounds unchanged.
    ASSERT_TRUE(tvk_info(s, tvkINFO_BOUNDS, before));

    tvk_scene_hierarchy_merge(s, model, true, true);
    EXPECT_EQ(count_kind(model, tvkITEM_GROUP), 0);
    EXPECT_EQ(count_kind(model, tvkITEM_INSTANCE), 2); // "a"+"b" joined, "c" alone
    const tvkObject* joined = model->first->object;
    // One triangle from "a" and one from "b".
    EXPECT_EQ(joined->polygon_count(), 2);
    ASSERT_TRUE(tvk_info(s, tvkINFO_BOUNDS, after));
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(after[i], before[i], 1e-9) << i;
    std::vector<double> vertices;
    // The list is flat, three numbers per vertex: 2 triangles × 3 vertices × 3 = 18. Index 1 is
    // the y of the first vertex, 0 + 5, and index 9 is the x of the fourth, the first one of "b",
    // 0 + 3.
    ASSERT_TRUE(joined->list_vertices(vertices));
    ASSERT_EQ(vertices.size(), 18u);
    EXPECT_DOUBLE_EQ(vertices[1], 5.0); // first vertex lifted by the flattened part
    EXPECT_DOUBLE_EQ(vertices[9], 3.0); // "b" keeps its own move
}

TEST(SceneAnimations, ParameterTableWalkReadsTheBlockAtItsOffsets)
{
    Scene_test_engine e;
    tvkScene_builder& b = e.builder();
    b.begin_read(nullptr);
    tvkAnimation* a = b.begin_animation("rotation", "spin");
    ASSERT_NE(a, nullptr);
    const float degrees = 90;
    const int32_t axis = 2;
    b.set_parameter("degrees", tvkFLOAT, &degrees);
    b.set_parameter("axis", tvkINT, &axis);
    b.end_animation();
    b.close();
    int found = 0;
    const char* name = nullptr;
    int type = 0, offset = 0, length = 0;
    // The table has no separate count here: the index runs up until the call returns false.
    for (int i = 0; tvk_parameter_data(a, i, &name, &type, &offset, &length); ++i) {
        ASSERT_NE(tvk_parameter_help(a, i), nullptr);
        // Offsets are in bytes, so the block is treated as unsigned char before adding one and
        // cast to the parameter's type afterwards.
        const auto* value = static_cast<const unsigned char*>(a->parameter_block()) + offset;
        if (std::string(name) == "degrees") {
            ++found;
            EXPECT_EQ(type, tvkFLOAT);
            EXPECT_FLOAT_EQ(*reinterpret_cast<const float*>(value), 90.0f);
        } else if (std::string(name) == "axis") {
            ++found;
            EXPECT_EQ(*reinterpret_cast<const int32_t*>(value), 2);
        }
    }
    // Guards against a walk that ends early or misses a name, in which case the checks inside the
    // loop would pass by never running.
    EXPECT_EQ(found, 2);
    EXPECT_EQ(a->kind, 1);
}

// Reads a float parameter (or the first of a colour) by name.
float first_float(tvkAnimation* a, const char* name)
{
    // The name must be one the animation has, and its value must be stored as floats.
    return *static_cast<const float*>(a->value(a->parameter_index(name)));
}

TEST(SceneAnimations, ReverseTakesBackTheMotionAndSwapsTheEase)
{
    Scene_test_engine e;
    tvkScene_builder& b = e.builder();
    b.begin_read(nullptr);
    tvkAnimation* move = b.begin_animation("translation", "move");
    const float shift[3] = {1, -2, 3};
    const int32_t ease_in = 1;
    b.set_parameter("translation", tvkCOLOR, shift);
    b.set_parameter("ease", tvkINT, &ease_in);
    b.end_animation();
    // Sets "fade from" and leaves "fade to" at its default. Reversing swaps the two, so the checks
    // below expect 0 and 0.25.
    tvkAnimation* fade = b.begin_animation("fade", "fade");
    const float from = 0.25f;
    b.set_parameter("fade from", tvkFLOAT, &from);
    b.end_animation();
    // Given no parameters, so the reversal works on the defaults and must end with the angles
    // running from 360 to 0.
    tvkAnimation* vr = b.begin_animation("vr_object", "__vro__");
    b.end_animation();
    b.close();

    move->reverse();
    // Points at the animation's stored values and is read again after the second reversal, so the
    // test relies on reverse changing them in place.
    const auto* moved = static_cast<const float*>(move->value(move->parameter_index("translation")));
    EXPECT_FLOAT_EQ(moved[0], -1.0f);
    EXPECT_FLOAT_EQ(moved[1], 2.0f);
    EXPECT_FLOAT_EQ(moved[2], -3.0f);
    // The ease goes from 1 to 2 here and back to 1 after the second reversal.
    EXPECT_EQ(*static_cast<const int32_t*>(move->value(move->parameter_index("ease"))), 2);
    fade->reverse();
    EXPECT_FLOAT_EQ(first_float(fade, "fade from"), 0.0f);
    EXPECT_FLOAT_EQ(first_float(fade, "fade to"), 0.25f);
    vr->reverse();
    EXPECT_FLOAT_EQ(first_float(vr, "begin_angle"), 360.0f);
    EXPECT_FLOAT_EQ(first_float(vr, "end_angle"), 0.0f);
    // Twice is the original.
    move->reverse();
    EXPECT_FLOAT_EQ(moved[0], 1.0f);
    EXPECT_EQ(*static_cast<const int32_t*>(move->value(move->parameter_index("ease"))), 1);
}

TEST(SceneReadCameras, SkipOptionLeavesTheScenesCamerasAlone)
{
    for (const bool skip : {false, true}) {
        Scene_test_engine e;
        tvkScene_builder& b = e.builder();
        // The option applies to the first read; it is cleared before the second, so that read
        // takes its camera in both rounds.
        b.set_flags_word(skip ? tvkBUILD_SKIP_CAMERAS : 0, -1);
        b.begin_read(nullptr);
        const double far_away[3] = {0, 0, -100};
        for (const char* name : {"active", "source camera"}) {
            b.begin_camera(name);
            b.set_parameter("position", tvkVECTOR, far_away);
            b.end_camera();
        }
        b.close();
        b.set_flags_word(0, -1);
        b.begin_read(nullptr);
        b.begin_camera("active"); // a second read meets the camera the first one made
        const double home[3] = {0, 1, -5};
        b.set_parameter("position", tvkVECTOR, home);
        b.end_camera();
        b.close();
        // Without the option the first read adds two cameras and the second updates "active",
        // giving 2. With it the first read adds none and the second adds "active", giving 1.
        EXPECT_EQ(tvk_camera_count(e.scene()), skip ? 1 : 2);
        // In both rounds the second read has the last word; a value of -100 would mean the first
        // read's position survived.
        EXPECT_DOUBLE_EQ(tvk_camera_get(e.scene(), "active")->position[2], -5.0);
    }
}

TEST(ScenePreview, SpherePushedAsTheOnlyContentAndPoppedBack)
{
    Scene_test_engine e;
    tvkScene* s = e.scene();
    tvkScene_builder& b = e.builder();
    b.begin_read(nullptr);
    triangle_object(b, "lamp", 1, nullptr);
    b.close();
    // Gives the lamp's material, found by the id requested in triangle_object, an emissive shader
    // so that the object counts as emissive.
    tvk_material_from_id(s, 1)->shaders[0] = tvk_shader_create(s, "tvk_emissive");
    int count = 0;
    tvkObject** emissive = tvk_get_emissive_objects(s, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(emissive[0]->name, "lamp");

    tvkObject* sphere = tvk_get_sphere(s);
    ASSERT_NE(sphere, nullptr);
    // Repeated calls return the same sphere rather than building another.
    EXPECT_EQ(tvk_get_sphere(s), sphere);
    tvkMesh_request mesh;
    ASSERT_TRUE(sphere->mesh_request(nullptr, 3, &mesh));
    EXPECT_GT(mesh.triangle_count, 100);
    // Remembered so that the pop can be shown to bring back the very same root, not an equal copy.
    tvkGroup* before = s->root();
    tvk_push_scene(s, sphere);
    EXPECT_EQ(s->root()->item_count(), 1);
    double box[6];
    ASSERT_TRUE(tvk_info(s, tvkINFO_BOUNDS, box));
    // The box lists the three minima before the three maxima, so these are the lowest x and the
    // highest y of a sphere of radius one.
    EXPECT_NEAR(box[0], -1.0, 1e-6);
    EXPECT_NEAR(box[4], 1.0, 1e-6);
    tvk_get_emissive_objects(s, &count);
    EXPECT_EQ(count, 0); // the lamp is not part of the preview
    tvk_pop_scene(s);
    EXPECT_EQ(s->root(), before);
    // Popping also detaches the sphere from the preview's root, leaving its item without an owner.
    EXPECT_EQ(sphere->item->owner, nullptr);
    // The earlier sphere pointer is not used after the clear; the scene is asked for a sphere
    // afresh.
    tvk_clear_scene(s, 1);
    EXPECT_NE(tvk_get_sphere(s), nullptr); // made again after a clear
}

TEST(SceneCameras, ShiftMovesTowardsTheImageRight)
{
    tvkCamera c; // looks along +z with +y up: the image's right is -x
    // The camera starts at (0, 0, -10); a positive shift of 0.5 along the image's right changes x
    // to -0.5 and leaves y and z as they were.
    tvk_camera_shift(&c, 0.5);
    EXPECT_DOUBLE_EQ(c.position[0], -0.5);
    EXPECT_DOUBLE_EQ(c.position[1], 0.0);
    EXPECT_DOUBLE_EQ(c.position[2], -10.0);
}
