// Unidirectional path tracing with next-event estimation and multiple importance sampling of
// lights, the environment and the surfaces' scattering.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "render/tvk_filter_sampler.h"
#include "render/tvk_render_scene.h"

class tvkBsdf_lobes;
class tvkIllum_api;
class tvkRandom;
class tvkRay;
class tvkSample_stream;
class tvkScene;
enum class tvkProbe_numbers : uint32_t;

struct tvkPath_settings {
    int max_depth = 6; // scattering events after the camera ray
    int russian_roulette_depth = 3;
    float clamp = 0.f; // > 0: clamp each sample's contribution (fireflies)
    // > 0: each term of indirect light (light that met a rough surface before the one it
    // lights, as a lamp seen in polished metal from a diffuse floor) is limited to this value
    // in its largest channel; direct light never is. Rare bright caustic paths otherwise stay
    // single bright pixels for hundreds of samples.
    float indirect_clamp = 0.f;
    // Where render() places its samples in a pixel (filter importance sampling).
    tvkFilter_sampler filter;
    // render() draws from scrambled low-discrepancy points; false: independent random numbers.
    bool low_discrepancy = true;
    // The first sample index render() takes of each pixel (a later set of samples of the same
    // points: benchmarks average several; 0 for images).
    uint32_t first_sample = 0;
};

class tvkPath_tracer
{
  public:
    tvkPath_tracer(const tvkRender_scene& scene, const tvkPath_settings& settings);

    // Radiance arriving at origin along -direction; alpha = 1 when a camera ray hit geometry;
    // first_hit receives the first surface hit (t = 0 and material -1 when nothing was hit).
    // source: the engine ray being traced, when there is one (its thread state reaches an
    // installed illumination).
    tvkVectorf radiance(const tvkVector& origin, const tvkVector& direction, tvkRandom& random,
                        float* alpha = nullptr, tvkSurface_hit* first_hit = nullptr,
                        tvkRay* source = nullptr) const;
    // The same, drawing every decision of the path from a sample stream (its camera pairs are
    // left to the caller, who placed the ray). pixel_cone: the ray is one of the scene camera's
    // (textures are filtered to a pixel's footprint).
    tvkVectorf radiance(const tvkVector& origin, const tvkVector& direction, tvkSample_stream& samples,
                        float* alpha = nullptr, tvkSurface_hit* first_hit = nullptr, tvkRay* source = nullptr,
                        bool pixel_cone = false) const;
    // Sample `index` of pixel (x, y) through the scene's camera: the position in the pixel by the
    // settings' filter, the lens point, then the path. Returns the sample's filter weight (1
    // unless the filter has negative lobes); rgb and alpha receive radiance and coverage.
    float pixel_sample(int x, int y, uint32_t index, tvkVectorf& rgb, float& alpha) const;

    // Radiance along a ray that starts on a surface (indirect light): the environment is seen
    // as it is, never the camera's backplate, background or studio ground. first_emission
    // false: the light the first surface met emits itself is left out (it is direct light,
    // which the light list's sampling gives), what it reflects is kept.
    // time: the ray's share of the shutter (moving objects are where it puts them).
    // events_before: scattering events the path had before this ray (the trace level counts
    // them too, so a child ray of a hit does not start a path of its own full length).
    // diffuse_source: the diffuse child ray being traced, when there is one: an installed
    // illumination that shades diffuse hits (tvkIllum_api::shades_diffuse_hits) answers the
    // diffuse lobe at its first hit.
    tvkVectorf secondary_radiance(const tvkVector& origin, const tvkVector& direction, tvkRandom& random,
                                  tvkSurface_hit* first_hit = nullptr, bool first_emission = true,
                                  float time = 0.f, int events_before = 0,
                                  tvkRay* diffuse_source = nullptr) const;

