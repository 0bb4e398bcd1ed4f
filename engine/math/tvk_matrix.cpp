/*
 * These are the larger operations of the transformation matrix: products, inversion, appended
 * transformations, and taking a matrix apart again. Appended rotations build a small factor and go
 * through operator*=, while translate and scale edit the affected elements directly. The 3 x 3
 * queries read the matrix as three row vectors, each the image of one axis. rotate and
 * get_transformation depend on the same angle order and signs, so a change in one must be matched
 * in the other.
 */
#include "math/tvk_matrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace
{

constexpr double degrees_to_radians = std::numbers::pi / 180.0;

tvkVector basis_row(const tvkMatrix& matrix, int row)
{
    return {matrix.m[row][0], matrix.m[row][1], matrix.m[row][2]};
}

// Leaves the row's fourth element alone, so callers keep whatever was there.
void set_basis_row(tvkMatrix& matrix, int row, const tvkVector& v)
{
    matrix.m[row][0] = v.x;
    matrix.m[row][1] = v.y;
    matrix.m[row][2] = v.z;
}

// Any unit vector perpendicular to v (v need not be normalised, only non-zero).
tvkVector any_perpendicular(const tvkVector& v)
{
    // The helper axis must not be nearly parallel to v, or the cross product would vanish. For v =
    // (0, 0, 2) x is chosen, and the result is (0, 1, 0).
    const tvkVector other = std::abs(v.x) < 0.9 * v.length() ? tvkVector(1, 0, 0) : tvkVector(0, 1, 0);
    return cross(v, other).normalized();
}

// Sine and cosine that are exact at multiples of 90 degrees, so that axis swaps made of
// right angles give clean matrices.
void exact_sin_cos(double radians, double& s, double& c)
{
    const double quarter_turns = radians / (std::numbers::pi / 2.0);
    const double nearest = std::round(quarter_turns);
    if (std::abs(quarter_turns - nearest) < 1e-12) {
        // The mask also wraps negative turns: -90 degrees rounds to -1, and -1 & 3 = 3 selects
        // sine -1 and cosine 0.
        const long quadrant = static_cast<long>(nearest) & 3;
        static constexpr double sines[4] = {0, 1, 0, -1};
        static constexpr double cosines[4] = {1, 0, -1, 0};
        s = sines[quadrant];
        c = cosines[quadrant];
        return;
    }
    s = std::sin(radians);
    c = std::cos(radians);
}

} // namespace

bool tvkMatrix::is_identity(double tolerance) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::abs(m[r][c] - (r == c ? 1.0 : 0.0)) > tolerance)
                return false;
    return true;
}

tvkMatrix& tvkMatrix::operator*=(const tvkMatrix& b)
{
    // The product is built aside because every element of a row is needed for all four result
    // columns, and b may be this same matrix.
    tvkMatrix result(0.0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[r][c] =
                m[r][0] * b.m[0][c] + m[r][1] * b.m[1][c] + m[r][2] * b.m[2][c] + m[r][3] * b.m[3][c];
    return *this = result;
}

tvkMatrix& tvkMatrix::operator-=(const tvkMatrix& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] -= b.m[r][c];
    return *this;
}

// Gauss-Jordan elimination with partial pivoting on a copy, so a singular matrix is
// left as it was.
bool tvkMatrix::invert()
{
    // The copy is reduced to the identity while the same row operations turn `inverse`, which
    // starts as the identity, into the result.
    double a[4][4];
    tvkMatrix inverse;
    double largest = 0.0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            if (!std::isfinite(m[r][c]))
                return false;
            a[r][c] = m[r][c];
            largest = std::max(largest, std::abs(m[r][c]));
        }
    if (largest == 0.0)
        return false;
    // Pivots below this, relative to the matrix's own magnitude, mean rank loss.
    const double singular_limit = largest * 1e-14;

    for (int col = 0; col < 4; ++col) {
        // Only rows from the diagonal down are candidates, since those above already hold finished
        // pivots. Taking the largest keeps the factors below at most 1 in size, which limits
        // rounding growth.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        // The limit is relative to the largest element of the whole matrix: diag(1e-15, 1e-15,
        // 1e-15, 1) has a limit of 1e-14 and is therefore reported as singular.
        if (std::abs(a[pivot][col]) <= singular_limit)
            return false;
        if (pivot != col)
            for (int c = 0; c < 4; ++c) {
                std::swap(a[pivot][c], a[col][c]);
                std::swap(inverse.m[pivot][c], inverse.m[col][c]);
            }
        const double scale = 1.0 / a[col][col];
        for (int c = 0; c < 4; ++c) {
            a[col][c] *= scale;
            inverse.m[col][c] *= scale;
        }
        // Clearing the column above the pivot as well as below it makes a back substitution
        // unnecessary.
        for (int r = 0; r < 4; ++r) {
            if (r == col || a[r][col] == 0.0)
                continue;
            // Kept in a local because the loop overwrites a[r][col] when c reaches col.
            const double factor = a[r][col];
            for (int c = 0; c < 4; ++c) {
                a[r][c] -= factor * a[col][c];
                inverse.m[r][c] -= factor * inverse.m[col][c];
            }
        }
    }
    *this = inverse;
    return true;
}

