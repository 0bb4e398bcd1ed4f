// The scene as the tracer sees it: world-placed triangle meshes with their materials, lights
// and the environment, compiled from the scene model before a render. It owns the ray
// acceleration and answers "what does this ray hit" with everything shading needs.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "math/tvk_box.h"
#include "math/tvk_matrix.h"
#include "render/tvk_accel.h"
#include "render/tvk_bsdf.h"
#include "render/tvk_camera_rays.h"
#include "render/tvk_distribution.h"
#include "render/tvk_environment_map.h"
#include "render/tvk_ies_profile.h"
#include "render/tvk_light_selector.h"
#include "render/tvk_texture_map.h"

struct tvkRender_material {
    tvkBsdf bsdf;
    tvkVectorf emission{0, 0, 0}; // emitted radiance (front side unless two_sided)
    bool two_sided_emission = false;
    bool emission_visible_to_eye = true;
    const void* source = nullptr;  // the scene-model material it was made from
    int colour_texture = -1;       // texture on the base colour (the metal's tint for metals)
};

struct tvkRender_mesh {
    std::vector<float> vertices;           // 3 floats a vertex
    std::vector<uint32_t> triangles;       // 3 indices a triangle
    std::vector<float> normals;            // optional: 3 floats a vertex
    std::vector<uint16_t> triangle_slots;  // optional: material slot per triangle
    std::vector<float> uvs;                // optional: 2 floats a vertex (texture coordinates)
};

struct tvkPoint_light {
    tvkPoint_light() = default;
    tvkPoint_light(const tvkVector& position_, const tvkVectorf& intensity_, const void* source_ = nullptr)
        : position(position_), intensity(intensity_), source(source_)
    {
    }

    tvkVector position;
    tvkVectorf intensity; // radiant intensity (radiance-per-steradian units), all directions
    const void* source = nullptr; // the scene-model light it was made from
    // Photometric profile: intensity is then per candela of the profile toward a direction,
    // taken in the light's own frame (to_light: world directions into it).
    std::shared_ptr<const tvkIes_profile> profile;
    tvkMatrix to_light;

    // Intensity toward a world direction leaving the light.
    tvkVectorf intensity_toward(const tvkVector& direction) const;
};

// Where a photon starts: its position, direction and the power it carries (the emitter's
// whole power; the caller divides by the number of photons emitted).
struct tvkPhoton_start {
    tvkVector origin;
    tvkVector direction;
    tvkVectorf power;
};

// The studio ground of the realtime camera shader: an infinite (or sized) horizontal plane
// under the model that camera rays see as the background with the model's shadows (and
// reflections) laid on it.
struct tvkGround {
    bool enabled = false;
    double height = 0.0;     // y of the plane
    double half_size = 0.0;  // 0: unbounded
    bool shadows = true;
    bool reflections = false;
    tvkVectorf shadow_colour{0.f, 0.f, 0.f};
    int shadow_samples = 2;  // shadow rays per camera sample
};

struct tvkSurface_hit {
    tvkVector p;          // world position
    tvkVector ng;         // unit geometric normal (world, right-hand winding)
    tvkVector ns;         // unit shading normal, on the same side as ng
    double t = 0.0;
    float u = 0.f, v = 0.f;
    int instance = -1, primitive = -1;
    int material = -1;
};

class tvkRender_scene {
public:
    tvkRender_scene();
    ~tvkRender_scene();

    int add_material(const tvkRender_material& material);
    int add_texture(std::shared_ptr<const tvkTexture_map> texture);
    // The scattering at a hit: the material's, with its colour texture applied.
    tvkBsdf shading_bsdf(const tvkRender_material& material, const tvkSurface_hit& hit) const;
    // Returns the mesh index or -1 for unusable data.
    int add_mesh(tvkRender_mesh mesh);
    // slot_materials maps the mesh's slots to material indices (slot 0 when the mesh has none).
    // source: the scene-model object the instance shows (reported with hits).
    int add_instance(int mesh, const tvkMatrix& m, std::vector<int> slot_materials, const void* source = nullptr);
    const void* instance_source(int instance) const;
    void add_point_light(const tvkPoint_light& light);
    void set_environment(std::shared_ptr<const tvkEnvironment_map> environment);
    void set_background(const tvkVectorf& colour) { background_ = colour; }
    // Camera rays that miss see the environment, or the background colour when it is hidden.
    void set_environment_visible(bool visible) { environment_visible_ = visible; }
    bool environment_visible() const { return environment_visible_; }
    void set_ground(const tvkGround& ground) { ground_ = ground; }
    const tvkGround& ground() const { return ground_; }
    // A picture behind the scene, fitted to the view (rgb floats, bottom row first); camera
    // rays that miss see it instead of the environment.
    void set_backplate(std::vector<float> rgb, int width, int height);
    // The backplate seen along a camera ray; false when there is none.
    bool backplate_lookup(const tvkVector& origin, const tvkVector& direction, tvkVectorf& out) const;
    void set_camera(const tvkCamera_rays& camera) { camera_ = camera; }

