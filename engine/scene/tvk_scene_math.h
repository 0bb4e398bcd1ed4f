// Small helpers on 4 x 4 row-vector matrices held as 16 doubles (m[row * 4 + col],
// translation in the last row, a * b applies a first). The scene records keep their
// matrices in this plain layout so they can be copied as 128-byte blocks.
#pragma once

void tvk_m16_identity(double m[16]);
bool tvk_m16_is_identity(const double m[16]);
// out = a * b (a applied first). out may alias a or b.
void tvk_m16_multiply(double out[16], const double a[16], const double b[16]);
void tvk_m16_copy(double out[16], const double m[16]);
// p' = p * M (with translation).
void tvk_m16_transform_point(const double m[16], const double p[3], double out[3]);
// false when the matrix is singular; out untouched then.
bool tvk_m16_invert(double out[16], const double m[16]);

// Axis-aligned box helpers: an empty box has min > max.
void tvk_box_empty(double min[3], double max[3]);
bool tvk_box_is_empty(const double min[3], const double max[3]);
void tvk_box_add_point(double min[3], double max[3], const double p[3]);
// Adds the eight corners of the box (bmin, bmax) transformed by m.
void tvk_box_add_box(double min[3], double max[3], const double bmin[3], const double bmax[3],
                     const double m[16]);
