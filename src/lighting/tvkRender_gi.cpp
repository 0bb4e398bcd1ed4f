#include "lighting/tvkRender_gi.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <mutex>

#include "defs/tvk_options.h"
#include "lighting/tvkAmbient_cache.h"
#include "lighting/tvkAmbient_octree.h"
#include "lighting/tvkAmbient_sampler.h"
#include "lighting/tvkBlock_sampling_module.h"
#include "lighting/tvkPhoton_irradiance_cache.h"
#include "lighting/tvkPhoton_map.h"
#include "lighting/tvkPhoton_maps.h"
#include "lighting/tvkRT_diffuse_estimate.h"
#include "lighting/tvkVisual_importance.h"
#include "render/tvk_image_sampler.h"
#include "render/tvk_light_illumination.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_state.h"
#include "render/tvk_thread_state.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_time.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_preview.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"
#include "shading/tvk_info_shader.h"
#include "shading/tvk_tracer_calls.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegrees = kPi / 180.0;

// Each thread's copy of the render's GI record, refreshed when a new render starts.
struct Thread_record {
    tvkGI_parm parm;
    int generation = -1;
    const tvkRender_gi* owner = nullptr;
    // The hit whose indirect light the last ambient answer took from a global map that holds
    // direct photons too: its direct light is in there already (illuminate, asked next for
    // the same hit, then brings none).
    const tvkRay* direct_in_photons = nullptr;
};
thread_local Thread_record t_record;

// Generations are unique in the process: a thread's record names the object and generation it
// was copied from, and an object made where an earlier one lived must not pass for it.
int next_generation()
{
    static std::atomic<int> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

double hit_distance_to_camera(const tvkRay& hit, const tvkGI_parm& parm)
{
    return parm.distance_to_camera(hit);
}

// Hit lengths from this ray up its ancestors, through the first one that satisfies stop.
template <class Stop> double chain_length(const tvkRay* hit, Stop stop)
{
    double length = 0.0;
    for (const tvkRay* r = hit; r; r = r->parent) {
        length += r->d;
        if (stop(*r))
            break;
    }
    return length;
}

// A channel whose bits hold an exponent of all ones but for the lowest (NaN, infinity and the
// largest finite values) clears all three.
void clear_unusable(float colour[3])
{
    for (int c = 0; c < 3; ++c) {
        uint32_t bits;
        std::memcpy(&bits, &colour[c], 4);
        if ((bits & 0x7F000000u) == 0x7F000000u && (bits & 0x00FFFFFFu) != 0u) {
            colour[0] = colour[1] = colour[2] = 0.f;
            return;
        }
    }
}

float thread_random(tvkRay* ray)
{
    tvkThread_state* thread = ray->thread;
    return thread && thread->primary ? thread->primary->next_uniform() : ray->random.next_uniform();
}

tvkVector disc_direction(const tvkRay& hit, double x, double y)
{
    return hit.T1 * x + hit.T2 * y + hit.N * std::sqrt(std::max(0.0, 1.0 - x * x - y * y));
}

// Radiance one diffuse child ray brings back from direction (0 when it must not count).
float traced(tvkRay* hit, const tvkVector& direction, float rgb[3])
{
    tvkRay* child = hit->new_ray(tvkRAY_DIFFUSE);
    child->origin = hit->P;
    child->direction = direction;
    child->diffuse_depth = hit->diffuse_depth + 1;
    child->result_flags = 0;
    const bool found = child->trace_diffuse(rgb);
    const bool counts = found && !(child->result_flags & 0x1);
    hit->delete_ray(child);
    if (!counts)
        rgb[0] = rgb[1] = rgb[2] = 0.f;
    return counts ? 1.f : 0.f;
}

// The surface shader of an object's first emitting material (null without one).
tvkShader* emissive_shader(tvkScene* scene, const tvkObject* object)
{
    tvkMaterial* material = tvk_emitting_material(scene, object);
    return material ? material->shader() : nullptr;
}

} // namespace

tvkRender_gi::tvkRender_gi()
{
    // The hits of the ambient samples' rays are shaded here too: deeper diffuse hits take their
    // light from the caches and the photon maps, not from the engine's path tracing.
    shades_diffuse_hits = true;
}
tvkRender_gi::~tvkRender_gi() = default;