    // Builds the acceleration and the light lists. Call after adding everything.
    bool build();

    bool intersect(const tvkVector& origin, const tvkVector& direction, double tmax, tvkSurface_hit& hit) const;
    bool occluded(const tvkVector& origin, const tvkVector& direction, double tmax) const;

    const tvkCamera_rays& camera() const { return camera_; }
    const tvkRender_material& material(int index) const { return materials_[size_t(index)]; }
    int material_count() const { return int(materials_.size()); }
    const tvkEnvironment_map* environment() const { return environment_.get(); }
    const tvkVectorf& background() const { return background_; }
    bool bounds(tvkBox& box) const;

    // ---- direct lighting ----
    struct Light_sample {
        tvkVector direction;     // unit, from the shading point toward the light
        double distance = 0.0;   // to the light point (infinite for the environment)
        tvkVectorf radiance;     // arriving radiance (already divided by nothing)
        float pdf = 0.f;         // solid-angle pdf including the light choice; 0 for delta lights
        bool delta = false;
    };
    bool has_lights() const { return selector_.count() > 0; }
    // Picks a light for point p with u0 and a point on it with u1, u2. horizon (may be null):
    // the unit normal of an opaque surface at p; light from below it cannot reach p, so
    // environment directions drawn below it are mirrored above it (the pdf counts both), and
    // lights below it are chosen rarely.
    bool sample_light(const tvkVector& p, float u0, float u1, float u2, Light_sample& out,
                      const tvkVector* horizon = nullptr) const;
    // Solid-angle pdf with which sample_light(from, ..., horizon) would have produced a hit
    // on an emitting triangle, or the environment along direction.
    float emitter_pdf(const tvkVector& from, const tvkSurface_hit& hit, const tvkVector* horizon = nullptr) const;
    float environment_pdf(const tvkVector& from, const tvkVector& direction,
                          const tvkVector* horizon = nullptr) const;

    // ---- photon emission (u: four uniform numbers) ----
    // From the point light made from source.
    bool emit_from_point_light(const void* source, const float u[4], tvkPhoton_start& out) const;
    // From the emitting triangles whose material was made from material_source (nullptr: all),
    // chosen by area, leaving with a cosine distribution.
    bool emit_from_surfaces(const void* material_source, const float u[4], tvkPhoton_start& out) const;
    // From the environment: a direction by brightness, starting on a disc outside the scene.
    bool emit_from_environment(const float u[4], tvkPhoton_start& out) const;
private:
    struct Instance {
        int mesh;
        tvkMatrix m;
        tvkMatrix normal_matrix; // inverse transpose of m's 3x3 part
        tvkMatrix inverse;       // world to object
        std::vector<int> slot_materials;
        int emitter_offset = -1; // first emitter index of this instance's triangles, or -1
        const void* source = nullptr;
    };
    struct Emitter {
        int instance, primitive;
        tvkVector a, b, c;   // world corners
        double area;
        tvkVectorf radiance;
        bool two_sided;
    };

    int material_of(const Instance& inst, int primitive) const;
    bool place_instances();
    void collect_emitters();

    std::vector<tvkRender_material> materials_;
    std::vector<std::shared_ptr<const tvkTexture_map>> textures_;
    std::vector<tvkRender_mesh> meshes_;
    std::vector<Instance> instances_;
    std::vector<tvkPoint_light> point_lights_;
    std::vector<Emitter> emitters_;
    std::vector<int> emitter_index_; // per instance triangle (offset table), -1 when not emitting
    std::shared_ptr<const tvkEnvironment_map> environment_;
    tvkVectorf background_{0, 0, 0};
    bool environment_visible_ = true;
    tvkGround ground_;
    std::vector<float> backplate_;
    int backplate_width_ = 0, backplate_height_ = 0;
    tvkCamera_rays camera_;
    tvkAccel accel_;
    size_t placed_ = 0; // instances already in the acceleration
    // Light choice: emitting objects, point lights and the environment; an emitting object's
    // triangles are chosen by power within it.
    void build_light_choice();
    float environment_direction_pdf(const tvkVector& direction, const tvkVector* horizon) const;
    tvkLight_selector selector_;
    int environment_choice_ = -1;
    std::vector<tvkDistribution1D> emitter_choice_;     // per light: an emitting object's triangles by power
    std::vector<int> emitter_light_;                    // per emitter: the choice it belongs to
    std::vector<float> emitter_share_;                  // per emitter: its probability within it
};
