#include "render/tvk_ray_tracing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "render/tvk_photon_emission.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_state.h"
#include "render/tvk_sample_stream.h"
#include "render/tvk_thread_state.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"

namespace
{

constexpr int kMaxSlots = 4096;

tvkRender_state* state_of(tvkRay* ray)
{
    if (!ray->engine_state && ray->scene)
        ray->engine_state = &tvk_render_state(ray->scene);
    return static_cast<tvkRender_state*>(ray->engine_state);
}

// The gate of the ray's scene, entered for one tracing call unless the thread is inside.
tvkRender_gate* gate_of(tvkRender_state* state)
{
    return state ? &state->gate : nullptr;
}

void clear_hit(tvkRay& ray)
{
    ray.hit_object = nullptr;
    ray.hit_instance = nullptr;
    ray.hit_instance_transform = nullptr;
    ray.hit_material = nullptr;
    ray.second_material = nullptr;
    ray.hit_triangle = -1;
}

void store_hit(tvkRay& ray, const tvkRender_scene& scene, const tvkSurface_hit& hit)
{
    ray.d = hit.t;
    ray.max_length = hit.t;
    ray.P = hit.p;
    ray.Ng = hit.ng;
    ray.Ng_unnormalised = hit.ng;
    ray.N = hit.ns;
    ray.hit_triangle = hit.primitive;
    ray.hit_u = hit.u;
    ray.hit_v = hit.v;
    ray.sub_id = hit.primitive;
    auto* object = const_cast<tvkObject*>(static_cast<const tvkObject*>(scene.instance_source(hit.instance)));
    ray.hit_object = object;
    ray.hit_instance = object && (object->flags & tvkOBJECT_INSTANCE) ? object : nullptr;
    const tvkRender_material* compiled = hit.material >= 0 ? &scene.material(hit.material) : nullptr;
    ray.hit_material =
        compiled ? const_cast<tvkMaterial*>(static_cast<const tvkMaterial*>(compiled->source)) : nullptr;
    ray.hit_instance_transform = scene.instance_transform(hit.instance);
    ray.surface_offset = hit.offset;
    // A fade shows the object's next material through it: the ray carries that one as well.
    // (The compiled material knows it is a fade: no name comparison at every camera hit.)
    ray.second_material = nullptr;
    if (compiled && compiled->fade && ray.hit_material) {
        const int second = scene.next_slot_material(hit);
        if (second >= 0)
            ray.second_material =
                const_cast<tvkMaterial*>(static_cast<const tvkMaterial*>(scene.material(second).source));
    }
    ray.hit_distance = hit.t;
    ray.hit_normal = hit.ng;
    if (hit.moving)
        ray.flags |= tvkRAY_HIT_MOVING; // the motion sampler clears it per pixel
}

// The stream seed of the pixel the thread traces: a sampler traces a pixel's samples one after
// another, so they hash its coordinates once.
tvkSample_stream::Pixel_seed pixel_seed_of(tvkThread_state& thread)
{
    if (!thread.pixel_seeded || thread.seeded_x != thread.x || thread.seeded_y != thread.y) {
        thread.seeded_pixel = tvkSample_stream::pixel_seed(thread.x, thread.y, 0);
        thread.seeded_x = thread.x;
        thread.seeded_y = thread.y;
        thread.pixel_seeded = true;
    }
    return {thread.seeded_pixel};
}

// Where a ray starts: a ray made at its parent's hit (new_ray) leaves that surface by the
// error bound along the geometric normal, on the side its direction goes; then start_offset
// is the least distance a hit must have.
tvkVector start_point(const tvkRay& ray, const tvkVector& direction)
{
    const tvkRay* parent = ray.parent;
    if (!parent || !(ray.origin == parent->P) || parent->hit_triangle < 0)
        return ray.origin;
    double offset = ray.surface_offset;
    if (!(offset > 0.0))
        offset = tvk_surface_offset(
            std::max({std::fabs(ray.origin.x), std::fabs(ray.origin.y), std::fabs(ray.origin.z)}));
    return ray.origin + parent->Ng * (dot(direction, parent->Ng) >= 0.0 ? offset : -offset);
}

double least_distance(const tvkRay& ray)
{
    return ray.start_offset > 0.0 ? ray.start_offset : 0.0;
}

} // namespace

