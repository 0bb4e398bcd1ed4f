// The realtime settings record: get copies the selected current values, set stores them
// and posts one command per setting to the render thread.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "defs/tvk_options.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_renderer.h"
#include "render_api/tvkRT_settings_texts.h"
#include "tvkRT_settings.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_time.h"
#include "scene/tvk_group.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_math.h"

namespace
{

// Extra codes answered or applied even when the mask lacks RTSET_EXTRA.
bool extra_without_flag_on_get(int extra)
{
    // Compared with the set list below, 7, 11, 12 and 13 are absent: set_settings applies these
    // without RTSET_EXTRA, but get_settings answers them only with it.
    return extra == 3 || extra == 4 || extra == 5 || extra == 6 || extra == 14 || extra == 15;
}
bool extra_without_flag_on_set(int extra)
{
    // Two closed ranges, 3 to 7 and 11 to 15. Other codes are turned into RTX_NONE by set_settings
    // when the flag is absent, apart from RTX_SCENE_UNITS_ONLY.
    return (extra >= 3 && extra <= 7) || (extra >= 11 && extra <= 15);
}

// Compares rather than casts: 256 gives 1 here, while a plain conversion to uint8_t would give 0.
uint8_t as_bit(int value)
{
    return value != 0 ? 1 : 0;
}

} // namespace

// Rounds a diagonal down to a power of ten, except that everything from 0.1 to 10 gives 1. The
// diagonal must be positive; for zero the last loop would run until pow underflows.
// root_scene_scale adds a tiny amount for this reason.
float tvkRT_scene_scale(double diagonal)
{
    // Powers of ten by their exponent, so repeated products cannot drift across a boundary.
    const auto power = [](int exponent) { return std::pow(10.0, exponent); };
    // An exact power belongs to the step below. For 250 the exponent rises from 1 to 2, as 250 >
    // 100, and stops because 250 is not above 1000, giving 100. For 100 itself it stays at 1,
    // giving 10.
    if (diagonal > 10.0) {
        int exponent = 1;
        while (diagonal > power(exponent + 1))
            ++exponent;
        return float(power(exponent));
    }
    if (diagonal >= 0.1)
        return 1.0f;
    // The same search downwards: 0.05 is not below 0.01, so the result is 0.1, while 0.005 is
    // below 0.01 but not below 0.001, so the result is 0.01.
    int exponent = -1;
    while (diagonal < power(exponent - 1))
        --exponent;
    return float(power(exponent));
}

namespace
{

// Derives the scale from the diagonal of the root group's box. A missing scene or root, an empty
// group or an empty box gives the neutral 1.
float root_scene_scale(tvkScene* scene)
{
    tvkGroup* root = scene ? scene->root() : nullptr;
    if (!root || root->is_empty() || tvk_box_is_empty(root->box_min, root->box_max))
        return 1.0f;
    double squared = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double side = root->box_max[axis] - root->box_min[axis];
        // Sides of 3, 4 and 12 sum to 169, so the diagonal is 13 and the scale 10.
        squared += side * side;
    }
    // The added 1e-10 keeps a box shrunk to a single point from passing zero, while being far too
    // small to matter for ordinary scenes.
    return tvkRT_scene_scale(std::sqrt(squared) + 1e-10);
}

} // namespace

// ---------------------------------------------------------------- get

