// Screenshots and the 8-bit writers: the TIFF layout byte by byte, both files decoded by the
// image libraries, the choice of format by name and the camera a screenshot stores.
#include "ScratchFolder.h"
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "render_api_test_support.h"
#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_image_writers.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_renderer.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_scene.h"

namespace fs = std::filesystem;

namespace
{

// Places the files a test writes in one scratch folder; file(name) yields a path there, and a
// fixture member or a local variable keeps it for the length of the test.
struct Scratch : ScratchFolder {
    Scratch() : ScratchFolder("screenshot") {}
};

// Reads the whole file in binary mode. A file that cannot be opened gives an empty vector, because
// the stream iterator is at its end at once, so callers check the size before they index.
std::vector<unsigned char> bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Reads size bytes from offset at as a little-endian number: the bytes 2C 01 give 0x012C, which is
// 300. Nothing checks the range, so at + size must not exceed b.size().
uint32_t le(const std::vector<unsigned char>& b, size_t at, int size)
{
    uint32_t value = 0;
    // Starts at the highest byte, so each shift makes room for the next lower one.
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | b[at + size_t(i)];
    return value;
}

bool is_jpeg(const std::string& path)
{
    const std::vector<unsigned char> b = bytes_of(path);
    // Looks only at the two bytes that start a JPEG stream; the rest is not decoded. The size test
    // comes first and keeps the indexing in range.
    return b.size() > 2 && b[0] == 0xFF && b[1] == 0xD8;
}

bool is_tiff(const std::string& path)
{
    const std::vector<unsigned char> b = bytes_of(path);
    // "II" and 42 mark a little-endian TIFF. The 160 is the offset at which the writer's pixel
    // data begins, so a file cut off inside its header fails here, as does a missing one.
    return b.size() >= 160 && b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0;
}

// A bottom-up test card: every pixel differs, so a flipped or shifted row shows.
std::vector<unsigned char> card(int width, int height, int channels)
{
    std::vector<unsigned char> pixels(size_t(width * height * channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[size_t((y * width + x) * channels)];
            // In a 5 x 3 card with four channels, the pixel x = 4, y = 2 becomes 170, 125, 80,
            // 124. On wider cards the casts wrap modulo 256: x = 7 gives 290, stored as 34.
            p[0] = uint8_t(40 * x + 10);
            p[1] = uint8_t(60 * y + 5);
            p[2] = uint8_t(200 - 30 * x);
            if (channels == 4)
                p[3] = uint8_t(100 + x + 10 * y);
        }
    return pixels;
}

} // namespace

TEST(ImageWriters, OnePixelTiffHasTheFixedHeaderAndOnePixel)
{
    Scratch scratch;
    const unsigned char rgb[3] = {12, 34, 56};
    const std::string path = scratch.file("one.tif");
    // No channel count is passed, and the buffer holds just three bytes; the pixel check at the
    // end expects them to be taken as RGB, with an alpha of 255 added.
    ASSERT_TRUE(tvkRT_write_tiff_rgba(path.c_str(), 1, 1, rgb));
    const std::vector<unsigned char> b = bytes_of(path);
    // 160 bytes before the pixels plus one pixel of four bytes. This has to be an ASSERT, since
    // the reads below index the bytes without a check.
    ASSERT_EQ(b.size(), 164u);
    // Bytes 4 to 7 hold the offset of the directory. It starts at 10 with a two-byte entry count,
    // which puts the first entry at 12.
    EXPECT_EQ(le(b, 4, 4), 10u);
    EXPECT_EQ(le(b, 10, 2), 11u);
    struct Entry {
        uint32_t tag, type, count, value;
    };
    // Three of the values tie in with other places in the file: 160 is where the pixel starts, 4
    // in the entry for 279 is its size in bytes, and 150 is where the four 16-bit ones checked
    // below are stored.
    const Entry expected[11] = {{256, 4, 1, 1}, {257, 4, 1, 1},   {258, 3, 1, 8},  {259, 3, 1, 1},
                                {262, 3, 1, 2}, {273, 4, 1, 160}, {277, 3, 1, 4},  {278, 4, 1, 1},
                                {279, 4, 1, 4}, {338, 3, 1, 2},   {339, 3, 4, 150}};
    for (int i = 0; i < 11; ++i) {
        // An entry takes 12 bytes: tag (2), type (2), count (4) and value (4). The last one, i =
        // 10, starts at 132 and ends at 144.
        const size_t at = 12 + size_t(i) * 12;
        const Entry& e = expected[i];
        EXPECT_EQ(le(b, at, 2), e.tag) << i;
        EXPECT_EQ(le(b, at + 2, 2), e.type) << i;
        EXPECT_EQ(le(b, at + 4, 4), e.count) << i;
        // A single 16-bit value fills just the first two bytes of the four-byte field, so two are
        // read. The entry for 339 has four such values, which do not fit; its field holds a 32-bit
        // offset instead and is read whole.
        EXPECT_EQ(le(b, at + 8, e.type == 3 && e.count == 1 ? 2 : 4), e.value) << i;
    }
    // A zero offset after the last entry ends the chain of directories.
    EXPECT_EQ(le(b, 144, 4), 0u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(le(b, 150 + size_t(i) * 2, 2), 1u);
    EXPECT_EQ(std::vector<unsigned char>(b.begin() + 160, b.end()),
              (std::vector<unsigned char>{12, 34, 56, 255}));
}

TEST(ImageWriters, TiffReadsBackThroughTheImageLibraryWithOrWithoutAlpha)
{
    Scratch scratch;
    for (const int channels : {3, 4}) {
        const std::vector<unsigned char> pixels = card(5, 3, channels);
        const std::string path = scratch.file("card" + std::to_string(channels) + ".tif");
        ASSERT_TRUE(tvkRT_write_tiff_rgba(path.c_str(), 5, 3, pixels.data(), channels));
        const std::unique_ptr<tvkImage> image = tvk_image_read(path.c_str());
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->width, 5);
        ASSERT_EQ(image->height, 3);
        ASSERT_EQ(image->channels, 4);
        ASSERT_EQ(image->pixel_type, tvkPIXEL_BYTE);
        const auto* read = static_cast<const unsigned char*>(image->data); // bottom row first, as written
        // Both buffers are compared at the same index, without turning rows over, so the row order
        // has to survive the writer and the reader together.
        for (int i = 0; i < 15; ++i) {
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(read[i * 4 + c], pixels[size_t(i * channels + c)]) << i;
            EXPECT_EQ(read[i * 4 + 3], channels == 4 ? pixels[size_t(i * 4 + 3)] : 255) << i;
        }
    }
}

TEST(ImageWriters, JpegDecodesToTheImageTopRowFirst)
{
    Scratch scratch;
    // Flat halves: the upper half red, the lower half blue (bottom rows come first in memory).
    const int width = 16, height = 16;
    std::vector<unsigned char> pixels(size_t(width * height * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[size_t((y * width + x) * 4)];
            // Memory holds the bottom row first, so rows 8 to 15 are the upper half.
            const bool upper = y >= height / 2;
            p[0] = upper ? 220 : 10;
            p[1] = 20;
            p[2] = upper ? 10 : 220;
            p[3] = 0; // dropped: a JPEG has no alpha
        }
    const std::string path = scratch.file("halves.jpg");
    ASSERT_TRUE(tvkRT_write_jpeg(path.c_str(), width, height, pixels.data(), 4));
    ASSERT_TRUE(is_jpeg(path));
    const std::unique_ptr<tvkImage> image = tvk_image_read(path.c_str());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->channels, 3);
    const auto* read = static_cast<const unsigned char*>(image->data);
    // One row from each half, well away from the colour edge at row 8. JPEG is lossy, hence the
    // tolerance of 4; a flipped image would be off by 210 in red and blue.
    for (const int y : {1, 14}) {
        // The decoded image has three bytes a pixel and the source four, so the same pixel needs
        // two different strides.
        const unsigned char* p = read + size_t((y * width + 4) * 3);
        const unsigned char* q = &pixels[size_t((y * width + 4) * 4)];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], q[c], 4) << "row " << y << " channel " << c;
    }
}

