// The row region a render slave gives its render API (set_settings with RTX_CODE_2): only those
// rows are rendered and held, and they come out as the same rows of a whole frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "capture_sink.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/types/tvkRT_settings.h"
#include "render_api_test_support.h"

namespace
{

// Each test starts a two-thread API on the box scene at 48 by 36 with a limit of four passes, so a
// finished frame is known by its pass count and can be compared byte by byte with another. setRows
// applies a band of rows, and finalFrame then polls until the held frame matches that band and
// pass count. One test keeps a whole frame as the reference for its bands; the other checks that a
// new resolution drops the band. Each test body starts rendering and stops it again before
// TearDown exits the API.
constexpr int Width = 48, Height = 36, Passes = 4;

class RowBand : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_api(api, kBoxScene, {.threads = 2, .width = Width, .height = Height}));
        api.set_pass_limit(Passes);
    }
    void TearDown() override { api.exit(); }

    void setRows(int first, int end)
    {
        tvkRT_settings rows{};
        rows.region[0] = first;
        rows.region[1] = end;
        ASSERT_TRUE(api.set_settings(&rows, RTSET_EXTRA, RTX_CODE_2));
        api.sync(true);
    }
    // The frame of `Passes` passes holding `rows` rows from `first`: its RGB bytes.
    std::vector<unsigned char> finalFrame(int first, int rows)
    {
        for (int tries = 0; tries < 400; ++tries) {
            const unsigned char* frame = api.get_frame(true);
            const tvkRT_frame_size size = api.held_frame_size();
            // After a change of rows the held frame may still be of the band before or have fewer
            // passes, so pass count, first row and row count must all match before its bytes are
            // copied.
            if (frame && size.passes == Passes && size.first_row == first && size.height == rows) {
                EXPECT_EQ(size.width, Width);
                EXPECT_EQ(size.image_height, Height);
                EXPECT_EQ(size.channels, 3);
                return {frame, frame + size_t(Width) * size_t(rows) * 3};
            }
            api.wait_for_commands();
        }
        // An empty result would pass the std::equal check of the band loop, so running out of
        // tries has to be recorded as a failure here.
        ADD_FAILURE() << "no frame of rows " << first << " to " << first + rows;
        return {};
    }

    CaptureSink sink;
    tvkRT_local_api api;
};

TEST_F(RowBand, OnlyTheBandsRowsAreRenderedAndTheyAreTheWholeFramesRows)
{
    ASSERT_EQ(api.start_rendering(), 1);
    const std::vector<unsigned char> whole = finalFrame(0, Height);
    ASSERT_EQ(whole.size(), size_t(Width * Height * 3));
    // The box stands in front of the background: the rows are no flat fill.
    ASSERT_NE(std::count(whole.begin(), whole.end(), whole.front()), std::ptrdiff_t(whole.size()));

    struct Case {
        const char* name;
        int first, end;         // asked for
        int heldFirst, heldEnd; // what the frames hold
    };
    const Case cases[] = {
        {"a band in the middle", 12, 24, 12, 24},
        {"the last rows", 32, 36, 32, 36},
        {"a band past the image ends with it", 28, 80, 28, 36},
        {"an empty band is the whole image", 20, 20, 0, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setRows(c.first, c.end);
        tvkRT_settings read{};
        ASSERT_TRUE(api.get_settings(&read, RTSET_EXTRA, RTX_CODE_2));
        EXPECT_EQ(read.region[0], c.heldFirst);
        EXPECT_EQ(read.region[1], c.heldEnd);
        const std::vector<unsigned char> band = finalFrame(c.heldFirst, c.heldEnd - c.heldFirst);
        // The band from 12 to 24 starts at byte 12 * 48 * 3 = 1728 of the whole frame and is also
        // 1728 bytes long.
        const auto from = whole.begin() + std::ptrdiff_t(c.heldFirst) * Width * 3;
        EXPECT_TRUE(std::equal(band.begin(), band.end(), from, from + std::ptrdiff_t(band.size())));
    }
    api.stop_rendering();
}

TEST_F(RowBand, ANewResolutionRendersTheWholeImageAgain)
{
    ASSERT_EQ(api.start_rendering(), 1);
    setRows(8, 16);
    ASSERT_EQ(finalFrame(8, 8).size(), size_t(Width * 8 * 3));
    api.set_resolution(Width * 2, Height * 2);
    api.sync(true);
    // finalFrame expects a width of 48 and an image height of 36, so the 96 by 72 frame is polled
    // for here. If the tries run out, the checks below judge the frame held last.
    for (int tries = 0; tries < 400; ++tries) {
        if (api.get_frame(true) && api.held_frame_size().passes == Passes &&
            api.held_frame_size().width == Width * 2)
            break;
        api.wait_for_commands();
    }
    EXPECT_EQ(api.held_frame_size().first_row, 0);
    EXPECT_EQ(api.held_frame_size().height, Height * 2);
    EXPECT_EQ(api.held_frame_size().image_height, Height * 2);
    api.stop_rendering();
}

} // namespace
