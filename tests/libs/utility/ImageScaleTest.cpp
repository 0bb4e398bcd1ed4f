#include "VImageScale.h"

#include <gtest/gtest.h>

#include <vector>

// A single source row (or column) passes its filter with one tap at distance 0.5, i.e.
// weight 0.5: the expected values below carry that factor for the axis left unscaled.

namespace
{

std::vector<float> grey(const std::vector<float>& values)
{
    std::vector<float> rgb;
    for (float v : values) {
        rgb.push_back(v);
        rgb.push_back(2 * v);
        rgb.push_back(3 * v);
    }
    return rgb;
}

void expectGrey(const std::vector<float>& rgb, const std::vector<float>& expected)
{
    ASSERT_EQ(rgb.size(), expected.size() * 3);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(rgb[i * 3], expected[i], 1e-5f) << "pixel " << i;
        EXPECT_NEAR(rgb[i * 3 + 1], 2 * expected[i], 1e-5f) << "pixel " << i;
        EXPECT_NEAR(rgb[i * 3 + 2], 3 * expected[i], 1e-5f) << "pixel " << i;
    }
}

} // namespace

TEST(ImageScale, FloatWeightsFollowTheQuadraticSpline)
{
    const struct {
        const char* what;
        std::vector<float> source;
        uint32_t destinationWidth;
        std::vector<float> expected; // before the 0.5 of the single row
    } cases[] = {
        // Same size: half of j and half of j + 1; the last column only half of itself.
        {"s = 1", {8, 16, 32, 64}, 4, {12, 24, 48, 32}},
        // Doubling: taps at 0.25/0.75 get 0.6875/0.28125; the last column only 0.28125.
        {"s = 2", {1, 2}, 4, {1.25f, 1.65625f, 1.40625f, 0.5625f}},
        // Shrinking by 4: support of 6 pixels each side, weights scaled by 0.25. An impulse
        // three pixels away from the centre of output 0 still reaches it.
        {"s = 0.25 impulse", {0, 0, 0, 0, 0, 1, 0, 0}, 2, {0.0703125f, 0.171875f}},
        {"s = 0.25 flat", {1, 1, 1, 1, 1, 1, 1, 1}, 2, {0.890625f, 0.765625f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t width = uint32_t(c.source.size());
        const std::vector<float> source = grey(c.source);
        std::vector<float> rows(c.destinationWidth * 3);
        image_scale_rgb32f(source.data(), rows.data(), width, 1, c.destinationWidth, 1);
        std::vector<float> halved;
        for (float v : c.expected)
            halved.push_back(v * 0.5f);
        expectGrey(rows, halved);

        // The same along the other axis: a column scaled in height.
        std::vector<float> columns(c.destinationWidth * 3);
        image_scale_rgb32f(source.data(), columns.data(), 1, width, 1, c.destinationWidth);
        expectGrey(columns, halved);
    }
}

TEST(ImageScale, RgbeDecodesWithTheSharedExponent)
{
    const unsigned char source[] = {
        10,  10,  10,  136, // m + 0.5 at exponent 136
        10,  20,  30,  137, // twice that
        200, 200, 200, 0,   // black, whatever the mantissas
    };
    float out[9] = {};
    for (int i = 0; i < 3; ++i) {
        image_scale_rgbe_to_rgb32f(source + i * 4, out + i * 3, 1, 1, 1, 1);
    }
    // One pixel scaled to itself carries 0.5 x 0.5.
    const float expected[9] = {10.5f, 10.5f, 10.5f, 21, 41, 61, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i] * 0.25f) << i;

    // Decoding without the filter gives the values themselves.
    float decoded[9] = {};
    image_decode_rgbe_to_rgb32f(source, decoded, 3);
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(decoded[i], expected[i]) << i;
}

TEST(ImageScale, ByteVariantsTruncateAndSaturate)
{
    const unsigned char rgb[] = {200, 100, 3};
    unsigned char rgbOut[3] = {};
    image_scale_rgb8(rgb, rgbOut, 1, 1, 1, 1);
    EXPECT_EQ(rgbOut[0], 50);
    EXPECT_EQ(rgbOut[1], 25);
    EXPECT_EQ(rgbOut[2], 0); // 0.75 truncates

    const unsigned char rgba[] = {200, 100, 3, 255};
    unsigned char rgbaOut[4] = {};
    image_scale_rgba8(rgba, rgbaOut, 1, 1, 1, 1);
    EXPECT_EQ(rgbaOut[3], 63); // alpha is filtered like colour

    // 5 -> 3 puts about 1.008 of weight on each axis of the centre: 259 must not wrap.
    const std::vector<unsigned char> white(5 * 5 * 3, 255);
    std::vector<unsigned char> shrunk(3 * 3 * 3, 0);
    image_scale_rgb8(white.data(), shrunk.data(), 5, 5, 3, 3);
    const size_t centre = (1 * 3 + 1) * 3;
    EXPECT_EQ(shrunk[centre], 255);
    EXPECT_EQ(shrunk[centre + 1], 255);
}

TEST(ImageScale, EmptySizesWriteNothing)
{
    const float source[3] = {1, 1, 1};
    float out[3] = {-1, -1, -1};
    image_scale_rgb32f(source, out, 1, 1, 0, 1);
    image_scale_rgb32f(source, out, 0, 1, 1, 1);
    EXPECT_EQ(out[0], -1);
}

namespace
{

struct Box {
    uint32_t width;
    uint32_t height;
    std::vector<unsigned char> pixels;
    const unsigned char* at(uint32_t x, uint32_t y) const
    {
        return pixels.data() + (size_t(y) * width + x) * 4;
    }
    bool blank(uint32_t x, uint32_t y) const
    {
        const unsigned char* p = at(x, y);
        return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0;
    }
};

} // namespace

TEST(ImageLetterbox, CentresWithTheExtraColumnOnTheRight)
{
    // 2 x 1 image, pixels (1,2,3) and (4,5,6), in a 5 x 3 box.
    const unsigned char source[] = {1, 2, 3, 4, 5, 6};
    Box box{5, 3, std::vector<unsigned char>(5 * 3 * 4, 0xAB)};
    ASSERT_TRUE(image_pad_rgb8_to_bgra8(source, box.pixels.data(), 2, 1, 5, 3));
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 5; ++x) {
            const bool image = y == 1 && (x == 1 || x == 2);
            EXPECT_EQ(box.blank(x, y), !image) << x << "," << y;
        }
    }
    const unsigned char first[4] = {3, 2, 1, 255};
    const unsigned char second[4] = {6, 5, 4, 255};
    EXPECT_EQ(std::vector<unsigned char>(box.at(1, 1), box.at(1, 1) + 4),
              std::vector<unsigned char>(first, first + 4));
    EXPECT_EQ(std::vector<unsigned char>(box.at(2, 1), box.at(2, 1) + 4),
              std::vector<unsigned char>(second, second + 4));
}

