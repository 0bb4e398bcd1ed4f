// The image record: sizes, pixel conversions, row flipping and the change revision.
#include "image/tvk_image.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "image/tvk_byte_encoder.h"

TEST(ImageRecord, SizeBoundsRefuseOverflowAndAbsurdSizes)
{
    struct Case {
        int64_t w, h, bpp;
        bool ok;
    } cases[] = {
        {1, 1, 3, true},
        {4096, 2048, 16, true},
        {16384, 16384, 16, true}, // 4 GiB: the largest allowed block
        {16384, 16385, 16, false},
        {0, 10, 3, false},
        {10, -1, 3, false},
        {int64_t(1) << 31, int64_t(1) << 31, 4, false}, // w × h × size overflows 64 bits if unchecked
        {65536, 65536, 4, false},
        {300000, 1, 3, false}, // one side beyond the bound
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvk_image_size_ok(c.w, c.h, c.bpp), c.ok) << c.w << " x " << c.h << " x " << c.bpp;
}

TEST(ImageRecord, CreateRgbFloatIsZeroedFloatRgb)
{
    std::unique_ptr<tvkImage> image(tvk_image_create_rgb_float(5, 3));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->channels, 3);
    EXPECT_EQ(image->pixel_type, tvkPIXEL_FLOAT);
    EXPECT_EQ(image->row_size(), 5 * 3 * sizeof(float));
    const float* p = static_cast<const float*>(image->pixels());
    for (int i = 0; i < 5 * 3 * 3; ++i)
        EXPECT_EQ(p[i], 0.0f);
    EXPECT_EQ(tvk_image_create_rgb_float(0, 3), nullptr);
    EXPECT_EQ(tvk_image_create_rgb_float(1 << 20, 1 << 20), nullptr);

    const uint64_t before = image->revision();
    image->change(tvkIMAGE_PIXELS_CHANGED);
    EXPECT_GT(image->revision(), before);
}

TEST(ImageRecord, RgbeDecodesExponentZeroAsBlackAndKeepsLargeValues)
{
    float rgb[3];
    const uint8_t black[4] = {200, 100, 50, 0}; // mantissas without exponent mean nothing
    tvk_rgbe_to_float(black, rgb);
    EXPECT_EQ(rgb[0], 0.0f);
    EXPECT_EQ(rgb[1], 0.0f);
    EXPECT_EQ(rgb[2], 0.0f);

    // Round trips over the range the format covers, to its 8-bit mantissa precision.
    const float values[][3] = {{1.0f, 0.5f, 0.25f},
                               {1e-20f, 0.0f, 1e-21f},
                               {65504.0f, 1.0f, 0.0f},
                               {1e30f, 1e29f, 3e30f},
                               {0.001f, 0.002f, 0.003f}};
    for (const auto& v : values) {
        uint8_t e[4];
        tvk_float_to_rgbe(v, e);
        tvk_rgbe_to_float(e, rgb);
        const float largest = std::max({v[0], v[1], v[2]});
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[k], v[k], largest / 128.0f) << v[0] << " channel " << k;
    }

    // Negative, NaN and values beyond the exponent range must not wrap around.
    const float odd[][3] = {{-1.0f, -2.0f, -3.0f},
                            {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f},
                            {std::numeric_limits<float>::infinity(), 1.0f, 1.0f},
                            {3e38f, 3e38f, 3e38f}};
    for (const auto& v : odd) {
        uint8_t e[4];
        tvk_float_to_rgbe(v, e);
        tvk_rgbe_to_float(e, rgb);
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(std::isfinite(rgb[k]));
            EXPECT_GE(rgb[k], 0.0f);
        }
    }
    uint8_t e[4];
    const float huge[3] = {3e38f, 3e38f, 3e38f};
    tvk_float_to_rgbe(huge, e);
    tvk_rgbe_to_float(e, rgb);
    EXPECT_GT(rgb[0], 1e37f);
}

