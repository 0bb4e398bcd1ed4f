// Unidirectional path tracing with next-event estimation and multiple importance sampling of
// lights, the environment and the surfaces' scattering.
#pragma once
#include <atomic>
#include <functional>
#include <vector>

#include "render/tvk_render_scene.h"

class tvkIllum_api;
class tvkRandom;
class tvkRay;
class tvkScene;

struct tvkPath_settings {
    int max_depth = 6;           // scattering events after the camera ray
    int russian_roulette_depth = 3;
    float clamp = 0.f;           // > 0: clamp each sample's contribution (fireflies)
};

class tvkPath_tracer {
public:
    tvkPath_tracer(const tvkRender_scene& scene, const tvkPath_settings& settings);

    // Radiance arriving at origin along -direction; alpha = 1 when a camera ray hit geometry;
    // first_hit receives the first surface hit (t = 0 and material -1 when nothing was hit).
    // source: the engine ray being traced, when there is one (its thread state reaches an
    // installed illumination).
    tvkVectorf radiance(const tvkVector& origin, const tvkVector& direction, tvkRandom& random,
                        float* alpha = nullptr, tvkSurface_hit* first_hit = nullptr, tvkRay* source = nullptr) const;

    // Radiance along a ray that starts on a surface (indirect light): the environment is seen
    // as it is, never the camera's backplate, background or studio ground.
    tvkVectorf secondary_radiance(const tvkVector& origin, const tvkVector& direction, tvkRandom& random,
                                  tvkSurface_hit* first_hit = nullptr) const;

    // An illumination the program installed (realtime GI, caches): at the camera hit, diffuse
    // indirect light comes from its ambient operation instead of further paths. nullptr: the
    // engine's own path tracing throughout.
    void set_external_illumination(tvkIllum_api* illum, tvkScene* scene);

    // Renders samples per pixel into rgba (width * height * 4 floats, bottom row first, as
    // every engine image), with `threads` worker threads. Stops early when *stop turns true or
    // should_stop answers true (asked once a row). Returns false when stopped.
    bool render(int width, int height, int samples, int threads, std::vector<float>& rgba,
                const std::atomic<bool>* stop = nullptr, const std::function<bool()>& should_stop = {}) const;

private:
    tvkVectorf direct_light(const tvkSurface_hit& hit, const tvkVector& wo, const tvkBsdf& bsdf,
                            const tvkVector frame[3], tvkRandom& random) const;
    // What a camera ray sees when it misses the scene: backplate, environment or background.
    tvkVectorf background_seen(const tvkVector& origin, const tvkVector& direction) const;
    // A camera ray that meets the studio ground at distance t before any geometry.
    tvkVectorf ground_radiance(const tvkVector& origin, const tvkVector& direction, double t, tvkRandom& random,
                               float& alpha) const;
    void render_rows(int width, int height, int samples, int first_row, int row_step, std::vector<float>& rgba,
                     std::atomic<bool>& stopped, const std::atomic<bool>* stop,
                     const std::function<bool()>& should_stop) const;

    // The path loop; camera: the ray leaves the camera (backplate, background, ground, lights
    // hidden from the eye and an installed illumination apply to its first hit).
    tvkVectorf trace_path(const tvkVector& origin, const tvkVector& direction, tvkRandom& random, float* alpha,
                          tvkSurface_hit* first_hit, tvkRay* source, bool camera) const;
    // Diffuse indirect light at a camera hit from the installed illumination; false when it
    // gave none (the path then goes on as usual).
    // The answer is irradiance; the probe ray carries a cosine-distributed direction.
    bool external_ambient(const tvkSurface_hit& hit, const tvkVector& origin, const tvkBsdf& bsdf, tvkRay* source,
                          tvkVectorf& out) const;

    const tvkRender_scene& scene_;
    tvkPath_settings settings_;
    std::atomic<tvkIllum_api*> external_{nullptr};
    tvkScene* external_scene_ = nullptr;
};
