/*
 * Checks how colours given as CMYK, HSV, LAB, QColor or plain RGB turn into float channels, and
 * how they are compared, gamma-corrected and streamed. Table rows go through expectRgb, which
 * compares channels within a tolerance, while record returns the bytes that streaming a colour
 * writes. Gamma and its switch outlive a single test, so the test that changes them uses a fixture
 * that puts them back.
 */
#include "VColorGamma.h"
#include "VColor.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDataStream>

#include <cmath>
#include <limits>

namespace
{

struct ModelCase {
    const char* what;
    VColor color;
    float r, g, b;
    float tolerance;
};

void expectRgb(const VColor& c, float r, float g, float b, float tolerance)
{
    const VColor::RGB rgb = c.getRGB();
    EXPECT_NEAR(rgb.r, r, tolerance);
    EXPECT_NEAR(rgb.g, g, tolerance);
    EXPECT_NEAR(rgb.b, b, tolerance);
}

// At this stream version a float written directly in double precision takes eight bytes, so the
// default precision is the harder case for a record of four bytes per channel.
QByteArray record(const VColor& c,
                  QDataStream::FloatingPointPrecision precision = QDataStream::DoublePrecision)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_8);
    out.setFloatingPointPrecision(precision);
    out << c;
    return bytes;
}

class VColorGamma : public ::testing::Test
{
  protected:
    // Runs even when a check fails, so later tests in the same process start from gamma 2.2 with
    // correction on.
    void TearDown() override
    {
        VCOLOR::setGamma(2.2f);
        VCOLOR::setEnableGammaCorrection(true);
    }
};

} // namespace

TEST(VColorTest, ModelsConvertToRgb)
{
    const float exact = 1e-6f;
    // Hue wraps round the circle: -120 equals 240, blue, and 360 equals 0, red. The out-of-gamut
    // LAB row allows 0.5, so it only asks for red and blue of at least 0.5 and green of at most
    // 0.5.
    const ModelCase cases[] = {
        {"cmyk none", VColor(VColor::CMYK(0, 0, 0, 0)), 1, 1, 1, exact},
        {"cmyk black", VColor(VColor::CMYK(0, 0, 0, 1)), 0, 0, 0, exact},
        {"cmyk red", VColor(VColor::CMYK(0, 1, 1, 0)), 1, 0, 0, exact},
        {"hsv red", VColor(VColor::HSV(0, 1, 1)), 1, 0, 0, exact},
        {"hsv green", VColor(VColor::HSV(120, 1, 1)), 0, 1, 0, exact},
        {"hsv blue", VColor(VColor::HSV(240, 1, 1)), 0, 0, 1, exact},
        {"hsv full turn", VColor(VColor::HSV(360, 1, 1)), 1, 0, 0, exact},
        {"hsv negative hue", VColor(VColor::HSV(-120, 1, 1)), 0, 0, 1, exact},
        {"hsv grey", VColor(VColor::HSV(75, 0, 0.5f)), 0.5f, 0.5f, 0.5f, exact},
        {"lab white", VColor(VColor::LAB(100, 0, 0)), 1, 1, 1, 0.01f},
        {"lab black", VColor(VColor::LAB(0, 0, 0)), 0, 0, 0, 0.01f},
        {"lab red", VColor(VColor::LAB(53.24f, 80.09f, 67.20f)), 1, 0, 0, 0.01f},
        {"lab out of gamut clamps", VColor(VColor::LAB(50, 200, -200)), 1, 0, 1, 0.5f},
        {"qcolor", VColor(QColor(255, 0, 255)), 1, 0, 1, exact},
        {"rgb kept beyond one", VColor(VColor::RGB(2, -1, 0.5f)), 2, -1, 0.5f, exact},
        {"nan and inf become zero", VColor(std::nanf(""), std::numeric_limits<float>::infinity(), 0.25f), 0,
         0, 0.25f, exact},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectRgb(c.color, c.r, c.g, c.b, c.tolerance);
    }
}

TEST(VColorTest, QColorIsClampedAndOpaque)
{
    // Half blue is 127.5 of 255 and must come out as 128. The fourth argument is 0, yet the result
    // is opaque.
    const QColor q = VColor(2.0f, -1.0f, 0.5f, 0.0f).getQColor();
    EXPECT_TRUE(q.isValid());
    EXPECT_EQ(q.spec(), QColor::Rgb); // never an extended-range colour
    EXPECT_EQ(q.red(), 255);
    EXPECT_EQ(q.green(), 0);
    EXPECT_EQ(q.blue(), 128);
    EXPECT_EQ(q.alpha(), 255);
}