TEST(ImageRecord, ByteConversionAppliesGainAndGamma)
{
    struct Case {
        float value, gain, gamma;
        int expected;
    } cases[] = {
        {0.0f, 1, 1, 0},    {1.0f, 1, 1, 255},  {0.5f, 1, 1, 128},
        {0.25f, 2, 1, 128}, {0.25f, 1, 2, 128}, {0.5f, 1, 2.2f, 186},
        {4.0f, 1, 1, 255},  {-1.0f, 1, 1, 0},   {std::numeric_limits<float>::quiet_NaN(), 1, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvk_float_to_byte(c.value, c.gain, c.gamma), c.expected)
            << c.value << " gain " << c.gain << " gamma " << c.gamma;
}

// The table encoder gives tvk_float_to_byte's byte for every input that can matter: all floats
// within 1024 ulps either side of every byte's edge (where a table built wrong, or off by one
// float, would differ), a sweep over all floats from 0 to beyond 2 (every 2999th bit pattern:
// every byte's range holds thousands of them), and the odd values; for the gammas and gains
// an output is written with, the plain curve included.
TEST(ImageRecord, TheByteEncoderGivesTheExactConversionsBytes)
{
    const float gammas[] = {2.2f, 1.8f, 2.4f, 1.0f, 0.0f, 0.4545f, 3.0f};
    const float gains[] = {1.0f, 0.37f, 4.0f};
    const float odd[] = {0.0f,
                         -0.0f,
                         -1.0f,
                         1.0f,
                         std::nextafter(1.0f, 0.0f),
                         1e-45f,
                         1e-38f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(),
                         3e38f};
    for (const float gamma : gammas)
        for (const float gain : gains) {
            const tvkByte_encoder encode(gain, gamma);
            const auto expect_same = [&](float value) {
                ASSERT_EQ(encode(value), tvk_float_to_byte(value, gain, gamma))
                    << value << " gain " << gain << " gamma " << gamma;
            };
            for (const float v : odd)
                expect_same(v);
            for (uint32_t bits = 0; bits < 0x40200000u; bits += 2999)
                expect_same(std::bit_cast<float>(bits));
            // Each byte's edge in the scaled value: ((k - 1/2) / 255)^gamma, as the curve has it
            // exactly; the C library's roundings move it by a few floats.
            const double exponent = gamma > 0.0f && gamma != 1.0f ? double(gamma) : 1.0;
            for (int k = 1; k < 256; ++k) {
                const uint32_t edge = std::bit_cast<uint32_t>(float(std::pow((k - 0.5) / 255.0, exponent)));
                for (uint32_t b = edge - 1024; b < edge + 1024; ++b)
                    expect_same(std::bit_cast<float>(b) / gain);
            }
        }
}

TEST(ImageRecord, ConversionsKeepLayoutAndAlphaStaysLinear)
{
    tvkImage bytes(2, 1, 4, tvkPIXEL_BYTE);
    const uint8_t pixels[] = {255, 0, 51, 128, 0, 255, 0, 255};
    std::memcpy(bytes.data, pixels, sizeof pixels);

    auto floats = tvk_image_to_float(bytes);
    EXPECT_EQ(floats->channels, 4);
    const float* f = static_cast<const float*>(floats->data);
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_FLOAT_EQ(f[2], 0.2f);
    EXPECT_NEAR(f[3], 128 / 255.0f, 1e-6);

    auto back = tvk_image_to_byte(*floats, 1.0f, 2.0f);
    const uint8_t* b = static_cast<const uint8_t*>(back->data);
    EXPECT_EQ(b[2], 114); // sqrt(0.2) × 255
    EXPECT_EQ(b[3], 128); // alpha untouched by gamma

    auto rgbe = tvk_image_to_rgbe(bytes);
    EXPECT_EQ(rgbe->channels, 3);
    EXPECT_EQ(rgbe->pixel_size(), 4u);
    auto decoded = tvk_image_to_float(*rgbe);
    const float* d = static_cast<const float*>(decoded->data);
    EXPECT_NEAR(d[0], 1.0f, 1.0f / 128);
    EXPECT_NEAR(d[4], 1.0f, 1.0f / 128);
}

TEST(ImageRecord, FlipRowsReversesRowOrder)
{
    for (int height : {1, 2, 3}) {
        tvkImage image(1, height, 3, tvkPIXEL_BYTE);
        for (int y = 0; y < height; ++y)
            std::memset(image.row(y), y, 3);
        tvk_image_flip_rows(image);
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(image.row(y)[0], height - 1 - y);
    }
}