tvkGI_parm& tvkRender_gi::thread_parm()
{
    if (t_record.owner != this || t_record.generation != generation) {
        t_record.parm = parm;
        t_record.generation = generation;
        t_record.owner = this;
    }
    return t_record.parm;
}

// ---------------------------------------------------------------- configuration

void tvkRender_gi::fill_parm(tvkGI_parm& out, const tvkOptions& o, const tvkRender_gi_parameters& p,
                             int width, int height, const float half_angles[4], const double camera[3],
                             double scene_size)
{
    out = tvkGI_parm();
    const double precision = std::max(double(o.ambient_precision), 1e-6);
    const double feature = double(o.ambient_feature_size), complexity = double(o.ambient_complexity);
    const double vertical = (double(half_angles[2]) + half_angles[3]) * kDegrees;
    const double horizontal = (double(half_angles[0]) + half_angles[1]) * kDegrees;
    const double w = std::max(width, 1), h = std::max(height, 1);
    auto widest = [&](double factor) {
        return float(std::max(std::tan(vertical * factor / h), std::tan(horizontal * factor / w)));
    };
    out.accuracy = float(1.0 - std::atan(std::sqrt(20.0 * precision)) * 2.0 / kPi);
    out.inverse_accuracy = out.accuracy > 0.f ? 1.f / out.accuracy : 0.f;
    out.footprint_factor = widest(feature);
    out.radius_ratio = float(std::max(8.0 / (feature * precision), 1.0));
    out.photon_switch = 1;
    out.no_gradients = p.no_gradients;
    out.visual_importance = o.visual_importance;
    out.pixel_tangent = widest(1.0);
    out.view_values[0] = 4.f * out.pixel_tangent;
    out.view_values[1] = widest(double(o.vi_angle));
    for (int a = 0; a < 3; ++a)
        out.camera_position[a] = float(camera[a]);
    out.accuracy_threshold = p.accuracy_threshold;
    // Whole rays; the options' floats (0.01 is 0.0099999998) must not lose one to rounding.
    out.ray_budget = uint32_t(std::max(0.0, std::floor(complexity * precision * 1000.0 + 1e-3)));
    out.extra_budget = p.extra_budget ? out.ray_budget + out.ray_budget / 2 : 0;
    out.one = 1;
    out.scene_step = float(scene_size / (w / std::max(feature, 1e-6) * complexity));
    out.step_factor = float(feature * 0.5 * out.radius_ratio / precision);
    out.photons_per_estimate = o.global_map.estimate_count;
    out.further_values[0] = p.last_values[0];
    out.further_values[1] = p.last_values[1];
    out.gi_mode = 1;
}

int tvkRender_gi::image_width() const
{
    return options && options->width > 0 ? options->width : tvk_render_state(scene).width;
}

int tvkRender_gi::image_height() const
{
    return options && options->height > 0 ? options->height : tvk_render_state(scene).height;
}

