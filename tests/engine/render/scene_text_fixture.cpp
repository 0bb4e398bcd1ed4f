/*
 * Turns scene text into a prepared scene by way of a temporary file and an engine of its own.
 * load() stores the path, engine and scene as it obtains each, and the destructor undoes only
 * those that were set, so a load that stops half way is still cleaned up. Call load() once per
 * object, as the members hold a single set.
 */
#include "scene_text_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "render/tvk_render_state.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"

Scene_text::~Scene_text()
{
    // The scene comes from the engine's render, so its render state goes while the engine still
    // exists.
    if (scene_)
        tvk_render_state_release(scene_);
    if (engine_)
        tvk_exit(engine_, 0);
    if (!path_.empty())
        std::remove(path_.c_str());
}

bool Scene_text::load(const std::string& body, int width, int height)
{
    static std::atomic<int> counter{0};
    // The process id keeps parallel test processes apart and the counter keeps loads within one
    // process apart: the third load in process 812 writes scene_text_812_2.bip.
    path_ = ::testing::TempDir() + "/scene_text_" + std::to_string(getpid()) + "_" +
            std::to_string(counter++) + ".bip";
    std::FILE* f = std::fopen(path_.c_str(), "w");
    // ASSERT_ macros need a void function, so here each EXPECT_ is paired with its own return.
    EXPECT_NE(f, nullptr);
    if (!f)
        return false;
    std::fputs("//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n", f);
    std::fputs(body.c_str(), f);
    std::fclose(f);
    engine_ = tvk_init(0);
    tvkRender* render = tvk_get_render(engine_);
    render->set_scene_path(path_.c_str());
    const bool parsed = render->parse();
    EXPECT_TRUE(parsed);
    if (!parsed)
        return false;
    // Set only after a successful parse, so scene() stays null if parsing fails but not if
    // preparing does.
    scene_ = render->scene();
    const bool prepared = tvk_render_prepare(scene_, width, height);
    EXPECT_TRUE(prepared);
    return prepared;
}

std::string Scene_text::quad(const char* name, const char* corners, const char* shader, int id)
{
    // Both triangles share the edge 0-2, so the corners must run in order round the outline.
    return std::string("  object \"") + name +
           "\" {\n    geometry \"triangles\" {\n      \"vertices\" point[] { " + corners +
           " }\n      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n    #define material \"" + name +
           "\" {\n      " + shader + "\n      id " + std::to_string(id) + "\n    }\n  }\n";
}