bool tvkRT_local_api::get_settings(tvkRT_settings* s, tvkRT_settings_mask mask, int extra)
{
    // Fields whose mask bit is not set are left untouched, so a caller must not read them unless
    // it filled them itself.
    if (!guard() || !s)
        return false;
    tvkRT_context& c = *m_context;
    tvkRT_opt& o = *m_options;
    tvkOptions* engine = m_render->options();
    // May be null. Fields that come from the renderer then read as zero instead of failing the
    // call.
    tvkRT_renderer* renderer = c.renderer();

    if (mask & RTSET_IMAGE_ADJUST) {
        s->brightness = c.image_brightness;
        s->gamma = c.image_gamma;
    }
    if (mask & RTSET_RESOLUTION) {
        s->width = engine->realtime_width;
        s->height = engine->realtime_height;
    }
    if (mask & RTSET_BACKGROUND_COLOR)
        std::memcpy(s->background_color, c.background_color, sizeof s->background_color);
    if (mask & RTSET_SHADOW_COLOR)
        std::memcpy(s->shadow_color, c.shadow_color, sizeof s->shadow_color);
    if (mask & RTSET_RAY_BOUNCES)
        s->ray_bounces = o.ray_bounces;
    if (mask & RTSET_GROUND_SHADOWS)
        s->ground_shadows = c.ground_shadows;
    if (mask & RTSET_GROUND_REFLECTIONS)
        s->ground_reflections = c.ground_reflections;
    if (mask & RTSET_FLATTEN_GROUND)
        s->flatten_ground = c.flatten_ground;
    if (mask & RTSET_ENVIRONMENT_VISIBLE)
        s->environment_visible = c.environment_visible;
    if (mask & RTSET_BACKPLATE_VISIBLE)
        s->backplate_visible = c.backplate_visible;
    if (mask & RTSET_ENVIRONMENT_BRIGHTNESS)
        s->environment_brightness = c.environment_brightness;
    if (mask & RTSET_ENVIRONMENT_GAMMA)
        s->environment_gamma = c.environment_gamma;
    if (mask & RTSET_ENVIRONMENT_SIZE)
        s->environment_size = c.environment_size;
    if (mask & RTSET_ENVIRONMENT_HEIGHT)
        s->environment_height = c.environment_height;
    if (mask & RTSET_SHADOW_QUALITY)
        s->shadow_quality = c.shadow_quality;
    if (mask & RTSET_SHARP_SHADOWS)
        s->sharp_shadows = c.sharp_shadows;
    // Values kept in the options pass through as_bit so that a flag field in the record is exactly
    // 0 or 1, whatever nonzero value is stored.
    if (mask & RTSET_GROUND_ILLUMINATION)
        s->ground_illumination = as_bit(o.ground_illumination);
    if (mask & RTSET_GLOBAL_ILLUMINATION)
        s->global_illumination = as_bit(o.detailed_indirect_illumination);
    if (mask & RTSET_FAST_UPDATES)
        s->fast_updates = c.fast_updates;
    if (mask & RTSET_FLAG_10000)
        s->sepia = c.sepia;
    if (mask & RTSET_ADJUST_BACKPLATE)
        s->backplate_fixed = c.backplate_fixed;
    if (mask & RTSET_FLAG_80000)
        s->flag_80000 = c.flag_80000;
    // There is no stored flag for this: it is derived from the renderer's current channel count,
    // so 4 channels give 1 and 3 give 0.
    if (mask & RTSET_ALPHA_CHANNEL)
        s->alpha_channel = renderer ? as_bit(renderer->channels() == 4) : 0;
    if (mask & RTSET_GRAPHICS_EFFECTS)
        s->graphics_effects = renderer ? renderer->graphics_effects : 0;
    if (mask & RTSET_FLAG_1000000)
        s->camera_above_ground = as_bit(o.camera_above_ground);
    if (mask & RTSET_KEEP_ASPECT)
        s->keep_aspect = as_bit(o.keep_aspect);
    // One bit covers all four values, here and in scene_values, so they are read and written as a
    // group.
    if (mask & RTSET_CAMERA_EFFECTS) {
        s->camera_effects = as_bit(o.camera_effects);
        s->bloom_radius = o.bloom_radius;
        s->bloom_intensity = o.bloom_intensity;
        s->vignetting = o.vignetting;
    }
    if (mask & RTSET_GROUND_SIZE)
        s->ground_size = c.ground_size;
    if (mask & RTSET_IMPORT_TRANSFORM)
        std::memcpy(s->import_transform, o.import_transform, sizeof s->import_transform);
    // Texts are copied under the queue lock, where set_settings replaces them.
    std::unique_lock queue(c.queue_lock(), std::defer_lock);
    if (mask & RTSET_PLUGIN_DATA) {
        // Unlocked again right after the copy because some cases of the switch below lock the same
        // object, and calling lock() on a unique_lock that already owns its mutex throws.
        queue.lock();
        s->plugin_data = m_settings_texts->plugin_data(o.plugin_data);
        queue.unlock();
    }
    if (mask & RTSET_FRAME_RATE)
        s->frames_per_second = c.frames_per_second;

    // The mask values are already stored at this point, so leaving without an extra is still a
    // success.
    if (!(mask & RTSET_EXTRA) && !extra_without_flag_on_get(extra))
        return true;
    switch (extra) {
    case RTX_STATE_BLOCK:
        // Seven stored bytes are split: the first six go to the array and the seventh to its own
        // field.
        std::memcpy(s->state_byte, o.state_bytes, 6);
        s->state_byte_g = o.state_bytes[6];
        s->state_int_a = o.state_ints[0];
        s->state_int_b = o.state_ints[1];
        s->state_int_c = o.state_ints[2];
        s->state_int_d = o.state_ints[3];
        s->state_int_e = o.state_ints[4];
        std::memcpy(s->state_float, o.state_floats, sizeof s->state_float);
        // Taken from the options, while RTSET_FRAME_RATE reads the context. If both are requested,
        // this later assignment is the one the caller sees.
        s->frames_per_second = o.frames_per_second;
        break;
    case RTX_CODE_2:
        // Only two entries of region are filled. The four-entry form, RTX_CODE_10, can be set but
        // has no case here.
        s->region[0] = renderer ? renderer->first_row : 0;
        s->region[1] = renderer ? renderer->last_row : 0;
        break;
    case RTX_SCENE_NAME:
        // Not unlocked by hand: the lock lasts until the function returns, when the unique_lock's
        // destructor releases it.
        queue.lock();
        s->extra.text = m_settings_texts->vr_data(o.vr_data); // the turntable settings text
        break;
    case RTX_STEREO:
        s->stereo = renderer ? as_bit(renderer->views() == 2) : 0;
        break;
    case RTX_STEREO_SEPARATION:
        s->extra.f = renderer ? renderer->stereo_separation : 0.0f;
        break;
    case RTX_LOCK_RESOLUTION:
        s->lock_resolution = as_bit(o.lock_resolution);
        break;
    case RTX_THREADS:
        s->extra.i = renderer ? renderer->active_threads.load() : 0;
        break;
    case RTX_SCENE_UNITS:
        s->extra.f = o.meter_scale;
        break;
    case RTX_FOCUSED_CAUSTICS:
        s->extra.b = as_bit(o.focused_caustics);
        break;
    case RTX_CODE_12:
        s->extra.f = o.code_12_value;
        break;
    case RTX_CODE_13:
        s->extra.b = renderer ? renderer->second_effects : 0;
        break;
    case RTX_FRAME_NUMBER:
        // The render thread counts it up after each pass.
        s->extra.i = std::atomic_ref<int32_t>(engine->frame_number).load(std::memory_order_acquire);
        break;
    case RTX_RENDER_LAYERS:
        // The names and their number are read under one lock, so the count in extra2 matches the
        // array in extra.
        queue.lock();
        s->extra.p = const_cast<const char**>(m_settings_texts->layer_names(o.render_layer_names));
        s->extra2.i = int(o.render_layer_names.size());
        break;
    case RTX_ANIMATION_ORDERING:
        s->extra.b = engine->animation_ordering;
        break;
    case RTX_SCENE_SCALE:
        // Computed from the root box on each request and not stored; set_settings has no case for
        // it.
        s->extra.f = root_scene_scale(m_scene);
        break;
    case RTX_REVISION:
        s->extra.i = o.revision;
        break;
    case RTX_INDIRECT_BOUNCES:
        s->extra.i = engine->indirect_bounces;
        break;
    case RTX_MOTION_BLUR:
        s->extra.b = as_bit(o.motion_blur);
        break;
    case RTX_NURBS:
        s->extra.b = engine->nurbs;
        break;
    case RTX_CODE_24:
        s->extra.f = c.idle_limit;
        break;
    case RTX_CODE_25:
        queue.lock();
        s->extra.text = m_settings_texts->scene_set(o.active_scene_set);
        break;
    case RTX_ANIMATION_UPDATE:
        s->extra.b = c.animation_update;
        break;
    case RTX_SCENE_WRITTEN:
        // Cleared by post_scene_write before its busy and filename tests, so after a refused write
        // this does not still show an earlier success.
        s->extra.b = c.scene_written;
        break;
    case RTX_PHOTON_GI:
        // All three conditions must hold. With photons and photon_gi on but global_photons at 0,
        // the answer is 0.
        s->extra.b = as_bit(engine->photons && engine->photon_gi && engine->global_photons > 0);
        break;
    // An unknown code leaves the record's extra fields alone, and the call still returns true.
    default:
        break;
    }
    return true;
}

