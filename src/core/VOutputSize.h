// The pixel size of an output whose width and height are typed into two fields. With the
// aspect lock on, the side typed last leads and the other follows the view's aspect ratio; with
// the lock off both stay as typed. A field that finishes editing with the value it holds typed
// nothing: leaving the follower's field must not derive the leader again from the rounded
// follower, which can move it by a pixel.
#pragma once

struct VOutputSize {
    enum Side { Width, Height };

    int width = 0;
    int height = 0;
    Side lead = Width;

    // Takes `value` typed into the side's field: that side leads and, with the lock on, the
    // other follows. False when the value is the one held (nothing was typed).
    bool type(Side side, int value, double aspect, bool locked);
    // The follower from the leader at this aspect ratio (width ÷ height).
    void follow(double aspect);
};

// The nearest integer, a half going up (sizes are positive).
int nearestPixel(double value);