void tvkRender_gi::initialise(tvkScene* s)
{
    scene = s;
    options = scene ? static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS)) : nullptr;
    if (!options)
        return;
    const tvkCamera* camera = tvk_camera_get(scene);
    const float default_angles[4] = {22.5f, 22.5f, 22.5f, 22.5f};
    const double origin[3] = {0.0, 0.0, 0.0};
    double size = 0.0;
    tvk_info(scene, tvkINFO_SCENE_SIZE, &size);
    // The image this render makes: the scene may still be compiled for another size (the
    // realtime view's) until the image sampler prepares it.
    fill_parm(parm, *options, parameters, image_width(), image_height(),
              camera ? camera->half_angles : default_angles, camera ? camera->position : origin, size);
    generation = next_generation();

    photon_depth = std::clamp(parameters.max_depth, 1, 3);
    store_direct_photons = parameters.first_value != 0;
    max_ambient_depth = options->ambient_no_cache ? 0 : parameters.photon_value;
    min_camera_records = std::max(parameters.further_value, 1);
    gi_enabled = options->ambient || options->photons || options->indirect_light;
    spacing_factor = options->direct_cache_spacing > 0 ? 8.f / float(options->direct_cache_spacing) : 0.f;

    const std::string& name = parameters.sampler;
    if (name == "test")
        tvk_error("No test mode\n"); // and the default sampler is used: a render never runs without one
    sampler.reset(
        tvkAmbient_sampler::create(name == "test" ? "adaptive" : name.c_str(), parm, options->photons != 0));

    double bounds[6] = {0, 0, 0, 0, 0, 0};
    tvk_info(scene, tvkINFO_BOUNDS, bounds);
    const float corner[3] = {float(bounds[0]), float(bounds[1]), float(bounds[2])};
    direct = std::make_unique<tvkAmbient_octree>(corner, float(size));
    light_count = 0;
    for (auto* e = static_cast<tvkLight_entry*>(tvk_info(scene, tvkINFO_LIGHTS)); e; e = e->next)
        ++light_count;
    // The emitting objects, taken once: the engine's list is rebuilt by every query.
    emissive.clear();
    int count = 0;
    tvkObject** objects = tvk_get_emissive_objects(scene, &count);
    for (int i = 0; i < count; ++i)
        emissive.push_back({objects[i], emissive_shader(scene, objects[i])});
    light_count += count;
    const float margin = float(0.001 * size);
    const float lo[3] = {corner[0] - margin, corner[1] - margin, corner[2] - margin};
    const float hi[3] = {float(bounds[3]) + margin, float(bounds[4]) + margin, float(bounds[5]) + margin};
    irradiance_cache = std::make_unique<tvkPhoton_irradiance_cache>(lo, hi);
}

bool tvkRender_gi::build_photon_maps(tvkScene* s)
{
    if (is_prepared || !options || !s || s != scene)
        return false; // already built, or not initialised for this scene
    // The cache files are the caller's: names a scene carries count only where it allows.
    tvk_options_take_scene_gi_files(options);
    gathers_photons = false;
    // Photon GI gathers at the camera hits through the ambient cache whatever the photon-map
    // depth says: its gathering rays' hits are where the global map is read.
    const bool photon_gi = wants_photon_gathering();
    if (!photon_gi && options->photons && options->photon_gi && options->indirect_light &&
        options->global_photons > 0)
        tvk_warning("Photon GI: the scene is lit by its environment, which the global photon map does not "
                    "hold; the indirect light is path traced and the global photons add nothing\n");
    if (options->ambient_cache && (!(options->photons && parameters.max_depth < 1) || photon_gi))
        cache = std::make_unique<tvkAmbient_cache>(scene, *options);
    if (options->photons) {
        maps = std::make_unique<tvkPhoton_maps>();
        if (parm.visual_importance) {
            // Visual photons leave through the camera of the image this render makes, not
            // through that of the size the scene was last compiled at (another aspect shows
            // another part of the scene).
            tvk_prepare_for_image(scene, image_width(), image_height());
            tvk_info("Begin visual importance\n");
            tvk_begin_timing();
            importance = std::make_unique<tvkVisual_importance>();
            importance->create_ambient_cache(scene, *options);
            tvkGI_parm::set_current(&parm);
            importance->emit_visual_photons(scene, parm);
            tvkGI_parm::set_current(nullptr);
            tvk_info("End of visual importance\n");
            tvk_end_timing(false);
            tvk_print_timing("visual importance");
        }
        tvk_mode_set(scene, "Photon tracing");
        tvk_info("Begin photon tracing\n");
        tvk_begin_timing();
        if (maps->update(scene)) {
            if (parameters.max_depth == 0)
                parm.photon_switch = 0;
            gathers_photons = photon_gi && maps->global && maps->global->is_built();
            try {
                photon_cache = std::make_unique<tvkAmbient_cache>(scene, *options);
            } catch (const std::bad_alloc&) {
                // The render goes on without photon maps rather than failing.
                tvk_warning("Out of memory allocating photon map (disabled)\n");
                maps.reset();
                gathers_photons = false;
            }
        } else {
            tvk_info("Disabling photon mapping\n");
            maps.reset();
            parm.photon_switch = 1;
        }
        if (!maps) {
            // Without maps the render is the one without photons: its GI as initialise makes it
            // without them, and its ambient cache. Switching the GI off whatever the options
            // said left every hit of a final render to the wrappers around it, which then
            // answered nothing: a sky-lit scene rendered black but for its sky.
            gi_enabled = options->ambient || options->indirect_light;
            if (!cache && options->ambient_cache)
                cache = std::make_unique<tvkAmbient_cache>(scene, *options);
        }
        tvk_info("End of photon tracing\n");
        tvk_end_timing(false);
        tvk_print_timing("photon tracing");
    }
    generation = next_generation(); // every thread takes the record again
    if (cache)
        cache->load(scene, parm);
    is_prepared = true;
    return false;
}

