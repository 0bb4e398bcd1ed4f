/*
 * Checks the table that turns float colour values into bytes through exposure and gamma, and the
 * conversion of a float image to a pixmap that uses the global table. Most tests set up a table of
 * their own and send single values through one helper. The last one changes the global table,
 * which stays changed afterwards.
 */
#include "VToneTable.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <cmath>
#include <limits>

namespace
{

// Sends one value through all three channels and expects them to agree, so a single byte can stand
// for the pixel.
unsigned char mapOne(const VToneTable& table, float value)
{
    const float rgb[3] = {value, value, value};
    unsigned char out[3] = {};
    table.mapPixel(rgb, out);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[1], out[2]);
    return out[0];
}

} // namespace

// Results are truncated, not rounded: 0.5 * 255 = 127.5 gives 127 and 0.25 * 255 = 63.75 gives 63.
// Values outside the range are clamped, and NaN ends at 255.
TEST(ToneTable, LinearCurveMapsTheUnitRangeOntoBytes)
{
    VToneTable table;
    table.setup(1.0f, 1.0f);
    const struct {
        float value;
        int byte;
    } cases[] = {
        {1.0f, 255},
        {0.5f, 127},
        {0.0f, 0},
        {-3.0f, 0},
        {7.0f, 255},
        {std::numeric_limits<float>::quiet_NaN(), 255},
        {std::numeric_limits<float>::infinity(), 255},
        {0.25f, 63},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapOne(table, c.value), c.byte) << c.value;
}

TEST(ToneTable, MapsEachChannelOnItsOwn)
{
    VToneTable table(1.0f, 1.0f);
    const float rgb[3] = {1.0f, 0.5f, 0.0f};
    unsigned char out[3] = {};
    table.mapPixel(rgb, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 127);
    EXPECT_EQ(out[2], 0);
}

TEST(ToneTable, GammaAndExposureShapeTheCurve)
{
    VToneTable table;
    table.setup(1.0f, 2.2f);
    // 0.5^(1/2.2) * 255 = 186.0; the table interpolates to within a step.
    EXPECT_NEAR(mapOne(table, 0.5f), 186, 1);
    // Exposure multiplies the value first: 2 * 0.5 = 1 gives 255, and 2 * 0.25 = 0.5 gives 127.
    table.setup(2.0f, 1.0f);
    EXPECT_EQ(mapOne(table, 0.5f), 255);
    EXPECT_EQ(mapOne(table, 0.25f), 127);
}

TEST(ToneTable, ZeroExposureIsClampedSoValuesMapNearBlack)
{
    VToneTable table;
    table.setup(0.0f, 2.2f);
    EXPECT_FLOAT_EQ(table.exposure(), 1e-5f);
    EXPECT_EQ(mapOne(table, 1.0f), 0);
    EXPECT_EQ(mapOne(table, 10.0f), 0);
    // Far above ordinary values the curve still climbs.
    EXPECT_EQ(mapOne(table, 1e6f), 255);
}

TEST(ToneTable, RepeatedSetupWithinToleranceKeepsTheTable)
{
    VToneTable table;
    table.setup(1.0f, 2.0f);
    const float before = table.table()[100];
    table.setup(1.0f + 5e-7f, 2.0f + 5e-7f);
    EXPECT_FLOAT_EQ(table.gamma(), 2.0f);
    EXPECT_EQ(table.table()[100], before);
    table.setup(1.0f, 1.0f);
    EXPECT_NE(table.table()[100], before);
}

TEST(ToneTable, NegativeGammaSaturatesInsteadOfWrapping)
{
    // 1/gamma < 0 makes the table 255 / x: far above 255, infinite at zero.
    VToneTable table;
    // 0.3 gives 850 and 0.999 about 255.3, both too large for a byte.
    table.setup(1.0f, -1.0f);
    for (float v : {0.001f, 0.3f, 0.999f})
        EXPECT_EQ(mapOne(table, v), 255) << v;
}

TEST(ToneTable, FloatImageBecomesAnUprightPixmap)
{
    // Rows come bottom first: the bottom row is red, the top row green.
    const float pixels[] = {
        1, 0, 0, 1, 0,    0, // bottom row
        0, 1, 0, 0, 0.5f, 0, // top row
    };
    // Starts from another gamma on purpose: the conversion must switch the table to 1.0, so 0.5
    // becomes 127 and not 186.
    g_display_tone_table.setup(1.0f, 2.2f);
    const QImage image = rgb32fToPixmap(pixels, 2, 2).toImage();
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 127, 0));
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_FLOAT_EQ(g_display_tone_table.gamma(), 1.0f);
    EXPECT_TRUE(rgb32fToPixmap(nullptr, 0, 0).isNull());
}