tvkRay* tvk_get_primary_ray(tvkScene* scene, int slot, int type)
{
    if (!scene || slot < 0 || slot >= kMaxSlots)
        return nullptr;
    tvkRender_state& state = tvk_render_state(scene);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (size_t(slot) >= state.primary_rays.size())
        state.primary_rays.resize(size_t(slot) + 1);
    std::unique_ptr<tvkRay>& ray = state.primary_rays[size_t(slot)];
    if (!ray) {
        ray = std::make_unique<tvkRay>();
        ray->scene = scene;
        ray->engine_state = &state;
        ray->random.seed(slot * 7919 + 1);
        ray->thread = tvk_thread_state(scene, slot);
    }
    ray->type = type;
    if (type == tvkRAY_PHOTON)
        tvk_remember_photon_ray(ray.get());
    return ray.get();
}

void tvk_release_ray(tvkRay*) {}

void tvkRay::make_primary_ray(double x, double y, double dx, double dy)
{
    tvkRender_state* state = state_of(this);
    tvkRender_pass pass(gate_of(state));
    if (!state || !state->compiled)
        return;
    state->compiled->camera().generate(x + dx, y + dy, 0.5f, 0.5f, origin, direction);
    max_length = 1e20;
    triangle_tests = 0;
    clear_hit(*this);
}

bool tvkRay::intersect_primary(double x, double y, double dx, double dy)
{
    make_primary_ray(x, y, dx, dy);
    return intersect();
}

bool tvkRay::intersect()
{
    tvkRender_state* state = state_of(this);
    tvkRender_pass pass(gate_of(state));
    clear_hit(*this);
    if (!state || !state->compiled)
        return false;
    tvkSurface_hit hit;
    ++triangle_tests; // one acceleration query (Embree does not report its triangle tests)
    if (!state->compiled->intersect(start_point(*this, direction), direction, max_length, hit,
                                    least_distance(*this), state->compiled->shutter_share(time)))
        return false;
    if (type == tvkRAY_SHADOW) {
        d = hit.t;
        return true;
    }
    store_hit(*this, *state->compiled, hit);
    return true;
}

// Path-traces the ray's origin/direction into rgb; the first surface hit goes to first.
// Returns the coverage (1 when something was hit), or -1 when there is no scene to trace.
static float trace_along(tvkRay& ray, float rgb[3], tvkSurface_hit& first, tvkSample_stream& samples,
                         bool camera_ray = false)
{
    rgb[0] = rgb[1] = rgb[2] = 0.f;
    tvkRender_state* state = state_of(&ray);
    if (!state || !state->tracer)
        return -1.f;
    float coverage = 0.f;
    // The tracer has no least distance: start that far along the ray instead (most rays have
    // none, and skip the square root).
    const double skip = least_distance(ray);
    tvkVector start = start_point(ray, ray.direction);
    if (skip > 0.0)
        start += ray.direction.normalized() * skip;
    const tvkVectorf l =
        state->tracer->radiance(start, ray.direction, samples, &coverage, &first, &ray, camera_ray);
    if (first.t > 0.0)
        first.t += skip;
    rgb[0] = l.x;
    rgb[1] = l.y;
    rgb[2] = l.z;
    return coverage;
}

static float trace_along(tvkRay& ray, float rgb[3], tvkSurface_hit& first)
{
    tvkSample_stream samples(ray.random);
    return trace_along(ray, rgb, first, samples);
}

