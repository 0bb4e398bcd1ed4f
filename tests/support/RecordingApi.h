// A render API that keeps the realtime settings in one record and records what it is asked;
// everything else goes to a real API that was never started.
#pragma once
#include "tvkRT_api.h"
#include "render_api/tvkRT_api_base.h"
#include "tvkRT_init_parm.h"
#include "tvkRT_settings.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// Answers render calls from plain public members, which a test sets beforehand to choose the
// answers and reads afterwards to see what was asked. set_settings logs a write and then merges
// its masked fields into `state`; get_settings hands them back through the same copyMasked, so
// both directions agree on which mask bit covers which field. Values reached by an extra code, and
// texts, mostly live in members beside `state`. Image paths, resolution and environment transforms
// have calls and members of their own. Nothing here takes a lock, so the test must not read the
// members while another thread is calling.
class RecordingApi : public tvkRT_api_base
{
  public:
    RecordingApi() : tvkRT_api_base(tvkRT_create_api())
    {
        // Starts as the identity: in a 4 x 4 matrix stored flat, the diagonal is at 0, 5, 10 and
        // 15, the multiples of 5.
        for (int i = 0; i < 16; ++i)
            environmentMatrix[i] = i % 5 == 0 ? 1.0 : 0.0;
    }
    // The base class is handed the API made in the constructor; it is released here, through the
    // library's own call.
    ~RecordingApi() override { tvkRT_free_api(inner()); }

    // One set_settings call as it came in. `value` is a plain copy of the struct, so its text
    // pointers still point at the caller's buffers and may dangle after the call; read texts from
    // pluginData or sceneText instead.
    struct Write {
        uint32_t mask;
        int extra;
        tvkRT_settings value;
    };

    int init(const tvkRT_init_parm* parm) override
    {
        // The struct copy keeps only the pointer to the scene path, so the text is copied as well
        // and can be checked after the caller's string has gone. A null path is kept as an empty
        // text.
        initParm = *parm;
        scenePathAtInit = parm->scene_path ? parm->scene_path : "";
        return initResult;
    }
    int load_scene(const char* path) override
    {
        // A load without a path is logged as "<record>", which keeps it apart from a load of an
        // empty path.
        loadedPaths.push_back(path ? path : "<record>");
        // Runs after the path is logged and before the result is returned, so the hook sees this
        // load in loadedPaths and can still change loadResult.
        if (onLoad)
            onLoad();
        return loadResult;
    }
    int setup_scene(bool) override { return setupResult; }
    int start_rendering() override
    {
        ++starts;
        return startResult;
    }
    void stop_rendering() override { ++stops; }
    void exit() override {}
    void set_paused(bool pause, bool wait) override
    {
        // Logs the call even when the state does not change, so repeated pauses can be counted,
        // while `paused` keeps only the latest.
        pauseCalls.push_back({pause, wait});
        paused = pause;
    }
    bool is_paused() override { return paused; }
    bool wait_for_commands() override
    {
        ++waits;
        return true;
    }
    void get_resolution(int* width, int* height) override
    {
        *width = resolution[0];
        *height = resolution[1];
    }
    void set_resolution(int width, int height) override
    {
        // Kept apart from the width and height in `state`: a size set here does not show in
        // get_settings, nor one written under RTSET_RESOLUTION in get_resolution.
        resolution[0] = width;
        resolution[1] = height;
        ++resolutionCalls;
    }
    bool get_render_parm(VRender_parm*) override { return false; }
    tvkScene* scene() override { return nullptr; }