void tvkRender_gi::delete_photon_maps(tvkScene* s)
{
    if (!is_prepared)
        return;
    tvk_info("Removing photon map\n");
    if (cache)
        cache->save(s ? s : scene);
    maps.reset();
    photon_cache.reset();
    cache.reset();
    gathers_photons = false;
    is_prepared = false;
}

void tvkRender_gi::release(tvkScene*)
{
    direct.reset();
    sampler.reset();
    irradiance_cache.reset();
    photon_cache.reset();
    cache.reset();
    maps.reset();
    // Until the next initialise the object answers nothing: the scene it served may be gone.
    scene = nullptr;
    options = nullptr;
    emissive.clear();
    light_count = 0;
    gathers_photons = false;
    is_prepared = false;
}

bool tvkRender_gi::wants_photon_gathering() const
{
    // The global map holds the light of the lamps and the emitting objects, not the sky's: under
    // an environment the gathering rays' hits keep the engine's path, which brings every source.
    const tvkCamera* camera = scene ? tvk_camera_get(scene) : nullptr;
    return options && options->photons && options->photon_gi && options->global_photons > 0 &&
           options->indirect_light && !(camera && camera->environment);
}

int tvkRender_gi::gathering_depth() const
{
    // With the global map the camera hits (and those short of the photon-map depth) gather, so
    // the map is read one diffuse bounce away from the image, where its blur does not show.
    return gathers_photons ? std::max(options->max_diffuse_depth, photon_depth) : options->max_diffuse_depth;
}

// ---------------------------------------------------------------- direct light

void tvkRender_gi::direct_light(float colour[3], tvkRay* hit, void*)
{
    colour[0] = colour[1] = colour[2] = 0.f;
    // Each light of the hit's list, then each emitting object through its shader, from the hit
    // point moved off the surface by the ray's offset; every answer carries its shadow test.
    // Mesh light items are left to their emitting objects, so their light counts once.
    const tvkVector at = hit->P;
    hit->P = hit->P + hit->Ng * hit->surface_offset;
    tvkRay* light_ray = hit->new_ray(tvkRAY_SHADOW);
    for (auto* entry = static_cast<tvkLight_entry*>(tvk_info(hit, tvkINFO_LIGHTS)); entry;
         entry = entry->next)
        if (entry->light && !tvk_light_entry_is_mesh_light_item(*entry))
            entry->light->illuminate(colour, hit, light_ray);
    tvkObject* current = hit->current_object;
    for (const Emissive& e : emissive) {
        hit->current_object = e.object;
        tvk_call_illum_shader(colour, hit, light_ray, e.shader);
    }
    hit->current_object = current;
    hit->P = at;
    hit->delete_ray(light_ray);
}

