// Three-component vectors of the engine: tvkVector (doubles, scene space) and
// tvkVectorf (floats, the tracer's and the caches' precision). Everything is inline:
// these sit on the tracer's hot paths.
#pragma once
#include <cmath>

// A plain value type that starts at zero. Operators come in two layers: the compound ones modify
// in place, and the free ones below work on a by-value copy through them.
class tvkVector
{
  public:
    double x = 0.0, y = 0.0, z = 0.0;

    constexpr tvkVector() = default;
    constexpr tvkVector(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    // There is no range check: any index other than 0 and 1 refers to z.
    constexpr double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr tvkVector operator-() const { return {-x, -y, -z}; }
    constexpr tvkVector& operator+=(const tvkVector& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    constexpr tvkVector& operator-=(const tvkVector& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    constexpr tvkVector& operator*=(double f)
    {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    // One division and three multiplications, so the last bit can differ from dividing each
    // component. Dividing by zero gives infinities or NaNs.
    constexpr tvkVector& operator/=(double f) { return *this *= 1.0 / f; }

    // Avoids the square root, so use it where only a zero test or a comparison of lengths is
    // needed.
    constexpr double length_squared() const { return x * x + y * y + z * z; }
    double length() const { return std::sqrt(length_squared()); }

    // Scales to unit length and returns the former length; a zero vector stays zero.
    double normalize()
    {
        const double len = length();
        // The test prevents a division by zero. A vector so short that its squares underflow, such
        // as (1e-200, 0, 0), also has length 0 here and stays unscaled.
        if (len > 0.0)
            *this *= 1.0 / len;
        return len;
    }
    tvkVector normalized() const
    {
        tvkVector v = *this;
        v.normalize();
        return v;
    }

    // Exact comparison per component without tolerance: 0.0 equals -0.0, and a vector holding a
    // NaN differs even from itself.
    constexpr bool operator==(const tvkVector&) const = default;
};

constexpr tvkVector operator+(tvkVector a, const tvkVector& b)
{
    return a += b;
}
constexpr tvkVector operator-(tvkVector a, const tvkVector& b)
{
    return a -= b;
}
constexpr tvkVector operator*(tvkVector a, double f)
{
    return a *= f;
}
constexpr tvkVector operator*(double f, tvkVector a)
{
    return a *= f;
}
constexpr tvkVector operator/(tvkVector a, double f)
{
    return a /= f;
}

// Zero for perpendicular vectors; for unit vectors it is the cosine of the angle between them.
constexpr double dot(const tvkVector& a, const tvkVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Right-handed: (1, 0, 0) x (0, 1, 0) = (0, 0, 1). Swapping the arguments flips the sign, and
// parallel vectors give zero.
constexpr tvkVector cross(const tvkVector& a, const tvkVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Component-wise product (colours, per-axis scales).
constexpr tvkVector mul(const tvkVector& a, const tvkVector& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// Mirrors tvkVector's operations in single precision. Both conversions between the two are
// explicit, so an expression cannot mix precisions unnoticed.
class tvkVectorf
{
  public:
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr tvkVectorf() = default;
    constexpr tvkVectorf(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    // Narrowing from doubles is deliberate at the call site.
    constexpr explicit tvkVectorf(const tvkVector& v)
        : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), z(static_cast<float>(v.z))
    {
    }
    // Widening loses nothing, but doubles made from floats carry no more than float precision.
    constexpr explicit operator tvkVector() const { return {x, y, z}; }

    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr tvkVectorf operator-() const { return {-x, -y, -z}; }
    constexpr tvkVectorf& operator+=(const tvkVectorf& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    constexpr tvkVectorf& operator-=(const tvkVectorf& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    constexpr tvkVectorf& operator*=(float f)
    {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    // The reciprocal is itself rounded to float before it multiplies the components.
    constexpr tvkVectorf& operator/=(float f) { return *this *= 1.0f / f; }

    constexpr float length_squared() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(length_squared()); }

    // Returns the length from before scaling: (3, 0, 4) returns 5 and becomes about (0.6, 0, 0.8).
    // The zero case matches the double version, but float squares underflow much sooner, at
    // components of around 1e-23.
    float normalize()
    {
        const float len = length();
        if (len > 0.0f)
            *this *= 1.0f / len;
        return len;
    }
    // Works on a copy and drops the former length; call normalize() where the length is needed to
    // detect a zero vector.
    tvkVectorf normalized() const
    {
        tvkVectorf v = *this;
        v.normalize();
        return v;
    }

    constexpr bool operator==(const tvkVectorf&) const = default;
};

constexpr tvkVectorf operator+(tvkVectorf a, const tvkVectorf& b)
{
    return a += b;
}
constexpr tvkVectorf operator-(tvkVectorf a, const tvkVectorf& b)
{
    return a -= b;
}
constexpr tvkVectorf operator*(tvkVectorf a, float f)
{
    return a *= f;
}
constexpr tvkVectorf operator*(float f, tvkVectorf a)
{
    return a *= f;
}
constexpr tvkVectorf operator/(tvkVectorf a, float f)
{
    return a /= f;
}

constexpr float dot(const tvkVectorf& a, const tvkVectorf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Each component is a difference of float products, so nearly parallel inputs lose digits to
// cancellation.
constexpr tvkVectorf cross(const tvkVectorf& a, const tvkVectorf& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr tvkVectorf mul(const tvkVectorf& a, const tvkVectorf& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
