#include "shading/tvk_camera_shader.h"
#include "shading/tvk_camera_shader_codes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/tvk_ray.h"
#include "image/tvk_image.h"
#include "image/tvk_image_cache.h"
#include "image/tvk_image_read.h"
#include "math/tvk_colour.h"
#include "math/tvk_matrix.h"
#include "shading/tvk_environment_map.h"
#include "runtime/tvk_files.h"
#include "scene/tvk_live_scenes.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_info_shader.h"
#include "shading/tvk_scene_images.h"
#include "shading/tvk_shading_state.h"
#include "shading/tvk_tracer_calls.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;

using namespace tvkCamera_code;

// An image the shader holds: a reference in a scene's cache, or read directly when no scene
// is known to the call.
class Held_image
{
  public:
    ~Held_image() { reset(); }
    tvkImage* get() const { return image_; }
    const std::string& name() const { return name_; }

    bool load(tvkScene* scene, const char* name)
    {
        reset();
        if (!name || !*name)
            return false;
        if (scene) {
            image_ = tvk_image_load(scene, name, true);
            if (image_)
                cache_ = tvk_scene_shading(scene)->images;
        } else {
            std::vector<char> path(4096);
            if (tvk_fpath(name, path.data(), path.size()))
                owned_ = tvk_image_read(path.data());
            image_ = owned_.get();
        }
        if (image_)
            name_ = name;
        return image_ != nullptr;
    }

    void reset()
    {
        if (cache_ && image_)
            cache_->free(image_, false);
        cache_.reset();
        owned_.reset();
        image_ = nullptr;
        name_.clear();
    }

  private:
    std::shared_ptr<tvkImage_cache> cache_; // keeps the cache while we hold a reference
    std::unique_ptr<tvkImage> owned_;
    tvkImage* image_ = nullptr;
    std::string name_;
};

// What the environment lookups read: published whole after every change, so lookups from
// render threads take no lock and touch no reference count (a plain pointer load). A view
// replaced by a change stays alive until the next render preparation, when no lookup of an
// earlier render can still be reading it. The image map is built once per image and gamma and never
// changes; orientation and brightness are applied by the lookup.
struct Environment_view {
    std::shared_ptr<const tvkEnvironment_map> map; // null without an image
    tvkMatrix to_local;                            // world → environment frame
    float brightness = 1.f;
    bool visible = true;
    float background[3] = {0.f, 0.f, 0.f};
};

class Camera_shader_state : public tvkShader_state
{
  public:
    std::mutex lock; // settings, images and publishing; lookups read `view` only
    Held_image environment;
    Held_image backplate;
    std::shared_ptr<const tvkEnvironment_map> map;
    std::atomic<const Environment_view*> view{nullptr};
    // Whether the images the parameters name (a scene file's) were looked for: settings publish
    // views too, so a published view alone does not say the images were loaded.
    std::atomic<bool> images_loaded{false};
    std::vector<std::unique_ptr<const Environment_view>> views; // the current one last, then retired ones
    tvkMatrix preview;
    bool previewing = false;
    int render_mode = 0;   // 717: 1 during a final render with sharp shadows
    bool clearing = false; // between the two 740 calls
};

// ---- parameter access ----

template <class T> T* parameter(tvkShader* shader, const char* name)
{
    return static_cast<T*>(shader->value(shader->parameter_index(name)));
}

int32_t get_int(tvkShader* s, const char* name)
{
    const int32_t* v = parameter<int32_t>(s, name);
    return v ? *v : 0;
}

float get_float(tvkShader* s, const char* name)
{
    const float* v = parameter<float>(s, name);
    return v ? *v : 0.f;
}

const char* get_text(tvkShader* s, const char* name)
{
    char** v = parameter<char*>(s, name);
    return v && *v && **v ? *v : nullptr;
}

void set_int(tvkShader* s, const char* name, int32_t value)
{
    if (int32_t* v = parameter<int32_t>(s, name))
        *v = value;
}

void set_float(tvkShader* s, const char* name, float value)
{
    if (float* v = parameter<float>(s, name))
        *v = value;
}

void set_text(tvkShader* s, const char* name, const char* text)
{
    const char* value = text ? text : "";
    s->set_parameter(name, tvkSTRING, &value);
}