int tvkRender_gi::illuminate(float colour[3], tvkRay* hit, void* shading_data)
{
    colour[0] = colour[1] = colour[2] = 0.f;
    if (!hit || !scene || hit->scene != scene)
        return 0; // not initialised for this scene's render: the engine lights the hit itself
    tvkGI_parm& thread = thread_parm();
    if (hit->depth == 0 && hit->thread) {
        std::fill(hit->thread->direct_accumulator, hit->thread->direct_accumulator + 3, 0.f);
        hit->thread->last_camera_hit = hit->hit_id;
    }
    // With direct photons in the global map, a hit whose indirect light came from that map has
    // its direct light too: it answers none, so the light is counted once (answering "nothing"
    // would have the engine add a light sample of its own on top).
    const bool in_photons = store_direct_photons && t_record.direct_in_photons == hit;
    t_record.direct_in_photons = nullptr;
    if (in_photons)
        return 1;

    const bool cached = options && options->direct_cache && options->direct_cache_accuracy > 0.f &&
                        light_count > 0 && hit->diffuse_depth > 0 && direct;
    if (cached) {
        const double a = hit_distance_to_camera(*hit, thread) * thread.pixel_tangent * spacing_factor;
        const double length =
            chain_length(hit, [](const tvkRay& r) { return r.parent && r.parent->diffuse_depth == 0; });
        if (a <= length) {
            const float p[3] = {float(hit->P.x), float(hit->P.y), float(hit->P.z)};
            const float ng[3] = {float(hit->Ng.x), float(hit->Ng.y), float(hit->Ng.z)};
            if (direct->lookup(colour, p, ng, shading_data, float(a)))
                return 1;
            direct_light(colour, hit, shading_data);
            tvkDirect_record record{};
            std::memcpy(record.position, p, sizeof p);
            std::memcpy(record.normal, ng, sizeof ng);
            record.radius2 = float(a * a);
            std::memcpy(record.colour, colour, sizeof record.colour);
            record.owner = shading_data;
            direct->insert(record);
            return 1;
        }
    }
    direct_light(colour, hit, shading_data);
    return 1;
}

// ---------------------------------------------------------------- indirect light

void tvkRender_gi::engine_ambient(float colour[3], tvkRay* hit, bool sky_only) const
{
    // The engine's own illumination answers the environment's light with what blocks it: one
    // cosine direction weighed by the power heuristic against one light sample drawn by the
    // path tracer's light choice (the environment by its importance, a lamp chosen bringing
    // nothing here). A bright patch of an HDRI (a studio light, a sun) is then found by that
    // sample instead of by the rare cosine directions that would each bring it as a spike. At
    // a camera hit both draw from that camera sample's own low-discrepancy points.
    // Asked for the sky alone, its cosine direction ends at the first surface it meets (the
    // caches hold the light from surfaces); otherwise its path goes on from there as the path
    // tracer's would, and brings the light of every further bounce (what the lamps send
    // straight to this hit stays illuminate's).
    const tvkCamera* camera = scene ? tvk_camera_get(scene) : nullptr;
    tvkIllum_api* engine = scene ? tvk_default_illum_api(scene) : nullptr;
    if (!engine || hit->hit_triangle < 0 || (sky_only && (!camera || !camera->environment)))
        return;
    const uint32_t flags = hit->flags;
    if (sky_only)
        hit->flags |= tvkRAY_AMBIENT_ENVIRONMENT_ONLY;
    float sky[3] = {0.f, 0.f, 0.f};
    const int answered = engine->ambient(sky, hit, nullptr);
    hit->flags = flags;
    if (answered)
        for (int c = 0; c < 3; ++c)
            colour[c] += sky[c];
}

bool tvkRender_gi::engine_shades_camera_hits() const
{
    // Past the caches' depth at the camera hit (an ambient trace level of 0), with no photon map
    // built, ambient answers the engine's own illumination alone and illuminate the lamps and
    // emitting objects the engine's light sample chooses among. Without indirect light ambient
    // would count the sky alone, which the engine's path does not.
    return scene && options && gi_enabled && options->indirect_light && !maps &&
           (options->max_diffuse_depth <= 0 || options->max_ray_depth <= 0);
}

namespace
{

// A uniform point of the unit disc for gathering ray `index`: at a camera hit the path tracer
// asks about, from that sample's own low-discrepancy numbers, else by rejection from the
// thread's random source.
void disc_point(tvkRay* hit, int index, double& x, double& y)
{
    if (float u, v, dx, dy; tvk_probe_numbers(hit, tvkProbe_numbers::diffuse_direction, index, u, v)) {
        tvkRT_uniform_disc_point(u, v, dx, dy);
        x = dx;
        y = dy;
        return;
    }
    float dx, dy;
    tvkRT_rejection_disc_point([hit] { return thread_random(hit); }, dx, dy);
    x = dx;
    y = dy;
}

} // namespace