// ---------------------------------------------------------------- set

namespace
{

// What set_settings does under the queue lock: values stored, commands appended.
class Settings_writer
{
  public:
    // Keeps references and copies nothing, so a writer must not outlive the settings record.
    // set_settings makes one on its stack for a single call.
    Settings_writer(tvkRT_context& context, tvkRT_opt& options, tvkOptions& engine, const tvkRT_settings& s)
        : c(context), o(options), engine(engine), s(s)
    {
    }

    // Keeps the options' value and the engine's value equal. It queues nothing itself, which lets
    // set_settings call it with or without the queue lock.
    void scene_units(float scale)
    {
        o.meter_scale = scale;
        engine.scene_scale = scale;
    }

    // Needs the queue lock, as it appends commands. Some bits store the value at once, with or
    // without a command. Others travel only as a command argument, and for those the stored value
    // that get_settings reads is not changed here.
    void mask_bits(tvkRT_settings_mask mask)
    {
        if (mask & RTSET_IMAGE_ADJUST) {
            c.image_brightness = s.brightness;
            c.image_gamma = s.gamma;
            // Brightness and gamma queue no command; the change is signalled through this bit
            // instead.
            c.change_bits |= 1;
        }
        if (mask & RTSET_RESOLUTION) {
            tvkRT_command* command = post(RTC_RESOLUTION);
            // Offsets are in bytes, so the two ints sit side by side at 0 and 4. The engine's own
            // width and height, which get_settings reports, are not touched here.
            command->put<int>(0, s.width);
            command->put<int>(4, s.height);
            c.drop_next_frame = 1;
        }
        if (mask & RTSET_BACKGROUND_COLOR) {
            std::memcpy(c.background_color, s.background_color, sizeof c.background_color);
            post(RTC_BACKGROUND_COLOR);
        }
        if (mask & RTSET_SHADOW_COLOR) {
            std::memcpy(c.shadow_color, s.shadow_color, sizeof c.shadow_color);
            post(RTC_SHADOW_COLOR);
        }
        if (mask & RTSET_RAY_BOUNCES)
            post_value<int>(RTC_RAY_BOUNCES, s.ray_bounces);
        if (mask & RTSET_GROUND_SHADOWS) {
            c.ground_shadows = s.ground_shadows;
            post(RTC_GROUND_SHADOWS);
        }
        if (mask & RTSET_GROUND_REFLECTIONS) {
            c.ground_reflections = s.ground_reflections;
            post(RTC_GROUND_REFLECTIONS);
        }
        if (mask & RTSET_FLATTEN_GROUND) {
            c.flatten_ground = s.flatten_ground;
            post(RTC_FLATTEN_GROUND);
        }
        if (mask & RTSET_ENVIRONMENT_VISIBLE)
            post_value<uint8_t>(RTC_ENVIRONMENT_VISIBLE, s.environment_visible);
        if (mask & RTSET_BACKPLATE_VISIBLE)
            post_value<uint8_t>(RTC_BACKPLATE_VISIBLE, s.backplate_visible);
        if (mask & RTSET_ENVIRONMENT_BRIGHTNESS)
            post_value<float>(RTC_ENVIRONMENT_BRIGHTNESS, s.environment_brightness, 4); // second word
        if (mask & RTSET_ENVIRONMENT_GAMMA)
            post_value<float>(RTC_ENVIRONMENT_GAMMA, s.environment_gamma);
        if (mask & RTSET_ENVIRONMENT_SIZE) {
            // Out-of-range sizes are pulled to the nearest limit without a warning: 2 is stored as
            // 5. A later get_settings returns the limited value, not the one passed in.
            c.environment_size = std::clamp(s.environment_size, 5.0f, 100000.0f);
            post(RTC_ENVIRONMENT_SIZE);
        }
        if (mask & RTSET_ENVIRONMENT_HEIGHT) {
            c.environment_height = s.environment_height;
            post(RTC_ENVIRONMENT_HEIGHT);
        }
        // Limited before it is sent, so a request of 9 travels as 5.
        if (mask & RTSET_SHADOW_QUALITY)
            post_value<float>(RTC_SHADOW_QUALITY, std::clamp(s.shadow_quality, 0.5f, 5.0f));
        if (mask & RTSET_SHARP_SHADOWS) {
            c.sharp_shadows = s.sharp_shadows;
            post(RTC_SHARP_SHADOWS);
        }
        if (mask & RTSET_GROUND_ILLUMINATION)
            post_value<uint8_t>(RTC_GROUND_ILLUMINATION, s.ground_illumination);
        if (mask & RTSET_GLOBAL_ILLUMINATION) {
            post_value<uint8_t>(RTC_GLOBAL_ILLUMINATION, s.global_illumination);
            // Also stored here, so that get_settings reports the new value without waiting for the
            // command to run.
            o.detailed_indirect_illumination = s.global_illumination;
        }
        if (mask & RTSET_FAST_UPDATES)
            post_value<uint8_t>(RTC_FAST_UPDATES, s.fast_updates);
        if (mask & RTSET_FLAG_10000) {
            // The command carries the value to set, so repeating a value changes nothing.
            post_value<uint8_t>(RTC_SEPIA, s.sepia);
            c.sepia = s.sepia;
        }
        if (mask & RTSET_ADJUST_BACKPLATE) {
            c.backplate_fixed = s.backplate_fixed;
            tvkRT_command* command = post(RTC_ADJUST_BACKPLATE);
            // A fixed backplate gets the neutral pair 1 and 1; otherwise it gets the current
            // gamma, then brightness. The image adjustment is handled at the top of this method so
            // that values changed in the same call are the ones sent here.
            command->put<float>(0, s.backplate_fixed ? 1.0f : c.image_gamma);
            command->put<float>(4, s.backplate_fixed ? 1.0f : c.image_brightness);
        }
        if (mask & RTSET_FLAG_80000) {
            c.flag_80000 = s.flag_80000;
            post(RTC_FLAG_80000);
        }
        if (mask & RTSET_ALPHA_CHANNEL)
            post_value<uint8_t>(RTC_ALPHA_CHANNEL, s.alpha_channel);
        if (mask & RTSET_GRAPHICS_EFFECTS)
            post_value<uint8_t>(RTC_GRAPHICS_EFFECTS, s.graphics_effects);
        // This setting and the next are written straight into the options, with no command.
        if (mask & RTSET_FLAG_1000000)
            o.camera_above_ground = s.camera_above_ground;
        if (mask & RTSET_KEEP_ASPECT)
            o.keep_aspect = s.keep_aspect;
    }

