// Shared pieces of the render API's tests: starting a local API over a scene file, the box
// scene's fixture, and reading back the text files the API writes.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "defs/tvk_options.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_local_api.h"
#include "scene/tvk_scene.h"
#include "tvkRT_init_parm.h"

inline const std::string kBoxScene = VISTREL_TEST_DATA "/box.bip";

// How a test starts the API: its realtime workers (0: the engine's default), the realtime
// image's size (0: the scene's), and whether the scene is set up for rendering.
struct Api_start {
    int threads = 0;
    int width = 0, height = 0;
    bool set_up = true;
};

// Starts the API over a scene file. A failed step fails the test fatally: callers wrap the
// call in ASSERT_NO_FATAL_FAILURE.
inline void start_api(tvkRT_local_api& api, const std::string& scene, const Api_start& start = {})
{
    tvkRT_init_parm parm;
    parm.fallback_home = ".";
    parm.thread_count = start.threads;
    ASSERT_EQ(api.init(&parm), 0);
    ASSERT_EQ(api.load_scene(scene.c_str()), 0);
    if (start.width > 0) {
        api.scene()->options()->realtime_width = start.width;
        api.scene()->options()->realtime_height = start.height;
    }
    if (start.set_up) {
        ASSERT_EQ(api.setup_scene(true), 0);
    }
}

// The API started over the box scene, not yet set up, its messages captured; shut down after
// the test.
class Box_api_test : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_api(api, kBoxScene, {.set_up = false})); }
    void TearDown() override { api.exit(); }

    CaptureSink sink;
    tvkRT_local_api api;
};

inline std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// How often `part` stands in the text, overlapping runs counted.
inline size_t count_of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The commands queued after the first `already`, in queue order.
inline std::vector<tvkRT_command> commands_after(tvkRT_local_api& api, size_t already)
{
    std::vector<tvkRT_command> all = api.context()->pending_commands();
    return {all.begin() + std::ptrdiff_t(already), all.end()};
}

inline std::vector<int> codes_of(const std::vector<tvkRT_command>& commands)
{
    std::vector<int> codes;
    for (const tvkRT_command& command : commands)
        codes.push_back(command.code);
    return codes;
}
