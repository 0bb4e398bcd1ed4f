// The final render of one API object: renders the context's record as a still image or as
// the frames of its animation, on the calling thread, with the engine switched from the
// realtime options and renderer to the final-render ones and back.
#pragma once
#include <string>

#include "base/tvk_types.h"

class tvkRT_context;

class tvkRT_final_render
{
  public:
    // Keeps the engine's gain and gamma of this moment: every final render uses them.
    // direct: an API without realtime threads (nothing realtime to restore afterwards).
    tvkRT_final_render(tvkRT_context* context, tvkScene* scene, bool direct);

    // The dispatcher: a still image, or every frame from first to last. true when all of it
    // rendered to the end.
    bool render(tvkRay* ray);
    // Whether the last render had files to write that could not all be written (an image, a
    // pass or a frame), or a job scene's render had no output it could open: such a render
    // failed, however far it rendered.
    bool images_failed() const { return m_images_failed; }
    // One image under title. wait: after it, let an open window driver answer first.
    bool render_one(tvkRay* ray, const std::string& title, bool wait, bool animation_mode, bool last_frame,
                    bool first_frame);

    // The record's ambient (GI) quality as the render takes it: 0.01 to kMaxAmbientQuality,
    // 1 for a value that is no number. Scene files set it, and its root sizes the GI cache.
    static constexpr float kMaxAmbientQuality = 100.0f;
    static float ambient_quality(float quality);
    // The ambient trace level of a render whose record and realtime settings set none: 1 for a
    // progressive render, else 0 with sharp shadows (camera hits take the engine's path) and 1
    // without, whether the realtime GI is on or not.
    static int default_ambient_level(bool progressive, bool sharp_shadows);
    // The tile edge of a final render: 16, doubled while the image holds more than 65536
    // tiles, at most 64.
    static int block_size(int width, int height);
    // Focused caustics scale the scene's caustic photon count by the caustics quality (1 to
    // 10), up to this many.
    static constexpr int kMaxCausticPhotons = 10000000;
    // The frame rate of the motion blur's shutter when the render record holds none usable.
    static constexpr float kDefaultFramesPerSecond = 25.0f;
    // The keep-outputs state of the context's record: a job scene rendered on its own, whose
    // declared outputs the render continues instead of declaring its own.
    bool keep_outputs() const;

  private:
    struct Kept;
    bool render_still(tvkRay* ray);
    bool render_animation(tvkRay* ray);
    void set_options(bool animation_mode, bool last_frame, Kept& kept);
    void restore_options(const Kept& kept);
    void set_photons(bool progressive, Kept& kept);
    void set_motion_blur(bool progressive, Kept& kept);
    void set_depth_of_field(tvkRay* ray, tvkShader* realtime, bool progressive);
    bool install_renderer(bool progressive);
    void tell_camera_shader(tvkRay* ray, tvkShader* realtime);
    bool run_sampler(const std::string& title, bool animation_mode, bool first_frame, bool* stopped);
    void save_images(bool stopped, bool middle_frame);
    void wait_for_answer();
    void close_outputs(bool stopped, bool middle_frame);
    void reinstall_realtime(tvkRay* ray, tvkShader* realtime);
    void update_scene();

    tvkRT_context* m_context;
    tvkScene* m_scene;
    bool m_direct;
    float m_gain;
    float m_gamma;
    bool m_driver_declared = false;
    bool m_images_failed = false;
    bool m_rendered = false;       // the last image rendered, stopped or not
    bool m_reopen_outputs = false; // a job's frame renamed its outputs
};