    // At most one branch runs, since a call carries a single extra code. Both forms read the same
    // region array, one using two entries and the other four.
    void regions(int extra)
    {
        if (extra == RTX_CODE_2) {
            tvkRT_command* command = post(RTC_ROW_REGION);
            command->put<int>(0, s.region[0]);
            command->put<int>(4, s.region[1]);
        } else if (extra == RTX_CODE_10) {
            tvkRT_command* command = post(RTC_REGION);
            // The index is scaled to a byte offset, so the four ints land at 0, 4, 8 and 12.
            for (int i = 0; i < 4; ++i)
                command->put<int>(size_t(i) * 4, s.region[i]);
        }
    }

    void scene_values(tvkRT_settings_mask mask)
    {
        if (mask & RTSET_CAMERA_EFFECTS) {
            o.camera_effects = s.camera_effects;
            o.bloom_radius = s.bloom_radius;
            o.bloom_intensity = s.bloom_intensity;
            o.vignetting = s.vignetting;
        }
        if (mask & RTSET_GROUND_SIZE)
            post_value<float>(RTC_GROUND_SIZE, s.ground_size);
        if (mask & RTSET_IMPORT_TRANSFORM)
            std::memcpy(o.import_transform, s.import_transform, sizeof o.import_transform);
        // Null clears the stored text.
        if (mask & RTSET_PLUGIN_DATA)
            o.plugin_data = s.plugin_data ? s.plugin_data : ""; // a copy: the caller keeps its text
    }

