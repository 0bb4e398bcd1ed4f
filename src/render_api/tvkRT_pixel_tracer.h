// Traces one primary sample through a pixel of the realtime frame. Built from the scene
// when the realtime workers start and again after geometry, visibility or camera changes;
// the workers only read it during a pass.
#pragma once
#include <memory>

#include "scene/tvk_types.h"

class tvkRandom;
class tvkRender_scene;
class tvkPath_tracer;

class tvkRT_pixel_tracer
{
  public:
    tvkRT_pixel_tracer();
    ~tvkRT_pixel_tracer();

    // Compiles the scene for a frame of width x height; false when nothing can be rendered.
    bool build(tvkScene* scene, int width, int height, int max_depth);
    bool ready() const { return m_tracer != nullptr; }
    // Sample at image position (x, y) in pixels, y counted from the top; eye_shift moves
    // the camera sideways by that many pixel widths measured at unit distance (stereo).
    // rgb receives the radiance (black when not ready).
    void trace(double x, double y, double eye_shift, tvkRandom& random, float rgb[3]) const;

  private:
    std::unique_ptr<tvkRender_scene> m_scene;
    std::unique_ptr<tvkPath_tracer> m_tracer;
    double m_pixel_width = 0.0; // width of one pixel at unit distance
};
