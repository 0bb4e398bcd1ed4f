// 4 x 4 transformation matrix in the row-vector convention: a point p maps to p · M and
// the translation sits in the last row, so `a * b` applies a first, then b. Operations
// that add a transformation (translate, rotate, scale) append it: M = M · T.
// Layout: 16 doubles m[row][col], 128 bytes, as scene files and commands copy it.
#pragma once
#include "math/tvk_vector.h"

class tvkMatrix
{
  public:
    double m[4][4];

    // Identity.
    constexpr tvkMatrix() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}} {}
    // f times the identity (tvkMatrix(0.0) is the zero matrix).
    constexpr explicit tvkMatrix(double f) : m{{f, 0, 0, 0}, {0, f, 0, 0}, {0, 0, f, 0}, {0, 0, 0, f}} {}

    double* data() { return &m[0][0]; }
    const double* data() const { return &m[0][0]; }

    void make_identity() { *this = tvkMatrix(); }
    // Exact comparison unless a tolerance is given.
    bool is_identity(double tolerance = 0.0) const;

    tvkMatrix& operator*=(const tvkMatrix& b);
    tvkMatrix& operator-=(const tvkMatrix& b);
    bool operator==(const tvkMatrix&) const = default;

    // Inverts in place. A singular matrix is left unchanged and false is returned.
    bool invert();

    void translate(double x, double y, double z);
    void translate(const tvkVector& t) { translate(t.x, t.y, t.z); }
    // Rotations about x, then y, then z (right-handed), appended as Rx · Ry · Rz.
    void rotate(double x_radians, double y_radians, double z_radians);
    void rotate_deg(double x_degrees, double y_degrees, double z_degrees);
    // Right-handed rotation about an axis through the origin; a zero axis does nothing.
    void rotate_around_axis(double radians, const tvkVector& axis);
    void scale(double x, double y, double z);
    // Rows 0..2 become the images of x, y and z; no translation.
    void set_basis(const tvkVector& x_image, const tvkVector& y_image, const tvkVector& z_image);

    tvkVector transform_pos(const tvkVector& p) const
    {
        return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
    }
    tvkVector transform_dir(const tvkVector& d) const
    {
        return {d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0], d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
                d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
    }
    tvkVectorf transform_pos(const tvkVectorf& p) const { return tvkVectorf(transform_pos(tvkVector(p))); }
    tvkVectorf transform_dir(const tvkVectorf& d) const { return tvkVectorf(transform_dir(tvkVector(d))); }
    // Normals go through the inverse transpose of the 3 x 3 part; the result is not
    // normalised. For a singular 3 x 3 part the adjugate is used (right direction, any length).
    tvkVector transform_normal(const tvkVector& n) const;
    tvkVectorf transform_normal(const tvkVectorf& n) const
    {
        return tvkVectorf(transform_normal(tvkVector(n)));
    }

    // Splits M = S · Rx · Ry · Rz · T: translation, rotation in radians about x, y, z, and
    // scale. A mirroring matrix (negative determinant) gives a negative x scale.
    void get_transformation(tvkVector& translation, tvkVector& rotation, tvkVector& scale) const;

    // Largest length of the three basis rows.
    double largest_scale_factor() const;
    // Removes scale and shear: the basis rows become orthonormal with the same handedness;
    // the translation stays.
    void normalize();

    double determinant3() const;
};

inline tvkMatrix operator*(tvkMatrix a, const tvkMatrix& b)
{
    return a *= b;
}
