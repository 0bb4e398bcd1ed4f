// The engine ray. Every field here is plain data: renderers, samplers and the lighting caches
// read and write them directly between calls to the tracing operations.
//
// Ray types: 1 camera, 8 diffuse/ambient sample, 16 light/shadow (occlusion: the first hit
// ends the search), 256 photon/emission.
#pragma once
#include <cstddef>
#include <cstdint>

#include "math/tvk_vector.h"
#include "base/tvk_random.h"
#include "base/tvk_ray_flags.h"
#include "base/tvk_types.h"

class tvkMatrix;
struct tvkThread_state;

enum tvkRay_type : int { tvkRAY_CAMERA = 1, tvkRAY_DIFFUSE = 8, tvkRAY_SHADOW = 16, tvkRAY_PHOTON = 256 };

class tvkRay
{
  public:
    // ---- geometry ----
    tvkVector origin;
    tvkVector direction;
    tvkVector P;               // hit point
    tvkVector N;               // shading normal at the hit
    tvkVector Ng;              // unit geometric normal at the hit
    tvkVector Ng_unnormalised; // geometric normal as the triangle test found it
    double d = 0.0;            // hit distance
    double max_length = 1e20;  // nearest hit so far / search limit
    // How far a ray leaving this ray's hit starts off the surface, along Ng: the hit's error
    // bound, set with every hit (a caller may raise it before making children). Children of
    // new_ray take it, and the engine applies it when they are traced.
    double surface_offset = 0.0;
    double start_offset = 1e-5; // minimum distance a hit must have (every trace honours it)
    double distance_limits[2] = {0.0, 0.0};
    int hit_triangle = -1;
    float hit_u = 0.f, hit_v = 0.f;
    uint32_t triangle_tests = 0; // acceleration queries made for this ray (statistics)

    // ---- hit ----
    tvkObject* hit_object = nullptr;
    tvkObject* hit_instance = nullptr;
    const tvkMatrix* hit_instance_transform = nullptr; // world matrix of the hit object's placement
    tvkMaterial* hit_material = nullptr;
    // With a fade ("tvk_fade") hit material: the material in the object's next slot, which the
    // fade shows through.
    tvkMaterial* second_material = nullptr;
    int sub_id = 0;
    tvkScene* scene = nullptr;

    // ---- depths ----
    int depth = 0;         // generation depth
    int diffuse_depth = 0; // signed; -1 is meaningful to the lighting caches
    int photon_bounces = 0;

    // ---- weights ----
    float importance = 1.f;
    float child_importance = 1.f;
    float importance_weight = 1.f;
    float weights[2] = {1.f, 1.f};
    float diffuse_weight = 1.f;
    void* diffuse_shading = nullptr;

    // ---- flags ----
    int type = tvkRAY_CAMERA;
    uint8_t result_flags = 0; // bit 0: the sample must not contribute; bit 1: back side
    uint8_t traced_flags = 0; // bit 0: traced
    uint32_t flags = 0;       // emission and tracer flags

    // ---- links ----
    tvkRay* parent = nullptr;
    int sample_tag = 0;
    void* context = nullptr; // the parent's shading context, copied to children
    tvkObject* current_object = nullptr;
    tvkLight* light = nullptr;
    void* medium = nullptr;

    // ---- identifiers ----
    uint32_t hit_id = 0;
    uint32_t end_of_path = 0;
    uint32_t mark = 0;

    // ---- pass ----
    int pass = 0;
    float time = 0.f;
    float alpha = 0.f; // coverage of the last primary sample
    bool ambient_sampling = true;

    // ---- results for samplers ----
    float coverage = 0.f;
    double hit_distance = 0.0;
    tvkVector hit_normal;

    // ---- shading ----
    void* shading_data = nullptr;
    tvkVector T1, T2;     // tangents around N (compute_basis_vectors)
    tvkVector dPdx, dPdy; // ray differentials at the hit

    // ---- per-thread ----
    tvkRandom random;
    tvkThread_state* thread = nullptr;
    void* engine_state = nullptr; // the scene's tracing state; set by tvk_get_primary_ray

    // ---- operations (pixels: origin top-left, y down; (x + 0.5, y + 0.5) is the centre) ----
    // Camera ray through pixel (x + dx, y + dy) of the current image size.
    void make_primary_ray(double x, double y, double dx, double dy);
    // Nearest hit of that ray: hit object, position, distance, normals, material.
    bool intersect_primary(double x, double y, double dx, double dy);
    // Nearest hit along origin/direction up to max_length.
    bool intersect();
    // Full shading along origin/direction into rgb; false on a miss (rgb = what was seen).
    bool trace(float rgb[3]);
    // Camera sample through sub-pixel (sx + dx, sy + dy): RGB into out, coverage into alpha,
    // depth and normal into hit_distance / hit_normal. False when there is no scene to trace.
    bool trace_primary(float* out, double sx, double sy, double dx, double dy);
    // Traces this (child) ray along its direction: radiance into rgb, hit length into d;
    // false on a miss. A diffuse (ambient) ray leaves out the light its first hit emits.
    bool trace_diffuse(float rgb[3]);
    // Child ray of a type, starting at this ray's hit point. Children come from a per-thread
    // pool; delete_ray hands one back (on any thread).
    tvkRay* new_ray(int child_type);
    void delete_ray(tvkRay* child);
    // Tangents T1, T2 around N.
    void compute_basis_vectors();
    // dPdx, dPdy: how the hit point moves from one pixel to the next (x right, y down). For a
    // camera ray's hit (depth 0) the neighbouring pixels' rays met with the hit's tangent
    // plane; for other hits a pixel's footprint at the hit's distance along T1 and T2.
    void compute_ray_differentials();
    // Width of one pixel's footprint at the hit (0 when unknown).
    float compute_direct_pixel_size();
};