TEST(ImageLetterbox, SameSizeCopiesWithAlphaAndSmallerBoxesAreRefused)
{
    const unsigned char source[] = {10, 20, 30, 40};
    unsigned char out[4] = {};
    ASSERT_TRUE(image_pad_rgba8_to_bgra8(source, out, 1, 1, 1, 1));
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[1], 20);
    EXPECT_EQ(out[2], 10);
    EXPECT_EQ(out[3], 40);

    unsigned char untouched[16] = {};
    const unsigned char two[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_FALSE(image_pad_rgb8_to_bgra8(two, untouched, 2, 2, 1, 2));
    EXPECT_FALSE(image_pad_rgb8_to_bgra8(two, untouched, 2, 2, 2, 1));
    for (unsigned char byte : untouched)
        EXPECT_EQ(byte, 0);
}

TEST(ImageLetterbox, WideImageScaledIntoASquareGetsEqualMarginsAboveAndBelow)
{
    const uint32_t w = 400, h = 200;
    std::vector<unsigned char> source(size_t(w) * h * 3, 200);
    std::vector<unsigned char> scaled(100 * 50 * 3);
    image_scale_rgb8(source.data(), scaled.data(), w, h, 100, 50);
    Box box{100, 100, std::vector<unsigned char>(100 * 100 * 4, 0xAB)};
    ASSERT_TRUE(image_pad_rgb8_to_bgra8(scaled.data(), box.pixels.data(), 100, 50, 100, 100));
    for (uint32_t y : {0u, 24u, 75u, 99u})
        EXPECT_TRUE(box.blank(50, y)) << y;
    for (uint32_t y : {25u, 74u})
        EXPECT_FALSE(box.blank(50, y)) << y;
    EXPECT_EQ(box.at(50, 50)[3], 255);
}