    // Where a secondary ray was scattered: the point, its surface's side there (the horizon of
    // light sampling) and the solid-angle pdf its direction was drawn with.
    struct Scatter_origin {
        tvkVector point, normal;
        float pdf = 0.f;
        // The path ends at the first surface it meets (which brings nothing): only the
        // environment and the studio ground's light reached straight away count.
        bool environment_only = false;
    };
    // As secondary_radiance without the first surface's emission, for a direction a surface at
    // from.point drew with from.pdf: the environment the ray reaches straight away is weighed
    // against light sampling from there (power heuristic), as the path's own bounces are, so
    // a caller that also samples the lights at from.point adds that strategy's weighted share.
    // The path counts the scattering events up to and including the one at from.point
    // (events_before: 1 for a camera hit's) toward the trace level, and draws its decisions
    // from the stream's pairs after that event's.
    tvkVectorf scattered_radiance(const tvkVector& origin, const tvkVector& direction,
                                  tvkSample_stream& samples, const Scatter_origin& from, float time = 0.f,
                                  int events_before = 1) const;
    // The power heuristic's weight of a sample drawn with pdf against a strategy of other_pdf.
    static float mis_weight(float pdf, float other_pdf);

    // The numbers an installed illumination draws from while it answers for a camera hit
    // (ambient and illuminate with the probe ray the tracer passes): the hit's sample of the
    // pixel in a point set of its own (tvkSample_stream::branch), its pairs laid out as a
    // scattering event's (kProbe... below) followed by the events of the paths it traces.
    // nullptr for any other ray, or outside such a call; the caller then draws from the ray's
    // own generator. Valid during the call only, on the calling thread.
    static tvkSample_stream* probe_samples(const tvkRay* ray);
    // The numbers the program's illuminations draw for a probe ray (tvk_probe_numbers,
    // shading/tvk_tracer_calls.h): a point set of each kind branched from the probe's, or the
    // probe's own generator when the sample draws independent numbers. False for other rays.
    static bool probe_numbers(tvkRay* ray, tvkProbe_numbers kind, int index, float& u, float& v);
    // Pairs of the probe's first event: the light choice and the light point of an ambient
    // light sample, the probe's own direction, the ambient path's first direction, and the
    // light choice and light point of illuminate.
    static constexpr int kProbeLightChoicePair = 0, kProbeLightPointPair = 1, kProbeDirectionPair = 2,
                         kProbePathPair = 3, kProbeLampChoicePair = 4, kProbeLampPointPair = 5;

    // An illumination the program installed (realtime GI, caches): at the camera hit, the
    // diffuse lobe's environment and indirect light come from its ambient operation and its
    // direct light from its illuminate operation where that answers (engine/README.md,
    // "Installed illumination"). nullptr: the engine's own path tracing throughout.
    // Callers serialise installs (the render state's lock); tracing threads read without one.
    void set_external_illumination(tvkIllum_api* illum, tvkScene* scene);

    // Renders samples per pixel into rgba (width * height * 4 floats, bottom row first, as
    // every engine image), on the calling thread and threads - 1 engine pool threads. Stops
    // early when *stop turns true or should_stop answers true (asked once a tile of 32 x 32
    // pixels). Returns false when stopped.
    bool render(int width, int height, int samples, int threads, std::vector<float>& rgba,
                const std::atomic<bool>* stop = nullptr, const std::function<bool()>& should_stop = {}) const;

