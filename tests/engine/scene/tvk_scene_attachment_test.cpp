// The scene owns what layers above keep for it: attachments are made once per type and are
// destroyed with the scene, newest first, after observers hear it end and before its records. Scene
// observers: every one added hears every event.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene_test_engine.h"
#include "api/tvk_engine.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_attachment.h"
#include "scene/tvk_shader.h"

namespace
{

// Writes its kind to a log as it goes.
template <int Kind> struct Logged : tvkScene_attachment {
    explicit Logged(std::vector<std::string>* log) : log(log) {}
    ~Logged() override { log->push_back(std::to_string(Kind)); }
    std::vector<std::string>* log;
};

template <int Kind> Logged<Kind>& attach(tvkScene& scene, std::vector<std::string>& log)
{
    return scene.attach_once<Logged<Kind>>(
        [&log](tvkScene*) { return std::make_unique<Logged<Kind>>(&log); });
}

// The end of one scene and of one of its shaders, as observers hear them.
std::vector<std::string> g_ends;
const void* g_watched_scene = nullptr;
const void* g_watched_shader = nullptr;

void log_ends(tvkScene* scene, int event, void* subject)
{
    if (event == tvkSCENE_ENDING && scene == g_watched_scene)
        g_ends.push_back("scene ending");
    if (event == tvkSCENE_SHADER_ENDING && subject == g_watched_shader)
        g_ends.push_back("shader ending");
}

} // namespace

TEST(SceneAttachments, GoWithTheSceneNewestFirstBeforeItsRecords)
{
    Scene_test_engine e;
    g_ends.clear();
    tvk_scene_add_observer(&log_ends);
    {
        tvkScene scene(e.engine);
        g_watched_scene = &scene;
        g_watched_shader = tvk_shader_create(&scene, "rtrt_environment");
        ASSERT_NE(g_watched_shader, nullptr);
        attach<2>(scene, g_ends);
        attach<1>(scene, g_ends);
        attach<3>(scene, g_ends);
        attach<1>(scene, g_ends); // already there: not made again
        EXPECT_TRUE(g_ends.empty());
    }
    tvk_scene_remove_observer(&log_ends);
    EXPECT_EQ(g_ends, (std::vector<std::string>{"scene ending", "3", "1", "2", "shader ending"}));
}

TEST(SceneAttachments, OneSlotPerTypeMadeOnceAndDetachable)
{
    Scene_test_engine e;
    std::vector<std::string> log;
    tvkScene scene(e.engine);
    EXPECT_EQ(scene.attachment<Logged<1>>(), nullptr);
    int made = 0;
    auto make = [&](tvkScene*) {
        ++made;
        return std::make_unique<Logged<1>>(&log);
    };
    Logged<1>& first = scene.attach_once<Logged<1>>(make);
    EXPECT_EQ(&scene.attach_once<Logged<1>>(make), &first);
    EXPECT_EQ(scene.attachment<Logged<1>>(), &first);
    EXPECT_EQ(scene.attachment<Logged<2>>(), nullptr);
    EXPECT_EQ(made, 1);

    std::unique_ptr<Logged<1>> taken = scene.detach<Logged<1>>();
    EXPECT_EQ(taken.get(), &first);
    EXPECT_EQ(scene.attachment<Logged<1>>(), nullptr);
    EXPECT_EQ(scene.detach<Logged<1>>(), nullptr);
    taken.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"1"}));
    // A later attach makes a new one.
    scene.attach_once<Logged<1>>(make);
    EXPECT_EQ(made, 2);
}

namespace
{

std::vector<std::string> g_heard;

void first_observer(tvkScene*, int event, void*)
{
    if (event == tvkSCENE_CLEARED)
        g_heard.push_back("first");
}

void second_observer(tvkScene*, int event, void*)
{
    if (event == tvkSCENE_CLEARED)
        g_heard.push_back("second");
}

} // namespace

TEST(SceneObservers, EveryObserverAddedHearsEachEventOnce)
{
    Scene_test_engine e;
    tvkScene* scene = e.engine->scene();
    g_heard.clear();
    tvk_scene_add_observer(&first_observer);
    tvk_scene_add_observer(&second_observer);
    tvk_scene_add_observer(&first_observer); // already there
    tvk_clear_scene(scene, 0);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"first", "second"}));

    tvk_scene_remove_observer(&first_observer);
    tvk_clear_scene(scene, 0);
    tvk_scene_remove_observer(&second_observer);
    tvk_clear_scene(scene, 0);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"first", "second", "second"}));
}
