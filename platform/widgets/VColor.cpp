/*
 * Stores a colour as three floats and converts it to and from the other models. Each constructor
 * that takes a colour works out red, green and blue and ends in set(), which replaces non-finite
 * components with 0 but does not clamp, so values above 1 survive. Clamping happens on the way
 * out, in getQColor() and in toLab(), which euclideanDistance() uses. The stream operators move
 * the raw float bits, so a value survives a round trip exactly.
 */
#include "VColor.h"

#include <QColor>
#include <QDataStream>

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{

float finiteOrZero(float x)
{
    return std::isfinite(x) ? x : 0.0f;
}

float clamp01(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

// D65 reference white of sRGB.
constexpr double whiteX = 0.95047, whiteY = 1.0, whiteZ = 1.08883;

double srgbToLinear(double c)
{
    // Straight line near black, power curve above it; an encoded 0.5 becomes about 0.214 linear.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

double labF(double t)
{
    constexpr double d = 6.0 / 29.0;
    // Below d cubed (about 0.0089) a straight line replaces the cube root, whose slope would grow
    // without limit towards 0.
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
}

double labFInverse(double t)
{
    constexpr double d = 6.0 / 29.0;
    return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
}

struct Lab {
    double L, a, b;
};

Lab toLab(const VColor::RGB& c)
{
    // Components are clamped first, so reds of 1.5 and 2.0 count as the same colour when distances
    // are taken.
    const double r = srgbToLinear(clamp01(c.r));
    const double g = srgbToLinear(clamp01(c.g));
    const double b = srgbToLinear(clamp01(c.b));
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / whiteX), fy = labF(y / whiteY), fz = labF(z / whiteZ);
    // White gives fx = fy = fz = 1, hence L 100 and a and b 0.
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

} // namespace

VColor::VColor(const QColor& color)
{
    set(float(color.redF()), float(color.greenF()), float(color.blueF()));
}

VColor::VColor(const RGB& rgb)
{
    set(rgb.r, rgb.g, rgb.b);
}

VColor::VColor(const CMYK& cmyk)
{
    const float k = 1.0f - cmyk.k;
    set((1.0f - cmyk.c) * k, (1.0f - cmyk.m) * k, (1.0f - cmyk.y) * k);
}

VColor::VColor(const HSV& hsv)
{
    // fmod() of an infinity is NaN, and converting NaN to int below would be undefined.
    if (!std::isfinite(hsv.h)) {
        set(0, 0, 0);
        return;
    }
    // fmod() keeps the sign of its argument, so -30 stays -30 and needs the added turn to become
    // 330.
    double h = std::fmod(double(hsv.h), 360.0);
    if (h < 0)
        h += 360.0;
    const float s = clamp01(finiteOrZero(hsv.s));
    const float v = finiteOrZero(hsv.v);
    const double sector = h / 60.0;
    // A tiny negative hue plus 360 can round to exactly 360, which is sector 6; the modulo brings
    // it back to 0.
    const int i = int(sector) % 6;
    const float f = float(sector - std::floor(sector));
    // p is the lowest component, q falls and t rises across the sector. Hue 90 with s = v = 1 has
    // i = 1 and f = 0.5, so q = 0.5 and the result is (0.5, 1, 0).
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0:
        set(v, t, p);
        break;
    case 1:
        set(q, v, p);
        break;
    case 2:
        set(p, v, t);
        break;
    case 3:
        set(p, q, v);
        break;
    case 4:
        set(t, p, v);
        break;
    default:
        set(v, p, q);
        break;
    }
}

VColor::VColor(const LAB& lab)
{
    const double fy = (double(lab.L) + 16) / 116;
    const double fx = fy + double(lab.a) / 500;
    const double fz = fy - double(lab.b) / 200;
    const double x = whiteX * labFInverse(fx), y = whiteY * labFInverse(fy), z = whiteZ * labFInverse(fz);
    const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
    const double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
    const double b = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
    // Lab can describe colours outside sRGB; each linear channel is cut to 0..1 before encoding.
    auto encode = [](double c) { return clamp01(float(linearToSrgb(std::clamp(c, 0.0, 1.0)))); };
    set(encode(r), encode(g), encode(b));
}

VColor::VColor(float r, float g, float b, float /*a*/)
{
    set(r, g, b);
}

void VColor::set(float r, float g, float b)
{
    // A stored NaN would also make a colour compare unequal to itself.
    m_r = finiteOrZero(r);
    m_g = finiteOrZero(g);
    m_b = finiteOrZero(b);
}

QColor VColor::getQColor() const
{
    // Rounds to the nearest step: 0.5 gives 127.5, plus 0.5, so 128.
    auto to8 = [](float c) { return int(std::floor(clamp01(c) * 255.0f + 0.5f)); };
    return QColor(to8(m_r), to8(m_g), to8(m_b), 255);
}

float VColor::euclideanDistance(const VColor& other) const
{
    const Lab p = toLab(getRGB()), q = toLab(other.getRGB());
    const double dL = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
    return float(std::sqrt(dL * dL + da * da + db * db));
}

QDataStream& operator<<(QDataStream& stream, const VColor& color)
{
    const VColor::RGB c = color.getRGB();
    // The integers follow the stream's byte order, so writer and reader must both keep the
    // big-endian default.
    stream << std::bit_cast<quint32>(c.r) << std::bit_cast<quint32>(c.g) << std::bit_cast<quint32>(c.b);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, VColor& color)
{
    quint32 r = 0, g = 0, b = 0;
    stream >> r >> g >> b;
    // The status is sticky: a stream that had already failed leaves the colour alone too. The
    // constructor goes through set(), which turns NaN bits into 0.
    if (stream.status() == QDataStream::Ok)
        color = VColor(std::bit_cast<float>(r), std::bit_cast<float>(g), std::bit_cast<float>(b));
    return stream;
}