TEST(ImageWriters, FormatFollowsTheExtension)
{
    struct Case {
        const char* name;
        bool jpeg;
    };
    // Case is ignored and only the end of the name counts: a ".jpg" in a folder name, before
    // another extension or with more letters after it does not make a JPEG.
    const Case cases[] = {{"a.jpg", true},  {"a.JPG", true},     {"a.JpEg", true},  {"a.jpeg", true},
                          {"a.tif", false}, {"default", false},  {"a.jpgx", false}, {"dir.jpg/a", false},
                          {"a.", false},    {"a.jpg.tif", false}};
    for (const Case& c : cases)
        EXPECT_EQ(tvkRT_is_jpeg_name(c.name), c.jpeg) << c.name;
}

TEST(ImageWriters, UnwritablePlaceIsAFailureAndLeavesNoFile)
{
    Scratch scratch;
    const unsigned char rgb[3] = {1, 2, 3};
    // A plain file stands where the paths below need a folder, so opening them fails whatever
    // rights the user running the test has.
    const std::string blocker = scratch.file("file");
    std::ofstream(blocker) << "x";
    CaptureSink sink;
    EXPECT_FALSE(tvkRT_write_tiff_rgba((blocker + "/a.tif").c_str(), 1, 1, rgb));
    EXPECT_FALSE(tvkRT_write_jpeg((blocker + "/a.jpg").c_str(), 1, 1, rgb));
    EXPECT_NE(sink.texts("warning").find("for output"), std::string::npos);
    // The file in the way must keep its single byte.
    EXPECT_EQ(bytes_of(blocker), (std::vector<unsigned char>{'x'}));
}