void copy_color(tvkShader* s, const char* name, float out[3])
{
    const float* v = parameter<float>(s, name);
    for (int i = 0; i < 3; ++i)
        out[i] = v ? v[i] : 0.f;
}

tvkMatrix* stored_orientation(tvkShader* s)
{
    return parameter<tvkMatrix>(s, "environment_orientation");
}

// ---- environment lighting ----

// Linear float RGB of the environment image (sRGB-encoded pictures decoded as the render
// set-up decodes them), gamma applied (v^(1/gamma), so a larger gamma brightens the mid
// tones); empty without an image.
std::vector<float> environment_rgb(const tvkImage& image, float gamma)
{
    std::unique_ptr<tvkImage> floats = tvk_image_to_linear_float(image);
    std::vector<float> rgb;
    if (!floats)
        return rgb;
    const size_t pixels = size_t(floats->width) * size_t(floats->height);
    const float* source = static_cast<const float*>(floats->data);
    const int channels = floats->channels;
    rgb.resize(pixels * 3);
    const bool plain = std::fabs(gamma - 1.f) < 1e-6f || gamma <= 0.f;
    for (size_t p = 0; p < pixels; ++p)
        for (int c = 0; c < 3; ++c) {
            const float v = source[p * size_t(channels) + size_t(c)];
            rgb[p * 3 + size_t(c)] = plain || !(v > 0.f) ? v : std::pow(v, 1.f / gamma);
        }
    return rgb;
}

// Publishes the settings the lookups read.
void publish(Camera_shader_state& st, tvkShader* s)
{
    auto view = std::make_unique<Environment_view>();
    view->map = st.map;
    const tvkMatrix* stored = stored_orientation(s);
    tvkMatrix to_local = st.previewing ? st.preview : (stored ? *stored : tvkMatrix());
    if (!to_local.invert())
        to_local = tvkMatrix();
    view->to_local = to_local;
    view->brightness = get_float(s, "environment_brightness");
    view->visible = get_int(s, "environment_visible") != 0;
    copy_color(s, "background_color", view->background);
    st.view.store(view.get(), std::memory_order_release);
    st.views.push_back(std::move(view));
}

void rebuild_map(Camera_shader_state& st, tvkShader* s)
{
    st.map.reset();
    if (const tvkImage* image = st.environment.get()) {
        const std::vector<float> rgb = environment_rgb(*image, get_float(s, "environment_gamma"));
        // The view's lookups read radiance and the mean only (the engine's paths sample a map
        // of their own): no distributions or harmonics to build while the first lookup waits.
        if (!rgb.empty())
            st.map = std::make_shared<const tvkEnvironment_map>(rgb.data(), image->width, image->height,
                                                                tvkEnvironment_map::LOOKUPS_ONLY);
    }
}

tvkScene* scene_of(tvkRay* ray)
{
    if (ray && ray->scene)
        return ray->scene;
    return tvk_engine_first_scene();
}

bool load_environment(Camera_shader_state& st, tvkShader* s, tvkRay* ray, const char* name)
{
    if (!st.environment.load(scene_of(ray), name))
        return false;
    set_text(s, "environment", name);
    rebuild_map(st, s);
    return true;
}

// Drops a file's cached image so the next load reads the file again.
void forget_cached(tvkScene* scene, const std::string& name)
{
    if (!scene || !tvk_image_find(scene, name.c_str()))
        return;
    tvkScene_shading* shading = tvk_scene_shading(scene);
    {
        std::lock_guard<std::mutex> guard(shading->registered_lock);
        if (shading->registered_names.count(name))
            return; // not a file: nothing to re-read
    }
    tvk_image_free(scene, tvk_image_load(scene, name.c_str(), true), true);
}

// Loads the images the parameters name but the shader does not hold yet.
void ensure_images(Camera_shader_state& st, tvkShader* s, tvkRay* ray)
{
    const char* env = get_text(s, "environment");
    if (env && st.environment.name() != env && st.environment.load(scene_of(ray), env))
        rebuild_map(st, s);
    const char* plate = get_text(s, "backplate");
    if (plate && st.backplate.name() != plate)
        st.backplate.load(scene_of(ray), plate);
}

// Radiance of the environment along dir: the image, or the background colour without one.
void environment_radiance(const Environment_view& view, const tvkVector& dir, float out[3])
{
    if (view.map) {
        const tvkVectorf c = view.map->lookup(view.to_local.transform_dir(dir));
        out[0] = c.x * view.brightness, out[1] = c.y * view.brightness, out[2] = c.z * view.brightness;
        return;
    }
    std::memcpy(out, view.background, sizeof view.background);
}