bool tvkRay::trace(float rgb[3])
{
    tvkRender_pass pass(gate_of(state_of(this)));
    tvkSurface_hit first;
    const float coverage = trace_along(*this, rgb, first);
    if (coverage > 0.f)
        store_hit(*this, *state_of(this)->compiled, first);
    return coverage > 0.f;
}

bool tvkRay::trace_primary(float* out, double sx, double sy, double dx, double dy)
{
    tvkRender_state* state = state_of(this);
    tvkRender_pass pass(gate_of(state));
    if (!state || !state->tracer)
        return false;
    // Sample s of pixel (x, y) when the sampler named one, else the ray's own random numbers.
    const bool use_index = thread && thread->pixel_sample;
    if (use_index)
        thread->pixel_sample = false;
    tvkSample_stream samples =
        use_index ? tvkSample_stream(pixel_seed_of(*thread), uint32_t(thread->s)) : tvkSample_stream(random);
    float lens_u = 0.5f, lens_v = 0.5f;
    if (!use_index || state->compiled->camera().has_lens()) { // a pinhole needs no lens point
        samples.start_pair(tvkSample_stream::kLensPair);
        samples.get2d(lens_u, lens_v);
    }
    const tvkCamera_rays& camera = state->compiled->camera();
    camera.generate(sx + dx, sy + dy, lens_u, lens_v, origin, direction);
    tvkSurface_hit first;
    // A camera ray of the compiled camera: textures are filtered to its pixel.
    float covered = trace_along(*this, out, first, samples, true);
    const bool first_hit = covered > 0.f;
    const int lens_samples = camera.lens_samples();
    if (lens_samples > 1) {
        // The sample's colour is the mean over the lens points; the hit reported is the first's.
        const tvkVector first_origin = origin, first_direction = direction;
        for (int k = 1; k < lens_samples; ++k) {
            float lu, lv, rgb[3];
            tvkCamera_rays::lens_point(k, lens_samples, lens_u, lens_v, lu, lv);
            camera.generate(sx + dx, sy + dy, lu, lv, origin, direction);
            tvkSample_stream more =
                use_index ? tvkSample_stream(thread->x, thread->y, uint32_t(thread->s), uint32_t(k))
                          : samples;
            tvkSurface_hit ignored;
            covered += trace_along(*this, rgb, ignored, more, true);
            for (int c = 0; c < 3; ++c)
                out[c] += rgb[c];
        }
        for (int c = 0; c < 3; ++c)
            out[c] /= float(lens_samples);
        covered /= float(lens_samples);
        origin = first_origin;
        direction = first_direction;
    }
    alpha = covered;
    coverage = covered;
    result_flags = 0;
    if (first_hit) {
        store_hit(*this, *state->compiled, first);
    } else {
        clear_hit(*this);
        hit_distance = 0.0;
        hit_normal = {0, 0, 0};
    }
    return true;
}

bool tvkRay::trace_diffuse(float rgb[3])
{
    rgb[0] = rgb[1] = rgb[2] = 0.f;
    tvkRender_state* state = state_of(this);
    tvkRender_pass pass(gate_of(state));
    if (!state || !state->tracer)
        return false;
    // A child ray leaving a surface sees the environment, not the camera's background.
    tvkSurface_hit first;
    const double skip = least_distance(*this);
    const tvkVector start = start_point(*this, direction) + direction.normalized() * skip;
    // An ambient sample (type diffuse) gathers indirect light: what the first surface emits is
    // direct light, which the light list brings (engine/README.md, "Installed illumination").
    const bool emission = type != tvkRAY_DIFFUSE;
    // The hit this ray leaves was the path's scattering event number `depth`. An ambient
    // sample's first hit goes to an installed illumination that shades such hits.
    const tvkVectorf l = state->tracer->secondary_radiance(start, direction, random, &first, emission,
                                                           state->compiled->shutter_share(time), depth,
                                                           emission ? nullptr : this);
    rgb[0] = l.x;
    rgb[1] = l.y;
    rgb[2] = l.z;
    if (first.material < 0 && first.t <= 0.0)
        return false;
    d = first.t + skip;
    // The lighting caches read the sample's distance from the thread state (their gradients
    // weigh neighbouring samples by it); set after the path, whose own samples set it too.
    if (thread)
        thread->secondary_distance = d;
    return true;
}

