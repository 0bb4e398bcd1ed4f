// Writers: every type × data written from an asymmetric float image, then read back
// both with the libraries themselves (what other programs see) and with our reader
// (row order and values). Failed writes keep the old file and leave nothing behind.
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "image/tvk_image_write.h"
#include "image_fixtures.h"
#include "capture_sink.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <vector>

namespace
{

// 3 × 2 pixels, 4 channels. Bottom row (row 0) is dark, the top row bright, and the
// columns differ, so any flip or transpose shows.
std::vector<float> asymmetric_pixels()
{
    // Red and alpha depend only on the row, green and blue only on the column. Row 0 has red 0.1
    // and alpha 0.25, row 1 has 0.7 and 0.75, while green runs 0, 0.2, 0.4 and blue 0.9, 0.6, 0.3.
    // Pixel (x, y) starts at index (y * 3 + x) * 4, and every value lies within 0 to 1, so
    // eight-bit formats need not clip.
    std::vector<float> p;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            p.insert(p.end(), {0.1f + 0.6f * y, 0.2f * x, 0.9f - 0.3f * x, 0.25f + 0.5f * y});
    return p;
}

// The result only points into p, so the vector must outlive it and must not be resized while it is
// in use. The size is fixed at 3 × 2. A smaller channel count does not repack the data, it just
// declares fewer floats per pixel, and the 24 floats of asymmetric_pixels() still cover that.
tvkFloat_pixels view(const std::vector<float>& p, int channels = 4)
{
    tvkFloat_pixels v;
    v.data = p.data();
    v.width = 3;
    v.height = 2;
    v.channels = channels;
    return v;
}

// What a library says about a file. Fields a reader does not fill stay zero, so a TIFF, PNG or
// JPEG that cannot be opened shows up as a channel count of 0 and fails the comparison in the
// test.
struct Library_view {
    int channels = 0;
    int bits = 0;
    int sample_format = 0;
    std::vector<std::string> names;
};

Library_view read_tiff(const std::string& path)
{
    Library_view v;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return v;
    uint16_t spp = 0, bps = 0, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    // The sample format tag is optional in TIFF, and the defaulted getter yields unsigned integer
    // when it is absent. The two plain getters above leave their variables at 0 for a missing tag.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFClose(tif);
    v.channels = spp, v.bits = bps, v.sample_format = format;
    return v;
}

Library_view read_png(const std::string& path)
{
    Library_view v;
    png_image image{};
    // libpng's simplified API checks the version field, so it has to be set, with the rest of the
    // structure zeroed, before the read begins.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return v;
    v.channels = PNG_IMAGE_SAMPLE_CHANNELS(image.format);
    // The component size is in bytes, 1 for ordinary samples and 2 for 16-bit linear ones, hence 8
    // or 16 bits.
    v.bits = 8 * PNG_IMAGE_SAMPLE_COMPONENT_SIZE(image.format);
    // Only the header is wanted, so png_image_finish_read() is not called and the read state has
    // to be released by hand.
    png_image_free(&image);
    return v;
}

Library_view read_jpeg(const std::string& path)
{
    Library_view v;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return v;
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    // The error manager must be in place before the decompressor is created, because creation
    // itself may already report errors through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    v.channels = info.num_components;
    v.bits = info.data_precision;
    // Reading stops after the header, so there is no decompression to finish. The file is closed
    // after this, since the decompressor's source still refers to it.
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return v;
}

Library_view read_exr(const std::string& path)
{
    Library_view v;
    // OpenEXR throws when the file cannot be opened, so unlike the other readers this one returns
    // no empty view. The bit count is left at 0, which matches the exr rows of the table.
    Imf::InputFile file(path.c_str());
    for (auto it = file.header().channels().begin(); it != file.header().channels().end(); ++it) {
        v.names.push_back(it.name());
        if (it.channel().type == Imf::FLOAT)
            v.sample_format = SAMPLEFORMAT_IEEEFP;
    }
    v.channels = int(v.names.size());
    return v;
}

} // namespace

