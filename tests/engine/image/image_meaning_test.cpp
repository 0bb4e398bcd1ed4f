// What the values of a read image mean: 16-bit files keep their precision, alpha comes back
// exactly as stored with its kind recorded, 32-bit BMP alpha survives, and pictures that feed
// colour decode to the same straight linear values whatever their format.
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "image/tvk_image_write.h"
#include "image_fixtures.h"

#include <png.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{

// A 16-bit sample no 8-bit value can stand for (none is a multiple of 257).
uint32_t wide_sample(int x, int y, int k)
{
    return uint32_t(1001 + (x * 7919 + y * 104729 + k * 3301) % 250 * 257);
}

constexpr int kWideW = 5, kWideH = 3;

Bytes png16()
{
    Bytes out;
    png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(write);
    png_set_write_fn(
        write, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(write, info, kWideW, kWideH, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(write, info);
    for (int y = 0; y < kWideH; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < kWideW; ++x)
            for (int k = 0; k < 3; ++k) {
                const uint16_t v = uint16_t(wide_sample(x, y, k));
                row.insert(row.end(), {uint8_t(v >> 8), uint8_t(v & 0xff)}); // PNG: big-endian
            }
        png_write_row(write, row.data());
    }
    png_write_end(write, info);
    png_destroy_write_struct(&write, &info);
    return out;
}

Bytes ppm16()
{
    const std::string head = "P6\n" + std::to_string(kWideW) + " " + std::to_string(kWideH) + "\n65535\n";
    Bytes out(head.begin(), head.end());
    for (int y = 0; y < kWideH; ++y)
        for (int x = 0; x < kWideW; ++x)
            for (int k = 0; k < 3; ++k) {
                const uint16_t v = uint16_t(wide_sample(x, y, k));
                out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v & 0xff)});
            }
    return out;
}

// A TIFF of w × h pixels (top row first) written with libtiff: `samples` values a pixel of
// `bits` bits from value(x, y, k), in strips or 16 × 16 tiles, with the given extra sample.
Bytes tiff_file(int w, int h, int samples, int bits, bool tiled, uint16_t extra,
                const std::function<uint32_t(int, int, int)>& value)
{
    Scratch_folder folder;
    const std::string path = folder.file("t.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (samples == 4)
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    const size_t bytes = size_t(bits / 8);
    auto put = [&](uint8_t* at, uint32_t v) {
        if (bytes == 1)
            *at = uint8_t(v);
        else {
            const uint16_t s = uint16_t(v);
            std::memcpy(at, &s, 2); // libtiff takes native byte order
        }
    };
    if (tiled) {
        const int t = 16;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, t);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, t);
        std::vector<uint8_t> tile(size_t(t * t * samples) * bytes);
        for (int ty = 0; ty < h; ty += t)
            for (int tx = 0; tx < w; tx += t) {
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = ty; y < std::min(h, ty + t); ++y)
                    for (int x = tx; x < std::min(w, tx + t); ++x)
                        for (int k = 0; k < samples; ++k)
                            put(&tile[(size_t((y - ty) * t + (x - tx)) * samples + k) * bytes],
                                value(x, y, k));
                TIFFWriteTile(tif, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0);
            }
    } else {
        std::vector<uint8_t> row(size_t(w * samples) * bytes);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < samples; ++k)
                    put(&row[(size_t(x) * samples + k) * bytes], value(x, y, k));
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
    }
    TIFFClose(tif);
    return read_bytes(path);
}

std::unique_ptr<tvkImage> read_meaning_as(const Bytes& bytes, const char* name)
{
    return tvk_image_read_memory(bytes.data(), bytes.size(), name);
}

// Value of channel k of pixel (x, y counted from the top) as a float in [0, 1] scale units.
float channel(const tvkImage& image, int x, int y_from_top, int k)
{
    const uint8_t* row = image.row(image.height - 1 - y_from_top);
    const size_t at = size_t(x * image.channels + k);
    if (image.pixel_type == tvkPIXEL_FLOAT)
        return reinterpret_cast<const float*>(row)[at];
    return float(row[at]);
}