    bool get_settings(tvkRT_settings* out, tvkRT_settings_mask mask, int extra) override
    {
        // Only the masked fields of `out` are written; the others keep what the caller had there.
        copyMasked(state, *out, mask);
        // The text is lent, not copied: the pointer holds until pluginData is next changed or this
        // object goes.
        if (mask & RTSET_PLUGIN_DATA)
            out->plugin_data = pluginData.c_str();
        // With RTSET_EXTRA the code in `extra` picks the single value to answer. A code that is
        // not listed leaves `out` as it was, and the call still returns true.
        if (mask & RTSET_EXTRA) {
            if (extra == RTX_FOCUSED_CAUSTICS)
                out->extra.b = focusedCaustics;
            else if (extra == RTX_NURBS)
                out->extra.b = nurbs;
            else if (extra == RTX_MOTION_BLUR)
                out->extra.b = motionBlur;
            else if (extra == RTX_INDIRECT_BOUNCES)
                out->extra.i = indirectBounces;
            else if (extra == RTX_PHOTON_GI)
                out->extra.b = photonGi;
            else if (extra == RTX_LOCK_RESOLUTION)
                out->lock_resolution = state.lock_resolution;
            else if (extra == RTX_SCENE_NAME)
                out->extra.text = sceneText ? sceneText->c_str() : nullptr;
        }
        return true;
    }
    bool set_settings(const tvkRT_settings* in, tvkRT_settings_mask mask, int extra) override
    {
        // Logged before it is applied, so a write whose mask or extra code is not handled below
        // still shows in `writes`.
        writes.push_back({uint32_t(mask), extra, *in});
        copyMasked(*in, state, mask);
        // A null text clears the plugin data, whereas a null scene name further down is ignored
        // and leaves sceneText as it was.
        if (mask & RTSET_PLUGIN_DATA)
            pluginData = in->plugin_data ? in->plugin_data : "";
        if (mask & RTSET_EXTRA) {
            if (extra == RTX_FOCUSED_CAUSTICS)
                focusedCaustics = in->extra.b;
            else if (extra == RTX_NURBS)
                nurbs = in->extra.b;
            else if (extra == RTX_MOTION_BLUR)
                motionBlur = in->extra.b;
            else if (extra == RTX_INDIRECT_BOUNCES)
                indirectBounces = in->extra.i;
            else if (extra == RTX_LOCK_RESOLUTION)
                state.lock_resolution = in->lock_resolution;
            else if (extra == RTX_STEREO)
                state.stereo = in->stereo;
            else if (extra == RTX_SCENE_NAME && in->extra.text)
                sceneText = std::string(in->extra.text);
        }
        return true;
    }

    const char* environment() override { return environmentPath.c_str(); }
    bool set_environment(const char* path, bool) override
    {
        // A refusal leaves the earlier path in place, so a test can check that the caller copes
        // with a failed change.
        if (refuseImages)
            return false;
        environmentPath = path;
        return true;
    }
    const char* backplate() override { return backplatePath.c_str(); }
    bool set_backplate(const char* path) override
    {
        if (refuseImages)
            return false;
        // Null takes the picture away.
        backplatePath = path ? path : "";
        return true;
    }
    bool get_environment_transform(double matrix[16]) override
    {
        for (int i = 0; i < 16; ++i)
            matrix[i] = environmentMatrix[i];
        return true;
    }
    void set_environment_transform(const double matrix[16], bool fast) override
    {
        // The written matrix goes to lastTransform and not to environmentMatrix, so
        // get_environment_transform keeps answering what the test put there.
        for (int i = 0; i < 16; ++i)
            lastTransform[i] = matrix[i];
        lastTransformFast = fast;
        ++transforms;
    }