TEST(ImageWrite, EveryTypeAndDataReadsBackWithTheLibraries)
{
    // A 0 in bits or sample_format, or an empty exr_names, means that the property is not compared
    // for this row. The channel count is compared in every row.
    struct Case {
        const char* type;
        const char* data;
        const char* file;
        Library_view (*inspect)(const std::string&);
        int channels, bits, sample_format;
        std::vector<std::string> exr_names;
    } cases[] = {
        {"jpeg", "rgb", "a.jpg", read_jpeg, 3, 8, 0, {}},
        {"jpeg", "rgba", "b.jpg", read_jpeg, 3, 8, 0, {}}, // alpha never goes into a JPEG
        {"png", "rgb", "a.png", read_png, 3, 8, 0, {}},
        {"png", "rgba", "b.png", read_png, 4, 8, 0, {}},
        {"tiff8", "rgb", "a.tif", read_tiff, 3, 8, SAMPLEFORMAT_UINT, {}},
        {"tiff8", "rgba", "b.tif", read_tiff, 4, 8, SAMPLEFORMAT_UINT, {}},
        {"tiff", "rgb", "c.tif", read_tiff, 3, 32, SAMPLEFORMAT_IEEEFP, {}},
        {"tiff", "rgba", "d.tif", read_tiff, 4, 32, SAMPLEFORMAT_IEEEFP, {}},
        // OpenEXR lists channels in name order.
        {"exr", "rgb", "a.exr", read_exr, 3, 0, SAMPLEFORMAT_IEEEFP, {"B", "G", "R"}},
        {"exr", "rgba", "b.exr", read_exr, 4, 0, SAMPLEFORMAT_IEEEFP, {"A", "B", "G", "R"}},
        {"exr", "z", "c.exr", read_exr, 1, 0, SAMPLEFORMAT_IEEEFP, {"Z"}},
        {"exr", "n", "d.exr", read_exr, 3, 0, SAMPLEFORMAT_IEEEFP, {"N.X", "N.Y", "N.Z"}},
    };
    Scratch_folder folder;
    const auto pixels = asymmetric_pixels();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.data);
        const std::string path = folder.file(c.file);
        // A failed write ends the whole test here, because the inspectors need a file to look at.
        ASSERT_TRUE(tvk_image_write(path.c_str(), c.type, c.data, view(pixels)));
        const Library_view seen = c.inspect(path);
        EXPECT_EQ(seen.channels, c.channels);
        if (c.bits) {
            EXPECT_EQ(seen.bits, c.bits);
        }
        if (c.sample_format) {
            EXPECT_EQ(seen.sample_format, c.sample_format);
        }
        if (!c.exr_names.empty()) {
            EXPECT_EQ(seen.names, c.exr_names);
        }
    }
}

TEST(ImageWrite, RowsAndValuesSurviveTheRoundTrip)
{
    // The tolerance is one full eight-bit step for byte files, which covers rounding as well as
    // truncation, and 0 for float files, which must give the value back unchanged apart from the
    // 1e-6 added in the comparison.
    struct Case {
        const char* type;
        const char* data;
        const char* file;
        int channels, pixel_type;
        float tolerance;
    } cases[] = {
        {"png", "rgba", "a.png", 4, tvkPIXEL_BYTE, 1 / 255.0f},
        {"tiff8", "rgba", "a.tif", 4, tvkPIXEL_BYTE, 1 / 255.0f},
        {"tiff", "rgba", "b.tif", 4, tvkPIXEL_FLOAT, 0.0f},
        {"exr", "rgba", "a.exr", 4, tvkPIXEL_FLOAT, 0.0f},
    };
    Scratch_folder folder;
    const auto pixels = asymmetric_pixels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string path = folder.file(c.file);
        ASSERT_TRUE(tvk_image_write(path.c_str(), c.type, c.data, view(pixels)));
        auto image = tvk_image_read(path.c_str());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 3);
        EXPECT_EQ(image->height, 2);
        EXPECT_EQ(image->channels, c.channels);
        EXPECT_EQ(image->pixel_type, c.pixel_type);
        auto floats = tvk_image_to_float(*image);
        const float* got = static_cast<const float*>(floats->data);
        // Pixels are walked in memory order, bottom row first on both sides, so i = 3 is the left
        // pixel of the top row. The source always has four floats per pixel, whereas the stride of
        // the result follows the channel count of the file.
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < c.channels; ++k)
                EXPECT_NEAR(got[i * c.channels + k], pixels[size_t(i) * 4 + size_t(k)], c.tolerance + 1e-6f)
                    << "pixel " << i << " channel " << k;
    }
}

