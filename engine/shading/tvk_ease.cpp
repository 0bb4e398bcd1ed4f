/*
 * Turns linear progress into eased progress, settling both ends before a curve is chosen.
 */
#include "shading/tvk_ease.h"

double tvk_ease_value(int kind, double t)
{
    if (t <= 0.0)
        return 0.0;
    if (t >= 1.0)
        return 1.0;
    switch (kind) {
    case tvkEASE_LINEAR:
        return t;
    case tvkEASE_IN:
        return t * t;
    case tvkEASE_OUT:
        return 1.0 - (1.0 - t) * (1.0 - t);
    case tvkEASE_IN_OUT:
        // Both halves give 0.5 at t = 0.5, so progress doesn't jump there.
        return t < 0.5 ? 2.0 * t * t : 1.0 - 2.0 * (1.0 - t) * (1.0 - t);
    default:
        return 0.0;
    }
}