namespace
{

// Child rays are recycled per thread: a ray handed back by delete_ray serves the thread's next
// new_ray, so tracing allocates nothing per ray once the pool is warm.
class Ray_pool
{
  public:
    tvkRay* take()
    {
        if (free_.empty())
            return new tvkRay();
        tvkRay* ray = free_.back().release();
        free_.pop_back();
        *ray = tvkRay();
        return ray;
    }
    void give(tvkRay* ray)
    {
        if (free_.size() >= kKept) {
            delete ray;
            return;
        }
        free_.emplace_back(ray);
    }
    size_t size() const { return free_.size(); }

  private:
    static constexpr size_t kKept = 64;
    std::vector<std::unique_ptr<tvkRay>> free_;
};

Ray_pool& ray_pool()
{
    thread_local Ray_pool pool;
    return pool;
}

} // namespace

tvkRay* tvkRay::new_ray(int child_type)
{
    tvkRay* child = ray_pool().take();
    child->type = child_type;
    child->parent = this;
    child->scene = scene;
    child->engine_state = engine_state;
    child->thread = thread;
    child->depth = depth + 1;
    child->diffuse_depth = diffuse_depth;
    child->sample_tag = sample_tag;
    child->context = context;
    child->origin = P;
    child->surface_offset = surface_offset; // how far to leave this ray's hit
    child->start_offset = start_offset;
    child->max_length = 1e20;
    child->time = time;
    child->random.seed(int32_t(random.next()), hit_triangle, depth + 1);
    return child;
}

void tvkRay::delete_ray(tvkRay* child)
{
    if (child)
        ray_pool().give(child);
}

size_t tvk_pooled_rays()
{
    return ray_pool().size();
}

void tvkRay::compute_basis_vectors()
{
    const tvkVector& n = N;
    T1 = std::fabs(n.x) > 0.5 ? cross(n, {0, 1, 0}) : cross(n, {1, 0, 0});
    T1.normalize();
    T2 = cross(n, T1);
}

// How the camera's view of P moves across the tangent plane (P, Ng) from one pixel to the next:
// the rays through the neighbouring pixels (lens centre) met with that plane. False when P is
// behind the camera or a neighbouring ray runs along the plane.
static bool camera_differentials(const tvkCamera_rays& camera, const tvkVector& p, const tvkVector& ng,
                                 tvkVector& dpdx, tvkVector& dpdy)
{
    double x, y;
    if (ng.length_squared() <= 0.0 || !camera.pixel_location(p, x, y))
        return false;
    auto moved = [&](double px, double py, tvkVector& out) {
        tvkVector o, d;
        camera.generate(px, py, 0.5f, 0.5f, o, d);
        const double across = dot(d, ng);
        if (std::fabs(across) < 1e-9)
            return false;
        out = o + d * (dot(p - o, ng) / across) - p;
        return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
    };
    return moved(x + 1.0, y, dpdx) && moved(x, y + 1.0, dpdy);
}

void tvkRay::compute_ray_differentials()
{
    compute_basis_vectors();
    // A hit the camera sees directly: the real differentials of its pixel.
    if (depth == 0 && type == tvkRAY_CAMERA) {
        tvkRender_state* state = state_of(this);
        tvkRender_pass pass(gate_of(state));
        if (state && state->compiled && camera_differentials(state->compiled->camera(), P, Ng, dPdx, dPdy))
            return;
    }
    // Elsewhere a pixel's footprint at that distance, across the tangents.
    const float size = compute_direct_pixel_size();
    dPdx = T1 * double(size);
    dPdy = T2 * double(size);
}