    // Handles the extra codes that are applied under the queue lock. Codes that belong to regions,
    // to set_settings itself or to post_after_lock reach the default case and are left to them.
    void extras_in_lock(int extra)
    {
        switch (extra) {
        case RTX_SCENE_NAME:
            o.vr_data = s.extra.text ? s.extra.text : ""; // a copy: written into scene files
            break;
        case RTX_STEREO:
            post_value<uint8_t>(RTC_STEREO, s.stereo);
            break;
        case RTX_STEREO_SEPARATION:
            post_value<float>(RTC_STEREO_SEPARATION, s.extra.f);
            break;
        case RTX_LOCK_RESOLUTION:
            o.lock_resolution = s.lock_resolution;
            break;
        case RTX_THREADS:
            post_value<int>(RTC_THREADS, s.extra.i);
            break;
        case RTX_FOCUSED_CAUSTICS:
            post_value<uint8_t>(RTC_FOCUSED_CAUSTICS, s.extra.b);
            break;
        case RTX_CODE_12:
            o.code_12_value = s.extra.f;
            break;
        case RTX_CODE_13:
            post_value<uint8_t>(RTC_SECOND_EFFECTS, s.extra.b);
            break;
        case RTX_FRAME_NUMBER:
            // The number is advanced by the render thread. The request is refused with a warning,
            // yet set_settings still returns true.
            tvk_warning("Cannot set frame number\n");
            break;
        case RTX_RENDER_LAYERS:
            render_layers();
            break;
        case RTX_ANIMATION_ORDERING:
            // The engine and the options each hold this flag, so both must be written;
            // get_settings reads the engine's.
            engine.animation_ordering = s.extra.b;
            o.animation_respect_ordering = s.extra.b;
            break;
        case RTX_REVISION:
            o.revision = s.extra.i;
            break;
        default:
            break;
        }
    }

