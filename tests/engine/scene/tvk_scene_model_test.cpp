// Scene model rules that do not need the builder: the camera chain, material names and
// clones, clearing, and the status calls from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "scene_test_engine.h"
#include "defs/tvk_installer.h"
#include "runtime/tvk_memory.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_camera.h"
#include "api/tvk_engine.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"

namespace
{

// Each name is followed by a space, the last one too, so expected strings end in a space and a
// scene with no cameras gives "".
std::string chain(tvkScene* scene)
{
    std::string names;
    for (tvkCamera* c = scene->cameras; c; c = c->next)
        names += c->name + " ";
    return names;
}

// The camera is allocated with new and handed to tvk_camera_add; the tests never delete it
// themselves.
tvkCamera* camera(const char* name)
{
    auto* c = new tvkCamera;
    c->name = name;
    return c;
}

} // namespace

TEST(SceneCameras, UsedCameraMovesToTheHeadOthersKeepTheirOrder)
{
    Scene_test_engine e;
    tvkScene* s = e.scene();
    // This compares addresses: with an empty camera list, the getter has to return the same object
    // that tvk_camera_default does.
    EXPECT_EQ(tvk_camera_get(s), tvk_camera_default(s)); // no camera yet
    for (const char* name : {"a", "b", "c", "d"})
        tvk_camera_add(s, camera(name));
    EXPECT_EQ(chain(s), "a b c d ");
    EXPECT_TRUE(tvk_camera_use(s, "c"));
    EXPECT_EQ(chain(s), "c a b d ");
    EXPECT_EQ(tvk_camera_get(s)->name, "c");
    // Tells a move from a swap: from "c a b d", moving d to the front gives "d c a b", while
    // swapping it with c would give "d a b c".
    EXPECT_TRUE(tvk_camera_use(s, "d"));
    EXPECT_EQ(chain(s), "d c a b ");
    // An unknown name is reported as false and must leave the order alone, which the next chain
    // check would show.
    EXPECT_FALSE(tvk_camera_use(s, "missing"));
    EXPECT_TRUE(tvk_camera_remove(s, "c"));
    EXPECT_EQ(chain(s), "d a b ");
    // With true as the last argument the new camera goes to the head; the plain calls in the loop
    // above append at the tail.
    tvk_camera_add(s, camera("e"), true);
    EXPECT_EQ(chain(s), "e d a b ");
}

TEST(SceneMaterials, UniqueCopyNames)
{
    Scene_test_engine e;
    tvkScene* s = e.scene();
    // "Steel #3" is present without #1 or #2, so the cases can tell the lowest free number from
    // the next higher one.
    for (const char* name : {"Paint", "Paint #1", "Steel #3"})
        tvk_material_add(s, tvk_material_create(name));
    // A trailing " #n" is dropped before numbering starts again at 1. "Paint #1" becomes "Paint",
    // finds #1 taken and gets #2; "Steel #3" gets #1, not #4. The '#' in "A#b" is no such suffix,
    // so the whole name stays as the base.
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {{"Paint", "Paint #2"},
                 {"Paint #1", "Paint #2"},
                 {"Steel #3", "Steel #1"},
                 {"Glass", "Glass #1"},
                 {"A#b", "A#b #1"}};
    for (const auto& c : cases) {
        // This material is never added to the scene, so every case is checked against the same
        // three names and the test has to free it.
        tvkMaterial* m = tvk_material_create(c.source);
        char* name = tvk_material_create_unique_name_for_copy(s, m, 16);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.expected) << c.source;
        // The caller owns the returned name and releases it with tvk_free.
        tvk_free(name);
        tvk_material_free(m);
    }
    // A name already taken gets a copy name when added.
    tvkMaterial* again = tvk_material_add(s, tvk_material_create("Paint"));
    EXPECT_EQ(again->name, "Paint #2");
    // The name still finds the first material; the newcomer was renamed and has an id of its own.
    EXPECT_NE(tvk_material_find(s, "Paint")->id, again->id);
}