// Shadow rays per irradiance answer (code 703 at a hit): enough for a smooth estimate over a
// few passes, few enough for realtime shading.
constexpr int kIrradianceRays = 16;

double radical_inverse2(uint32_t bits)
{
    bits = (bits << 16) | (bits >> 16);
    bits = ((bits & 0x55555555u) << 1) | ((bits & 0xAAAAAAAAu) >> 1);
    bits = ((bits & 0x33333333u) << 2) | ((bits & 0xCCCCCCCCu) >> 2);
    bits = ((bits & 0x0F0F0F0Fu) << 4) | ((bits & 0xF0F0F0F0u) >> 4);
    bits = ((bits & 0x00FF00FFu) << 8) | ((bits & 0xFF00FF00u) >> 8);
    return double(bits) * (1.0 / 4294967296.0);
}

// A rotation of the fixed point set per pass and sample: deterministic, yet successive
// passes average to the irradiance instead of repeating one set of directions.
double set_rotation(const tvkRay& ray, int axis)
{
    uint32_t h = uint32_t(ray.pass) * 0x9E3779B1u ^ uint32_t(ray.sample_tag) * 0x85EBCA77u ^
                 uint32_t(axis) * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    return double(h) * (1.0 / 4294967296.0);
}

// Irradiance the environment delivers to the ray's hit over the hemisphere around its shading
// normal, with what blocks it: cosine-distributed shadow rays, so E = pi * mean(L * visible).
void environment_irradiance(const Environment_view& view, tvkRay* ray, float out[3])
{
    out[0] = out[1] = out[2] = 0.f;
    // Without an image the background colour is only what the camera sees: it lights nothing,
    // as in the engine's own paths.
    if (!view.map)
        return;
    tvkVector n = ray->N;
    if (n.normalize() <= 0.0)
        return;
    const tvkVector& ng = ray->Ng;
    const tvkVector t1 =
        (std::fabs(n.x) > 0.5 ? cross(n, tvkVector(0, 1, 0)) : cross(n, tvkVector(1, 0, 0))).normalized();
    const tvkVector t2 = cross(n, t1);
    // A camera hit the path tracer asks about turns the set by its sample's own numbers, so a
    // pixel's samples (a realtime view's passes) stratify their turns; other rays by a hash.
    double r1, r2;
    if (float u, v; tvk_probe_numbers(ray, tvkProbe_numbers::environment_rotation, 0, u, v)) {
        r1 = u;
        r2 = v;
    } else {
        r1 = set_rotation(*ray, 0);
        r2 = set_rotation(*ray, 1);
    }
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < kIrradianceRays; ++i) {
        const double u1 = std::fmod((i + 0.5) / kIrradianceRays + r1, 1.0);
        const double u2 = std::fmod(radical_inverse2(uint32_t(i)) + r2, 1.0);
        const double r = std::sqrt(u1), phi = 2.0 * kPi * u2;
        const tvkVector dir =
            t1 * (r * std::cos(phi)) + t2 * (r * std::sin(phi)) + n * std::sqrt(std::max(0.0, 1.0 - u1));
        if (ng.length_squared() > 0.0 && dot(dir, ng) <= 0.0)
            continue; // under the real surface: the surface itself blocks it
        float seen[3];
        environment_radiance(view, dir, seen);
        tvkRay shadow;
        shadow.scene = ray->scene;
        shadow.type = tvkRAY_SHADOW;
        shadow.direction = dir;
        shadow.max_length = 0.0; // to infinity
        tvk_shading_shadows(seen, &shadow, ray);
        for (int c = 0; c < 3; ++c)
            sum[c] += seen[c];
    }
    for (int c = 0; c < 3; ++c)
        out[c] = float(kPi * sum[c] / kIrradianceRays);
}

// Emitter power of the environment: the mean radiance over the sphere arriving on the
// scene's bounding sphere (flux = 4π · π r² · L).
float environment_power(const Environment_view& view, tvkRay* ray)
{
    const float mean =
        view.map ? view.map->average_luminance() * view.brightness : tvk_luminance(view.background);
    tvkScene* scene = ray ? ray->scene : nullptr;
    const double radius = scene && scene->scene_extent > 0.0 ? scene->scene_extent * 0.5 : 1.0;
    return float(4.0 * kPi * kPi * radius * radius * double(mean));
}