TEST(ImageWrite, JpegKeepsRowOrder)
{
    // Lossy: a 16 × 16 picture, bright in its top half, dark below.
    std::vector<float> pixels(16 * 16 * 3);
    // The brightness step at y = 8 falls on a border of JPEG's 8 × 8 blocks, and all three
    // channels are equal, so compression barely disturbs the values. A row holds 16 * 3 = 48
    // floats.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16 * 3; ++x)
            pixels[size_t(y) * 48 + size_t(x)] = y < 8 ? 0.1f : 0.9f;
    Scratch_folder folder;
    const std::string path = folder.file("rows.jpg");
    ASSERT_TRUE(tvk_image_write(path.c_str(), "jpeg", "rgb", tvkFloat_pixels{pixels.data(), 16, 16, 3}));
    auto image = tvk_image_read(path.c_str());
    ASSERT_TRUE(image);
    // 0.1 × 255 = 25.5 and 0.9 × 255 = 229.5. A flipped picture would swap the two values, far
    // outside the tolerance of 4.
    EXPECT_NEAR(image->row(0)[0], 26, 4);   // bottom row
    EXPECT_NEAR(image->row(15)[0], 230, 4); // top row
}

TEST(ImageWrite, DepthAndNormalChannelsComeFromTheFirstChannels)
{
    Scratch_folder folder;
    const auto pixels = asymmetric_pixels();
    const std::string depth = folder.file("depth.exr"), normals = folder.file("normals.exr");
    ASSERT_TRUE(tvk_image_write(depth.c_str(), "exr", "z", view(pixels)));
    ASSERT_TRUE(tvk_image_write(normals.c_str(), "exr", "n", view(pixels)));

    Imf::InputFile file(normals.c_str());
    // One float per pixel of the 3 × 2 picture. The slices below therefore step one float per
    // column and three floats per row. N.Y has no slice, and OpenEXR skips channels that the frame
    // buffer does not name.
    std::vector<float> x(6), z(6);
    Imf::FrameBuffer frame;
    frame.insert("N.X",
                 Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(x.data()), sizeof(float), 3 * sizeof(float)));
    frame.insert("N.Z",
                 Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(z.data()), sizeof(float), 3 * sizeof(float)));
    file.setFrameBuffer(frame);
    file.readPixels(0, 1);
    // EXR row 0 is the top of the picture: our row 1.
    EXPECT_FLOAT_EQ(x[0], pixels[(3 + 0) * 4 + 0]);
    // Element 5 is the right pixel of the lower EXR row, which is our row 0, column 2. Its third
    // channel is 0.9 - 0.3 × 2 = 0.3, so this checks the column and the choice of channel.
    EXPECT_FLOAT_EQ(z[5], pixels[(0 + 2) * 4 + 2]);

    Imf::InputFile depth_file(depth.c_str());
    std::vector<float> d(6);
    Imf::FrameBuffer depth_frame;
    depth_frame.insert(
        "Z", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(d.data()), sizeof(float), 3 * sizeof(float)));
    depth_file.setFrameBuffer(depth_frame);
    depth_file.readPixels(0, 1);
    // Element 4 is the middle pixel of the lower EXR row, so the first channel of our row 0 is
    // expected, 0.1. With the rows flipped it would be 0.7.
    EXPECT_FLOAT_EQ(d[4], pixels[(0 + 1) * 4 + 0]);
}