TEST(SceneMaterials, CloneIsIndependentOfItsSource)
{
    Scene_test_engine a, b;
    tvkMaterial* source = tvk_material_add(a.scene(), tvk_material_create("Source"));
    source->flags = tvkMATERIAL_HIDDEN | tvkMATERIAL_MARKED | 0x200;
    source->shaders[0] = tvk_shader_create(a.scene(), "tvk_plastic");
    ASSERT_NE(source->shaders[0], nullptr);
    tvkShader* texture = tvk_shader_create(a.scene(), "texture_rgb");
    const int diffuse = source->shaders[0]->parameter_index("diffuse");
    ASSERT_GE(diffuse, 0);
    // Nesting the texture under "diffuse" makes the clone go two levels deep; a copy of the top
    // shader alone would still share the texture.
    tvk_set_sub_shader(source->shaders[0], diffuse, texture);
    const char* file = "wood.png";
    // A string parameter is passed as the address of a char pointer, hence &file and not file.
    ASSERT_TRUE(texture->set_parameter("texture", tvkSTRING, &file));

    // The first pass clones within the source's own scene, the second into another one; both must
    // give fully separate shaders.
    for (tvkScene* target : {a.scene(), b.scene()}) {
        tvkMaterial* copy = tvk_material_clone(target, source, "Copy", 16);
        ASSERT_NE(copy, nullptr);
        // Compares the whole value, not single bits: 0x200 is carried over from the source, 0x10
        // equals the 16 passed to the clone call, and any other bit kept from the source would
        // fail here.
        EXPECT_EQ(copy->flags, 0x200 | 0x10);
        EXPECT_NE(copy->shaders[0], source->shaders[0]);
        tvkShader* copied_texture = tvk_shader_parameter_get_subshader(copy->shaders[0], diffuse);
        ASSERT_NE(copied_texture, nullptr);
        EXPECT_NE(copied_texture, texture);
        // Changing the copy leaves the source alone.
        const float red[3] = {1, 0, 0};
        ASSERT_TRUE(copy->shaders[0]->set_parameter("diffuse", tvkCOLOR, red));
        const char* other = "steel.png";
        ASSERT_TRUE(copied_texture->set_parameter("texture", tvkSTRING, &other));
        EXPECT_NE(std::memcmp(source->shaders[0]->value(diffuse), red, sizeof red), 0);
        const int tex = texture->parameter_index("texture");
        // value() of a string parameter points to the stored char pointer, so it is dereferenced
        // once. The source must still read "wood.png" after the copy was given another file.
        EXPECT_STREQ(*static_cast<char* const*>(texture->value(tex)), "wood.png");
    }
}

TEST(SceneClear, KeepsCamerasMaterialsAndOptions)
{
    Scene_test_engine e;
    tvkScene* s = e.scene();
    tvk_camera_add(s, camera("kept"));
    tvk_material_add(s, tvk_material_create("kept"));
    s->extra_materials.push_back(tvk_material_create("extra"));
    tvkGroup* g = tvk_group_add(s->root(), "gone");
    // The id is saved because the group itself must not be touched after the clear; the lookup by
    // id then shows that it is gone.
    const int32_t id = g->id();
    // This points straight at a group that is about to go, so clearing has to reset it or it would
    // dangle.
    s->last_import = g;
    const unsigned char icon[] = {'0', 1, 2};
    tvk_icon_set(s, icon, 3);
    s->custom_modules.push_back("ostrid.so");
    tvk_clear_scene(s, 1);
    EXPECT_TRUE(tvk_get_custom_modules(s).empty());
    EXPECT_EQ(s->root()->first, nullptr);
    EXPECT_EQ(tvk_group_item_from_id(s, id), nullptr);
    EXPECT_EQ(tvk_scene_hierarchy_last_import(s), nullptr);
    EXPECT_TRUE(tvk_extra_materials_get(s).empty());
    // Starts at -1 so that the 0 checked below proves the call wrote the size even though it
    // returned null.
    int size = -1;
    EXPECT_EQ(tvk_icon_get(s, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_NE(tvk_camera_get(s, "kept"), nullptr);
    EXPECT_NE(tvk_material_find(s, "kept"), nullptr);
    EXPECT_NE(tvk_info(s, tvkINFO_OPTIONS), nullptr);
    EXPECT_FALSE(tvk_scene_has_geometry(s));
}

TEST(SceneStatus, StatusAndStopRequestsFromSeveralThreads)
{
    Scene_test_engine a, b;
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    // The index t is captured by value because the loop changes it while threads start; the rest
    // is captured by reference, which holds because all threads are joined before those locals go
    // away.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Odd threads work on b and even ones on a, so the stop request from thread 1 must
            // show up in b and leave a untouched.
            tvkScene* scene = (t % 2) ? b.scene() : a.scene();
            // Binds the calling thread to this scene and slot; the scene-less progress and mode
            // calls in the loop depend on it.
            ASSERT_TRUE(tvk_scene_thread_init(scene, t));
            for (int i = 0; i < 2000; ++i) {
                tvk_progress_set(static_cast<float>(i) / 2000.0f); // scene-less: the thread's scene
                tvk_mode_set(i % 2 ? "Rendering" : "Setup");
                // Other threads of the same scene may set the mode between our set and this get,
                // so either text is right, but null or a mixture of the two is not.
                const char* mode = tvk_mode_get(scene);
                ASSERT_NE(mode, nullptr);
                ASSERT_TRUE(std::strcmp(mode, "Rendering") == 0 || std::strcmp(mode, "Setup") == 0);
                if (t == 1 && i == 1000)
                    tvk_stop_request(scene);
            }
            ++ready;
            tvk_scene_thread_exit(scene, t);
        });
    for (auto& t : threads)
        t.join();
    // A failed ASSERT inside the lambda only leaves that lambda, so such a thread skips its
    // increment and the count falls short of 8.
    EXPECT_EQ(ready.load(), kThreads);
    EXPECT_FALSE(tvk_stop_requested(a.scene()));
    EXPECT_TRUE(tvk_stop_requested(b.scene()));
    tvk_stop_request_clear(b.scene());
    EXPECT_FALSE(tvk_stop_requested(b.scene()));
    // Every thread's last write is 1999 / 2000 = 0.9995, so whichever thread writes last, the
    // value ends above 0.9.
    EXPECT_GT(tvk_progress_get(a.scene()), 0.9f);
}