namespace
{

// Runs the local API on the box scene with a 24 x 18 image. Members are destroyed in reverse
// order, so the sink outlives the API and can still take its messages.
class Screenshot : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure inside the helper only leaves the helper; this wrapper makes it end
        // SetUp as well.
        ASSERT_NO_FATAL_FAILURE(start_api(api, kBoxScene, {.threads = 2, .width = 24, .height = 18}));
    }
    void TearDown() override { api.exit(); }

    int cameras_named(const std::string& name)
    {
        // Walks the whole list instead of looking the name up, because a lookup could not reveal a
        // second camera of the same name.
        int count = 0;
        for (const tvkCamera* c = api.scene()->cameras; c; c = c->next)
            count += c->name == name;
        return count;
    }

    CaptureSink sink;
    tvkRT_local_api api;
    Scratch scratch;
};

} // namespace

TEST_F(Screenshot, CallersBufferByNameAndTheStoredCamera)
{
    // A caller's buffer has the realtime size.
    int width = 0, height = 0;
    api.get_resolution(&width, &height);
    ASSERT_GT(width, 0);
    const std::vector<unsigned char> pixels = card(width, height, 3);
    const std::string jpg = scratch.file("shot.JPG"), jpeg = scratch.file("shot.jpeg"),
                      tif = scratch.file("a.tif");
    EXPECT_TRUE(api.save_screenshot(jpg.c_str(), false, pixels.data()));
    EXPECT_TRUE(api.save_screenshot(jpeg.c_str(), false, pixels.data()));
    EXPECT_TRUE(is_jpeg(jpg));
    EXPECT_TRUE(is_jpeg(jpeg));
    // The second argument was false, so the picture was saved but no camera was stored.
    EXPECT_EQ(cameras_named("Screenshot: shot.JPG"), 0);

    // Two screenshots to one name keep one camera, holding the later view.
    tvkCamera* active = tvk_camera_get(api.scene(), "active");
    ASSERT_NE(active, nullptr);
    active->position[0] = 1.0;
    EXPECT_TRUE(api.save_screenshot(tif.c_str(), true, pixels.data()));
    active->position[0] = 7.0;
    EXPECT_TRUE(api.save_screenshot(tif.c_str(), true, pixels.data()));
    EXPECT_TRUE(is_tiff(tif));
    // The camera is named after the file alone, not its whole path.
    EXPECT_EQ(cameras_named("Screenshot: a.tif"), 1);
    EXPECT_EQ(tvk_camera_get(api.scene(), "Screenshot: a.tif")->position[0], 7.0);
    EXPECT_EQ(tvk_camera_get(api.scene())->name, "active"); // the view stays current

    // No path: "default" in the current folder, as a TIFF.
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process. The result is kept in a variable and the
    // old folder restored before anything is checked.
    fs::current_path(scratch.folder());
    const bool written = api.save_screenshot(nullptr, false, pixels.data());
    fs::current_path(before);
    EXPECT_TRUE(written);
    EXPECT_TRUE(is_tiff(scratch.file("default")));
    // The three-channel card is written with four bytes a pixel after the 160 bytes of header.
    EXPECT_EQ(bytes_of(scratch.file("default")).size(), 160u + size_t(width * height * 4));
}

