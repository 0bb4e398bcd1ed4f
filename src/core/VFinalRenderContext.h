// The next final render's side of the render context: its render settings (the VRender_parm
// the render dialog, the headless render and the queue fill) and the scene's turntable
// settings, which live for the whole process.
#pragma once
#include "VVRSettings.h"

class tvkRT_api;
struct VRender_parm;

class VFinalRenderContext
{
  public:
    VFinalRenderContext();
    ~VFinalRenderContext();
    VFinalRenderContext(const VFinalRenderContext&) = delete;
    VFinalRenderContext& operator=(const VFinalRenderContext&) = delete;

    VRender_parm* renderOutput() const { return output; }
    // Takes `parm` over; the settings held before are deleted.
    void setRenderOutput(VRender_parm* parm);
    // Makes the settings on first use (800 x 600, the rest from `api`), or refreshes them from
    // `api`; false when they exist and no API can refresh them.
    bool ensureOutput(tvkRT_api* api);
    // Drops the settings: the API they came from is going.
    void discardOutput();

    VVRSettings& turntableSettings() { return turntable; }

  private:
    VRender_parm* output = nullptr;
    VVRSettings turntable;
};
