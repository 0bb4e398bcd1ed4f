// A colour value: three float components red, green and blue (material-parameter
// fractions, normally 0 to 1), copied by value. Colour library files and colour drags
// store it as one fixed 12-byte record (see the stream operators).
#pragma once
#include <QMetaType>

class QColor;
class QDataStream;

class VColor
{
  public:
    struct RGB {
        float r = 0.0f, g = 0.0f, b = 0.0f;
        RGB() = default;
        RGB(float red, float green, float blue) : r(red), g(green), b(blue) {}
    };
    // Cyan, magenta, yellow and black, each 0 to 1.
    struct CMYK {
        float c = 0.0f, m = 0.0f, y = 0.0f, k = 0.0f;
        CMYK() = default;
        CMYK(float cyan, float magenta, float yellow, float black) : c(cyan), m(magenta), y(yellow), k(black)
        {
        }
    };
    // Hue in degrees (any value, taken modulo 360), saturation and value 0 to 1.
    struct HSV {
        float h = 0.0f, s = 0.0f, v = 0.0f;
        HSV() = default;
        HSV(float hue, float saturation, float value) : h(hue), s(saturation), v(value) {}
    };
    // CIE L*a*b* against the D65 white, describing an sRGB display colour.
    struct LAB {
        float L = 0.0f, a = 0.0f, b = 0.0f;
        LAB() = default;
        LAB(float lightness, float aStar, float bStar) : L(lightness), a(aStar), b(bStar) {}
    };

    VColor() = default;
    explicit VColor(const QColor& color);
    explicit VColor(const RGB& rgb);
    explicit VColor(const CMYK& cmyk);
    explicit VColor(const HSV& hsv);
    explicit VColor(const LAB& lab);
    // Alpha is accepted for callers that have one but not stored: the value is opaque.
    VColor(float r, float g, float b, float a = 1.0f);

    RGB getRGB() const { return RGB(m_r, m_g, m_b); }
    QColor getQColor() const;
    // Perceptual distance (CIE76 delta E) of the two colours read as sRGB.
    float euclideanDistance(const VColor& other) const;

    bool operator==(const VColor& o) const { return m_r == o.m_r && m_g == o.m_g && m_b == o.m_b; }
    bool operator!=(const VColor& o) const { return !(*this == o); }

  private:
    void set(float r, float g, float b);

    float m_r = 0.0f, m_g = 0.0f, m_b = 0.0f;
};

// The record is three big-endian IEEE binary32 bit patterns, whatever version or
// floating-point precision the stream was given. Reading leaves the target unchanged
// unless all 12 bytes arrived; non-finite components read as 0.
QDataStream& operator<<(QDataStream& stream, const VColor& color);
QDataStream& operator>>(QDataStream& stream, VColor& color);

Q_DECLARE_METATYPE(VColor)
