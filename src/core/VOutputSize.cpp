/*
 * type() stores an entry and makes its side the leader, then follow() derives the other side if
 * the aspect lock is on.
 */
#include "VOutputSize.h"

#include <cmath>

int nearestPixel(double value)
{
    return int(std::floor(value + 0.5));
}

bool VOutputSize::type(Side side, int value, double aspect, bool locked)
{
    int& typed = side == Width ? width : height;
    if (typed == value)
        return false;
    typed = value;
    lead = side;
    if (locked)
        follow(aspect);
    return true;
}

void VOutputSize::follow(double aspect)
{
    // Written as a negation so that NaN is turned away too.
    if (!(aspect > 0.0))
        return;
    if (lead == Width)
        height = nearestPixel(width / aspect);
    else
        width = nearestPixel(height * aspect);
}
