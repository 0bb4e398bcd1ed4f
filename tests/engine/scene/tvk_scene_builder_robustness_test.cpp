// Live links pass builder calls on as they arrive, nested or not. Whatever the order, the
// builder must neither crash nor corrupt the scene: a seeded stream of arbitrary calls is
// replayed, closed, emitted and cleared (run under the sanitizers this also checks memory).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "api/tvk_engine.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_builder.h"
#include "scene/tvk_scene_emit.h"
#include "capture_sink.h"
#include "recording_builder.h"

namespace
{

void random_call(tvkScene_builder& b, std::mt19937& random)
{
    const char* names[] = {"a",         "b",       "Paint",    "tvk_plastic", "texture_rgb",
                           "turntable", "diffuse", "vertices", "triangles",   "no such"};
    auto name = [&] { return names[random() % 10]; };
    const float color[3] = {0.5f, 0.5f, 0.5f};
    const int32_t number = static_cast<int32_t>(random() % 8);
    const double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int32_t triangles[6] = {0, 1, 2, 2, 1, 9};
    tvkArray v{const_cast<float*>(vertices), 3},
        t{const_cast<int32_t*>(triangles), static_cast<int32_t>(3 + 3 * (random() % 2))};
    const char* text = name();
    tvkShader* handle = b.last_shader();
    switch (random() % 34) {
    case 0:
        b.begin_group(name(), random() % 2);
        break;
    case 1:
        b.end_group();
        break;
    case 2:
        b.begin_object(name(), random() % 2);
        break;
    case 3:
        b.end_object();
        break;
    case 4:
        b.begin_instance(name());
        break;
    case 5:
        b.end_instance();
        break;
    case 6:
        b.use_object(number + 4090);
        break;
    case 7:
        b.begin_light(name(), random() % 2);
        break;
    case 8:
        b.end_light();
        break;
    case 9:
        b.begin_geometry("triangles");
        break;
    case 10:
        b.end_geometry();
        break;
    case 11:
        b.set_parameter("vertices", tvkARRAY | tvkCOLOR, &v);
        break;
    case 12:
        b.set_parameter("triangles", tvkARRAY | tvkINT, &t);
        break;
    case 13:
        b.begin_material(name(), random() % 2);
        break;
    case 14:
        b.end_material();
        break;
    case 15:
        b.named_material(name(), random() % 2);
        break;
    case 16:
        b.begin_shader(nullptr, name());
        break;
    case 17:
        b.end_shader(random() % 2);
        break;
    case 18:
        b.set_material_shader(static_cast<int>(random() % 4) - 1, handle);
        break;
    case 19:
        b.begin_nested_shader();
        break;
    case 20:
        b.end_nested_shader();
        break;
    case 21:
        b.set_parameter(name(), tvkSHADER, &handle);
        break;
    case 22:
        b.set_parameter(name(), tvkCOLOR, color);
        break;
    case 23:
        b.set_parameter(name(), tvkSTRING, &text);
        break;
    case 24:
        b.set_id(number + 4090);
        break;
    case 25:
        b.set_flags(number * 0x11);
        break;
    case 26:
        b.transform(matrix);
        break;
    case 27:
        b.begin_animation(name(), name());
        break;
    case 28:
        b.end_animation();
        break;
    case 29:
        b.begin_camera(random() % 4 ? name() : nullptr);
        break;
    case 30:
        b.end_camera();
        break;
    case 31:
        b.begin_list(name());
        break;
    case 32:
        b.add_list_value(tvkINT, &number);
        break;
    case 33:
        b.end_list();
        break;
    }
}

} // namespace

TEST(SceneBuilderRobustness, ArbitraryCallOrderNeverBreaksTheScene)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        tvkEngine* engine = tvk_init(0);
        tvkScene* scene = engine->scene();
        tvkScene_builder& b = *tvk_get_render(engine)->scene_builder();
        std::mt19937 random(seed);
        b.begin_read(nullptr);
        for (int i = 0; i < 400; ++i)
            random_call(b, random);
        if (seed % 3 == 0)
            b.fail(1);
        b.close();
        Recording_builder before;
        tvk_scene_emit(scene, &before);
        // What was built replays into a fresh scene and comes back the same.
        tvkEngine* copy = tvk_init(0);
        tvkScene_builder& c = *tvk_get_render(copy)->scene_builder();
        c.begin_read(nullptr);
        tvk_scene_emit(scene, &c);
        c.close();
        Recording_builder after;
        tvk_scene_emit(copy->scene(), &after);
        EXPECT_EQ(before.joined(), after.joined()) << "seed " << seed;
        tvk_clear_scene(scene, 1);
        EXPECT_EQ(scene->root()->first, nullptr);
        tvk_exit(copy, 0);
        tvk_exit(engine, 0);
    }
}

// A feeder nesting groups far deeper than any model (a hostile CAD link, say) gets groups down
// to the scene reader's limit; what the deeper ones hold lands in the deepest group, and every
// end of a refused group closes nothing, so the levels above stay as they were.
TEST(SceneBuilderRobustness, GroupsDeeperThanTheReadersLimitMergeIntoTheDeepestOne)
{
    constexpr int kDeep = 100000;
    CaptureSink sink;
    tvkEngine* engine = tvk_init(0);
    tvkScene* scene = engine->scene();
    tvkScene_builder& b = *tvk_get_render(engine)->scene_builder();
    b.begin_read(nullptr);
    for (int i = 0; i < kDeep; ++i)
        b.begin_group("g", true);
    b.begin_object("deep", true);
    b.end_object();
    for (int i = 0; i < kDeep; ++i)
        b.end_group();
    b.begin_object("top", true);
    b.end_object();
    b.close();
    scene->update_locations();

    // Follow the chain of groups down from the root: 64 of them, the object in the last.
    int depth = 0;
    const tvkGroup* group = scene->root();
    const tvkGroup_item* deep = nullptr;
    for (;;) {
        const tvkGroup* child = nullptr;
        for (const tvkGroup_item* it = group->first; it; it = it->next) {
            if (it->group)
                child = it->group;
            else if (it->object && it->name == "deep")
                deep = it;
        }
        if (!child)
            break;
        group = child;
        ++depth;
    }
    EXPECT_EQ(depth, tvkMAX_NESTING);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->owner, group);
    bool topAtRoot = false;
    for (const tvkGroup_item* it = scene->root()->first; it; it = it->next)
        topAtRoot = topAtRoot || (it->object && it->name == "top");
    EXPECT_TRUE(topAtRoot) << "the ends of the refused groups closed none of the real ones";
    EXPECT_EQ(
        sink.list("warning"),
        std::vector<std::string>{"Groups nested deeper than 64 levels are merged into the deepest one\n"});
    tvk_exit(engine, 0);
}