double srgb_decoded(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

} // namespace

TEST(ImageMeaning, SixteenBitFilesKeepTheirPrecision)
{
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        const char* name;
    } cases[] = {
        {"png", png16, "a.png"},
        {"ppm", ppm16, "a.ppm"},
        {"tiff strips", [] { return tiff_file(kWideW, kWideH, 3, 16, false, 0, wide_sample); }, "a.tif"},
        {"tiff tiles", [] { return tiff_file(kWideW, kWideH, 3, 16, true, 0, wide_sample); }, "b.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = read_meaning_as(c.make(), c.name);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->pixel_type, tvkPIXEL_FLOAT);
        ASSERT_EQ(image->channels, 3);
        EXPECT_TRUE(image->srgb_encoded);
        for (int y = 0; y < kWideH; ++y)
            for (int x = 0; x < kWideW; ++x)
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(channel(*image, x, y, k), wide_sample(x, y, k) / 65535.0, 1e-7)
                        << x << "," << y << "," << k;
    }
}

// Straight alpha down to 0 (where the colour must survive too), in strips and in tiles that
// overhang the picture's edges; associated alpha is kept as stored and recorded.
TEST(ImageMeaning, TiffAlphaIsReadExactly)
{
    const int w = 20, h = 19;
    auto value = [](int x, int y, int k) -> uint32_t {
        if (k == 3)
            return uint32_t((x * 3 + y * 5) % 7 == 0 ? 0 : (x + y * w) % 6); // alpha 0..5
        return uint32_t((x * 37 + y * 11 + k * 71) % 256);
    };
    for (bool tiled : {false, true})
        for (uint16_t extra : {uint16_t(EXTRASAMPLE_UNASSALPHA), uint16_t(EXTRASAMPLE_ASSOCALPHA)}) {
            SCOPED_TRACE(std::string(tiled ? "tiles " : "strips ") +
                         (extra == EXTRASAMPLE_ASSOCALPHA ? "associated" : "straight"));
            auto image = read_meaning_as(tiff_file(w, h, 4, 8, tiled, extra, value), "alpha.tif");
            ASSERT_TRUE(image);
            ASSERT_EQ(image->pixel_type, tvkPIXEL_BYTE);
            ASSERT_EQ(image->channels, 4);
            EXPECT_EQ(image->alpha_premultiplied, extra == EXTRASAMPLE_ASSOCALPHA);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int k = 0; k < 4; ++k)
                        wrong += channel(*image, x, y, k) != float(value(x, y, k));
            EXPECT_EQ(wrong, 0);
        }
}

TEST(ImageMeaning, PremultipliedColourBecomesStraightForColourUse)
{
    // One pixel premultiplied: colour (0.3, 0.1, 0) at alpha 0.5 stored as (0.15, 0.05, 0).
    tvkImage image(2, 1, 4, tvkPIXEL_FLOAT);
    image.srgb_encoded = false;
    image.alpha_premultiplied = true;
    const float stored[8] = {0.15f, 0.05f, 0.f, 0.5f, 0.7f, 0.2f, 0.1f, 0.f};
    std::memcpy(image.data, stored, sizeof stored);
    auto linear = tvk_image_to_linear_float(image);
    const float* f = static_cast<const float*>(linear->data);
    EXPECT_FLOAT_EQ(f[0], 0.3f);
    EXPECT_FLOAT_EQ(f[1], 0.1f);
    EXPECT_FLOAT_EQ(f[3], 0.5f);
    EXPECT_FLOAT_EQ(f[4], 0.7f); // alpha 0: nothing to divide by, kept
    EXPECT_FALSE(linear->alpha_premultiplied);
}