  private:
    // The command is already in the queue when its arguments are filled in. That works because the
    // queue lock is held for the whole sequence, so the methods that use this must not be called
    // without it.
    tvkRT_command* post(int code) { return c.append_command(code); }
    // Callers name T explicitly, which fixes the width written into the arguments: a flag goes in
    // as one byte and a count as an int. The offset is in bytes.
    template <typename T> void post_value(int code, T value, size_t offset = 0)
    {
        post(code)->put<T>(offset, value);
    }
    void render_layers()
    {
        const auto* names = static_cast<const char* const*>(s.extra.p);
        // A null array or a negative count becomes zero, which leaves the list cleared.
        const int count = names ? std::max(s.extra2.i, 0) : 0;
        o.render_layer_names.clear();
        for (int i = 0; i < count; ++i)
            o.render_layer_names.emplace_back(names[i] ? names[i] : "");
    }

    tvkRT_context& c;
    tvkRT_opt& o;
    tvkOptions& engine;
    const tvkRT_settings& s;
};

} // namespace

bool tvkRT_local_api::set_settings(const tvkRT_settings* s, tvkRT_settings_mask mask, int extra)
{
    if (!guard() || !s)
        return false;
    tvkRT_context& c = *m_context;
    tvkRT_opt& o = *m_options;
    tvkOptions& engine = *m_render->options();
    Settings_writer writer(c, o, engine, *s);
    // An extra that lacks its flag is dropped rather than rejected, and the mask bits are still
    // applied.
    if (!(mask & RTSET_EXTRA) && !extra_without_flag_on_set(extra) && extra != RTX_SCENE_UNITS_ONLY)
        extra = RTX_NONE;

    // Stores the scale and returns without a command; the mask is ignored. RTX_SCENE_UNITS does
    // the same store but also queues RTC_SCENE_UNITS.
    if (extra == RTX_SCENE_UNITS_ONLY) {
        writer.scene_units(s->extra.f);
        return true;
    }
    // Returns early, so any other bits or extra passed along with the frame rate are not applied.
    // Send them in a separate call.
    if (mask & RTSET_FRAME_RATE) {
        c.frames_per_second = s->frames_per_second;
        return true;
    }
    if (extra == RTX_RESET_STATE_BLOCK) {
        // Bytes 4 and 5 come from the caller's record and are written back after the defaults, so
        // they are the two that the reset does not return to default.
        const uint8_t e = s->state_byte[4], f = s->state_byte[5];
        const tvkRT_opt defaults;
        std::memcpy(o.state_bytes, defaults.state_bytes, sizeof o.state_bytes);
        std::memcpy(o.state_ints, defaults.state_ints, sizeof o.state_ints);
        std::memcpy(o.state_floats, defaults.state_floats, sizeof o.state_floats);
        o.state_bytes[4] = e;
        o.state_bytes[5] = f;
        return true;
    }
    {
        // One lock spans all four steps, so the commands of one call stay together in the queue
        // and follow the order of the calls below.
        std::lock_guard lock(m_context->queue_lock());
        if (extra == RTX_SCENE_UNITS) {
            writer.scene_units(s->extra.f);
            c.append_command(RTC_SCENE_UNITS);
        }
        writer.mask_bits(mask);
        writer.regions(extra);
        writer.scene_values(mask);
        writer.extras_in_lock(extra);
    }
    // Runs once the block above has released the lock; RTX_CODE_25 takes it again for itself.
    post_after_lock(*s, extra);
    return true;
}