    // The fields of the masks this application uses.
    static void copyMasked(const tvkRT_settings& from, tvkRT_settings& to, uint32_t mask)
    {
        // Each bit is tested on its own, so a mask may combine several: RTSET_RESOLUTION |
        // RTSET_KEEP_ASPECT copies width, height and keep_aspect and nothing else. Bits without a
        // branch here are ignored, so a newly used setting needs one or it will not read back.
        if (mask & RTSET_RESOLUTION) {
            to.width = from.width;
            to.height = from.height;
        }
        if (mask & RTSET_SHADOW_QUALITY)
            to.shadow_quality = from.shadow_quality;
        if (mask & RTSET_KEEP_ASPECT)
            to.keep_aspect = from.keep_aspect;
        if (mask & RTSET_IMAGE_ADJUST) {
            to.brightness = from.brightness;
            to.gamma = from.gamma;
        }
        if (mask & RTSET_RAY_BOUNCES)
            to.ray_bounces = from.ray_bounces;
        if (mask & RTSET_GROUND_SHADOWS)
            to.ground_shadows = from.ground_shadows;
        if (mask & RTSET_GROUND_REFLECTIONS)
            to.ground_reflections = from.ground_reflections;
        if (mask & RTSET_FLATTEN_GROUND)
            to.flatten_ground = from.flatten_ground;
        if (mask & RTSET_ENVIRONMENT_VISIBLE)
            to.environment_visible = from.environment_visible;
        if (mask & RTSET_ENVIRONMENT_BRIGHTNESS)
            to.environment_brightness = from.environment_brightness;
        if (mask & RTSET_SHARP_SHADOWS)
            to.sharp_shadows = from.sharp_shadows;
        if (mask & RTSET_GLOBAL_ILLUMINATION)
            to.global_illumination = from.global_illumination;
        if (mask & RTSET_FAST_UPDATES)
            to.fast_updates = from.fast_updates;
        if (mask & RTSET_GROUND_ILLUMINATION)
            to.ground_illumination = from.ground_illumination;
        if (mask & RTSET_GRAPHICS_EFFECTS)
            to.graphics_effects = from.graphics_effects;
        if (mask & RTSET_BACKPLATE_VISIBLE)
            to.backplate_visible = from.backplate_visible;
        // The colours are arrays, which cannot be assigned whole, so they are copied element by
        // element.
        if (mask & RTSET_BACKGROUND_COLOR)
            std::copy(std::begin(from.background_color), std::end(from.background_color),
                      to.background_color);
        if (mask & RTSET_SHADOW_COLOR)
            std::copy(std::begin(from.shadow_color), std::end(from.shadow_color), to.shadow_color);
        if (mask & RTSET_ENVIRONMENT_SIZE)
            to.environment_size = from.environment_size;
        if (mask & RTSET_ENVIRONMENT_GAMMA)
            to.environment_gamma = from.environment_gamma;
        if (mask & RTSET_ENVIRONMENT_HEIGHT)
            to.environment_height = from.environment_height;
        if (mask & RTSET_GROUND_SIZE)
            to.ground_size = from.ground_size;
        if (mask & RTSET_ADJUST_BACKPLATE)
            to.backplate_fixed = from.backplate_fixed;
        // One bit covers the switch and its three values, so a writer has to fill in the four of
        // them.
        if (mask & RTSET_CAMERA_EFFECTS) {
            to.camera_effects = from.camera_effects;
            to.bloom_radius = from.bloom_radius;
            to.bloom_intensity = from.bloom_intensity;
            to.vignetting = from.vignetting;
        }
    }

    tvkRT_settings state{};
    bool focusedCaustics = false;
    bool nurbs = false;
    bool motionBlur = false;
    int indirectBounces = 0;
    bool photonGi = false; // the scene asks for photon GI (read only)
    std::vector<Write> writes;
    tvkRT_init_parm initParm{};
    std::string scenePathAtInit;
    // What init, load_scene, setup_scene and start_rendering return; a test changes one before the
    // call to steer the caller down another path.
    int initResult = 0;
    int loadResult = 0;
    int setupResult = 0;
    int startResult = 1;
    int starts = 0;
    int stops = 0;
    std::vector<std::string> loadedPaths;
    std::function<void()> onLoad;
    std::vector<std::pair<bool, bool>> pauseCalls;
    bool paused = false;
    int waits = 0;
    int resolution[2] = {0, 0};
    int resolutionCalls = 0;
    std::string pluginData;
    // The text the scene keeps its turntable settings in (none until one is stored).
    std::optional<std::string> sceneText;
    std::string environmentPath;
    std::string backplatePath;
    bool refuseImages = false;
    // Has no initialiser here because the constructor fills it.
    double environmentMatrix[16];
    double lastTransform[16] = {};
    bool lastTransformFast = false;
    int transforms = 0;
};