void tvkRender_gi::one_cosine_sample(float colour[3], tvkRay* hit) const
{
    double x, y;
    disc_point(hit, 0, x, y);
    float rgb[3];
    traced(hit, disc_direction(*hit, x, y), rgb);
    for (int c = 0; c < 3; ++c)
        colour[c] = float(kPi * rgb[c]);
}

void tvkRender_gi::quick_estimate(float colour[3], tvkRay* hit) const
{
    const double samples = std::max(options ? double(options->samples) : 1.0, 1.0);
    const double factor = options ? double(options->quick_sample_factor) : 1.0;
    const int n = std::max(1, int(std::floor(std::sqrt(std::max(hit->importance, 0.f)) *
                                             std::min(1024.0 / samples, 16.0) * factor)));
    double sum[3] = {0, 0, 0}, x = 0, y = 0;
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 0) {
            disc_point(hit, i / 2, x, y);
        } else {
            x = -x; // the previous point mirrored
            y = -y;
        }
        float rgb[3];
        traced(hit, disc_direction(*hit, x, y), rgb);
        for (int c = 0; c < 3; ++c)
            sum[c] += rgb[c];
    }
    for (int c = 0; c < 3; ++c)
        colour[c] = float(kPi * sum[c] / n);
}

bool tvkRender_gi::indirect(float colour[3], tvkRay* hit, tvkGI_parm& thread, double spread,
                            bool& from_photons)
{
    const int depth = std::max(hit->diffuse_depth, 0);
    from_photons = false;
    if (gathers_photons && thread.gi_mode == 0 && irradiance_cache) {
        // A gathering ray that landed close to where it left (a corner) would show the map's
        // blur: it gathers on (or takes the engine's path) instead.
        const double length =
            chain_length(hit, [](const tvkRay& r) { return (r.type & tvkRAY_DIFFUSE) != 0; });
        if (depth > 1 || spread < length) {
            irradiance_cache->irradiance(colour, hit, float(4.0 * spread), *maps->global, thread);
            from_photons = true;
            return true;
        }
    }
    // Past the depth limits the light of every further bounce is the engine's path's: a
    // constant in its place (or the sky alone) left the image short of the path-traced one by
    // all the light that bounces more than the user's diffuse depth (a quarter of a housing
    // under a studio sky). The depth now says how far the caches' gathering goes.
    if (depth >= gathering_depth() || hit->depth >= options->max_ray_depth)
        return false;
    if (hit->importance >= 0.0001f && depth < max_ambient_depth && cache && sampler) {
        const bool relaxed = depth > 0 || hit->importance <= 0.1f || (hit->type & 0x20);
        const int min_count = relaxed ? 1 : min_camera_records;
        if (cache->lookup(colour, hit, thread, thread.accuracy, min_count))
            return true;
        tvkAmbient_record* record = cache->allocate_record();
        if (!record)
            return true;
        tvkGI_parm* previous = tvkGI_parm::current();
        tvkGI_parm::set_current(&thread);
        cache->compute_record(*sampler, hit, thread, *record);
        tvkGI_parm::set_current(previous);
        tvkAmbient_cache::scale_record(*record, float(kPi));
        cache->insert(record, thread.accuracy);
        std::memcpy(colour, record->irradiance, sizeof record->irradiance);
        return true;
    }
    if (depth == 0 && options->ambient_no_cache)
        quick_estimate(colour, hit);
    else
        one_cosine_sample(colour, hit);
    return true;
}

void tvkRender_gi::update_gi_mode(tvkGI_parm& thread, const tvkRay& hit) const
{
    const int depth = std::max(hit.diffuse_depth, 0);
    if (gathers_photons && depth >= photon_depth)
        thread.gi_mode = 0;
    else if (thread.gi_mode == 0 && depth < photon_depth)
        thread.gi_mode = 1;
}