float tvkRay::compute_direct_pixel_size()
{
    tvkRender_state* state = state_of(this);
    tvkRender_pass pass(gate_of(state));
    if (!state || !state->compiled || state->width <= 0)
        return 0.f;
    const tvkCamera_rays& camera = state->compiled->camera();
    if (camera.orthographic()) {
        double x0, y0, x1, y1;
        const tvkVector p = camera.position() + camera.direction();
        if (!camera.pixel_location(p, x0, y0) || !camera.pixel_location(p + camera.right(), x1, y1) ||
            x1 == x0)
            return 0.f;
        return float(1.0 / std::fabs(x1 - x0));
    }
    // Distance from the camera times the angle one pixel spans at the image centre.
    double x0, y0, x1, y1;
    const tvkVector ahead = camera.position() + camera.direction();
    if (!camera.pixel_location(ahead, x0, y0) || !camera.pixel_location(ahead + camera.right(), x1, y1) ||
        x1 == x0)
        return 0.f;
    const double distance = (P - camera.position()).length();
    return float(distance / std::fabs(x1 - x0));
}

tvkThread_state* tvk_thread_state(tvkScene* scene, int slot)
{
    if (!scene || slot < 0 || slot >= kMaxSlots)
        return nullptr;
    tvkRender_state& state = tvk_render_state(scene);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (size_t(slot) >= state.thread_states.size())
        state.thread_states.resize(size_t(slot) + 1);
    std::unique_ptr<tvkThread_state>& thread = state.thread_states[size_t(slot)];
    if (!thread) {
        thread = std::make_unique<tvkThread_state>();
        thread->slot = slot;
        thread->own_primary.seed(slot * 104729 + 7);
        thread->own_secondary.seed(slot * 104729 + 13);
    }
    return thread.get();
}

void* tvk_info(tvkRay* ray, int code)
{
    if (!ray || !ray->scene || code != 9)
        return nullptr;
    return tvk_info(ray->scene, 9);
}

void* tvk_tls_get(tvkRay* ray, int key)
{
    if (!ray || !ray->scene)
        return nullptr;
    if (ray->thread)
        return tvk_tls_slot_get(ray->scene, ray->thread->slot, key);
    return tvk_tls_get(ray->scene, key);
}

void tvk_evaluate_shadows(float colour[3], tvkRay* light_ray, tvkRay* hit_ray)
{
    if (!colour || !light_ray || !hit_ray)
        return;
    tvkRender_state* state = state_of(hit_ray);
    tvkRender_pass pass(gate_of(state));
    if (!state || !state->compiled)
        return;
    tvkVector direction = light_ray->direction;
    if (direction.normalize() <= 0.0)
        return;
    const tvkVector origin = tvk_ray_leave_point(*hit_ray, direction, light_ray->surface_offset);
    const double reach = light_ray->max_length > 0.0 ? light_ray->max_length * (1.0 - 1e-4) : 1e30;
    ++light_ray->triangle_tests;
    // Partly present surfaces (opacity maps, fades) let their share through.
    const float through = state->compiled->transmittance(origin, direction, reach, least_distance(*light_ray),
                                                         state->compiled->shutter_share(light_ray->time));
    for (int k = 0; k < 3; ++k)
        colour[k] *= through;
}

bool tvk_ray_scene_in_motion(tvkRay* ray)
{
    tvkRender_state* state = ray ? state_of(ray) : nullptr;
    tvkRender_pass pass(gate_of(state));
    return state && state->compiled && state->compiled->in_motion();
}

tvkVector tvk_ray_leave_point(const tvkRay& hit_ray, const tvkVector& direction, double min_offset)
{
    double offset = std::max(hit_ray.surface_offset, min_offset);
    const tvkVector& p = hit_ray.P;
    if (!(offset > 0.0))
        offset = tvk_surface_offset(std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}));
    return p + hit_ray.Ng * (dot(direction, hit_ray.Ng) >= 0.0 ? offset : -offset);
}