TEST_F(Screenshot, WithoutAFrameNothingIsWritten)
{
    const std::string path = scratch.file("none.tif");
    // With null pixels the current frame would be saved, but rendering has not been started and
    // there is none.
    EXPECT_FALSE(api.save_screenshot(path.c_str(), false, nullptr));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(Screenshot, TheRealtimeFrameIsWrittenAsPublished)
{
    ASSERT_EQ(api.start_rendering(), 1);
    api.wait_for_commands();
    api.wait_for_commands();
    api.set_paused(true, true); // nothing publishes while the frame is compared
    const unsigned char* frame = api.get_frame(false);
    ASSERT_NE(frame, nullptr);
    tvkRT_renderer* renderer = api.context()->renderer();
    const int width = renderer->width(), height = renderer->height(), channels = renderer->channels();
    // Copied while paused, because rendering resumes before the comparison and may then change the
    // frame buffer.
    const std::vector<unsigned char> shown(frame, frame + size_t(width * height * channels));
    const std::string path = scratch.file("frame.tif");
    EXPECT_TRUE(api.save_screenshot(path.c_str(), false, nullptr));
    api.set_paused(false, true);
    api.stop_rendering();

    const std::unique_ptr<tvkImage> image = tvk_image_read(path.c_str());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, width);
    ASSERT_EQ(image->height, height);
    const auto* read = static_cast<const unsigned char*>(image->data);
    // ASSERT stops at the first wrong pixel instead of reporting every one after it.
    for (int i = 0; i < width * height; ++i) {
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(read[i * 4 + c], shown[size_t(i * channels + c)]) << i;
        ASSERT_EQ(read[i * 4 + 3], channels == 4 ? shown[size_t(i * 4 + 3)] : 255) << i;
    }
}

// Paths up to 1000 characters are written as given; a longer one is refused, never written
// cut short under another name and reported as saved.
TEST_F(Screenshot, APathTooLongIsRefusedNotCutShort)
{
    int width = 0, height = 0;
    api.get_resolution(&width, &height);
    const std::vector<unsigned char> pixels = card(width, height, 3);
    // Folders of 100 characters each below the scratch folder, then the file name.
    auto path_of_length = [&](size_t length) {
        std::string path = scratch.file("");
        // Leaves room for a file name. For length 1000 and a scratch path of 40 characters, nine
        // folders bring the path to 940; 56 letters and ".jpg" then make 1000. The name always
        // comes to between 9 and 108 characters, provided the scratch path itself is well below
        // the length.
        while (path.size() + 100 < length - 8)
            path += std::string(99, 'd') + "/";
        path += std::string(length - 4 - path.size(), 'n') + ".jpg";
        return path;
    };
    const std::string longest = path_of_length(1000), too_long = path_of_length(1001);
    ASSERT_EQ(longest.size(), 1000u);
    ASSERT_EQ(too_long.size(), 1001u);
    // The refused path goes first, while the scratch folder is still empty; after the good save,
    // the check for no entries would mean nothing. A camera is asked for too, to show that the
    // refusal stores none.
    EXPECT_FALSE(api.save_screenshot(too_long.c_str(), true, pixels.data()));
    EXPECT_TRUE(scratch.entries().empty()) << "nothing written under a shortened name";
    EXPECT_EQ(cameras_named("Screenshot: " + too_long.substr(too_long.rfind('/') + 1)), 0);
    EXPECT_NE(sink.texts("warning").find("longer than 1000 characters"), std::string::npos);
    // The test creates none of the folders in this path, so saving has to create them.
    EXPECT_TRUE(api.save_screenshot(longest.c_str(), false, pixels.data()));
    EXPECT_TRUE(is_jpeg(longest));
}