void tvkRT_local_api::post_after_lock(const tvkRT_settings& s, int extra)
{
    tvkRT_context& c = *m_context;
    tvkOptions& engine = *m_render->options();
    // This only creates the command, unlike Settings_writer::post, which queues it at once. No
    // lock is held here, so the arguments must be filled in before send; otherwise the render
    // thread could take an incomplete command.
    auto post = [&](int code) {
        tvkRT_command* command = tvkRT_context::new_command(code);
        return command;
    };
    auto send = [&](tvkRT_command* command) { c.post_command(command); };
    switch (extra) {
    case RTX_ILLUMINATION_MODE: {
        tvkRT_command* command = post(RTC_ILLUMINATION_MODE);
        command->put<int>(0, s.extra.i);
        send(command);
        break;
    }
    case RTX_INDIRECT_BOUNCES: {
        // Written to both the engine, which get_settings reads, and the options, so that the two
        // stay equal.
        engine.indirect_bounces = s.extra.i;
        m_options->indirect_bounces = s.extra.i;
        // Indirect bounces change lighting, not geometry.
        tvkRT_command* command = post(RTC_VISIBILITY);
        command->put<uint8_t>(0, 0);
        send(command);
        break;
    }
    case RTX_MOTION_BLUR: {
        m_options->motion_blur = s.extra.b;
        tvkRT_command* command = post(RTC_VISIBILITY);
        command->put<uint8_t>(0, 0);
        send(command);
        break;
    }
    case RTX_NURBS: {
        engine.nurbs = s.extra.b;
        tvkRT_command* command = post(RTC_VISIBILITY);
        // Sends 1 where the bounces and motion blur send 0, because switching NURBS affects
        // geometry.
        command->put<uint8_t>(0, 1);
        send(command);
        break;
    }
    case RTX_CODE_24:
        c.idle_limit = s.extra.f;
        // A limit of 30 set at time 100 gives a deadline of 130. With zero or a negative limit the
        // old deadline stays in place, so idle_limit has to be consulted along with it.
        if (c.idle_limit > 0.0f)
            c.idle_deadline = tvk_get_time() + c.idle_limit;
        break;
    case RTX_CODE_25: {
        std::lock_guard lock(m_context->queue_lock()); // get_settings copies it under the lock
        // Null clears the active set's name.
        m_options->active_scene_set = s.extra.text ? s.extra.text : "";
        break;
    }
    case RTX_ANIMATION_UPDATE: {
        tvkRT_command* command = post(RTC_ANIMATION_UPDATE);
        command->put<uint8_t>(0, s.extra.b);
        send(command);
        break;
    }
    default:
        break;
    }
}