TEST(ImageWrite, GainAndGammaShapeEightBitFiles)
{
    Scratch_folder folder;
    const std::vector<float> grey = {0.25f, 0.25f, 0.25f};
    tvkFloat_pixels one{grey.data(), 1, 1, 3};
    tvkImage_write_options options;
    // Gain and gamma are chosen so that their order shows: 0.25 × 2 = 0.5 and then the square root
    // gives 0.707, or 180, while gamma before gain would give 0.5 × 2 = 1, or 255.
    options.gain = 2.0f;
    options.gamma = 2.0f;
    const std::string path = folder.file("g.png");
    ASSERT_TRUE(tvk_image_write(path.c_str(), "png", "rgb", one, options));
    auto image = tvk_image_read(path.c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(static_cast<const uint8_t*>(image->data)[0], 180); // (0.5)^(1/2) × 255
}

TEST(ImageWrite, RefusedRequestsReportAndWriteNothing)
{
    // The rows cover data that an eight-bit type does not take, an unknown type, empty strings,
    // and pixels with too few channels: rgb from one channel and normals from two.
    struct Case {
        const char* type;
        const char* data;
        int channels;
    } cases[] = {
        {"png", "z", 4},   {"jpeg", "n", 4}, {"tiff8", "f1-3", 4}, {"bmp", "rgb", 4},
        {"exr", "rgb", 1}, {"exr", "n", 2},  {"", "", 4},
    };
    Scratch_folder folder;
    const auto pixels = asymmetric_pixels();
    for (const Case& c : cases) {
        CaptureSink sink;
        const std::string path = folder.file("refused");
        EXPECT_FALSE(tvk_image_write(path.c_str(), c.type, c.data, view(pixels, c.channels)))
            << c.type << " " << c.data;
        EXPECT_NE(sink.texts("warning").find(path), std::string::npos);
    }
    // All cases share one path, so a single look at the end shows that neither an output nor a
    // temporary file was created by any of them.
    EXPECT_TRUE(folder.names().empty());
}

TEST(ImageWrite, PathsAreUsedLiterally)
{
    Scratch_folder folder;
    const auto pixels = asymmetric_pixels();
    // The name is full of printf conversions. If it ever served as a format string, the file would
    // get another name or the call would read arguments that do not exist.
    const std::string path = folder.file("100%s %d %n.png");
    ASSERT_TRUE(tvk_image_write(path.c_str(), "png", "rgb", view(pixels)));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"100%s %d %n.png"});
}

TEST(ImageWrite, MissingFolderFailsWithAWarningNamingTheFile)
{
    CaptureSink sink;
    const auto pixels = asymmetric_pixels();
    const std::string path = "/nonexistent-folder-for-tvk-tests/out.png";
    EXPECT_FALSE(tvk_image_write(path.c_str(), "png", "rgb", view(pixels)));
    EXPECT_NE(sink.texts("warning").find(path), std::string::npos);
}

// A write that runs out of room (the file size limit stands in for a full disk) fails,
// keeps the old file and leaves no temporary behind, for every format.
TEST(ImageWrite, FailedWriteKeepsTheOldFile)
{
    Scratch_folder folder;
    // 262144 samples, which even at one byte each is 64 times the 4096-byte limit set below.
    std::vector<float> big(size_t(256) * 256 * 4);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = float((i * 7919) % 1000) / 1000.0f; // incompressible enough
    tvkFloat_pixels pixels{big.data(), 256, 256, 4};
    const Bytes old_contents = {'o', 'l', 'd'};

    struct sigaction ignore {
    }, previous{};
    // Exceeding the file size limit raises SIGXFSZ, which by default kills the process. With the
    // signal ignored the write call fails with an error instead, which is the case to be tested.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);

    for (const auto& [type, data] : std::vector<std::pair<const char*, const char*>>{
             {"png", "rgba"}, {"jpeg", "rgb"}, {"tiff8", "rgba"}, {"tiff", "rgba"}, {"exr", "rgba"}}) {
        SCOPED_TRACE(type);
        const std::string path = folder.file(std::string("keep.") + type);
        write_bytes(path, old_contents);
        CaptureSink sink;
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again afterwards.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        const bool written = tvk_image_write(path.c_str(), type, data, pixels);
        // The limit applies to the whole process, so it is lifted before the checks, which may
        // themselves write output.
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(written);
        EXPECT_EQ(read_bytes(path), old_contents);
        EXPECT_NE(sink.texts("warning").find(path), std::string::npos);
        // With the old file out of the way, anything still listed in the folder was left there by
        // the failed write.
        std::filesystem::remove(path);
        EXPECT_TRUE(folder.names().empty())
            << "left behind: " << (folder.names().empty() ? "" : folder.names()[0]);
    }
    sigaction(SIGXFSZ, &previous, nullptr);
}

TEST(ImageWrite, SuccessfulWriteReplacesTheOldFile)
{
    Scratch_folder folder;
    const auto pixels = asymmetric_pixels();
    const std::string path = folder.file("replace.png");
    write_bytes(path, {'o', 'l', 'd'});
    ASSERT_TRUE(tvk_image_write(path.c_str(), "png", "rgb", view(pixels)));
    // The old contents were the three bytes "old", which are no image, so a successful read shows
    // that they were replaced.
    EXPECT_TRUE(tvk_image_read(path.c_str()));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"replace.png"});
}
