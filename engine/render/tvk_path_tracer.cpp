#include "render/tvk_path_tracer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

#include "base/tvk_random.h"
#include "base/tvk_ray.h"
#include "math/tvk_colour.h"
#include "math/tvk_fast_math.h"
#include "math/tvk_frame.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_render_thread.h"
#include "render/tvk_sample_stream.h"
#include "render/tvk_toon_contour.h"
#include "runtime/tvk_thread_pool.h"

namespace
{

// Room for a T a path writes whole before it reads it, if it makes one at all: nothing is
// stored when the room is made (a T's initialisers, or a default-constructed std::optional,
// which this compiler clears whole, would cost a string store at every path).
template <class T> union Uncleared {
    static_assert(std::is_trivially_destructible_v<T>);
    Uncleared() {}
    T value;
};

tvkVectorf to_local(const tvkVector frame[3], const tvkVector& w)
{
    return {float(dot(w, frame[0])), float(dot(w, frame[1])), float(dot(w, frame[2]))};
}

tvkVector to_world(const tvkVector frame[3], const tvkVectorf& w)
{
    return frame[0] * double(w.x) + frame[1] * double(w.y) + frame[2] * double(w.z);
}

// Weight of a sample drawn with pdf a against another strategy's pdf b. Infinite or
// enormous pdfs (a sliver emitter seen edge-on) give the limit instead of inf / inf.
float power_heuristic(float a, float b)
{
    if (!(a > 0.f))
        return 0.f;
    if (!(b > 0.f))
        return 1.f;
    if (std::isinf(a))
        return std::isinf(b) ? 0.5f : 1.f;
    if (std::isinf(b))
        return 0.f;
    const double r = double(b) / double(a);
    return float(1.0 / (1.0 + r * r));
}

bool finite(const tvkVectorf& c)
{
    // x * 0 is (+ or -) 0 for every finite x and NaN for infinities and NaN: one test for three.
    return c.x * 0.f + c.y * 0.f + c.z * 0.f == 0.f;
}

bool usable_pdf(float pdf)
{
    return pdf > 0.f && std::isfinite(pdf);
}

// Adds one term of a path's light; a term that is not finite is dropped alone, so light the
// path gathered before stays.
void add_term(tvkVectorf& result, const tvkVectorf& term)
{
    if (finite(term))
        result += term;
}

// A term of light; indirect light is limited to clamp (when positive) in its largest channel.
void add_light(tvkVectorf& result, tvkVectorf term, bool indirect, float clamp)
{
    if (!finite(term))
        return;
    if (indirect && clamp > 0.f) {
        const float largest = std::max({term.x, term.y, term.z});
        if (largest > clamp)
            term *= clamp / largest;
    }
    result += term;
}

// Dimension pairs of one scattering event, from tvkSample_stream::start_bounce's first pair.
// The light choice and the lobe choice share one pair (one point computed instead of two).
constexpr int kChoicePair = 0, kLightPointPair = 1, kDirectionPair = 3, kRoulettePair = 4;
constexpr int kGroundPair = 5; // the studio ground's shadow rays (camera hits only)
// Cone spread (radians) after a glossy or diffuse bounce: textures seen indirectly are looked
// up blurred, which costs nothing visible and removes their noise.
constexpr double kScatteredConeSpread = 0.1;
// Partly present surfaces a path passes through without counting a bounce, at most.
constexpr int kMaxPasses = 64;

// The pairs a scattering event draws, worked out together when it has one to shade
// (tvkSample_stream::prepare).
constexpr tvkSample_stream::Pair_set kEventSet =
    tvkSample_stream::pair_set(kChoicePair, kLightPointPair, kDirectionPair, kRoulettePair);

int bounce_pair(int depth, int pair)
{
    return tvkSample_stream::kCameraPairs + depth * tvkSample_stream::kBouncePairs + pair;
}

bool has_transmission(const tvkBsdf& b)
{
    return !b.metal &&
           (std::max({b.transmission.x, b.transmission.y, b.transmission.z}) > 0.f ||
            std::max({b.diffuse_transmission.x, b.diffuse_transmission.y, b.diffuse_transmission.z}) > 0.f);
}

// Draw u (in [0, 1)) moved into stratum i of `strata` equal ones, below 1 whatever the rounding.
float stratified(int i, float u, int strata)
{
    return std::min((float(i) + u) / float(strata), std::nextafter(1.f, 0.f));
}

// Light draws that weigh the light arriving at a shadow catcher's point (its shadow rays' draws
// among them), and the least share of that light a sample's shadow draws count as drawn.
constexpr int kArrivingLightDraws = 8;
constexpr double kLeastDrawnShare = 0.5;

// Offset that keeps a ray from finding the studio ground it starts on (not a mesh).
tvkVector offset_origin(const tvkVector& p, const tvkVector& ng, const tvkVector& dir)
{
    const double scale = std::max({1.0, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    const double eps = 2e-5 * scale;
    return p + ng * (dot(dir, ng) >= 0.0 ? eps : -eps);
}

tvkVectorf emitted(const tvkRender_material& mat, const tvkSurface_hit& hit, const tvkVector& toward_viewer)
{
    if (tvk_luminance(mat.emission) <= 0.f)
        return {0.f, 0.f, 0.f};
    const double facing = dot(hit.ng, toward_viewer);
    if (!mat.two_sided_emission && (mat.emission_from_back ? facing >= 0.0 : facing <= 0.0))
        return {0.f, 0.f, 0.f};
    return mat.emission;
}

constexpr uint32_t kProbeWithoutPixelSample = 0x08;
// Salt of the probe's point set (tvkSample_stream::branch).
constexpr uint32_t kProbeSalt = 0x1b873593u;
// Salt of the point sets the program's illuminations draw from at a probe (one per kind).
constexpr uint32_t kProgramSalt = 0x85ebca6bu;
// Salt of a catcher's mirror image: its path must not reuse the pairs its shadow rays took.
constexpr uint32_t kMirrorImageSalt = 0xcc9e2d51u;
// The least chance smooth glass's mirror image is taken with at a camera hit.
constexpr float kMirrorChance = 0.25f;
// A lobe choice number that picks the last lobe of a smooth dielectric (its transmission).
constexpr float kLastLobe = 0.99999994f;

// The probe ray of the illumination call running on this thread, and its stream.
struct Probe_call {
    const tvkRay* ray = nullptr;
    tvkSample_stream* samples = nullptr;
};
thread_local Probe_call probe_call;

// Turns the frame about its normal so that x follows the material's tangent field.
void align_to_tangent(const tvkRender_material& mat, const tvkSurface_hit& hit, const tvkMatrix* world,
                      tvkVector frame[3])
{
    if (!world)
        return;
    const tvkVector& n = frame[2];
    const tvkVector axis = world->transform_dir(tvkVector(0, 1, 0));
    const tvkVector from_centre = hit.p - world->transform_pos(tvkVector(0, 0, 0));
    tvkVector t;
    switch (mat.tangent_field) {
    case 1:
        t = cross(axis, from_centre);
        break;
    case 2:
        t = cross(n, cross(axis, from_centre));
        break;
    default:
        t = world->transform_dir(tvkVector(1, 0, 0));
        break;
    }
    t = t - n * dot(n, t);
    const double length = t.length();
    if (!(length > 1e-9) || !std::isfinite(length))
        return; // on the axis: any direction will do
    t = t / length;
    if (mat.tangent_angle != 0.f) {
        const double a = double(mat.tangent_angle) * M_PI / 180.0;
        t = t * std::cos(a) + cross(n, t) * std::sin(a);
    }
    frame[0] = t;
    frame[1] = cross(n, t);
}

// A bump map's normal at a hit turned to the side seen (flipped: the hit's normals were
// negated for it); one bent past the real surface gives way to the surface's own.
[[gnu::noinline]] tvkVector bumped_normal(const tvkRender_scene& scene, const tvkRender_material& mat,
                                          const tvkSurface_hit& shading, bool flipped, double footprint)
{
    tvkSurface_hit as_found = shading;
    if (flipped) { // negation undone exactly
        as_found.ng = -shading.ng;
        as_found.ns = -shading.ns;
    }
    const tvkVector n = scene.bumped_normal(mat, as_found, shading.ns, footprint);
    return dot(n, shading.ng) <= 0.0 ? shading.ng : n;
}

// Smooth glass seen by the camera: its mirror image is taken at least a quarter of the time
// (its Fresnel share seen head-on is a few percent, and a soft box or a lamp reflected in it
// was the product shot's worst noise); each side is weighed by the chance it was taken with.
// False where the lobes are not one mirror and one straight transmission.
[[gnu::noinline]] bool camera_glass_sample(const tvkBsdf_lobes& lobes, float u1, float u2, float u3,
                                           tvkBsdf_sample& s)
{
    tvkBsdf_sample mirror, through;
    if (!(lobes.sample(u1, u2, 0.f, mirror) && mirror.delta && !mirror.transmitted &&
          mirror.chance < kMirrorChance && lobes.sample(u1, u2, kLastLobe, through) && through.delta &&
          through.transmitted))
        return false;
    s = u3 < kMirrorChance ? mirror : through;
    s.weight *= s.chance / (u3 < kMirrorChance ? kMirrorChance : 1.f - kMirrorChance);
    return true;
}

tvkVectorf attenuation(const tvkVectorf& absorption, double distance)
{
    const float d = float(std::min(distance, 1e30));
    return {std::exp(-absorption.x * d), std::exp(-absorption.y * d), std::exp(-absorption.z * d)};
}

// How much of a surface's light samples go to the lights its scattering samples also find
// (emitters, the environment) against point lights (tvkLight_selector::pick): a near-mirror
// lobe's scattering samples find the former far better than light samples, which mostly fall
// outside the lobe, and a point light reflected in it (a lamp in polished metal, seen from a
// floor) has no other way in.
float found_share(const tvkBsdf& b, bool transmits)
{
    const bool base =
        !b.metal &&
        (std::max({b.diffuse.x, b.diffuse.y, b.diffuse.z}) > 0.f ||
         std::max({b.diffuse_transmission.x, b.diffuse_transmission.y, b.diffuse_transmission.z}) > 0.f ||
         std::max({b.sheen.x, b.sheen.y, b.sheen.z}) > 0.f || b.flake_share > 0.f);
    if (base)
        return 1.f;
    auto unit = [](float r) { return std::isfinite(r) ? std::clamp(r, 0.f, 1.f) : 0.f; };
    float r = unit(b.roughness);
    if (b.roughness_y >= 0.f)
        r = std::max(r, unit(b.roughness_y));
    if (transmits && b.transmission_roughness >= 0.f)
        r = std::max(r, unit(b.transmission_roughness));
    // GGX alpha 0.04 (roughness 0.2) and above: as a diffuse surface.
    return std::clamp(r * r / 0.04f, 0.1f, 1.f);
}

// How the surface weighs the lights (tvkLight_selector::pick): found_share above, and a
// glossy lobe around the viewer's mirror direction (normal n, wo toward the viewer) where the
// surface reflects part of its light in one narrow enough to matter. Rough glass and smooth
// (delta) coats have none: light samples never see their lobe.
// transmits: has_transmission(b), which the caller knows.
tvkLight_lobe light_lobe(const tvkBsdf& b, const tvkVector& wo, const tvkVector& n, bool transmits)
{
    tvkLight_lobe lobe;
    lobe.found_share = found_share(b, transmits);
    if (transmits)
        return lobe;
    auto unit = [](float r) { return std::isfinite(r) ? std::clamp(r, 0.f, 1.f) : 1.f; };
    float r = unit(b.roughness);
    if (b.roughness_y >= 0.f)
        r = std::max(r, unit(b.roughness_y));
    // Beyond roughness 0.7 the lobe is about as wide as a diffuse one; below GGX alpha 1e-3 a
    // mirror (the bsdf's smooth limit).
    const float alpha = r * r;
    if (r >= 0.7f || alpha < 1e-3f)
        return lobe;
    const double cos_o = dot(wo, n);
    if (!(cos_o > 0.0))
        return lobe;
    float glossy = 1.f;
    if (!b.metal) {
        const float coat =
            tvk_fresnel_dielectric(float(cos_o), b.ior > 0.f && std::isfinite(b.ior) ? b.ior : 1.5f) *
            tvk_luminance(b.specular);
        const float base = tvk_luminance(b.diffuse) + tvk_luminance(b.diffuse_transmission) +
                           tvk_luminance(b.sheen) + b.flake_share * tvk_luminance(b.flake);
        glossy = coat > 0.f ? coat / (coat + (1.f - std::min(coat, 1.f)) * std::max(base, 0.f)) : 0.f;
    }
    if (!(glossy > 0.f))
        return lobe;
    lobe.glossy = std::min(glossy, 1.f);
    lobe.alpha = alpha;
    lobe.axis = (n * (2.0 * cos_o) - wo).normalized();
    return lobe;
}

tvkVector cosine_direction(const tvkVector& n, float u1, float u2)
{
    tvkVector frame[3];
    tvk_make_frame(n, frame);
    const float r = std::sqrt(u1), z = std::sqrt(std::max(0.f, 1.f - u1));
    float sin_phi, cos_phi;
    tvk_sincos_turns(u2, sin_phi, cos_phi);
    return to_world(frame, tvkVectorf(r * cos_phi, r * sin_phi, z)).normalized();
}

} // namespace

// The closed dielectrics a path is inside, innermost last. Entering and leaving follow the
// path, so a mesh wound any which way still bends light the same way.
class tvkPath_tracer::Media
{
  public:
    // Position of a material's entry, or -1 when the path is outside it.
    int find(int material) const
    {
        for (int i = count_ - 1; i >= 0; --i)
            if (entries_[i].material == material)
                return i;
        return -1;
    }
    float ior_below(int position) const { return position > 0 ? entries_[position - 1].ior : 1.f; }
    float top_ior() const { return count_ > 0 ? entries_[count_ - 1].ior : 1.f; }
    const tvkVectorf* top_absorption() const
    {
        return count_ > 0 ? &entries_[count_ - 1].absorption : nullptr;
    }
    void enter(int material, float ior, const tvkVectorf& absorption)
    {
        if (count_ == kMax) // deeper nesting than any product scene: forget the outermost
            remove(0);
        entries_[count_++] = {material, ior, absorption};
    }
    void remove(int position)
    {
        for (int i = position; i + 1 < count_; ++i)
            entries_[i] = entries_[i + 1];
        --count_;
    }

  private:
    struct Entry {
        int material;
        float ior;
        tvkVectorf absorption;
    };
    static constexpr int kMax = 8;
    Entry entries_[kMax];
    int count_ = 0;
};

// What a path carries from one vertex to the next.
struct tvkPath_tracer::Path_state {
    tvkVectorf result{0.f, 0.f, 0.f}, throughput{1.f, 1.f, 1.f};
    tvkVector origin, direction;
    // How the last scattering event drew the ray followed now (light found along it is
    // weighed against light sampling from last_point).
    bool last_delta = true; // the camera ray counts as a delta event
    // A rough or diffuse bounce came before (mirrors and glass after it make a caustic); a ray
    // leaving a surface follows that surface's scattering.
    bool scattered = false;
    // A rough bounce came before the last scattering surface (the one light found by a miss or
    // a hit lands on): such light is indirect.
    bool scattered_before_last = false;
    bool last_opaque = false;
    float last_pdf = 0.f;
    tvkLight_lobe last_lobe; // how the last scattering surface weighed the lights
    tvkVector last_point;
    // The side of the last opaque surface that light sampling looked at (see sample_light).
    tvkVector last_horizon;
    // Ray cone for texture filtering: the width of the path's footprint grows by `spread` per
    // unit of length; camera rays start at one pixel.
    double cone_width = 0.0, cone_spread = 0.0;
    float carried_u = -1.f; // what is left of u3 after passing through a partly present surface
    int passes = 0;         // partly present and non-photoreal surfaces passed
    int channel = -1;       // the colour channel a dispersive medium left the path in
    float time = 0.f;       // moving objects are where this share of the shutter puts them
    Media media;
};

tvkPath_tracer::tvkPath_tracer(const tvkRender_scene& scene, const tvkPath_settings& settings)
    : scene_(scene), settings_(settings)
{
}

[[gnu::always_inline]] inline tvkVectorf
tvkPath_tracer::direct_light(const tvkSurface_hit& hit, const tvkVector& wo, const tvkBsdf& bsdf,
                             const tvkBsdf_lobes& lobes, const tvkVector frame[3], const tvkVector* horizon,
                             const tvkLight_lobe& lobe, float u0, tvkSample_stream& samples, int depth,
                             const Seam& seam) const
{
    tvkRender_scene::Light_sample ls;
    samples.start_pair(bounce_pair(depth, kLightPointPair));
    float u1, u2;
    samples.get2d(u1, u2);
    // Paired: every light sample here is weighed against the bounce's scattering sample.
    if (!scene_.sample_light(hit.p, u0, u1, u2, ls, horizon, true, lobe))
        return {0.f, 0.f, 0.f};
    // A mesh light asks for several samples when it is chosen: a stratified set shifted by the
    // first sample's numbers, weighed as that many samples of the light strategy.
    const int count = ls.delta ? 1 : std::max(1, ls.samples);
    tvkVectorf sum{0.f, 0.f, 0.f};
    sum += light_term(hit, wo, bsdf, lobes, frame, ls, count, seam);
    if (count > 1)
        further_light_samples(hit, wo, bsdf, lobes, frame, horizon, lobe, ls, u0, u1, u2, count, seam, sum);
    return sum;
}

[[gnu::noinline]] void
tvkPath_tracer::further_light_samples(const tvkSurface_hit& hit, const tvkVector& wo, const tvkBsdf& bsdf,
                                      const tvkBsdf_lobes& lobes, const tvkVector frame[3],
                                      const tvkVector* horizon, const tvkLight_lobe& lobe,
                                      const tvkRender_scene::Light_sample& ls, float u0, float u1, float u2,
                                      int count, const Seam& seam, tvkVectorf& sum) const
{
    tvkRender_scene::Light_sample more;
    for (int k = 1; k < count; ++k) {
        float v0, v1, v2, ignored;
        tvkCamera_rays::lens_point(k, count, u1, u2, v1, v2);
        tvkCamera_rays::lens_point(k, count, u0, 0.f, v0, ignored);
        if (scene_.sample_light_again(ls, hit.p, v0, v1, v2, more, horizon, true, lobe))
            sum += light_term(hit, wo, bsdf, lobes, frame, more, count, seam);
    }
}

[[gnu::always_inline]] inline tvkVectorf
tvkPath_tracer::light_term(const tvkSurface_hit& hit, const tvkVector& wo, const tvkBsdf& bsdf,
                           const tvkBsdf_lobes& lobes, const tvkVector frame[3],
                           const tvkRender_scene::Light_sample& ls, int count, const Seam& seam) const
{
    if (!ls.delta && !usable_pdf(ls.pdf))
        return {0.f, 0.f, 0.f};
    const tvkVectorf wi_local = to_local(frame, ls.direction);
    float bsdf_pdf;
    const tvkVectorf f = lobes.eval_pdf(wi_local, bsdf_pdf);
    if (!(tvk_luminance(f) > 0.f) || !finite(ls.radiance))
        return {0.f, 0.f, 0.f};
    const bool environment = ls.distance >= 1e29;
    const tvkVector origin = tvk_leave_surface(hit, ls.direction);
    // Toward the light point from where the ray leaves the surface, stopping just short of it: a
    // ray parallel to the sample's direction crosses the light's plane elsewhere, and a surface
    // much larger than the light's distance leaves by more than the margin (it would find the
    // light's own surface).
    tvkVector toward = ls.direction;
    double reach = 1e30;
    if (!environment) {
        toward = hit.p + ls.direction * ls.distance - origin;
        const double length = toward.length();
        if (!(length > 0.0))
            return {0.f, 0.f, 0.f};
        toward /= length;
        reach = length * (1.0 - 1e-4);
    }
    double ground_t;
    if (scene_.ground().illumination && scene_.ground_crossing(origin, toward, reach, ground_t))
        return {0.f, 0.f, 0.f}; // an opaque floor: its own light comes along scattered paths
    const float through = scene_.transmittance(origin, toward, reach, 0.0, hit.time);
    if (!(through > 0.f))
        return {0.f, 0.f, 0.f};
    const tvkVectorf radiance = ls.radiance * through;
    // Multi-sample MIS: the light strategy counts `count` samples (density count * pdf), and
    // each sample is one count-th of the estimate.
    const float n = float(count), strategy_pdf = n * ls.pdf;
    if (!seam.diffuse_ambient) {
        if (ls.delta)
            return mul(f, radiance);
        return mul(f, radiance) * (power_heuristic(strategy_pdf, bsdf_pdf) / (ls.pdf * n));
    }
    // An installed illumination answers the diffuse lobe's environment light (and, where it
    // answers illuminate, its direct light): the other lobes keep their full pair with every
    // light, weighed against their own pdf, since the diffuse lobe is no longer sampled.
    float other_pdf;
    tvkVectorf f_other;
    if (seam.other_lobes) {
        f_other = seam.other_lobes->eval_pdf(wi_local, other_pdf);
    } else {
        tvkBsdf other_lobes = bsdf;
        other_lobes.diffuse = {0.f, 0.f, 0.f};
        f_other = tvk_bsdf_eval_pdf(other_lobes, to_local(frame, wo), wi_local, other_pdf);
    }
    const tvkVectorf f_diffuse(std::max(0.f, f.x - f_other.x), std::max(0.f, f.y - f_other.y),
                               std::max(0.f, f.z - f_other.z));
    const bool diffuse_here = !environment && !seam.diffuse_direct;
    if (ls.delta)
        return mul(diffuse_here ? f : f_other, radiance);
    tvkVectorf sum = mul(f_other, radiance) * (power_heuristic(strategy_pdf, other_pdf) / (ls.pdf * n));
    // No pairing here: nothing else brings the diffuse lobe this light.
    if (diffuse_here)
        sum += mul(f_diffuse, radiance) * (1.f / (ls.pdf * n));
    return sum;
}

void tvkPath_tracer::set_external_illumination(tvkIllum_api* illum, tvkScene* scene)
{
    if (!illum) {
        external_.store(nullptr, std::memory_order_release);
        return;
    }
    published_.push_back(std::make_unique<External>(External{illum, scene}));
    external_.store(published_.back().get(), std::memory_order_release);
}

tvkSample_stream* tvkPath_tracer::probe_samples(const tvkRay* ray)
{
    return ray && ray == probe_call.ray ? probe_call.samples : nullptr;
}

bool tvkPath_tracer::probe_numbers(tvkRay* ray, tvkProbe_numbers kind, int index, float& u, float& v)
{
    if (!ray || ray != probe_call.ray)
        return false;
    if (!probe_call.samples) { // independent numbers: the probe's own generator
        u = ray->random.next_uniform();
        v = ray->random.next_uniform();
        return true;
    }
    tvkSample_stream own = probe_call.samples->branch(kProgramSalt + uint32_t(kind) * 0x9e3779b9u);
    own.start_pair(std::max(index, 0));
    own.get2d(u, v);
    return true;
}

void tvkPath_tracer::fill_child_probe(tvkRay& probe, const tvkRay& source)
{
    probe.parent = source.parent;
    probe.type = source.type;
    probe.depth = source.depth;
    probe.diffuse_depth = source.diffuse_depth;
    probe.importance = source.importance;
    probe.child_importance = source.child_importance;
    probe.sample_tag = source.sample_tag;
    probe.context = source.context;
    probe.time = source.time;
    probe.pass = source.pass;
    probe.start_offset = source.start_offset;
    probe.hit_id = 0;
}

bool tvkPath_tracer::external_ambient(const tvkSurface_hit& hit, const tvkVector& origin, const tvkBsdf& bsdf,
                                      tvkRay* source, bool camera, tvkSample_stream& samples, tvkVectorf& out,
                                      Seam& seam) const
{
    seam = Seam();
    const External* external = external_.load(std::memory_order_acquire);
    tvkIllum_api* illum = external ? external->illum : nullptr;
    if (!illum || bsdf.metal || std::max({bsdf.diffuse.x, bsdf.diffuse.y, bsdf.diffuse.z}) <= 0.f)
        return false;
    if (!camera && (!source || !illum->shades_diffuse_hits))
        return false;
    if (camera && illum->engine_shades_camera_hits())
        return false;
    // An illumination may trace paths of its own (the engine's default does): those paths
    // must not ask it again at a camera hit. Diffuse hits are asked whatever runs: the
    // illumination that takes them bounds its own recursion.
    thread_local bool asking = false;
    if (camera && asking)
        return false;
    // One probe ray per thread carries a camera hit to the illumination: no allocation per
    // sample. A diffuse hit's probe comes from the ray pool: the illumination's answer there
    // may trace further diffuse rays whose hits need probes of their own.
    thread_local tvkRay camera_probe;
    tvkRay* pooled = camera ? nullptr : source->new_ray(source->type);
    tvkRay& probe = camera ? camera_probe : *pooled;
    probe.scene = external->scene;
    probe.engine_state = source ? source->engine_state : nullptr;
    probe.thread = source ? source->thread : nullptr;
    probe.origin = origin;
    // Just off the surface on the side being shaded: rays an illumination starts from P
    // (the engine's intersection has no minimum distance) must not find this surface again.
    probe.P = tvk_leave_surface(hit, hit.ng);
    probe.surface_offset = hit.offset;
    probe.N = hit.ns;
    probe.Ng = hit.ng;
    probe.d = hit.t;
    // A hit: the environment's answer at it (code 703) is the irradiance it receives.
    probe.hit_triangle = hit.primitive >= 0 ? hit.primitive : 0;
    if (camera) {
        probe.depth = 0;
        probe.diffuse_depth = 0;
        probe.type = tvkRAY_CAMERA;
    } else {
        fill_child_probe(probe, *source);
    }
    // Bit 0x08: the probe stands for no particular pixel sample (the thread state carries
    // none here), so an illumination that strides a per-pixel point set draws at random.
    probe.flags = kProbeWithoutPixelSample;
    if (source)
        probe.random = source->random;
    // The probe belongs to this hit's shading; the albedo is applied below, so its weight is 1.
    probe.diffuse_shading = const_cast<tvkBsdf*>(&bsdf);
    probe.diffuse_weight = 1.f;
    // The illumination's numbers: this sample of the pixel, in a point set of their own (the
    // path's own pairs go on being drawn for the other lobes).
    tvkSample_stream probe_stream = samples.branch(kProbeSalt);
    // What the illumination reads along the probe's direction (its environment) must be light
    // arriving from above the surface, not what lies behind it along the camera ray: a
    // cosine-distributed direction samples that light as the surface receives it.
    float u1, u2;
    if (probe_stream.low_discrepancy()) {
        probe_stream.start_pair(bounce_pair(0, kProbeDirectionPair));
        probe_stream.get2d(u1, u2);
    } else { // independent numbers: the probe's own generator
        u1 = probe.random.next_uniform();
        u2 = probe.random.next_uniform();
    }
    probe.direction = cosine_direction(hit.ns, u1, u2);
    float irradiance[3] = {0.f, 0.f, 0.f}, direct[3] = {0.f, 0.f, 0.f};
    int answered = 0, lit = 0;
    if (camera) {
        asking = true;
        probe_call = {&probe, probe_stream.low_discrepancy() ? &probe_stream : nullptr};
        answered = illum->ambient(irradiance, &probe, nullptr);
        lit = answered ? illum->illuminate(direct, &probe, nullptr) : 0;
        probe_call = {};
        asking = false;
    } else {
        answered = illum->ambient(irradiance, &probe, nullptr);
        lit = answered ? illum->illuminate(direct, &probe, nullptr) : 0;
    }
    if (answered && source)
        source->random = probe.random;
    if (pooled)
        source->delete_ray(pooled);
    if (!answered)
        return false;
    constexpr float kInvPi = 0.318309886f;
    out = mul(bsdf.diffuse, tvkVectorf(irradiance[0], irradiance[1], irradiance[2])) * kInvPi;
    if (!finite(out))
        return false;
    seam.diffuse_ambient = true;
    const tvkVectorf lamps = mul(bsdf.diffuse, tvkVectorf(direct[0], direct[1], direct[2]));
    if (lit && finite(lamps)) {
        out += lamps;
        seam.diffuse_direct = true;
    }
    return true;
}

tvkVectorf tvkPath_tracer::radiance(const tvkVector& origin, const tvkVector& direction, tvkRandom& random,
                                    float* alpha, tvkSurface_hit* first_hit, tvkRay* source) const
{
    tvkSample_stream samples(random);
    return trace_path(
        origin, direction,
        {.samples = samples, .alpha = alpha, .first_hit = first_hit, .source = source, .camera = true});
}

tvkVectorf tvkPath_tracer::radiance(const tvkVector& origin, const tvkVector& direction,
                                    tvkSample_stream& samples, float* alpha, tvkSurface_hit* first_hit,
                                    tvkRay* source, bool pixel_cone) const
{
    return trace_path(origin, direction,
                      {.samples = samples,
                       .alpha = alpha,
                       .first_hit = first_hit,
                       .source = source,
                       .camera = true,
                       .pixel_cone = pixel_cone});
}

tvkVectorf tvkPath_tracer::secondary_radiance(const tvkVector& origin, const tvkVector& direction,
                                              tvkRandom& random, tvkSurface_hit* first_hit,
                                              bool first_emission, float time, int events_before,
                                              tvkRay* diffuse_source) const
{
    tvkSample_stream samples(random);
    return trace_path(origin, direction,
                      {.samples = samples,
                       .first_hit = first_hit,
                       .source = diffuse_source,
                       .first_emission = first_emission,
                       .time = std::max(0.f, time),
                       .events_before = std::max(events_before, 0)});
}

tvkVectorf tvkPath_tracer::scattered_radiance(const tvkVector& origin, const tvkVector& direction,
                                              tvkSample_stream& samples, const Scatter_origin& from,
                                              float time, int events_before) const
{
    return trace_path(origin, direction,
                      {.samples = samples,
                       .first_emission = false,
                       .time = std::max(0.f, time),
                       .events_before = std::max(events_before, 1),
                       .scattered_from = &from});
}

float tvkPath_tracer::mis_weight(float pdf, float other_pdf)
{
    return power_heuristic(pdf, other_pdf);
}

float tvkPath_tracer::pixel_sample(int x, int y, uint32_t index, tvkVectorf& rgb, float& alpha) const
{
    tvkSample_stream samples(x, y, index);
    return camera_sample(samples, x, y, rgb, alpha);
}

float tvkPath_tracer::camera_time(tvkSample_stream& samples) const
{
    if (!scene_.in_motion())
        return -1.f; // nothing moves: the path's time is the shutter's opening
    float time, unused;
    samples.start_pair(tvkSample_stream::kTimePair);
    samples.get2d(time, unused);
    return time;
}

// Inline where a block's rays are made: the pixel and lens points it hands back are then locals.
[[gnu::always_inline]] inline float tvkPath_tracer::camera_ray(tvkSample_stream& samples, int x, int y,
                                                               tvkVector& o, tvkVector& d, double& px,
                                                               double& py, float& u, float& v) const
{
    float dx, dy;
    samples.start_pair(tvkSample_stream::kPixelPair);
    samples.get2d(u, v);
    const float weight = settings_.filter.sample(u, v, dx, dy);
    u = v = 0.5f;
    if (scene_.camera().has_lens() || !samples.low_discrepancy()) { // a pinhole needs no lens point
        samples.start_pair(tvkSample_stream::kLensPair);
        samples.get2d(u, v);
    }
    px = double(x) + 0.5 + double(dx), py = double(y) + 0.5 + double(dy);
    scene_.camera().generate(px, py, u, v, o, d);
    return weight;
}

float tvkPath_tracer::camera_sample(tvkSample_stream& samples, int x, int y, tvkVectorf& rgb,
                                    float& alpha) const
{
    const tvkCamera_rays& camera = scene_.camera();
    tvkVector o, d;
    double px, py;
    float u, v;
    const float weight = camera_ray(samples, x, y, o, d, px, py, u, v);
    // Each camera sample sees moving objects at a time of its own within the shutter.
    rgb = trace_path(o, d,
                     {.samples = samples,
                      .alpha = &alpha,
                      .camera = true,
                      .pixel_cone = true,
                      .time = camera_time(samples)});
    const int lens_samples = camera.lens_samples();
    if (lens_samples > 1) {
        // The other lens points, each path with numbers of its own.
        for (int k = 1; k < lens_samples; ++k) {
            float lu, lv, more_alpha = 0.f;
            tvkCamera_rays::lens_point(k, lens_samples, u, v, lu, lv);
            camera.generate(px, py, lu, lv, o, d);
            tvkSample_stream more =
                samples.low_discrepancy() ? tvkSample_stream(x, y, samples.index(), uint32_t(k)) : samples;
            rgb += trace_path(o, d,
                              {.samples = more,
                               .alpha = &more_alpha,
                               .camera = true,
                               .pixel_cone = true,
                               .time = camera_time(more)});
            alpha += more_alpha;
        }
        rgb /= float(lens_samples);
        alpha /= float(lens_samples);
    }
    return weight;
}

tvkVectorf tvkPath_tracer::nonphotoreal(const tvkRender_material& mat, const tvkSurface_hit& hit,
                                        const tvkVector& wo, double cone_width, bool camera_hit, float u,
                                        float u2, float u_ring, tvkVectorf& through) const
{
    const tvkVectorf none{0.f, 0.f, 0.f}, all{1.f, 1.f, 1.f};
    const double facing = std::fabs(dot(hit.ns, wo));
    switch (mat.kind) {
    case tvkRender_material::kXray:
        through = all;
        return mat.flat_colour * float(1.0 - std::min(1.0, facing));
    case tvkRender_material::kCutaway:
        // Camera rays pass (all but "opacity" of them); everything else sees a grey surface.
        if (camera_hit && u >= mat.opacity) {
            through = all;
            return none;
        }
        through = none;
        return mat.bsdf.diffuse * float(std::max(0.0, facing));
    case tvkRender_material::kWireframe: {
        const bool back = dot(hit.ng, wo) < 0.0;
        // Wire width in pixels of the camera's cone; without one, in thousandths of a unit.
        const double half = 0.5 * double(mat.wire_width) * (cone_width > 0.0 ? cone_width : 1e-3);
        const bool wire = scene_.edge_distance(hit) <= half;
        through = wire || back ? none : mat.base_transmission;
        if (back)
            return wire ? mat.back_wire_colour : mat.back_base_colour;
        return wire ? mat.wire_colour : mat.flat_colour;
    }
    case tvkRender_material::kToon: {
        through = none;
        if (tvk_toon_contour(scene_, mat, hit, wo, cone_width, u_ring))
            return mat.wire_colour;
        if (mat.opacity > 0.f) {
            // Environment shadows: one ray toward a cosine-distributed direction of the side
            // seen; where it is blocked the colour darkens by the shadow multiplier.
            tvkVector n = dot(hit.ng, wo) < 0.0 ? -hit.ng : hit.ng;
            tvkVector frame[3];
            tvk_make_frame(n, frame);
            const float r = std::sqrt(u);
            float sin_phi, cos_phi;
            tvk_sincos_turns(u2, sin_phi, cos_phi);
            const tvkVectorf local(r * cos_phi, r * sin_phi, std::sqrt(std::max(0.f, 1.f - u)));
            const tvkVector d = to_world(frame, local).normalized();
            tvkSurface_hit side = hit;
            side.ng = n;
            const float open = scene_.transmittance(tvk_leave_surface(side, d), d, 1e30, 0.0, hit.time);
            return mat.flat_colour * (1.f - mat.opacity * (1.f - open));
        }
        return mat.flat_colour;
    }
    default:
        through = none;
        return none;
    }
}

tvkVectorf tvkPath_tracer::trace_path(const tvkVector& origin, const tvkVector& direction,
                                      const Path_request& request) const
{
    tvkSample_stream& samples = request.samples;
    if (request.first_hit)
        *request.first_hit = tvkSurface_hit();
    if (request.alpha)
        *request.alpha = 0.f;
    Path_state path;
    path.origin = origin;
    // A first hit found beforehand was traced along the unit direction the caller passes.
    path.direction = request.traced ? direction : direction.normalized();
    path.scattered = !request.camera;
    path.last_point = origin;
    if (const Scatter_origin* from = request.scattered_from) { // the ray left an event the caller drew
        path.last_delta = false;
        path.last_pdf = from->pdf;
        path.last_point = from->point;
        path.last_horizon = from->normal;
        path.last_opaque = true;
    }
    if (request.pixel_cone)
        scene_.camera().pixel_cone(path.cone_width, path.cone_spread);
    path.time = request.time >= 0.f ? request.time
                : request.source    ? scene_.shutter_share(request.source->time)
                                    : 0.f;
    const int events_before = request.events_before;
    // The caller brings what surfaces reflect (and emit) itself: only shadow catchers are shaded.
    const bool environment_only = request.scattered_from && request.scattered_from->environment_only;
    // The studio ground takes part at the camera ray's first hit, and further where it lights.
    const bool ground = scene_.ground().enabled, ground_lights = ground && scene_.ground().illumination;
    const Traced_hit* traced = request.traced;
    // Every field is written by a hit before it is read; a miss ends the path.
    Uncleared<tvkSurface_hit> hit_room;
    tvkSurface_hit& hit = hit_room.value;
    // The lobes the path goes on through when an installed illumination answered the diffuse
    // one at the first hit. The lobes keep the address of the BSDF they were prepared from, so
    // its copy lives as long as they do. Made once a path: the other vertices do not use them.
    Uncleared<tvkBsdf> others;
    tvkBsdf_lobes other_lobes;
    for (int depth = 0;; ++depth) {
        bool hit_something;
        if (traced) { // the first ray's hit, found beforehand (rays past it are traced here)
            hit_something = traced->found;
            if (hit_something)
                hit = *traced->hit;
            traced = nullptr;
        } else {
            hit_something = scene_.intersect(path.origin, path.direction, 1e30, hit, 0.0, path.time);
        }
        if (hit_something)
            if (const tvkVectorf* absorption = path.media.top_absorption())
                path.throughput = mul(path.throughput, attenuation(*absorption, hit.t));
        double ground_t = 0.0;
        if (ground && ((request.camera && depth == 0) || ground_lights) &&
            scene_.ground_crossing(path.origin, path.direction,
                                   hit_something ? hit.t * (1.0 - 1e-4)
                                                 : 1e30, // a real floor at the same height wins
                                   ground_t)) {
            meet_studio_ground(path, request, depth, ground_t);
            break;
        }
        if (!hit_something) {
            escape(path, request, depth);
            break;
        }
        if (depth == 0) {
            if (request.alpha)
                *request.alpha = 1.f;
            if (request.first_hit)
                *request.first_hit = hit;
        }
        if (hit.material < 0)
            break; // geometry without a material absorbs

        const tvkVector wo = -path.direction;
        // Which side the ray arrives on; the flipped normal's products with wo are this one's
        // negated, to the bit.
        const double facing = dot(hit.ng, wo);
        path.cone_width += path.cone_spread * hit.t;
        const int event = depth + events_before;
        // The light choice and the lobe choice (u3) share one pair; a composite's layer
        // choices take u3 first and hand on what is left of it.
        float u_light, u3;
        if (event < settings_.max_depth && !(depth == 0 && request.first_event_prepared))
            samples.prepare(bounce_pair(event, kChoicePair), kEventSet); // it may scatter: its pairs at once
        samples.start_pair(bounce_pair(event, kChoicePair));
        samples.get2d(u_light, u3);
        if (path.carried_u >= 0.f) {
            u3 = path.carried_u;
            path.carried_u = -1.f;
        }
        const tvkRender_material* mat = &scene_.material(hit.material);
        if (mat->overlay_count > 0 || mat->fade || mat->kind != tvkRender_material::kScattering ||
            environment_only) {
            const Surface_step step = special_surface(path, request, depth, hit, facing, u_light, u3, mat);
            if (step == Surface_step::end)
                break;
            if (step == Surface_step::pass)
                continue;
        }
        if (tvk_luminance(mat->emission) > 0.f)
            surface_emission(path, request, depth, hit, *mat, wo);
        if (event >= settings_.max_depth)
            break;

        // Every surface is shaded from the side the ray arrives on (CAD meshes are often open
        // or inconsistently wound); for closed dielectrics the path's media say whether this
        // crossing enters or leaves, and so which index lies beyond.
        // The hit itself turns to the side seen: below, only a bump map asks for it as found.
        tvkSurface_hit& shading = hit;
        const bool flipped = facing < 0.0;
        if (flipped) {
            hit.ng = -hit.ng;
            hit.ns = -hit.ns;
        }
        const double facing_shading = std::fabs(facing); // dot(shading.ng, wo) but for -0
        const double cone_cos = std::max(0.2, facing_shading);
        tvkBsdf bsdf = scene_.shading_bsdf(*mat, shading, path.cone_width / cone_cos);
        const bool opaque = !has_transmission(bsdf);
        if (mat->bump_texture >= 0 || mat->bump_procedural >= 0)
            shading.ns = bumped_normal(scene_, *mat, hit, flipped, path.cone_width / cone_cos);
        int inside_at = -1;
        float entered_ior = 1.f;
        const bool volume = !opaque && !bsdf.thin;
        if (volume)
            cross_medium(path, *mat, shading, wo, bsdf, u3, inside_at, entered_ior);
        tvkVector frame[3];
        tvk_make_frame(shading.ns, frame);
        if (mat->tangent_field >= 0)
            align_to_tangent(*mat, hit, scene_.instance_transform(hit.instance), frame);

        // With an installed illumination the camera hit's diffuse light is (partly) its answer,
        // and so is a diffuse child ray's first hit where it shades those (a path that is not
        // the camera's has a source only then); the path goes on only through the other lobes.
        Seam seam;
        tvkVectorf ambient;
        const bool installed = (request.camera || request.source) && depth == 0 &&
                               external_.load(std::memory_order_relaxed) &&
                               external_ambient(shading, path.origin, bsdf, request.source, request.camera,
                                                samples, ambient, seam);
        // Prepared once for the light samples and the bounce.
        const tvkVectorf wo_local = to_local(frame, wo);
        tvkBsdf_lobes lobes;
        lobes.prepare(bsdf, wo_local);
        bool others_scatter = false;
        if (installed) {
            others.value = bsdf;
            others.value.diffuse = {0.f, 0.f, 0.f};
            others_scatter = other_lobes.prepare(others.value, wo_local);
            seam.other_lobes = &other_lobes; // the light samples weigh these too
        }
        // The light choice's weights here; light the bounce finds is weighed with the same. A
        // scene whose lights are not weighed at each point (one light, chosen with certainty)
        // never reads the lobe: a diffuse surface's stands for every surface there.
        const bool delta = tvk_bsdf_is_delta(bsdf);
        const bool weighed = scene_.light_choice_per_point();
        tvkLight_lobe lobe = weighed ? light_lobe(bsdf, wo, shading.ns, !opaque) : tvkLight_lobe{};
        if (weighed && !delta) // a delta surface samples no light, and its bounce's light needs no weight
            scene_.settle_light_choice(hit.p, opaque ? &shading.ng : nullptr, lobe);
        // Once the illumination has answered the diffuse lobe's lamps too, a light sample serves
        // only the other lobes: where none scatters (a plain diffuse surface) it brings nothing.
        const bool light_sample_serves = !(installed && seam.diffuse_direct && !others_scatter);
        if (!delta && scene_.has_lights() && light_sample_serves)
            add_light(path.result,
                      mul(path.throughput,
                          direct_light(shading, wo, bsdf, lobes, frame, opaque ? &shading.ng : nullptr, lobe,
                                       u_light, samples, event, seam)),
                      path.scattered, settings_.indirect_clamp);
        if (installed) {
            add_term(path.result, mul(path.throughput, ambient));
            bsdf.diffuse = {0.f, 0.f, 0.f};
            lobes = other_lobes; // prepared above for the same lobes
        }

        tvkBsdf_sample s;
        float u1, u2;
        samples.start_pair(bounce_pair(event, kDirectionPair));
        samples.get2d(u1, u2);
        const bool chosen = request.camera && depth == 0 && !opaque && tvk_bsdf_is_delta(bsdf) &&
                            camera_glass_sample(lobes, u1, u2, u3, s);
        if (!chosen && !lobes.sample(u1, u2, u3, s))
            break;
        // A sample that cannot be weighed ends the path; the light gathered so far stays.
        if (!finite(s.weight) || (!s.delta && !usable_pdf(s.pdf)))
            break;
        // A unit vector to single-precision roundings (s.wi is one, the frame orthonormal): the
        // ray, its offset and the next vertex take it as it comes, as light samples' directions.
        const tvkVector next = to_world(frame, s.wi);
        // Shading normals can send a sample to the wrong side of the real surface: a reflection
        // must stay on wo's side of the geometry and a transmission must cross it.
        const bool same_side = dot(next, shading.ng) * facing_shading > 0.0;
        if (s.transmitted == same_side)
            break;
        path.throughput = mul(path.throughput, s.weight);
        if (volume && s.transmitted) {
            if (inside_at < 0)
                path.media.enter(hit.material, entered_ior, mat->absorption);
            else
                path.media.remove(inside_at);
        }
        path.last_delta = s.delta;
        path.scattered_before_last = path.scattered;
        path.scattered = path.scattered || !s.delta;
        if (!s.delta && path.cone_spread < kScatteredConeSpread)
            path.cone_spread = kScatteredConeSpread; // a scattered path no longer resolves texels
        path.last_pdf = s.pdf;
        path.last_lobe = lobe;
        path.last_point = hit.p;
        path.last_horizon = shading.ng;
        path.last_opaque = opaque;
        path.origin = tvk_leave_surface(shading, next);
        path.direction = next;

        if (event >= settings_.russian_roulette_depth) {
            const float keep =
                std::min(0.95f, std::max({path.throughput.x, path.throughput.y, path.throughput.z}));
            samples.start_pair(bounce_pair(event, kRoulettePair));
            if (!(keep > 0.f) || samples.get1d() >= keep)
                break;
            path.throughput /= keep;
        }
    }
    tvkVectorf result = path.result;
    if (!std::isfinite(result.x) || !std::isfinite(result.y) || !std::isfinite(result.z))
        return {0.f, 0.f, 0.f};
    if (settings_.clamp > 0.f) {
        const float m = std::max({result.x, result.y, result.z});
        if (m > settings_.clamp)
            result *= settings_.clamp / m;
    }
    return result;
}

[[gnu::noinline]] void tvkPath_tracer::meet_studio_ground(Path_state& path, const Path_request& request,
                                                          int depth, double ground_t) const
{
    if (request.camera && depth == 0) {
        // The studio ground in front of everything else takes the camera ray.
        float ground_alpha = 0.f;
        request.samples.start_pair(bounce_pair(0, kGroundPair));
        path.result =
            ground_radiance(path.origin, path.direction, ground_t, request.samples, ground_alpha, path.time);
        if (request.alpha)
            *request.alpha = ground_alpha;
        return;
    }
    // Ground illumination: the floor sends up the light it shows. Light sampling never finds it
    // (it blocks the environment below instead), so this counts in full.
    request.samples.start_pair(bounce_pair(depth + request.events_before, kGroundPair));
    add_light(
        path.result,
        mul(path.throughput, ground_light(path.origin, path.direction, ground_t, request.samples, path.time)),
        path.scattered_before_last, settings_.indirect_clamp);
}

[[gnu::always_inline]] inline void tvkPath_tracer::escape(Path_state& path, const Path_request& request,
                                                          int depth) const
{
    const bool camera_ray = request.camera && depth == 0;
    const tvkVector& origin = path.origin;
    const tvkVector& direction = path.direction;
    const tvkEnvironment_map* env = scene_.environment();
    tvkVectorf plate;
    if (camera_ray && scene_.backplate_lookup(origin, direction, plate)) {
        add_term(path.result, mul(path.throughput, plate));
        return;
    }
    if (camera_ray && !scene_.environment_visible()) {
        add_term(path.result, mul(path.throughput, scene_.background()));
        return;
    }
    if (env && !env->empty()) {
        float env_pdf = 0.f;
        // Seen from the camera, directly or through mirrors and glass: the dome; light reaching
        // a scattering surface: the environment at infinity, as light sampling sees it.
        const tvkVectorf le =
            path.last_delta
                ? (request.camera ? scene_.environment_seen(origin, direction) : env->lookup(direction))
                : scene_.environment_radiance(path.last_point, direction,
                                              path.last_opaque ? &path.last_horizon : nullptr, env_pdf, true,
                                              path.last_lobe);
        const float weight = path.last_delta ? 1.f : power_heuristic(path.last_pdf, env_pdf);
        add_light(path.result, mul(path.throughput, le) * weight, path.scattered_before_last,
                  settings_.indirect_clamp);
    } else if (camera_ray) {
        add_term(path.result, scene_.background());
    }
}

[[gnu::noinline]] tvkPath_tracer::Surface_step
tvkPath_tracer::special_surface(Path_state& path, const Path_request& request, int& depth,
                                tvkSurface_hit& hit, double facing, float u_light, float& u3,
                                const tvkRender_material*& mat) const
{
    const tvkVector wo = -path.direction;
    const int event = depth + request.events_before;
    if (mat->overlay_count > 0 || mat->fade) {
        tvkSurface_hit seen = hit;
        if (facing < 0.0) {
            seen.ng = -hit.ng;
            seen.ns = -hit.ns;
        }
        const double footprint = path.cone_width / std::max(0.2, std::fabs(dot(seen.ng, wo)));
        const float presence = scene_.presence(hit.material, seen, footprint);
        if (u3 >= presence && path.passes < kMaxPasses) {
            // The surface is not there: the ray goes on as if it had missed it.
            ++path.passes;
            path.carried_u = std::min((u3 - presence) / (1.f - presence), 0.99999994f);
            if (depth == 0 && request.alpha)
                *request.alpha = 0.f;
            path.origin = tvk_leave_surface(hit, path.direction);
            --depth;
            return Surface_step::pass;
        }
        u3 = std::min(u3 / presence, 0.99999994f);
        mat = &scene_.material(scene_.choose_layer(hit.material, seen, footprint, u3));
    }
    const tvkRender_material& layer = *mat;
    // The caller brings what surfaces reflect (and emit) itself; a shadow catcher is passed.
    if (request.scattered_from && request.scattered_from->environment_only &&
        layer.kind != tvkRender_material::kShadowCatcher)
        return Surface_step::end;
    switch (layer.kind) {
    case tvkRender_material::kScattering:
        return Surface_step::shade;
    case tvkRender_material::kConstant:
        // Seen straight or through mirrors and glass; never a source of light for others.
        if (path.last_delta)
            add_term(path.result, mul(path.throughput, layer.flat_colour));
        return Surface_step::end;
    case tvkRender_material::kShadowCatcher:
        if (request.camera && depth == 0) {
            const tvkVector n = facing < 0.0 ? -hit.ng : hit.ng;
            float catcher_alpha = 0.f;
            request.samples.start_pair(bounce_pair(0, kGroundPair));
            path.result =
                catcher_radiance(path.origin, path.direction, hit.p, n, layer.flat_colour, 2, layer.bsdf.ior,
                                 layer.bsdf.specular, request.samples, catcher_alpha, path.time);
            if (request.alpha)
                *request.alpha = layer.clip ? catcher_alpha : 1.f;
            return Surface_step::end;
        }
        // Other rays do not see the catcher: they go on past it (it counts as an event).
        path.origin = tvk_leave_surface(hit, path.direction);
        return Surface_step::pass;
    default:
        break;
    }
    // Non-photoreal surfaces: a colour seen along the ray, and maybe the ray goes on.
    tvkVectorf through{0.f, 0.f, 0.f};
    float u_ring = 0.f, unused = 0.f;
    if (layer.kind == tvkRender_material::kToon) { // the path ends there: its direction pair is free
        request.samples.start_pair(bounce_pair(event, kDirectionPair));
        request.samples.get2d(u_ring, unused);
    }
    const tvkVectorf seen = nonphotoreal(layer, hit, wo, path.cone_width, request.camera && depth == 0, u3,
                                         u_light, u_ring, through);
    add_term(path.result, mul(path.throughput, seen));
    if (!(std::max({through.x, through.y, through.z}) > 0.f) || path.passes >= kMaxPasses)
        return Surface_step::end;
    ++path.passes;
    if (depth == 0 && request.alpha && layer.kind == tvkRender_material::kCutaway)
        *request.alpha = 0.f; // cut away: the pixel shows what lies behind
    path.throughput = mul(path.throughput, through);
    path.origin = tvk_leave_surface(hit, path.direction);
    --depth;
    return Surface_step::pass;
}

[[gnu::noinline]] void tvkPath_tracer::surface_emission(Path_state& path, const Path_request& request,
                                                        int depth, const tvkSurface_hit& hit,
                                                        const tvkRender_material& mat,
                                                        const tvkVector& wo) const
{
    const tvkVectorf le = emitted(mat, hit, wo);
    // A mesh light hidden in reflections is not seen through mirrors and glass; its light on
    // rough surfaces stays (those paths pair with light sampling). One hidden in caustics
    // lights nothing through mirrors and glass.
    const bool reflected = depth > 0 && path.last_delta && !path.scattered;
    const bool caustic = depth > 0 && path.last_delta && path.scattered;
    if (tvk_luminance(le) > 0.f && (!reflected || mat.emission_visible_in_reflections) &&
        (!caustic || mat.emission_visible_in_caustics) &&
        (depth > 0 || (request.camera ? mat.emission_visible_to_eye : request.first_emission))) {
        const float weight =
            path.last_delta
                ? 1.f
                : power_heuristic(path.last_pdf,
                                  float(scene_.light_samples_of(hit)) *
                                      scene_.emitter_pdf(path.last_point, hit,
                                                         path.last_opaque ? &path.last_horizon : nullptr,
                                                         path.last_lobe));
        add_light(path.result, mul(path.throughput, le) * weight, path.scattered_before_last,
                  settings_.indirect_clamp);
    }
}

[[gnu::noinline]] void tvkPath_tracer::cross_medium(Path_state& path, const tvkRender_material& mat,
                                                    tvkSurface_hit& shading, const tvkVector& wo,
                                                    tvkBsdf& bsdf, float& u3, int& inside_at,
                                                    float& entered_ior) const
{
    if (dot(shading.ns, wo) <= 0.0)
        shading.ns = shading.ng;
    inside_at = path.media.find(shading.material);
    float own = bsdf.ior > 0.f && std::isfinite(bsdf.ior) ? bsdf.ior : 1.5f;
    if (mat.abbe > 0.f) {
        if (path.channel < 0) {
            // One channel goes on, weighted by three; the lobe choice keeps the rest of u3.
            const int channel = std::min(2, int(u3 * 3.f));
            path.channel = channel;
            u3 = std::min(u3 * 3.f - float(channel), 0.99999994f);
            const tvkVectorf& t = path.throughput;
            const float kept = 3.f * (channel == 0 ? t.x : channel == 1 ? t.y : t.z);
            path.throughput = {channel == 0 ? kept : 0.f, channel == 1 ? kept : 0.f,
                               channel == 2 ? kept : 0.f};
        }
        static constexpr float kChannelWavelength[3] = {610.f, 550.f, 465.f};
        own = tvk_cauchy_ior(own, mat.abbe, kChannelWavelength[path.channel]);
    }
    const float outside = mat.outside_ior > 0.f
                              ? mat.outside_ior
                              : (inside_at < 0 ? path.media.top_ior() : path.media.ior_below(inside_at));
    entered_ior = own;
    bsdf.ior = inside_at < 0 ? own / outside : outside / own;
}

void tvkPath_tracer::render_pixel(int x, int y, int width, int height, int samples, tvkRandom& random,
                                  std::vector<float>& rgba) const
{
    if (!settings_.low_discrepancy) // the scrambled points need no generator
        random.seed(int32_t(y) * 65537 + x * 347 + int32_t(settings_.first_sample), x, y);
    tvkVectorf sum{0.f, 0.f, 0.f};
    float alpha_sum = 0.f, weight_sum = 0.f;
    const tvkSample_stream::Pixel_seed pixel{tvkSample_stream::pixel_seed(x, y, 0)};
    for (int s = 0; s < samples; ++s) {
        tvkVectorf rgb;
        float alpha = 0.f, weight;
        if (settings_.low_discrepancy) {
            tvkSample_stream stream(pixel, settings_.first_sample + uint32_t(s)); // pixel_sample, inline
            weight = camera_sample(stream, x, y, rgb, alpha);
        } else {
            tvkSample_stream independent(random);
            weight = camera_sample(independent, x, y, rgb, alpha);
        }
        sum += rgb * weight;
        alpha_sum += alpha * weight;
        weight_sum += weight;
    }
    // Divided by the weights' sum, which is the sample count unless the filter has negative
    // lobes; then a flat image stays flat at any sample count.
    const float inverse = weight_sum > 0.f ? 1.f / weight_sum : 0.f;
    // Engine images are stored bottom row first.
    float* out = &rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
    out[0] = sum.x * inverse;
    out[1] = sum.y * inverse;
    out[2] = sum.z * inverse;
    out[3] = alpha_sum * inverse;
}

// The arrays of render_block whose elements are constructed (streams, vectors, hits): made once
// a thread and render, not once a block.
struct tvkPath_tracer::Block_scratch {
    std::optional<tvkSample_stream> streams[kBlockPixels];
    tvkVector origins[kBlockPixels], directions[kBlockPixels];
    tvkSurface_hit hits[kBlockPixels];
};

void tvkPath_tracer::render_block(int x0, int y0, int x1, int y1, int width, int height, int samples,
                                  std::vector<float>& rgba, Block_scratch& scratch) const
{
    // Per pixel, the samples add up in the same order as in render_pixel (the same sums).
    const int columns = x1 - x0, count = columns * (y1 - y0);
    tvkVectorf sum[kBlockPixels];
    float alpha_sum[kBlockPixels] = {}, weight_sum[kBlockPixels] = {}, weight[kBlockPixels];
    std::optional<tvkSample_stream>* streams = scratch.streams;
    tvkVector *origins = scratch.origins, *directions = scratch.directions;
    tvkSurface_hit* hits = scratch.hits;
    bool found[kBlockPixels];
    // Each pixel's place and stream seed, worked out at its first sample for all the others.
    int xs[kBlockPixels], ys[kBlockPixels];
    uint32_t seeds[kBlockPixels];
    for (int i = 0; i < count; ++i)
        sum[i] = {0.f, 0.f, 0.f};
    tvkSample_stream* lanes[kBlockPixels];
    for (int s = 0; s < samples; ++s) {
        const tvkSample_stream::Sample_index index =
            tvkSample_stream::sample_index(settings_.first_sample + uint32_t(s));
        if (s == 0) {
            for (int i = 0; i < count; ++i) {
                xs[i] = x0 + i % columns;
                ys[i] = y0 + i / columns;
            }
            tvkSample_stream::pixel_seeds(xs, ys, count, 0, seeds);
        }
        for (int i = 0; i < count; ++i)
            lanes[i] = &streams[i].emplace(tvkSample_stream::Pixel_seed{seeds[i]}, index);
        // The pixels' positions in vector lanes, four pixels at a time.
        tvkSample_stream::prepare_pair(lanes, count, tvkSample_stream::kPixelPair);
        for (int i = 0; i < count; ++i) {
            double px, py;
            float u, v;
            // A unit direction (the camera normalises its rays): trace_path takes it as it is.
            weight[i] = camera_ray(*lanes[i], xs[i], ys[i], origins[i], directions[i], px, py, u, v);
        }
        scene_.intersect_coherent(count, origins, directions, 0.f, hits, found);
        // The camera hits' event pairs, prepared here for the whole block: each is a long
        // dependent chain of multiplies, which one after another in a loop overlap, while in
        // the path loop the first hit's shading waits for its own.
        const bool prepared = settings_.max_depth > 0;
        if (prepared)
            for (int i = 0; i < count; ++i)
                if (found[i])
                    lanes[i]->prepare(bounce_pair(0, kChoicePair), kEventSet);
        for (int i = 0; i < count; ++i) {
            const Traced_hit traced{&hits[i], found[i]};
            float alpha = 0.f;
            const tvkVectorf rgb = trace_path(origins[i], directions[i],
                                              {.samples = *streams[i],
                                               .alpha = &alpha,
                                               .camera = true,
                                               .pixel_cone = true,
                                               .traced = &traced,
                                               .first_event_prepared = prepared});
            sum[i] += rgb * weight[i];
            alpha_sum[i] += alpha * weight[i];
            weight_sum[i] += weight[i];
        }
    }
    for (int i = 0; i < count; ++i) {
        const int x = x0 + i % columns, y = y0 + i / columns;
        const float inverse = weight_sum[i] > 0.f ? 1.f / weight_sum[i] : 0.f;
        float* out = &rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
        out[0] = sum[i].x * inverse;
        out[1] = sum[i].y * inverse;
        out[2] = sum[i].z * inverse;
        out[3] = alpha_sum[i] * inverse;
    }
}

bool tvkPath_tracer::render(int width, int height, int samples, int threads, std::vector<float>& rgba,
                            const std::atomic<bool>* stop, const std::function<bool()>& should_stop) const
{
    if (width <= 0 || height <= 0 || samples <= 0)
        return false;
    rgba.assign(size_t(width) * size_t(height) * 4, 0.f);
    threads = std::clamp(threads, 1, 256);
    // Square tiles in rows, handed out in order: threads work on neighbouring tiles at once,
    // so the geometry and lights they touch stay warm in the shared caches.
    constexpr int kTile = 32;
    const int columns = (width + kTile - 1) / kTile, rows = (height + kTile - 1) / kTile;
    std::atomic<int> next{0};
    std::atomic<bool> stopped{false};
    // Camera rays of a block of pixels are traced together (one coherent stream through the
    // tree) where each sample has one: low-discrepancy numbers (the independent generator is
    // drawn pixel by pixel), no extra lens samples, and nothing moving (in a scene in motion
    // each camera ray has a time of its own).
    const bool coherent =
        settings_.low_discrepancy && scene_.camera().lens_samples() <= 1 && !scene_.in_motion();
    auto worker = [&] {
        tvk_render_thread_setup();
        tvkRandom random;
        const std::unique_ptr<Block_scratch> scratch = coherent ? std::make_unique<Block_scratch>() : nullptr;
        for (;;) {
            if (stopped.load(std::memory_order_relaxed) || (stop && stop->load(std::memory_order_relaxed)) ||
                (should_stop && should_stop())) {
                stopped = true;
                return;
            }
            const int tile = next.fetch_add(1);
            if (tile >= columns * rows)
                return;
            const int x0 = (tile % columns) * kTile, y0 = (tile / columns) * kTile;
            const int x_end = std::min(width, x0 + kTile), y_end = std::min(height, y0 + kTile);
            if (coherent) {
                for (int by = y0; by < y_end; by += kBlockSide)
                    for (int bx = x0; bx < x_end; bx += kBlockSide)
                        render_block(bx, by, std::min(x_end, bx + kBlockSide),
                                     std::min(y_end, by + kBlockSide), width, height, samples, rgba,
                                     *scratch);
                continue;
            }
            for (int y = y0; y < y_end; ++y)
                for (int x = x0; x < x_end; ++x)
                    render_pixel(x, y, width, height, samples, random, rgba);
        }
    };
    tvkTask_group group;
    for (int t = 1; t < threads; ++t)
        tvkThread_pool::engine().submit(worker, &group);
    worker();
    group.wait();
    return !stopped.load();
}

tvkVectorf tvkPath_tracer::background_seen(const tvkVector& origin, const tvkVector& direction) const
{
    tvkVectorf plate;
    if (scene_.backplate_lookup(origin, direction, plate))
        return plate;
    const tvkEnvironment_map* env = scene_.environment();
    if (env && !env->empty() && scene_.environment_visible())
        return scene_.environment_seen(origin, direction);
    return scene_.background();
}

tvkVectorf tvkPath_tracer::ground_light(const tvkVector& origin, const tvkVector& direction, double t,
                                        tvkSample_stream& samples, float time) const
{
    const tvkGround& ground = scene_.ground();
    const tvkVectorf shown = scene_.environment_seen(origin, direction);
    if (!(tvk_luminance(shown) > 0.f))
        return {0.f, 0.f, 0.f};
    const tvkVector p = origin + direction * t;
    const float visible =
        shadow_visibility(p, tvkVector(0, 1, 0), std::max(1, ground.shadow_samples), samples, time);
    return visible >= 0.f ? shown * visible : shown;
}

float tvkPath_tracer::shadow_visibility(const tvkVector& p, const tvkVector& n, int shadow_samples,
                                        tvkSample_stream& samples, float time) const
{
    if (shadow_samples <= 0 || !scene_.has_lights())
        return -1.f;
    const tvkVector start = offset_origin(p, n, n);
    const tvkVector& sharp = scene_.ground().sharp_direction;
    const bool sharp_environment = dot(sharp, n) > 0.0;
    // The light a draw brings p (luminance, cosine-weighted, over its pdf); -1 when it found no
    // light above p or cannot be weighed. u0, u1: stratified over the draws of one kind, so a
    // camera sample's few draws reach every light and every part of the sky.
    const auto draw = [&](int i, int draws, tvkRender_scene::Light_sample& ls) {
        const float u0 = stratified(i, samples.get1d(), draws);
        float u1, u2;
        samples.get2d(u1, u2);
        u1 = stratified(i, u1, draws);
        if (!scene_.sample_light(p, u0, u1, u2, ls, &n))
            return -1.0;
        const double cos_theta = dot(ls.direction, n);
        if (cos_theta <= 0.0 || (!ls.delta && !usable_pdf(ls.pdf)))
            return -1.0;
        const double weight =
            double(tvk_luminance(ls.radiance)) * cos_theta / (ls.delta ? 1.0 : double(ls.pdf));
        return std::isfinite(weight) ? weight : -1.0;
    };
    // Share of the light reaching p that the model takes away: the light the shadow draws find
    // blocked over the light they drew, as the two sums of the same draws. But a camera sample
    // whose few draws all fell where little light comes from (the sky near the horizon, say)
    // would divide by their small sum, and one of them blocked would turn an open ground black
    // for that sample: specks that only many samples wash out. So the sum divided by is at
    // least half the light such draws bring on average, which further draws without rays (no
    // tracing) weigh; a blocked draw of little light then darkens by about its share. Where no
    // ray is blocked the ground shows the background as it is, and draws that carry their share
    // of the light, or all agree (every ray blocked), give what the two sums give. The further
    // draws are made only when some rays were blocked and some not.
    double blocked = 0.0, drawn = 0.0, arriving = 0.0;
    // Draws that found a light's direction where it brings nothing (a dark texel beside a bright
    // one the filtered picture leaks into): shadow rays without a weight, counted only when no
    // draw had one, so such a draw does not read as a point no light reaches (unshadowed).
    double unweighted_lit = 0.0;
    int unweighted = 0;
    for (int i = 0; i < shadow_samples; ++i) {
        tvkRender_scene::Light_sample ls;
        const double weight = draw(i, shadow_samples, ls);
        if (weight < 0.0)
            continue; // no light drawn: it brings p nothing, blocked or not
        arriving += weight;
        drawn += weight;
        tvkVector toward;
        double reach;
        if (!ls.shadow_ray(p, start, toward, reach)) {
            blocked += weight;
            continue;
        }
        // Sharp shadows: the environment's light is tested along its one mean direction.
        if (ls.distance >= 1e29 && sharp_environment)
            toward = sharp;
        const double through = double(scene_.transmittance(start, toward, reach, 0.0, time));
        blocked += weight * (1.0 - through);
        if (!(weight > 0.0)) {
            unweighted_lit += through;
            ++unweighted;
        }
    }
    if (!(drawn > 0.0))
        return unweighted > 0 ? float(unweighted_lit / unweighted) : -1.f;
    if (!(blocked > 0.0))
        return 1.f;
    if (blocked >= drawn)
        return 0.f; // every draw blocked: the draws agree on a shadow
    const int more = std::max(0, kArrivingLightDraws - shadow_samples);
    for (int i = 0; i < more; ++i) {
        tvkRender_scene::Light_sample ls;
        arriving += std::max(0.0, draw(i, more, ls));
    }
    const double mean_arriving = arriving / double(shadow_samples + more);
    const double divisor = std::max(drawn, kLeastDrawnShare * shadow_samples * mean_arriving);
    return float(std::clamp(1.0 - blocked / divisor, 0.0, 1.0));
}

tvkVectorf tvkPath_tracer::ground_radiance(const tvkVector& origin, const tvkVector& direction, double t,
                                           tvkSample_stream& samples, float& alpha, float time) const
{
    const tvkGround& ground = scene_.ground();
    const tvkVector p = origin + direction * t;
    // The studio ground: a faint mirror image of the model (dielectric Fresnel of a glossy floor).
    const float reflection = ground.reflections ? 1.f : 0.f;
    return catcher_radiance(origin, direction, p, tvkVector(0, 1, 0), ground.shadow_colour,
                            ground.shadows ? std::max(1, ground.shadow_samples) : 0, 1.5f,
                            tvkVectorf(reflection, reflection, reflection), samples, alpha, time);
}

tvkVectorf tvkPath_tracer::catcher_radiance(const tvkVector& origin, const tvkVector& direction,
                                            const tvkVector& p, const tvkVector& n,
                                            const tvkVectorf& shadow_colour, int shadow_samples,
                                            float reflection_ior, const tvkVectorf& reflection,
                                            tvkSample_stream& samples, float& alpha, float time) const
{
    tvkVectorf colour = background_seen(origin, direction);
    alpha = 0.f;
    const tvkVector start = offset_origin(p, n, n);

    const float visibility = shadow_visibility(p, n, shadow_samples, samples, time);
    if (visibility >= 0.f) {
        colour = colour * visibility + shadow_colour * (1.f - visibility);
        alpha = 1.f - visibility;
    }
    if (std::max({reflection.x, reflection.y, reflection.z}) > 0.f) {
        const tvkVector mirrored = direction - n * (2.0 * dot(direction, n));
        tvkSurface_hit hit;
        if (scene_.intersect(start, mirrored, 1e30, hit, 0.0, time)) {
            const float fresnel = tvk_fresnel_dielectric(float(-dot(direction, n)), reflection_ior);
            const tvkVectorf weight = reflection * fresnel;
            tvkSample_stream mirror_samples = samples.branch(kMirrorImageSalt);
            const tvkVectorf reflected =
                trace_path(start, mirrored, {.samples = mirror_samples, .camera = true, .time = time});
            colour = mul(colour, tvkVectorf(1.f, 1.f, 1.f) - weight) + mul(reflected, weight);
            alpha = std::max(alpha, std::max({weight.x, weight.y, weight.z}));
        }
    }
    return colour;
}