  private:
    // What an installed illumination takes over at a camera hit.
    struct Seam {
        bool diffuse_ambient = false; // environment and indirect light of the diffuse lobe
        bool diffuse_direct = false;  // direct light of the other lights on the diffuse lobe
        // With diffuse_ambient: the lobes but the diffuse one, prepared toward the same wo.
        const tvkBsdf_lobes* other_lobes = nullptr;
    };
    // lobes: bsdf prepared toward wo; lobe: how the surface weighs the lights.
    tvkVectorf direct_light(const tvkSurface_hit& hit, const tvkVector& wo, const tvkBsdf& bsdf,
                            const tvkBsdf_lobes& lobes, const tvkVector frame[3], const tvkVector* horizon,
                            const tvkLight_lobe& lobe, float u_choice, tvkSample_stream& samples, int depth,
                            const Seam& seam) const;
    // The light samples after the first that a mesh light asks for (count in all), added to sum
    // in order. Rare: kept out of the path loop.
    void further_light_samples(const tvkSurface_hit& hit, const tvkVector& wo, const tvkBsdf& bsdf,
                               const tvkBsdf_lobes& lobes, const tvkVector frame[3], const tvkVector* horizon,
                               const tvkLight_lobe& lobe, const tvkRender_scene::Light_sample& ls, float u0,
                               float u1, float u2, int count, const Seam& seam, tvkVectorf& sum) const;
    // What a camera ray sees when it misses the scene: backplate, environment or background.
    tvkVectorf background_seen(const tvkVector& origin, const tvkVector& direction) const;
    // One light sample's share at a hit, its light strategy counting `count` samples.
    tvkVectorf light_term(const tvkSurface_hit& hit, const tvkVector& wo, const tvkBsdf& bsdf,
                          const tvkBsdf_lobes& lobes, const tvkVector frame[3],
                          const tvkRender_scene::Light_sample& ls, int count, const Seam& seam) const;
    // Light the studio ground sends up where a ray meets it at distance t (ground illumination).
    tvkVectorf ground_light(const tvkVector& origin, const tvkVector& direction, double t,
                            tvkSample_stream& samples, float time) const;
    // Share of the lights' light reaching p (above the plane of unit normal n) that nothing
    // blocks, from shadow_samples light-weighted shadow rays; -1 when no light reaches p.
    // time: the ray's share of the shutter (moving objects are where it puts them).
    float shadow_visibility(const tvkVector& p, const tvkVector& n, int shadow_samples,
                            tvkSample_stream& samples, float time) const;
    // A camera ray that meets the studio ground at distance t before any geometry.
    tvkVectorf ground_radiance(const tvkVector& origin, const tvkVector& direction, double t,
                               tvkSample_stream& samples, float& alpha, float time) const;
    // What a camera ray sees on a shadow catcher at p (normal n toward the camera): the
    // background behind it, darkened toward shadow_colour by the share of light the scene takes
    // away, plus a mirror image weighted by `reflection` (per channel); alpha is the shadow's
    // (and the reflection's) density.
    tvkVectorf catcher_radiance(const tvkVector& origin, const tvkVector& direction, const tvkVector& p,
                                const tvkVector& n, const tvkVectorf& shadow_colour, int shadow_samples,
                                float reflection_ior, const tvkVectorf& reflection, tvkSample_stream& samples,
                                float& alpha, float time) const;
    // A camera ray's first hit, traced beforehand with the other rays of its block (see
    // render_block).
    struct Traced_hit {
        const tvkSurface_hit* hit = nullptr; // when found
        bool found = false;
    };
    // The camera ray of one sample of pixel (x, y) drawn from samples; returns the filter's
    // weight. (px, py): the point on the image; (u, v): the lens point.
    float camera_ray(tvkSample_stream& samples, int x, int y, tvkVector& o, tvkVector& d, double& px,
                     double& py, float& u, float& v) const;
    // The share of the shutter a camera sample traces at, from its time pair; -1 (the
    // shutter's opening) when nothing in the scene moves.
    float camera_time(tvkSample_stream& samples) const;
    // One camera sample of pixel (x, y) drawn from samples (see pixel_sample).
    float camera_sample(tvkSample_stream& samples, int x, int y, tvkVectorf& rgb, float& alpha) const;
    // All samples of one pixel into rgba.
    void render_pixel(int x, int y, int width, int height, int samples, tvkRandom& random,
                      std::vector<float>& rgba) const;
    // All samples of the pixels [x0, x1) x [y0, y1) (at most kBlockPixels of them) into rgba, as
    // render_pixel gives them, with each sample's camera rays traced together first.
    // scratch: a thread's arrays for the block's streams and camera rays (made once a render).
    static constexpr int kBlockSide = 8, kBlockPixels = kBlockSide * kBlockSide;
    struct Block_scratch;
    void render_block(int x0, int y0, int x1, int y1, int width, int height, int samples,
                      std::vector<float>& rgba, Block_scratch& scratch) const;