TEST(VColorTest, DistanceIsPerceptual)
{
    const VColor red(1, 0, 0), darkRed(0.6f, 0, 0), green(0, 1, 0);
    EXPECT_FLOAT_EQ(red.euclideanDistance(red), 0.0f);
    EXPECT_FLOAT_EQ(red.euclideanDistance(green), green.euclideanDistance(red));
    EXPECT_LT(red.euclideanDistance(darkRed), red.euclideanDistance(green));
    // L* runs from 0 for black to 100 for white with a* and b* at 0, hence 100; in plain RGB the
    // distance would be about 1.73.
    EXPECT_NEAR(VColor(1, 1, 1).euclideanDistance(VColor(0, 0, 0)), 100.0f, 0.01f);
}

TEST_F(VColorGamma, GammaFunctions)
{
    const VColor c(0.25f, 0.5f, 0.75f);

    VCOLOR::setEnableGammaCorrection(false);
    EXPECT_EQ(VCOLOR::gammaCorrect(c), c);
    EXPECT_EQ(VCOLOR::inverseGammaCorrect(c), c);

    VCOLOR::setEnableGammaCorrection(true);
    VCOLOR::setGamma(2.2f);
    expectRgb(VCOLOR::gammaCorrect(c), std::pow(0.25f, 1 / 2.2f), std::pow(0.5f, 1 / 2.2f),
              std::pow(0.75f, 1 / 2.2f), 1e-6f);
    const VColor roundTrip = VCOLOR::inverseGammaCorrect(VCOLOR::gammaCorrect(c));
    expectRgb(roundTrip, 0.25f, 0.5f, 0.75f, 1e-6f);

    // A gamma that cannot be used turns both functions into the identity. Keeping the earlier 2.2
    // instead would change c and fail here.
    for (float bad : {0.0f, -1.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        VCOLOR::setGamma(bad);
        EXPECT_EQ(VCOLOR::gammaCorrect(c), c);
        EXPECT_EQ(VCOLOR::inverseGammaCorrect(c), c);
    }

    // The loop leaves an infinite gamma in force, under which the negative channel would pass
    // through unchanged.
    VCOLOR::setGamma(2.2f);
    const VColor negative(-0.5f, 0.0f, 1.0f);
    for (const VColor& out : {VCOLOR::gammaCorrect(negative), VCOLOR::inverseGammaCorrect(negative)}) {
        // std::pow gives NaN for a negative base with a fractional exponent, so negatives must
        // become 0. 0 and 1 stay put under either exponent, so both directions share one
        // expectation.
        expectRgb(out, 0, 0, 1, 1e-6f);
        EXPECT_FALSE(std::isnan(out.getRGB().r));
    }
}

TEST(VColorTest, RecordIsTwelveBigEndianBytesWhateverThePrecision)
{
    // Each channel is a big-endian IEEE float: 3F800000 is 1.0, followed by eight zero bytes for
    // green and blue.
    const QByteArray red = QByteArray::fromHex("3F8000000000000000000000");
    EXPECT_EQ(record(VColor(VColor::RGB(1, 0, 0))), red);
    EXPECT_EQ(record(VColor(VColor::RGB(1, 0, 0)), QDataStream::SinglePrecision), red);
    EXPECT_EQ(record(VColor(0.5f, 0.5f, 0.5f)), QByteArray::fromHex("3F0000003F0000003F000000"));

    // The colour-drag payload: the record, then the name.
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_8);
    out << VColor(VColor::RGB(1, 0, 0)) << QString("Red");
    EXPECT_EQ(payload, QByteArray::fromHex("3F8000000000000000000000"
                                           "00000006005200650064"));
}

TEST(VColorTest, ReadingRecords)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        QDataStream::Status status;
        VColor expected;
    };
    const VColor before(0.1f, 0.2f, 0.3f);
    // The truncated row holds a whole red channel and one byte more; the old colour must survive
    // complete, without taking over the red alone. NaN and infinity are no stream error: they read
    // as 0 with status Ok.
    const Case cases[] = {
        {"round trip", QByteArray::fromHex("3E8000003F0000003F400000"), QDataStream::Ok,
         VColor(0.25f, 0.5f, 0.75f)},
        {"truncated", QByteArray::fromHex("3F80000000"), QDataStream::ReadPastEnd, before},
        {"empty", QByteArray(), QDataStream::ReadPastEnd, before},
        {"nan and infinity", QByteArray::fromHex("7FC000007F8000003F800000"), QDataStream::Ok,
         VColor(0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VColor color = before;
        QDataStream in(c.bytes);
        in.setVersion(QDataStream::Qt_4_8);
        in >> color;
        EXPECT_EQ(in.status(), c.status);
        EXPECT_EQ(color, c.expected);
    }
}
