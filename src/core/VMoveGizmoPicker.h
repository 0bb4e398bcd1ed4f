// What the move tool and the gizmo's drawing share: which handle lies under a view pixel, and
// the camera the gizmo is projected with. The realtime view installs its OpenGL gizmo; the
// core itself draws nothing.
#pragma once

class VMoveGizmoPicker
{
  public:
    virtual ~VMoveGizmoPicker() = default;
    // The handle code under view pixel (x, y), y counted from the bottom of the view; 0 for none.
    virtual int pickHandle(int x, int yFromBottom) = 0;
};

// The engine camera as the gizmo needs it (world coordinates).
struct VMoveGizmoCamera {
    double eye[3] = {0.0, 0.0, 0.0};
    double direction[3] = {0.0, 0.0, 1.0};
    double up[3] = {0.0, 1.0, 0.0};
    bool orthographic = false;
    double window[4] = {-1.0, 1.0, -1.0, 1.0}; // left, right, bottom, top in camera units
    double fieldOfView = 45.0;                 // horizontal, degrees
};