    // What a non-photoreal surface (x-ray, cutaway, wireframe, toon) shows along a ray and
    // what it lets through (zero: the path ends there). u, u2: the path's choice numbers;
    // u_ring turns the toon contour's probe ring.
    tvkVectorf nonphotoreal(const tvkRender_material& mat, const tvkSurface_hit& hit, const tvkVector& wo,
                            double cone_width, bool camera_hit, float u, float u2, float u_ring,
                            tvkVectorf& through) const;
    // How a path is asked for. camera: the ray leaves the camera (backplate, background,
    // ground, lights hidden from the eye and an installed illumination apply to its first hit).
    // pixel_cone: the ray is one of the scene camera's, one pixel wide (textures are filtered
    // to it). time: the path's share of the shutter; negative: the source ray's (open without
    // one). traced: the first ray's hit, found beforehand along the direction, which is then a
    // unit vector (as normalized() makes it).
    struct Path_request {
        tvkSample_stream& samples;
        float* alpha = nullptr;
        tvkSurface_hit* first_hit = nullptr;
        tvkRay* source = nullptr;
        bool camera = false;
        bool first_emission = true;
        bool pixel_cone = false;
        float time = -1.f;
        int events_before = 0;
        const Scatter_origin* scattered_from = nullptr;
        const Traced_hit* traced = nullptr;
        // The caller prepared the sample pairs of the first hit's event already (a block does
        // for all its camera paths at once, where their long chains of hashing overlap).
        bool first_event_prepared = false;
    };
    // What a path carries from one vertex to the next, and the closed dielectrics it is in.
    class Media;
    struct Path_state;
    // The path loop: the common vertex (a scattering surface: emission, light sample, bounce,
    // roulette) inline, everything rarer in the functions below.
    tvkVectorf trace_path(const tvkVector& origin, const tvkVector& direction,
                          const Path_request& request) const;
    // The studio ground the path meets at distance ground_t before any geometry: the path
    // ends there.
    void meet_studio_ground(Path_state& path, const Path_request& request, int depth, double ground_t) const;
    // The light a ray that leaves the scene brings: backplate, background or environment.
    void escape(Path_state& path, const Path_request& request, int depth) const;
    // What a surface that is not a plain scattering one does with the path: partly present
    // surfaces and layers (mat becomes the layer to shade), non-photoreal kinds, constant
    // colours, shadow catchers. depth is stepped back where the path passes a surface.
    enum class Surface_step { shade, pass, end };
    Surface_step special_surface(Path_state& path, const Path_request& request, int& depth,
                                 tvkSurface_hit& hit, double facing, float u_light, float& u3,
                                 const tvkRender_material*& mat) const;
    // The light an emitting surface sends along the path.
    void surface_emission(Path_state& path, const Path_request& request, int depth, const tvkSurface_hit& hit,
                          const tvkRender_material& mat, const tvkVector& wo) const;
    // Into or out of a closed dielectric: the relative index on bsdf, a dispersive medium's
    // channel; inside_at and entered_ior say which crossing it is.
    void cross_medium(Path_state& path, const tvkRender_material& mat, tvkSurface_hit& shading,
                      const tvkVector& wo, tvkBsdf& bsdf, float& u3, int& inside_at,
                      float& entered_ior) const;
    // The diffuse lobe's light at a camera hit (camera) or at a diffuse child ray's first hit
    // (source is that ray) from the installed illumination: ambient (read
    // as irradiance, times albedo / pi) and illuminate (read as a white Lambertian surface's
    // direct radiance, times albedo). seam says which of the two answered; false when ambient
    // gave none (the path then goes on as usual). The probe ray carries a cosine-distributed
    // direction.
    // samples: the camera path's stream; the illumination draws from a branch of it.
    bool external_ambient(const tvkSurface_hit& hit, const tvkVector& origin, const tvkBsdf& bsdf,
                          tvkRay* source, bool camera, tvkSample_stream& samples, tvkVectorf& out,
                          Seam& seam) const;
    // The probe of a diffuse child ray's first hit: it stands for the child's hit (the child's
    // parent, depths, importance, type), as the camera's probe stands for the camera hit.
    static void fill_child_probe(tvkRay& probe, const tvkRay& source);

    // The installed illumination and its scene, published together: a reader never pairs one
    // install's illumination with another's scene. Published records live as long as the tracer.
    struct External {
        tvkIllum_api* illum = nullptr;
        tvkScene* scene = nullptr;
    };

    const tvkRender_scene& scene_;
    tvkPath_settings settings_;
    std::atomic<const External*> external_{nullptr};
    std::vector<std::unique_ptr<External>> published_; // written by set_external_illumination only
};
