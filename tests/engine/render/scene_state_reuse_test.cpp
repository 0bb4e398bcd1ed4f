// What the tracing, output and shading layers keep for a scene goes with the scene: a scene
// made afterwards at the same address starts with none of it.
#include <gtest/gtest.h>

#include <new>

#include "output/tvk_output_set.h"
#include "render/tvk_render_state.h"
#include "api/tvk_engine.h"
#include "scene/tvk_scene.h"
#include "shading/tvk_shading_state.h"

TEST(SceneStateReuse, ASceneAtAFreedScenesAddressStartsWithNoStaleState)
{
    // The scene is built on this engine, so the engine has to outlive both scenes and exits last.
    tvkEngine* engine = tvk_init(0);
    ASSERT_NE(engine, nullptr);
    // Placement new into one buffer guarantees that both scenes get the same address, which the
    // heap would not. The buffer owns no scene, so each one is ended by an explicit destructor
    // call.
    alignas(tvkScene) unsigned char storage[sizeof(tvkScene)];
    int installer_stand_in = 0;
    // The test only compares this pointer, so the address of a plain int will do.
    auto* installer = reinterpret_cast<tvkInstaller*>(&installer_stand_in);
    const int placed = 0;

    tvkScene* first = new (storage) tvkScene(engine);
    tvk_render_state(first).scene_folder = "/old/folder";
    tvk_output_set_of(first)->register_driver("old-driver", installer);
    tvk_scene_shading(first)->opacity[&placed] = 0.25f;
    ASSERT_EQ(tvk_output_set_of(first)->driver_type("old-driver"), installer);
    first->~tvkScene();

    tvkScene* second = new (storage) tvkScene(engine);
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    // These checks must come before the accessors below, which create the state they are asked for
    // and would leave nothing null to find.
    EXPECT_EQ(second->attachment<tvkRender_state>(), nullptr);
    EXPECT_EQ(second->attachment<tvkOutput_set>(), nullptr);
    EXPECT_EQ(second->attachment<tvkScene_shading>(), nullptr);
    EXPECT_EQ(tvk_render_state(second).scene_folder, "");
    EXPECT_EQ(tvk_output_set_of(second)->driver_type("old-driver"), nullptr);
    EXPECT_TRUE(tvk_scene_shading(second)->opacity.empty());
    second->~tvkScene();
    tvk_exit(engine, 0);
}