void write_state_block(Camera_shader_state& st, tvkShader* s, tvkCamera_shader_block& b)
{
    std::memset(&b, 0, sizeof b);
    const tvkMatrix* stored = stored_orientation(s);
    b.orientation = st.previewing ? st.preview.data() : (stored ? stored->data() : nullptr);
    b.flatten_ground = get_int(s, "flatten_ground");
    b.ground_shadows = get_int(s, "ground_shadows");
    b.ground_size = get_float(s, "ground_size");
    b.environment_size = get_float(s, "environment_size");
    b.environment_visible = get_int(s, "environment_visible");
    b.backplate_visible = get_int(s, "backplate_visible");
    b.ground_reflections = get_int(s, "ground_reflections");
    b.sharp_shadows = get_int(s, "sharp_shadows");
    b.flag_80000 = get_int(s, "flag_80000");
    copy_color(s, "background_color", b.background_color);
    copy_color(s, "shadow_color", b.shadow_color);
    b.environment_gamma = get_float(s, "environment_gamma");
    b.environment_brightness = get_float(s, "environment_brightness");
    b.shadow_quality = get_float(s, "shadow_quality");
    b.environment_height = get_float(s, "environment_height");
}

// ---- typed "in" data ----

int32_t in_int(const void* data)
{
    int32_t v;
    std::memcpy(&v, data, sizeof v);
    return v;
}
float in_float(const void* data)
{
    float v;
    std::memcpy(&v, data, sizeof v);
    return v;
}
// Byte settings: the first byte decides (an int 0/1 passed instead reads the same).
int32_t in_byte(const void* data)
{
    return *static_cast<const uint8_t*>(data) ? 1 : 0;
}
bool finite(float v)
{
    return std::isfinite(v);
}

// Codes whose data is a plain value stored into one parameter.
struct Plain_setting {
    int code;
    const char* parameter;
    enum { BYTE, INT, FLOAT, COLOR } kind;
    float minimum; // FLOAT: smaller values are refused
};

const Plain_setting k_settings[] = {
    {ENVIRONMENT_VISIBLE, "environment_visible", Plain_setting::INT, 0},
    {GROUND_SHADOWS, "ground_shadows", Plain_setting::BYTE, 0},
    {PREVIEW_GROUND, "ground_visible", Plain_setting::BYTE, 0},
    {FLATTEN_GROUND, "flatten_ground", Plain_setting::BYTE, 0},
    {SHARP_SHADOWS, "sharp_shadows", Plain_setting::INT, 0},
    {BACKGROUND_COLOR, "background_color", Plain_setting::COLOR, 0},
    {GROUND_REFLECTIONS, "ground_reflections", Plain_setting::BYTE, 0},
    {ENVIRONMENT_BRIGHTNESS, "environment_brightness", Plain_setting::FLOAT, 0.f},
    {BACKPLATE_VISIBLE, "backplate_visible", Plain_setting::BYTE, 0},
    {ENVIRONMENT_GAMMA, "environment_gamma", Plain_setting::FLOAT, 1e-3f},
    {SHADOW_QUALITY, "shadow_quality", Plain_setting::FLOAT, 0.5f},
    {GROUND_SIZE, "ground_size", Plain_setting::FLOAT, 0.f},
    {ENVIRONMENT_HEIGHT, "environment_height", Plain_setting::FLOAT, 0.f},
    {FLAG_80000, "flag_80000", Plain_setting::INT, 0},
    {SHADOW_COLOR, "shadow_color", Plain_setting::COLOR, 0},
    {LENS_SAMPLES, "lens_samples", Plain_setting::INT, 0},
    {GROUND_ILLUMINATION, "ground_illumination", Plain_setting::INT, 0},
    {BACKPLATE_GAMMA, "backplate_gamma", Plain_setting::FLOAT, 1e-3f},
    {BACKPLATE_BRIGHTNESS, "backplate_brightness", Plain_setting::FLOAT, 0.f},
};

