// Ease curves of animations: the eased progress of a linear progress t. Previews of the
// timeline use the same curves, so a frame renders where the preview showed it.
#pragma once

enum tvkEase_kind : int {
    tvkEASE_LINEAR = 0,
    tvkEASE_IN = 1,    // t²
    tvkEASE_OUT = 2,   // 1 − (1 − t)²
    tvkEASE_IN_OUT = 3 // 2t² below ½, 1 − 2(1 − t)² from ½
};

// 0 for t <= 0 and 1 for t >= 1 whatever the kind; an unknown kind gives 0 in between.
double tvk_ease_value(int kind, double t);