void tvkMatrix::translate(double x, double y, double z)
{
    // M · T with T the identity plus (x, y, z) in its last row.
    for (int r = 0; r < 4; ++r) {
        // In an affine matrix m[r][3] is 0 for the first three rows and 1 for the last, so only
        // the translation changes; the factor keeps the product right for other matrices too.
        m[r][0] += m[r][3] * x;
        m[r][1] += m[r][3] * y;
        m[r][2] += m[r][3] * z;
    }
}

void tvkMatrix::rotate(double x_radians, double y_radians, double z_radians)
{
    double s, c;
    if (x_radians != 0.0) {
        exact_sin_cos(x_radians, s, c);
        tvkMatrix rx;
        // With row vectors, row 1 is the image of y: at 90 degrees it becomes (0, 0, 1), so y
        // turns towards z.
        rx.m[1][1] = c;
        rx.m[1][2] = s;
        rx.m[2][1] = -s;
        rx.m[2][2] = c;
        *this *= rx;
    }
    if (y_radians != 0.0) {
        exact_sin_cos(y_radians, s, c);
        tvkMatrix ry;
        ry.m[0][0] = c;
        ry.m[0][2] = -s;
        ry.m[2][0] = s;
        ry.m[2][2] = c;
        *this *= ry;
    }
    if (z_radians != 0.0) {
        exact_sin_cos(z_radians, s, c);
        tvkMatrix rz;
        rz.m[0][0] = c;
        rz.m[0][1] = s;
        rz.m[1][0] = -s;
        rz.m[1][1] = c;
        *this *= rz;
    }
}

void tvkMatrix::rotate_deg(double x_degrees, double y_degrees, double z_degrees)
{
    rotate(x_degrees * degrees_to_radians, y_degrees * degrees_to_radians, z_degrees * degrees_to_radians);
}

void tvkMatrix::rotate_around_axis(double radians, const tvkVector& axis)
{
    const tvkVector u = axis.normalized();
    // normalized() leaves a zero vector at exactly zero, so an exact comparison is enough here.
    if (u.length_squared() == 0.0)
        return;
    double s, c;
    exact_sin_cos(radians, s, c);
    const double t = 1.0 - c;
    // Rodrigues' rotation in row-vector form (the transpose of the column-vector matrix).
    tvkMatrix r;
    // For the axis (0, 0, 1) these terms reduce to the z matrix built in rotate: c, s in row 0 and
    // -s, c in row 1.
    r.m[0][0] = t * u.x * u.x + c;
    r.m[0][1] = t * u.x * u.y + s * u.z;
    r.m[0][2] = t * u.x * u.z - s * u.y;
    r.m[1][0] = t * u.x * u.y - s * u.z;
    r.m[1][1] = t * u.y * u.y + c;
    r.m[1][2] = t * u.y * u.z + s * u.x;
    r.m[2][0] = t * u.x * u.z + s * u.y;
    r.m[2][1] = t * u.y * u.z - s * u.x;
    r.m[2][2] = t * u.z * u.z + c;
    *this *= r;
}

void tvkMatrix::scale(double x, double y, double z)
{
    // Scaling columns is M · S, so the loop includes row 3: a translation of (1, 0, 0) scaled by 2
    // becomes (2, 0, 0).
    for (int r = 0; r < 4; ++r) {
        m[r][0] *= x;
        m[r][1] *= y;
        m[r][2] *= z;
    }
}

void tvkMatrix::set_basis(const tvkVector& x_image, const tvkVector& y_image, const tvkVector& z_image)
{
    make_identity();
    set_basis_row(*this, 0, x_image);
    set_basis_row(*this, 1, y_image);
    set_basis_row(*this, 2, z_image);
}