// 1 when stored, 0 for missing data or a value out of range; -1 when code is not plain.
int apply_plain(tvkShader* s, int code, const void* data)
{
    for (const Plain_setting& p : k_settings) {
        if (p.code != code)
            continue;
        if (!data)
            return 0;
        switch (p.kind) {
        case Plain_setting::BYTE:
            set_int(s, p.parameter, in_byte(data));
            return 1;
        case Plain_setting::INT:
            set_int(s, p.parameter, in_int(data));
            return 1;
        case Plain_setting::FLOAT: {
            const float v = in_float(data);
            if (!finite(v) || v < p.minimum)
                return 0;
            set_float(s, p.parameter, v);
            return 1;
        }
        case Plain_setting::COLOR: {
            float c[3];
            std::memcpy(c, data, sizeof c);
            if (!finite(c[0]) || !finite(c[1]) || !finite(c[2]))
                return 0;
            if (float* v = parameter<float>(s, p.parameter))
                std::memcpy(v, c, sizeof c);
            return 1;
        }
        }
    }
    return -1;
}

int answer_name(const char* name, void* data)
{
    if (!data)
        return 0;
    *static_cast<const char**>(data) = name;
    return name ? 1 : 0;
}

// The environment role: lookups along the ray and the emitter power, from the published
// settings without a lock.
int environment_role(const Environment_view& view, tvkRay* ray, int code, void* data)
{
    switch (code) {
    case tvkINFO_ENVIRONMENT_DIRECT:
    case tvkINFO_ENVIRONMENT_LOOKUP: {
        if (!ray || !data)
            return 0;
        float* out = static_cast<float*>(data);
        if (code == tvkINFO_ENVIRONMENT_DIRECT && ray->hit_triangle >= 0)
            out[0] = out[1] = out[2] = 0.f; // the surface hides what lies beyond it
        else if (code == tvkINFO_ENVIRONMENT_DIRECT && !view.visible)
            std::memcpy(out, view.background, sizeof view.background);
        else if (code == tvkINFO_ENVIRONMENT_LOOKUP && ray->hit_triangle >= 0 && ray->scene)
            environment_irradiance(view, ray, out);
        else
            environment_radiance(view, ray->direction, out);
        return 1;
    }
    case tvkINFO_POWER:
        if (!data)
            return 0;
        *static_cast<float*>(data) = environment_power(view, ray);
        return 1;
    default:
        return 0;
    }
}

bool is_lookup(int code)
{
    return code == tvkINFO_ENVIRONMENT_DIRECT || code == tvkINFO_ENVIRONMENT_LOOKUP || code == tvkINFO_POWER;
}

int settings_call(Camera_shader_state* st, tvkRay* ray, tvkShader* s, int code, void* data);

} // namespace

int tvk_camera_shader_info(tvkRay* ray, tvkShader* s, int code, void* data)
{
    if (!s)
        return 0;
    if (code == tvkINFO_ENVIRONMENT_DIRECT && ray && data && ray->hit_triangle >= 0) {
        // The surface hides what lies beyond it, whatever the settings: asked at every camera
        // hit of a final render, answered without the state (the images load at the next
        // lookup that reads them).
        float* out = static_cast<float*>(data);
        out[0] = out[1] = out[2] = 0.f;
        return 1;
    }
    auto* st = tvk_shader_state_of<Camera_shader_state>(s);
    if (is_lookup(code)) {
        if (!st->images_loaded.load(std::memory_order_acquire)) { // first use: load what the parameters name
            std::lock_guard<std::mutex> guard(st->lock);
            if (!st->images_loaded.load(std::memory_order_relaxed)) {
                ensure_images(*st, s, ray);
                publish(*st, s);
                st->images_loaded.store(true, std::memory_order_release);
            }
        }
        return environment_role(*st->view.load(std::memory_order_acquire), ray, code, data);
    }
    std::lock_guard<std::mutex> guard(st->lock);
    const int result = settings_call(st, ray, s, code, data);
    publish(*st, s);
    return result;
}

void tvk_camera_shader_prepared(const tvkShader* shader)
{
    if (!shader || std::strcmp(shader->type_name(), tvkCAMERA_SHADER_NAME) != 0)
        return;
    auto* st = tvk_shader_state_of<Camera_shader_state>(shader);
    std::lock_guard<std::mutex> guard(st->lock);
    if (st->views.size() > 1)
        st->views.erase(st->views.begin(), st->views.end() - 1);
}