int tvkRender_gi::ambient(float colour[3], tvkRay* hit, void*)
{
    colour[0] = colour[1] = colour[2] = 0.f;
    // Not initialised for this scene's render (or released since): the engine
    // gathers the hit's light itself.
    if (!hit || !scene || hit->scene != scene || !gi_enabled || !options || tvk_stop_requested(scene))
        return 0;
    tvkGI_parm& thread = thread_parm();
    const double spread = 4.0 * hit_distance_to_camera(*hit, thread) * thread.pixel_tangent;
    hit->compute_basis_vectors();
    const bool repeated =
        hit->thread && hit->depth > 0 && hit->hit_id != 0 && hit->hit_id == hit->thread->last_camera_hit;
    // A caller that brings the light other surfaces reflect itself asks for the environment
    // alone.
    const bool environment_only = (hit->flags & tvkRAY_AMBIENT_ENVIRONMENT_ONLY) != 0;
    // The hit's own depth chooses where its indirect light comes from (set before the lookup,
    // so the first hit at the photon-map depth reads the map too).
    update_gi_mode(thread, *hit);
    // Past the caches' depth the engine's own answer brings the environment and every further
    // bounce (its path goes on from here), so nothing of the sky is added on top.
    bool from_photons = false;
    const bool past_depth = options->indirect_light && !repeated && !environment_only &&
                            !indirect(colour, hit, thread, spread, from_photons);

    if (!environment_only && maps && maps->caustic && maps->caustic->is_built() && options->caustics &&
        !(hit->thread && hit->thread->hit_id_caustic != 0 && hit->hit_id == hit->thread->hit_id_caustic)) {
        // The search reaches 8a from this hit (a: four pixels' footprint there), passed per
        // call: close up a caustic keeps its edges, far away it stays smooth.
        float caustic[3];
        const float reach = float(8.0 * spread);
        if (maps->caustic->irradiance_estimate(hit, caustic, reach * reach))
            for (int c = 0; c < 3; ++c)
                colour[c] += caustic[c];
    }
    engine_ambient(colour, hit, !past_depth);
    clear_unusable(colour);
    if (hit->thread) {
        std::memcpy(hit->thread->gi_record, colour, sizeof hit->thread->gi_record);
        if (hit->depth == 0)
            hit->thread->last_camera_hit = hit->hit_id;
    }
    // Last, after every answer the paths traced above asked for at their own hits.
    t_record.direct_in_photons = from_photons ? hit : nullptr;
    return 1;
}

// ---------------------------------------------------------------- photons

int tvkRender_gi::locate_photons(tvkRay* hit, int map, float radius, int count, float* distances,
                                 tvkPhoton** photons)
{
    return tvkPhoton_maps::locate_photons(hit, map, radius, count, distances,
                                          const_cast<const tvkPhoton**>(photons));
}

void tvkRender_gi::store_photon(const float power[3], tvkRay* hit)
{
    if (!hit)
        return;
    // Direct photons are already in the direct light, unless the maps are to hold them.
    if (!store_direct_photons && hit->photon_bounces == 0)
        return;
    // The gate reads the render's record: the emission threads' own records carry their store
    // cursors only (their visual-importance flag was never set, and no photon was turned away).
    // While the visual photons themselves are traced the record's flag is off.
    if (parm.visual_importance && importance && !(importance->importance(hit, parm) > 0.f))
        return;
    tvkPhoton_maps::store(power, hit);
}

// ---------------------------------------------------------------- installation

namespace
{

// The scene's own final-render GI: one per engine's scene, freed with the scene, so a render
// of one engine never releases caches another engine's threads are reading.
struct Render_gi_attachment : tvkScene_attachment {
    tvkRender_gi gi;
};

} // namespace

tvkRender_gi* tvkRender_gi_of(tvkScene* scene)
{
    Render_gi_attachment* attached = scene ? scene->attachment<Render_gi_attachment>() : nullptr;
    return attached ? &attached->gi : nullptr;
}

bool tvkRender_gi_install(tvkScene* scene)
{
    if (!scene)
        return false;
    tvkRender_gi& module =
        scene->attach_once<Render_gi_attachment>([](tvkScene*) { return new Render_gi_attachment; }).gi;
    module.parameters = tvkRender_gi_parameters();
    tvkRT_register_image_sampler(scene);
    tvkImage_sampler* bsm = nullptr;
    for (tvkImage_sampler* s : tvk_render_state(scene).samplers)
        if (s && std::strcmp(s->name(), "bsm") == 0)
            bsm = s;
    if (!bsm) {
        tvk_warning("Failed installing global illumination module\n");
        return false;
    }
    tvk_add_renderer(scene, "globillum", &module, bsm);
    return true;
}
