/*
 * Matrix arithmetic and axis-aligned boxes on plain double arrays. Multiply, point transform and
 * invert build their result in locals and write it out last, so an output may be the same array as
 * an input. Boxes start inverted and grow point by point; a transformed box is added by sending
 * its eight corners through the point transform.
 */
#include "scene/tvk_scene_math.h"

#include <cmath>
#include <cstring>
#include <limits>

void tvk_m16_identity(double m[16])
{
    // Indices 0, 5, 10 and 15 form the diagonal, hence the test on i % 5.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

bool tvk_m16_is_identity(const double m[16])
{
    // The comparison is exact: a diagonal entry of 1.0000001 left by rounding already makes the
    // matrix count as not identity.
    for (int i = 0; i < 16; ++i)
        if (m[i] != ((i % 5 == 0) ? 1.0 : 0.0))
            return false;
    return true;
}

void tvk_m16_multiply(double out[16], const double a[16], const double b[16])
{
    double r[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[row * 4 + k] * b[k * 4 + col];
            r[row * 4 + col] = sum;
        }
    std::memcpy(out, r, sizeof r);
}

void tvk_m16_copy(double out[16], const double m[16])
{
    std::memmove(out, m, 16 * sizeof(double));
}

void tvk_m16_transform_point(const double m[16], const double p[3], double out[3])
{
    double r[3];
    for (int col = 0; col < 3; ++col)
        r[col] = p[0] * m[col] + p[1] * m[4 + col] + p[2] * m[8 + col] + m[12 + col];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

bool tvk_m16_invert(double out[16], const double m[16])
{
    // Gauss-Jordan with partial pivoting on an augmented copy.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            a[r][c] = c < 4 ? m[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // The row with the largest entry in this column becomes the pivot, which keeps the
        // division below away from tiny numbers and limits rounding error.
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-300)
            return false;
        if (pivot != col)
            for (int c = 0; c < 8; ++c)
                std::swap(a[pivot][c], a[col][c]);
        const double d = a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            const double f = a[r][col];
            if (f == 0.0)
                continue;
            for (int c = 0; c < 8; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = a[r][c + 4];
    return true;
}

void tvk_box_empty(double min[3], double max[3])
{
    for (int i = 0; i < 3; ++i) {
        // With min above max, the first point added passes both tests in tvk_box_add_point and so
        // sets both corners.
        min[i] = std::numeric_limits<double>::max();
        max[i] = -std::numeric_limits<double>::max();
    }
}

bool tvk_box_is_empty(const double min[3], const double max[3])
{
    return min[0] > max[0] || min[1] > max[1] || min[2] > max[2];
}

void tvk_box_add_point(double min[3], double max[3], const double p[3])
{
    for (int i = 0; i < 3; ++i) {
        if (p[i] < min[i])
            min[i] = p[i];
        if (p[i] > max[i])
            max[i] = p[i];
    }
}

void tvk_box_add_box(double min[3], double max[3], const double bmin[3], const double bmax[3],
                     const double m[16])
{
    // The extreme values marking an empty box would otherwise be transformed as if they were real
    // corners.
    if (tvk_box_is_empty(bmin, bmax))
        return;
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of corner choose max over min for x, y and z: corner 5 (binary 101) is
        // max x, min y, max z.
        const double p[3] = {(corner & 1) ? bmax[0] : bmin[0], (corner & 2) ? bmax[1] : bmin[1],
                             (corner & 4) ? bmax[2] : bmin[2]};
        double q[3];
        tvk_m16_transform_point(m, p, q);
        tvk_box_add_point(min, max, q);
    }
}
