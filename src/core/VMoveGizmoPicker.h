// What the move tool needs of the gizmo's drawing: which handle lies under a view pixel. The
// realtime view installs its OpenGL gizmo; the core itself draws nothing.
#pragma once

class VMoveGizmoPicker
{
  public:
    virtual ~VMoveGizmoPicker() = default;
    // The handle code under view pixel (x, y), y counted from the bottom of the view; 0 for none.
    virtual int pickHandle(int x, int yFromBottom) = 0;
};