double tvkMatrix::determinant3() const
{
    // The scalar triple product of the rows; its sign tells whether the matrix mirrors.
    return dot(basis_row(*this, 0), cross(basis_row(*this, 1), basis_row(*this, 2)));
}

tvkVector tvkMatrix::transform_normal(const tvkVector& n) const
{
    // The inverse transpose of A is cof(A) / det(A), and the rows of the cofactor matrix
    // are cross products of A's rows; n' = n · cof(A) / det.
    const tvkVector r0 = basis_row(*this, 0), r1 = basis_row(*this, 1), r2 = basis_row(*this, 2);
    const tvkVector c0 = cross(r1, r2), c1 = cross(r2, r0), c2 = cross(r0, r1);
    // With x scaled by 2, the normal (1, 1, 0) gives (1, 2, 0) here and (0.5, 1, 0) after the
    // division by det = 2.
    tvkVector result = n.x * c0 + n.y * c1 + n.z * c2;
    const double det = dot(r0, c0);
    if (det != 0.0)
        result *= 1.0 / det;
    return result;
}

void tvkMatrix::get_transformation(tvkVector& translation, tvkVector& rotation, tvkVector& scale_out) const
{
    translation = {m[3][0], m[3][1], m[3][2]};

    tvkVector rows[3] = {basis_row(*this, 0), basis_row(*this, 1), basis_row(*this, 2)};
    double scales[3];
    for (int i = 0; i < 3; ++i)
        scales[i] = rows[i].length();
    // Dividing row 0 by a negative scale below flips it, which leaves a right-handed set of rows
    // that angles can describe. diag(-1, 1, 1) yields scale (-1, 1, 1) and no rotation.
    if (determinant3() < 0.0)
        scales[0] = -scales[0];
    scale_out = {scales[0], scales[1], scales[2]};

    for (int i = 0; i < 3; ++i)
        if (scales[i] != 0.0)
            rows[i] *= 1.0 / scales[i];

    // R = Rx · Ry · Rz has R[0][2] = -sin(ry), R[0][0..1] = cos(ry)(cos rz, sin rz),
    // R[1][2], R[2][2] = cos(ry)(sin rx, cos rx).
    const double sin_y = std::clamp(-rows[0].z, -1.0, 1.0);
    // The clamp absorbs rounding that would push the sine past 1 and make asin return NaN. The y
    // angle stays within a quarter turn either way.
    const double y = std::asin(sin_y);
    double x, z;
    // Near a sine of 1 the cosine factor vanishes, and both atan2 calls would work on rounding
    // noise.
    if (std::abs(sin_y) < 1.0 - 1e-12) {
        x = std::atan2(rows[1].z, rows[2].z);
        z = std::atan2(rows[0].y, rows[0].x);
    } else {
        // Gimbal lock: only x ± z is defined; put it all into x.
        z = 0.0;
        // With z = 0, Rx · Ry has cos rx in R[1][1] and -sin rx in R[2][1], neither of which
        // depends on y.
        x = std::atan2(-rows[2].y, rows[1].y);
    }
    rotation = {x, y, z};
}

double tvkMatrix::largest_scale_factor() const
{
    return std::max(
        {basis_row(*this, 0).length(), basis_row(*this, 1).length(), basis_row(*this, 2).length()});
}

void tvkMatrix::normalize()
{
    // Must be read before the rows change, because r2 is rebuilt from the other two and its
    // original side would be lost.
    const bool mirrored = determinant3() < 0.0;
    tvkVector r0 = basis_row(*this, 0), r1 = basis_row(*this, 1), r2 = basis_row(*this, 2);

    // Gram-Schmidt in row order; degenerate rows are rebuilt from the others.
    if (r0.normalize() == 0.0)
        r0 = r1.length_squared() > 0.0   ? any_perpendicular(r1)
             : r2.length_squared() > 0.0 ? any_perpendicular(r2)
                                         : tvkVector(1, 0, 0);
    // Removes the part of r1 along r0, which requires r0 to be unit length already. normalize()
    // then returns the length that was left, so a row parallel to r0 shows up as nearly 0.
    r1 -= dot(r1, r0) * r0;
    if (r1.normalize() < 1e-12)
        r1 = any_perpendicular(r0);
    const tvkVector right_handed = cross(r0, r1);
    r2 = mirrored ? -right_handed : right_handed;

    set_basis_row(*this, 0, r0);
    set_basis_row(*this, 1, r1);
    set_basis_row(*this, 2, r2);
}
