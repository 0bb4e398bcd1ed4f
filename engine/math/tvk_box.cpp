/*
 * Computes the axis-aligned box that encloses a box after a matrix is applied.
 */
#include "math/tvk_box.h"

#include "math/tvk_matrix.h"

tvkBox tvkBox::transformed(const tvkMatrix& matrix) const
{
    if (is_empty())
        return {};
    tvkBox result;
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 choose max for x, y and z: corner 5 is (max.x, min.y, max.z).
        const tvkVector p((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y,
                          (corner & 4) ? max.z : min.z);
        result.extend(matrix.transform_pos(p));
    }
    return result;
}