TEST(SceneStatus, ThreadSlotsAndPerThreadStorage)
{
    Scene_test_engine e;
    tvkScene* s = e.scene();
    int threads = 0;
    ASSERT_TRUE(tvk_info(s, tvkINFO_THREADS, &threads));
    // The table reaches well past the render threads, which makes slot threads + 1 valid below.
    EXPECT_GE(s->status().slot_count(), threads + 128);
    // The result is an offset into each thread's record, not an address; it has to be added to the
    // base of a slot in use.
    const int offset = tvk_tls_alloc(s, 264);
    EXPECT_EQ(tvk_tls_base(s, threads + 1), nullptr); // slot not in use
    ASSERT_TRUE(tvk_scene_thread_init(s, threads + 1));
    auto* base = static_cast<unsigned char*>(tvk_tls_base(s, threads + 1));
    ASSERT_NE(base, nullptr);
    std::memset(base + offset, 7, 264);
    // Slots count from 0, so slot_count() is the first index out of range.
    EXPECT_FALSE(tvk_scene_thread_init(s, s->status().slot_count())); // past the table
    // A later allocation leaves the running thread's record where it was.
    EXPECT_GE(tvk_tls_alloc(s, 360), offset + 264);
    // Pointers a running thread already holds must survive later allocations, so both the address
    // and the bytes written there are checked.
    EXPECT_EQ(tvk_tls_base(s, threads + 1), base);
    EXPECT_EQ(base[offset], 7);
    // Part of the record is already handed out, so a request for its full size cannot fit and
    // gives -1.
    EXPECT_EQ(tvk_tls_alloc(s, tvkStatus::kRecordSize), -1);
    void* keyed = tvk_tls_get(s, 768);
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(keyed, tvk_tls_get(s, 768));
    tvk_scene_thread_exit(s, threads + 1);
    // After the exit the slot has no base any more, and the old base pointer must not be used.
    EXPECT_EQ(tvk_tls_base(s, threads + 1), nullptr);
}

TEST(SceneRepository, SlotsAreNamedPointersPerScene)
{
    Scene_test_engine a, b;
    int record = 0;
    tvk_repository_open(a.scene(), "tvkRT_opt");
    EXPECT_EQ(tvk_repository_get_pointer(a.scene()), nullptr);
    tvk_repository_set_pointer(a.scene(), &record);
    tvk_repository_close(a.scene());
    // Closing ends the access but keeps the stored pointer; opening the same name again finds it.
    tvk_repository_open(a.scene(), "tvkRT_opt");
    EXPECT_EQ(tvk_repository_get_pointer(a.scene()), &record);
    tvk_repository_close(a.scene());
    tvk_repository_open(b.scene(), "tvkRT_opt");
    // The same name in a second scene starts out null, so slots are not shared between scenes.
    EXPECT_EQ(tvk_repository_get_pointer(b.scene()), nullptr);
    tvk_repository_close(b.scene());
}

