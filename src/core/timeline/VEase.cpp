/*
 * Maps linear progress to eased progress with quadratic curves running from 0 to 1; EaseInOut at
 * 0.25 gives 0.125.
 */
#include "VEase.h"

double VEase::value(Kind kind, double t)
{
    if (t <= 0.0)
        return 0.0;
    if (t >= 1.0)
        return 1.0;
    switch (kind) {
    case Linear:
        return t;
    case EaseIn:
        return t * t;
    case EaseOut:
        return 1.0 - (1.0 - t) * (1.0 - t);
    case EaseInOut:
        return t < 0.5 ? 2.0 * t * t : 1.0 - 2.0 * (1.0 - t) * (1.0 - t);
    }
    return 0.0;
}