namespace
{

int settings_call(Camera_shader_state* st, tvkRay* ray, tvkShader* s, int code, void* data)
{
    const int plain = apply_plain(s, code, data);
    if (plain >= 0) {
        if (plain && code == ENVIRONMENT_GAMMA)
            rebuild_map(*st, s);
        return plain;
    }

    switch (code) {
    case LOAD_ENVIRONMENT:
    case COPIED_ENVIRONMENT:
        return load_environment(*st, s, ray, static_cast<const char*>(data)) ? 1 : 0;
    case LOAD_BACKPLATE:
    case COPIED_BACKPLATE:
        if (!data) { // null removes the backplate
            st->backplate.reset();
            set_text(s, "backplate", nullptr);
            return 1;
        }
        if (!st->backplate.load(scene_of(ray), static_cast<const char*>(data)))
            return 0;
        set_text(s, "backplate", static_cast<const char*>(data));
        return 1;
    case RELOAD_ENVIRONMENT: {
        const char* text = get_text(s, "environment");
        if (!text)
            return 0;
        const std::string name = text;
        st->environment.reset();
        forget_cached(scene_of(ray), name);
        return load_environment(*st, s, ray, name.c_str()) ? 1 : 0;
    }
    case RELOAD_BACKPLATE: {
        const char* text = get_text(s, "backplate");
        if (!text)
            return 0;
        const std::string name = text;
        st->backplate.reset();
        forget_cached(scene_of(ray), name);
        return st->backplate.load(scene_of(ray), name.c_str()) ? 1 : 0;
    }
    case BACKPLATE_SIZE: {
        if (!data)
            return 0;
        ensure_images(*st, s, ray);
        const tvkImage* image = st->backplate.get();
        int32_t size[2] = {image ? image->width : 0, image ? image->height : 0};
        std::memcpy(data, size, sizeof size);
        return image ? 1 : 0;
    }
    case REFRESH:
    case PREPARE_OWN:
    case BECOMES_ACTIVE:
        ensure_images(*st, s, ray);
        return 1;
    case RESOLUTION_CHANGED:
        return 1;
    case RENDER_MODE:
        if (!data)
            return 0;
        st->render_mode = in_int(data);
        return 1;
    case ORIENTATION_PREVIEW:
    case ORIENTATION: {
        if (!data)
            return 0;
        tvkMatrix m;
        std::memcpy(m.data(), data, sizeof(double) * 16);
        tvkMatrix* stored = stored_orientation(s);
        if (!stored)
            return 0;
        if (code == ORIENTATION) {
            *stored = *stored * m;
            st->previewing = false;
        } else {
            st->preview = *stored * m;
            st->previewing = true;
        }
        return 1;
    }
    case BACKGROUND_MODE: {
        if (!data)
            return 0;
        const int32_t previous = get_int(s, "background_mode");
        set_int(s, "background_mode", in_int(data));
        return previous;
    }
    case STATE_BLOCK:
        if (!data)
            return 0;
        write_state_block(*st, s, *static_cast<tvkCamera_shader_block*>(data));
        return 1;
    case ENVIRONMENT_SIZE: {
        if (!data)
            return 0;
        const float size = in_float(static_cast<const unsigned char*>(data) + 24);
        if (!finite(size) || size <= 0.f)
            return 0;
        set_float(s, "environment_size", size);
        return 1;
    }
    case CLEARING:
        st->clearing = data != nullptr;
        return 1;
    case SUPPORTS_REALTIME:
        return 1;
    case REBUILD_LIGHTING:
        rebuild_map(*st, s);
        return 1;
    case STORE_CONTEXT_VALUES:
        // The values live in the parameters already; nothing further to keep.
        return 1;
    case RESET_COPY:
        // A copy took the source's parameters; the images are loaded again from its names.
        st->environment.reset();
        st->backplate.reset();
        st->previewing = false;
        rebuild_map(*st, s);
        return 1;
    case ENVIRONMENT_NAME:
        return answer_name(get_text(s, "environment"), data);
    case BACKPLATE_NAME:
        return answer_name(get_text(s, "backplate"), data);
    case tvkINFO_ENVIRONMENT_POWER_CHANGED:
        ensure_images(*st, s, ray);
        rebuild_map(*st, s);
        return 1;
    case tvkINFO_ENVIRONMENT_GI_END:
        return 1;
    default:
        return 0;
    }
}

} // namespace