TEST(SceneRenderLayers, PerObjectLayersAndTheirPairs)
{
    Scene_test_engine e;
    tvkScene* s = e.scene();
    EXPECT_EQ(tvk_object_render_layer_get(s, 4096), -1);
    EXPECT_EQ(tvk_object_render_layer_count(s), 0);
    tvk_object_render_layer_set(s, 4097, 2);
    // Set after 4097 on purpose: the pairs below must come out ordered by object id, not in the
    // order they were set.
    tvk_object_render_layer_set(s, 4096, 0);
    tvk_object_render_layer_set(s, 4098, 5);
    tvk_object_render_layer_set(s, 4098, -1); // back to none
    EXPECT_EQ(tvk_object_render_layer_count(s), 3);
    int count = 0;
    // The array is flat, id then layer, and count is in pairs: 2 pairs fill 4 integers. Object
    // 4098, set back to -1, is left out. The caller frees the array.
    int32_t* pairs = tvk_object_render_layers_get(s, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::vector<int32_t>(pairs, pairs + 4), (std::vector<int32_t>{4096, 0, 4097, 2}));
    tvk_free(pairs);
    EXPECT_FALSE(tvk_object_render_layer_active(s, 0)); // no such object in the scene
}

TEST(SceneMaterials, ProjectMaterialsNoObjectUsesAreDropped)
{
    Scene_test_engine e;
    tvkScene* s = e.scene();
    tvkMaterial* used = tvk_material_add(s, tvk_material_create("used"));
    tvk_material_add(s, tvk_material_create("unused"));
    // The scene takes over the unique_ptr and returns a plain pointer, which is then linked under
    // the root.
    tvkGroup_item* item = s->adopt(std::make_unique<tvkGroup_item>(s, tvkITEM_MATERIAL));
    item->material = used;
    s->root()->add_group_item(item);
    tvk_material_remove_project_materials(s);
    ASSERT_EQ(tvk_material_count(s), 1);
    EXPECT_EQ(tvk_material_from_index(s, 0), used);
    // An index past the end gives null, so the unused material is really out of the list.
    EXPECT_EQ(tvk_material_from_index(s, 1), nullptr);
}

TEST(SceneShaders, InitAndExitMarkMaterialsActive)
{
    Scene_test_engine e;
    tvkScene* s = e.scene();
    tvkMaterial* m = tvk_material_add(s, tvk_material_create("m"));
    m->shaders[0] = tvk_shader_create(s, "tvk_plastic");
    tvkShader* environment = tvk_shader_create(s, "rtrt_environment");
    ASSERT_TRUE(m->shaders[0] && environment);
    EXPECT_FALSE(tvk_material_active(m));
    tvk_call_init_shaders(s, -1);
    EXPECT_TRUE(tvk_material_active(m));
    tvk_call_exit_shaders_position_dependent(s);
    EXPECT_TRUE(tvk_material_active(m)); // a surface shader does not depend on positions
    // Exiting the position-dependent shaders covers the environment shader, which belongs to no
    // material here, while the material's own shader stays initialised.
    EXPECT_FALSE(environment->initialised);
    tvk_call_exit_shaders(s);
    EXPECT_FALSE(tvk_material_active(m));
}

TEST(SceneStatus, StatusRecordGathersModeProgressAndTimes)
{
    Scene_test_engine e;
    tvkScene* s = e.scene();
    const std::string long_mode(100, 'R');
    tvk_mode_set(s, long_mode.c_str());
    tvk_progress_set(s, 1.5f); // clamped
    tvk_set_render_time(s, 12.5f);
    tvk_rendering_done(s, false);
    const tvk_status_info info = tvk_get_status(s);
    // The status record keeps only the first 63 characters of the 100 set.
    EXPECT_EQ(std::string(info.status), long_mode.substr(0, 63));
    EXPECT_FLOAT_EQ(info.progress, 1.0f);
    EXPECT_FLOAT_EQ(info.render_time, 12.5f);
    EXPECT_GE(info.elapsed, 0.0f);
    int threads = 0;
    tvk_info(s, tvkINFO_THREADS, &threads);
    EXPECT_EQ(info.cores, threads);
    EXPECT_EQ(info.memory, 0u); // nothing compiled or rendered yet
    tvk_mode_set(s, nullptr);
    EXPECT_EQ(tvk_mode_get(s), nullptr);
    // A mode of null reads back as null from the getter, but the status record shows it as an
    // empty string.
    EXPECT_STREQ(tvk_get_status(s).status, "");
}

