// Frames published after a change of the realtime size: each pass renders every tile of the new
// size, so no frame shows a tile that was never rendered (black) where the refined image has
// none. Many workers and several sizes in a row give a worker quick to finish its tiles every
// chance to start the next pass before a slower one was released for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "capture_sink.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_tile_table.h"
#include "render_api_test_support.h"

namespace
{

constexpr int kWorkers = 8;

struct Frame {
    std::vector<float> values;
    int width = 0, height = 0, channels = 0;
};

// The tiles (as "row:column") whose every value is zero.
std::vector<std::string> blackTiles(const Frame& frame)
{
    const int tile = tvkRT_tile_table::tile_size(kWorkers);
    std::vector<std::string> black;
    for (int ty = 0; ty < frame.height; ty += tile)
        for (int tx = 0; tx < frame.width; tx += tile) {
            bool zero = true;
            for (int y = ty; y < std::min(ty + tile, frame.height) && zero; ++y)
                for (int x = tx; x < std::min(tx + tile, frame.width) && zero; ++x)
                    for (int c = 0; c < frame.channels; ++c)
                        zero = zero && frame.values[(size_t(y) * size_t(frame.width) + size_t(x)) *
                                                        size_t(frame.channels) +
                                                    size_t(c)] == 0.0f;
            if (zero)
                black.push_back(std::to_string(ty / tile) + ":" + std::to_string(tx / tile));
        }
    return black;
}

class ResizeFrames : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            start_api(api, kBoxScene, {.threads = kWorkers, .width = 320, .height = 240}));
        ASSERT_EQ(api.start_rendering(), 1);
    }
    void TearDown() override
    {
        api.stop_rendering();
        api.exit();
    }

    // The next `count` frames of that size, as they are published (frames of the size before
    // are skipped); fewer when the renderer stops delivering.
    std::vector<Frame> framesOfSize(int width, int height, int count)
    {
        std::vector<Frame> frames;
        for (int tries = 0; tries < 20000 && int(frames.size()) < count; ++tries) {
            const float* values = api.get_float_frame(true);
            if (!values) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const tvkRT_frame_size size = api.held_frame_size();
            if (size.width != width || size.height != height)
                continue;
            frames.push_back(
                {std::vector<float>(values, values + size_t(width) * size_t(height) * size_t(size.channels)),
                 width, height, size.channels});
        }
        return frames;
    }

    CaptureSink sink;
    tvkRT_local_api api;
};

} // namespace

TEST_F(ResizeFrames, EveryFrameAfterAResizeHasEveryTileRendered)
{
    const int sizes[][2] = {{288, 208}, {320, 240}, {256, 192}, {320, 240}, {288, 208}, {224, 160}};
    for (const auto& size : sizes) {
        const int width = size[0], height = size[1];
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        api.set_resolution(width, height);
        const std::vector<Frame> frames = framesOfSize(width, height, 12);
        ASSERT_EQ(frames.size(), 12u);
        // The refined image of the box scene (background, ground, box) has no black tile.
        ASSERT_TRUE(blackTiles(frames.back()).empty());
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::vector<std::string> black = blackTiles(frames[i]);
            std::string names;
            for (const std::string& tile : black)
                names += tile + " ";
            EXPECT_TRUE(black.empty()) << "frame " << i << " after the resize has unrendered tiles " << names;
        }
    }
}