namespace
{

// A 2 × 2 32-bit BMP (bottom row first) with the given header size and compression; masks
// (when given) follow the 40-byte fields. Pixels are B, G, R, fourth byte.
Bytes bmp32(uint32_t header_size, uint32_t compression, const std::vector<uint32_t>& masks,
            const uint8_t pixels[4][4])
{
    const uint32_t extra_masks = header_size == 40 ? uint32_t(masks.size() * 4) : 0;
    const uint32_t offset = 14 + header_size + extra_masks;
    Bytes b = {'B', 'M'};
    put_le32(b, offset + 16);
    put_le32(b, 0);
    put_le32(b, offset);
    put_le32(b, header_size);
    put_le32(b, 2);
    put_le32(b, 2);
    put_le16(b, 1);
    put_le16(b, 32);
    put_le32(b, compression);
    for (int i = 0; i < 5; ++i)
        put_le32(b, 0);
    for (uint32_t m : masks)
        put_le32(b, m);
    b.resize(offset, 0);
    for (int i = 0; i < 4; ++i)
        b.insert(b.end(), pixels[i], pixels[i] + 4);
    return b;
}

} // namespace

TEST(ImageMeaning, ThirtyTwoBitBmpKeepsItsAlpha)
{
    // Stored B, G, R, A; bottom row first.
    const uint8_t pixels[4][4] = {{10, 20, 30, 0}, {40, 50, 60, 1}, {70, 80, 90, 128}, {100, 110, 120, 255}};
    const uint8_t opaque[4][4] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}, {100, 110, 120, 0}};
    const std::vector<uint32_t> bgr = {0x00ff0000, 0x0000ff00, 0x000000ff};
    const std::vector<uint32_t> bgra = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
    struct Case {
        const char* what;
        Bytes file;
        bool alpha;
    } cases[] = {
        {"plain 40-byte header", bmp32(40, 0, {}, pixels), true},
        {"bit fields without an alpha mask", bmp32(40, 3, bgr, pixels), true},
        {"V4 header with an alpha mask", bmp32(108, 3, bgra, pixels), true},
        {"V5 header with an alpha mask", bmp32(124, 3, bgra, pixels), true},
        {"V5 header, plain", bmp32(124, 0, {}, pixels), true},
        {"every alpha 0: opaque", bmp32(40, 0, {}, opaque), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = read_meaning_as(c.file, "a.bmp");
        ASSERT_TRUE(image);
        ASSERT_EQ(image->channels, c.alpha ? 4 : 3);
        for (int i = 0; i < 4; ++i) {
            const uint8_t* p = image->row(i / 2) + (i % 2) * image->channels;
            EXPECT_EQ(p[0], pixels[i][2]);
            EXPECT_EQ(p[1], pixels[i][1]);
            EXPECT_EQ(p[2], pixels[i][0]);
            if (c.alpha) {
                EXPECT_EQ(p[3], pixels[i][3]);
            }
        }
    }
}