// The memory figure sums what each holder last reported, per kind; a new report replaces the
// holder's last one, zero withdraws it, and the status record caps the sum at 4 GiB - 1.
TEST(SceneStatus, MemoryFigureSumsTheHoldersLastReports)
{
    Scene_test_engine e;
    tvkScene* s = e.scene();
    // Only the addresses matter, as two distinct holders; the values are never used.
    int mesh = 0, image = 0;
    tvk_memory_report(s, &mesh, tvkMEMORY_GEOMETRY, 1000);
    tvk_memory_report(s, &mesh, tvkMEMORY_ACCELERATION, 300);
    tvk_memory_report(s, &image, tvkMEMORY_FRAME_BUFFERS, 4000);
    tvk_memory_report(s, &mesh, tvkMEMORY_GEOMETRY, 1200); // replaces the 1000
    tvk_memory_use use = tvk_memory_used(s);
    EXPECT_EQ(use.bytes[tvkMEMORY_GEOMETRY], 1200u);
    EXPECT_EQ(use.bytes[tvkMEMORY_ACCELERATION], 300u);
    EXPECT_EQ(use.bytes[tvkMEMORY_PICTURES], 0u);
    EXPECT_EQ(use.bytes[tvkMEMORY_FRAME_BUFFERS], 4000u);
    // 1200 + 300 + 4000 = 5500; the new geometry report left the same holder's acceleration figure
    // in place.
    EXPECT_EQ(tvk_get_status(s).memory, 5500u);

    tvk_memory_report(s, &image, tvkMEMORY_FRAME_BUFFERS, 0);
    EXPECT_EQ(tvk_get_status(s).memory, 1500u);

    // The cast comes before the shift because 5 GiB does not fit in 32 bits; total() returns it in
    // full, while the status record stops at 0xffffffff.
    tvk_memory_report(s, &image, tvkMEMORY_PICTURES, uint64_t(5) << 30);
    EXPECT_EQ(tvk_memory_used(s).total(), (uint64_t(5) << 30) + 1500u);
    EXPECT_EQ(tvk_get_status(s).memory, 0xffffffffu);
}

// A new animation starts from its installer's defaults, not from zeros: a turntable turns a
// full circle about nothing chosen yet (pivot -1), and its record span follows the parameters.
TEST(AnimationDefaults, NewAnimationsTakeTheirInstallersDefaults)
{
    struct Case {
        const char* installer;
        const char* parameter;
        double expected;
    } cases[] = {
        {"turntable", "degrees", 360.0},
        {"turntable", "pivot_id", -1.0},
        {"rotation", "pivot_id", -1.0},
        {"material_color", "material_id", -1.0},
    };
    for (const Case& c : cases) {
        tvkInstaller* installer = tvk_installer_find(c.installer);
        ASSERT_NE(installer, nullptr) << c.installer;
        tvkAnimation animation(installer, c.installer, "a");
        const int index = animation.parameter_index(c.parameter);
        ASSERT_GE(index, 0) << c.installer << " " << c.parameter;
        const char* name;
        int type, offset, length;
        ASSERT_TRUE(animation.parameter_data(index, &name, &type, &offset, &length));
        // The parameter's type decides how the bytes are read: 360 is stored as a float and the -1
        // ids as integers. A double holds both exactly, so they can be compared with ==.
        const double value = type == tvkFLOAT ? *static_cast<const float*>(animation.value(index))
                                              : *static_cast<const int32_t*>(animation.value(index));
        EXPECT_EQ(value, c.expected) << c.installer << " " << c.parameter;
        const int duration = animation.parameter_index("duration");
        ASSERT_GE(duration, 0);
        // The animation keeps its duration in a field as well as in the parameter, and the two
        // must agree from construction on.
        EXPECT_EQ(animation.duration, *static_cast<const float*>(animation.value(duration))) << c.installer;
    }
}