// 8-bit colour is sRGB-encoded, float colour linear, alpha linear in both; 16-bit files decode
// like 8-bit ones.
TEST(ImageMeaning, ColourDecodingFollowsTheEncoding)
{
    Scratch_folder folder;
    const unsigned char grey = 128;
    const std::string ppm_head = "P6\n1 1\n255\n";
    Bytes ppm(ppm_head.begin(), ppm_head.end());
    ppm.insert(ppm.end(), {grey, grey, grey});
    auto eight = read_meaning_as(ppm, "grey.ppm");
    ASSERT_TRUE(eight);
    auto eight_linear = tvk_image_to_linear_float(*eight);
    const double expected = srgb_decoded(128.0 / 255.0);
    EXPECT_NEAR(expected, 0.2158605, 1e-6);
    EXPECT_NEAR(static_cast<const float*>(eight_linear->data)[1], expected, 1e-6);

    std::string pfm_head = "PF\n1 1\n-1.0\n";
    Bytes pfm(pfm_head.begin(), pfm_head.end());
    const float value = 0.2158f;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int k = 0; k < 3; ++k)
        put_le32(pfm, bits);
    auto floats = read_meaning_as(pfm, "grey.pfm");
    ASSERT_TRUE(floats);
    EXPECT_FALSE(floats->srgb_encoded);
    EXPECT_FLOAT_EQ(static_cast<const float*>(tvk_image_to_linear_float(*floats)->data)[1], 0.2158f);

    // A 16-bit sample decodes by the curve too; alpha never does.
    auto wide = read_meaning_as(ppm16(), "wide.ppm");
    ASSERT_TRUE(wide);
    EXPECT_NEAR(static_cast<const float*>(tvk_image_to_linear_float(*wide)->data)[0],
                srgb_decoded(wide_sample(0, kWideH - 1, 0) / 65535.0), 1e-6);
    tvkImage rgba(1, 1, 4, tvkPIXEL_BYTE);
    const uint8_t half[4] = {128, 128, 128, 128};
    std::memcpy(rgba.data, half, 4);
    const std::unique_ptr<tvkImage> rgba_linear = tvk_image_to_linear_float(rgba);
    const float* decoded = static_cast<const float*>(rgba_linear->data);
    EXPECT_NEAR(decoded[0], expected, 1e-6);
    EXPECT_FLOAT_EQ(decoded[3], 128.0f / 255.0f);
}

// A label with a soft edge saved as an 8-bit PNG (straight, sRGB) and as an EXR (premultiplied,
// linear) by our own writers: read for colour use, both give the same straight linear colour
// and alpha wherever the label shows.
TEST(ImageMeaning, SoftEdgedLabelReadsAlikeFromPngAndExr)
{
    const int w = 8, h = 2;
    std::vector<float> straight(size_t(w * h) * 4), premultiplied(straight.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y * w + x) * 4;
            const uint8_t colour[3] = {uint8_t(200 - 20 * x), uint8_t(40 + 25 * x), uint8_t(90 + 60 * y)};
            const uint8_t alpha = uint8_t(x * 36); // 0 … 252: the soft edge
            for (int k = 0; k < 3; ++k) {
                straight[i + k] = colour[k] / 255.0f;
                premultiplied[i + k] = float(srgb_decoded(colour[k] / 255.0)) * (alpha / 255.0f);
            }
            straight[i + 3] = premultiplied[i + 3] = alpha / 255.0f;
        }
    Scratch_folder folder;
    const std::string png_path = folder.file("label.png"), exr_path = folder.file("label.exr");
    ASSERT_TRUE(tvk_image_write(png_path.c_str(), "png", "rgba", tvkFloat_pixels{straight.data(), w, h, 4}));
    ASSERT_TRUE(
        tvk_image_write(exr_path.c_str(), "exr", "rgba", tvkFloat_pixels{premultiplied.data(), w, h, 4}));
    auto png = tvk_image_read(png_path.c_str());
    auto exr = tvk_image_read(exr_path.c_str());
    ASSERT_TRUE(png && exr);
    EXPECT_FALSE(png->alpha_premultiplied);
    EXPECT_TRUE(exr->alpha_premultiplied);
    auto a = tvk_image_to_linear_float(*png), b = tvk_image_to_linear_float(*exr);
    const float* pa = static_cast<const float*>(a->data);
    const float* pb = static_cast<const float*>(b->data);
    for (size_t i = 0; i < size_t(w * h); ++i) {
        EXPECT_NEAR(pa[i * 4 + 3], pb[i * 4 + 3], 1e-6f) << "pixel " << i;
        if (pb[i * 4 + 3] == 0.f)
            continue; // nothing of the label shows there
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(pa[i * 4 + k], pb[i * 4 + k], 1e-5f) << "pixel " << i << " channel " << k;
    }
}
