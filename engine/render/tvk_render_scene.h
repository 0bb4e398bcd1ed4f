// The scene as the tracer sees it: world-placed triangle meshes with their materials, lights
// and the environment, compiled from the scene model before a render. It owns the ray
// acceleration and answers "what does this ray hit" with everything shading needs.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "math/tvk_box.h"
#include "math/tvk_matrix.h"
#include "render/tvk_accel.h"
#include "render/tvk_bsdf.h"
#include "render/tvk_camera_rays.h"
#include "math/tvk_distribution.h"
#include "render/tvk_environment_dome.h"
#include "shading/tvk_environment_map.h"
#include "render/tvk_ies_profile.h"
#include "render/tvk_light_selector.h"
#include "render/tvk_photon_emitters.h"
#include "render/tvk_procedural_texture.h"
#include "render/tvk_texture_map.h"

struct tvkRender_material {
    tvkBsdf bsdf;
    tvkVectorf emission{0, 0, 0}; // emitted radiance (front side unless two_sided)
    bool two_sided_emission = false;
    bool emission_visible_to_eye = true;
    // Mesh lights: seen through mirrors and glass (delta events) only when set; blocks light
    // (shadow rays, the ground's shadows) only when set.
    bool emission_visible_in_reflections = true;
    // Mesh lights: makes caustics only when set: paths that reach it through mirrors and glass
    // after a rough or diffuse bounce, and caustic photons.
    bool emission_visible_in_caustics = true;
    bool emission_from_back = false; // one-sided emission leaves the back (the winding's) side
    int light_samples = 1;           // light samples a shading point takes when it picks this emitter
    bool casts_shadows = true;
    const void* source = nullptr; // the scene-model material it was made from
    const void* shader = nullptr; // that material's surface shader (photons find emitters by it)
    int colour_texture = -1;      // texture on the base colour (the metal's tint for metals)
    // Closed dielectrics: light inside loses exp(-absorption * distance) per channel; inside and
    // outside are decided by the path (which media it entered), never by triangle winding.
    tvkVectorf absorption{0, 0, 0};
    // Index of the medium outside this interface (a liquid in glass); 0: whatever the path is in.
    float outside_ior = 0.f;
    // Dispersion of a closed dielectric (Abbe number; 0: none): a path that enters it goes on
    // in one colour channel, chosen at random, at that channel's index.
    float abbe = 0.f;
    // Anisotropic reflection: the tangent field its roughness is aligned with (-1: none;
    // 0 the object's x axis, 1 circles around its y axis, 2 meridians toward its y axis),
    // turned about the normal by tangent_angle degrees.
    int tangent_field = -1;
    float tangent_angle = 0.f;
    // Bump ("tvk_bumpmap"): a texture of the render scene read as data, a tangent-space
    // normal map or a height map, and its strength ("bump_scale").
    int bump_texture = -1;
    bool bump_is_normal_map = false;
    // Procedural textures of the scene (-1: none) on the base colour and in the bump slot.
    int colour_procedural = -1;
    int bump_procedural = -1;
    float bump_scale = 1.f;
    // Surfaces that are not scattering: "tvk_constant" is seen as flat_colour and lights
    // nothing; "tvk_ground" is a shadow catcher (the studio ground's model on any mesh).
    // Non-photoreal surfaces (exempt from energy rules, always within their colours):
    // "tvk_xray" adds flat_colour x (1 - |N.V|) and lets every ray through (no shadows);
    // "tvk_cutaway" lets camera rays through ("opacity" of them stop), others see it;
    // "show_wireframe" shows triangle edges of wire_width pixels; "tvk_toon" flat colour
    // with its contours.
    enum Kind : uint8_t { kScattering, kConstant, kShadowCatcher, kXray, kCutaway, kWireframe, kToon };
    Kind kind = kScattering;
    // "tvk_composite": overlays [overlay_first, overlay_first + overlay_count) of the scene,
    // topmost first, over this material; with presence_overlay the first one is the opacity
    // overlay: its coverage is whether the surface is there at all.
    int overlay_first = -1, overlay_count = 0;
    bool presence_overlay = false;
    // "tvk_fade": the hit shows the object's next slot material, present by `presence` (the
    // object's fade opacity).
    bool fade = false;
    float presence = 1.f;
    // An overlay's own material: its colour map gives straight colour (its coverage is
    // accounted for by the layer choice).
    bool layer = false;
    tvkVectorf flat_colour{0, 0, 0}; // the constant's, x-ray's, toon's and wireframe base's colour;
                                     // the catcher's shadow colour
    tvkVectorf wire_colour{0, 0, 0}, back_wire_colour{0, 0, 0}, back_base_colour{0, 0, 0};
    tvkVectorf base_transmission{0, 0, 0}; // wireframe: what its base lets through
    float wire_width = 1.f;                // wireframe wire, toon contour width (pixels)
    // "tvk_toon" contours: the outline at silhouettes, interior edges where the surface folds
    // by more than the contour angle, material contours where another material meets it;
    // wire_width in pixels of the camera cone, or (in_pixels false) in scene units; quality
    // probe rays look around each hit.
    struct Contours {
        bool outline = true, interior = false, material = false;
        bool in_pixels = true;
        float cos_angle = 0.5f; // cosine of the contour angle
        int quality = 4;
    } contours;
    float opacity = 0.f; // cutaway: share of camera rays it stops; toon:
                         // how much its environment shadows darken it
    bool clip = false;   // catcher: covers the pixel only by its shadow (alpha)
};

// A layer a composite lays over its material: the overlay's own material (scattering and
// colour map) and the picture whose coverage says where it lies.
struct tvkRender_overlay {
    int material = -1;    // the overlay's compiled material, in the scene's list
    int texture = -1;     // coverage picture (-1: covers everywhere)
    int procedural = -1;  // or a procedural map of the scene (covers everywhere; modes 2, 3 by its colour)
    int opacity_mode = 0; // 0 the picture's extent, 1 its alpha, 2 its colour, 3 inverse colour
};

struct tvkRender_mesh {
    std::vector<float> vertices;          // 3 floats a vertex
    std::vector<uint32_t> triangles;      // 3 indices a triangle
    std::vector<float> normals;           // optional: 3 floats a vertex
    std::vector<uint16_t> triangle_slots; // optional: material slot per triangle
    std::vector<float> uvs;               // optional: 2 floats a vertex (texture coordinates)
};

struct tvkPoint_light {
    tvkPoint_light() = default;
    tvkPoint_light(const tvkVector& position_, const tvkVectorf& intensity_, const void* source_ = nullptr)
        : position(position_), intensity(intensity_), source(source_)
    {
    }

    tvkVector position;
    tvkVectorf intensity;         // radiant intensity (radiance-per-steradian units), all directions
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
    bool caustics = true; // the light it left may make caustics (stored as caustic photons)
};

// The studio ground of the realtime camera shader: an infinite (or sized) horizontal plane
// under the model that camera rays see as the background with the model's shadows (and
// reflections) laid on it.
struct tvkGround {
    bool enabled = false;
    double height = 0.0;    // y of the plane
    double half_size = 0.0; // 0: unbounded
    bool shadows = true;
    bool reflections = false;
    tvkVectorf shadow_colour{0.f, 0.f, 0.f};
    int shadow_samples = 2; // shadow rays per camera sample
    // Ground illumination: the ground is part of the model's world, an opaque floor that
    // sends up the light it shows (the environment there, darkened by the model's shadow).
    bool illumination = false;
    // Sharp shadows: the environment's share of the ground's shadow is cast from this one
    // direction (unit, world) instead of the whole sky; zero for soft shadows.
    tvkVector sharp_direction{0, 0, 0};
};

struct tvkSurface_hit {
    tvkVector p;  // world position
    tvkVector ng; // unit geometric normal (world, right-hand winding)
    tvkVector ns; // unit shading normal, on the same side as ng
    double t = 0.0;
    float u = 0.f, v = 0.f;
    int instance = -1, primitive = -1;
    int material = -1;
    bool moving = false; // the hit instance moves within the shutter
    float time = 0.f;    // the share of the shutter it was found at: rays leaving it see that time
    // How far a ray leaving this point must start off the surface (along ng) so that float
    // traversal cannot find the surface again: an error bound that grows with the size of
    // the coordinates involved.
    double offset = 0.0;
};

// Error bound of a point computed on a triangle whose coordinates are up to `magnitude`.
double tvk_surface_offset(double magnitude);
// The largest extent of a mesh's triangles along a coordinate axis (0 for none).
double tvk_triangle_span(const std::vector<float>& vertices, const std::vector<uint32_t>& triangles);
// The hit point a ray gives, origin + t direction, and the magnitude whose surface offset bounds
// its distance from the triangle's plane: the traversal works out t from the corners taken
// relative to the origin, so its error grows with the origin's and the point's coordinates
// and with the triangle's size (span: a bound of it along each axis, in world units). For a
// placed mesh, reach is the placement's translation and condition what its roundings grow by.
tvkVector tvk_ray_point(const tvkVector& origin, const tvkVector& direction, double t, double span,
                        double& magnitude, double reach = 0.0, double condition = 1.0);
// The error bound of a point whose coordinates are up to p's.
double tvk_point_offset(const tvkVector& p);
// Origin for a ray leaving a hit toward direction: moved off the surface by the hit's error
// bound (at least min_offset), to the side the direction leaves on. Inline: every bounce and
// every light sample of a path leaves a surface.
inline tvkVector tvk_leave_surface(const tvkSurface_hit& hit, const tvkVector& direction,
                                   double min_offset = 0.0)
{
    double offset = hit.offset < min_offset ? min_offset : hit.offset; // as std::max(offset, min)
    if (!(offset > 0.0))
        offset = tvk_point_offset(hit.p);
    return hit.p + hit.ng * (dot(direction, hit.ng) >= 0.0 ? offset : -offset);
}

// What identifies a mesh's data: a change of any of these rebuilds the mesh on an update.
struct tvkMesh_key {
    const void* geometry = nullptr;
    const void* vertices = nullptr;
    const void* triangles = nullptr;
    size_t vertex_floats = 0, triangle_indices = 0, normal_floats = 0, uv_floats = 0, material_slots = 0;
    uint32_t revision = 0;
    bool operator==(const tvkMesh_key& o) const
    {
        return geometry == o.geometry && vertices == o.vertices && triangles == o.triangles &&
               vertex_floats == o.vertex_floats && triangle_indices == o.triangle_indices &&
               normal_floats == o.normal_floats && uv_floats == o.uv_floats &&
               material_slots == o.material_slots && revision == o.revision;
    }
};

// What an update changed in a render scene (tests and benchmarks read it).
struct tvkRender_update_counts {
    uint64_t meshes_added = 0; // render meshes made (copied from the scene model)
    uint64_t instances_moved = 0;
    uint64_t instances_shown = 0, instances_hidden = 0;
    uint64_t environment_builds = 0; // environment maps made (image load + distribution)
    uint64_t backplate_builds = 0;
    uint64_t texture_builds = 0;
    uint64_t material_compiles = 0; // whole material lists compiled
    uint64_t full_builds = 0;       // scenes compiled from nothing
};

class tvkRender_scene
{
  public:
    // device: the engine's Embree device (null: one of its own, for a scene used alone).
    explicit tvkRender_scene(std::shared_ptr<tvkAccel_device> device = nullptr);
    ~tvkRender_scene();

    int add_material(const tvkRender_material& material);
    int add_texture(std::shared_ptr<const tvkTexture_map> texture);
    int add_procedural(std::shared_ptr<const tvkProcedural_texture> procedural);
    const tvkTexture_map& texture(int index) const { return *textures_[size_t(index)]; }
    // Adds overlays in order; returns the index of the first.
    int add_overlays(const std::vector<tvkRender_overlay>& overlays);
    // How much of a composite's surface is there at a hit (its opacity overlay's coverage;
    // 1 for every other material). hit: normals on the side the ray arrives from.
    float presence(int material, const tvkSurface_hit& hit, double footprint = 0.0) const;
    // The material a composite's hit shows: each overlay below the opacity overlay, topmost
    // first, takes u by its coverage; what is left is the composite's own. u comes back
    // stretched to [0, 1) for the next decision.
    int choose_layer(int material, const tvkSurface_hit& hit, double footprint, float& u) const;
    // Share of light that passes from origin along direction to tmax: 0 behind an opaque
    // surface, the product of (1 - presence) through partly present ones.
    // Hits closer than tmin are ignored (as by occluded).
    // time: the ray's share of the shutter (see shutter_share).
    // Inline where nothing is partly present: every light sample of a path asks it.
    float transmittance(const tvkVector& origin, const tvkVector& direction, double tmax, double tmin = 0.0,
                        float time = 0.f) const
    {
        if (!has_presence_)
            return occluded(origin, direction, tmax, tmin, time) ? 0.f : 1.f;
        return partial_transmittance(origin, direction, tmax, tmin, time);
    }
    bool has_partial_presence() const { return has_presence_; }
    // World distance from a hit to the nearest edge of its triangle.
    double edge_distance(const tvkSurface_hit& hit) const;
    // Mean curvature at a hit from its triangle's vertex normals (object units; 0 without them).
    float curvature_at(const tvkSurface_hit& hit) const;
    // The scattering at a hit: the material's, with its colour texture applied. footprint:
    // width of the ray's footprint on the surface (world units; 0 looks textures up sharpest).
    tvkBsdf shading_bsdf(const tvkRender_material& material, const tvkSurface_hit& hit,
                         double footprint = 0.0) const;
    // The shading normal (world, unit, on the side of `ns`) bent by the material's bump map.
    // footprint as for shading_bsdf: bump pictures are read filtered over it, and a procedural
    // bump flattens as it covers many of the pattern's structures.
    tvkVector bumped_normal(const tvkRender_material& material, const tvkSurface_hit& hit,
                            const tvkVector& ns, double footprint = 0.0) const;
    // Returns the mesh index or -1 for unusable data.
    int add_mesh(tvkRender_mesh mesh);
    // slot_materials maps the mesh's slots to material indices (slot 0 when the mesh has none).
    // source: the scene-model object the instance shows (reported with hits).
    int add_instance(int mesh, const tvkMatrix& m, std::vector<int> slot_materials,
                     const void* source = nullptr);
    const void* instance_source(int instance) const;
    // Material of the slot after the hit triangle's own in its instance, or -1.
    int next_slot_material(const tvkSurface_hit& hit) const;
    // World matrix of an instance (stable address while the scene lives); nullptr when unknown.
    const tvkMatrix* instance_transform(int instance) const;

    // ---- updates in place (between passes; see tvk_render_state.h) ----
    // Starts an update: materials, lights and the environment are given again; meshes and
    // instances stay and are matched by key and source.
    void begin_update();
    int find_mesh(const tvkMesh_key& key) const;
    void set_mesh_key(int mesh, const tvkMesh_key& key);
    // The live instance showing source, or -1.
    int find_instance(const void* source) const;
    // Places, re-materials and shows a live instance; a moved instance refits the top level.
    void update_instance(int instance, const tvkMatrix& m, std::vector<int> slot_materials);
    int instance_mesh(int instance) const;
    // Hides an instance; `for_good`: its source now shows another mesh, so the entry is dropped.
    void hide_instance(int instance, bool for_good);
    // Hides the instances no update_instance reached since begin_update.
    void hide_untouched();
    // Triangles held by retired instances and meshes no longer shown (a full build frees them).
    size_t retired_triangles() const { return retired_triangles_; }
    size_t live_triangles() const;
    // Bytes held: the meshes' arrays (retired ones included, until a full build frees them),
    // the acceleration, and the pictures (textures, the environment map, the backplate).
    struct Memory {
        size_t geometry = 0, acceleration = 0, pictures = 0;
    };
    Memory memory_use() const;
    void clear_point_lights() { point_lights_.clear(); }
    const std::vector<tvkPoint_light>& point_lights() const { return point_lights_; }
    void clear_materials();
    // Cached builds from earlier updates, found by a text key of everything they were made from.
    std::shared_ptr<const tvkTexture_map> cached_texture(const std::string& key) const;
    void cache_texture(const std::string& key, std::shared_ptr<const tvkTexture_map> texture);
    // Texture files that could not be read (reported once; tried again by a full build).
    bool missing_texture(const std::string& file) const { return missing_textures_.count(file) != 0; }
    void note_missing_texture(const std::string& file) { missing_textures_.insert(file); }
    const std::string& environment_key() const { return environment_key_; }
    void set_environment_key(const std::string& key) { environment_key_ = key; }
    const std::string& backplate_key() const { return backplate_key_; }
    void set_backplate_key(const std::string& key) { backplate_key_ = key; }
    tvkRender_update_counts& update_counts() { return counts_; }
    const tvkRender_update_counts& update_counts() const { return counts_; }
    const tvkAccel& accel() const { return accel_; }
    // Quick first builds of large meshes with full builds in the background (interactive
    // use; see tvkAccel::set_quick_builds). Adopting them is an update.
    void set_quick_builds(int min_triangles) { accel_.set_quick_builds(min_triangles); }
    bool adopt_full_builds(bool wait) { return accel_.adopt_full_builds(wait); }
    // For scenes rendered as they are (see tvkAccel::set_flatten); call before build().
    void set_flatten(bool flatten) { accel_.set_flatten(flatten); }
    void add_point_light(const tvkPoint_light& light);
    void set_environment(std::shared_ptr<const tvkEnvironment_map> environment);
    void set_background(const tvkVectorf& colour) { background_ = colour; }
    // Camera rays that miss see the environment, or the background colour when it is hidden.
    void set_environment_visible(bool visible) { environment_visible_ = visible; }
    bool environment_visible() const { return environment_visible_; }
    void set_ground(const tvkGround& ground) { ground_ = ground; }
    const tvkGround& ground() const { return ground_; }
    // Distance t < reach at which a ray from origin meets the ground from above, inside its
    // size; false when it does not (or there is no ground).
    bool ground_crossing(const tvkVector& origin, const tvkVector& direction, double reach, double& t) const;
    // The environment as a finite dome (see tvk_environment_dome.h); off by default.
    void set_dome(const tvkEnvironment_dome& dome) { dome_ = dome; }
    const tvkEnvironment_dome& dome() const { return dome_; }
    // The environment's radiance seen along a ray from origin: through the dome when it is on.
    tvkVectorf environment_seen(const tvkVector& origin, const tvkVector& direction) const;
    // A picture behind the scene, fitted to the view (rgb floats, bottom row first); camera
    // rays that miss see it instead of the environment.
    void set_backplate(std::vector<float> rgb, int width, int height);
    // The backplate seen along a camera ray; false when there is none.
    bool backplate_lookup(const tvkVector& origin, const tvkVector& direction, tvkVectorf& out) const;
    void set_camera(const tvkCamera_rays& camera) { camera_ = camera; }

    // Builds the acceleration and the light lists. Call after adding everything.
    bool build();

    // Hits closer than tmin are ignored.
    bool intersect(const tvkVector& origin, const tvkVector& direction, double tmax, tvkSurface_hit& hit,
                   double tmin = 0.0, float time = 0.f) const;
    // Nearest hits (within 1e30, from 0) of a block of camera rays traced together as one
    // coherent stream (see tvkAccel::intersect_coherent); found[i] tells whether ray i hit.
    void intersect_coherent(int count, const tvkVector* origins, const tvkVector* directions, float time,
                            tvkSurface_hit* hits, bool* found) const;
    bool occluded(const tvkVector& origin, const tvkVector& direction, double tmax, double tmin = 0.0,
                  float time = 0.f) const
    {
        const double o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z};
        return accel_.occluded(o, d, tmin, tmax, time);
    }
    // The shutter in animation seconds; a ray's time maps to its share of it (0 open, 1 closed,
    // clamped). A shutter that does not open maps every time to 0.
    void set_shutter(float open, float close);
    float shutter_share(float time) const;
    // Seconds from the time base at a share of the shutter (shutter_share's inverse).
    float shutter_time(float share) const { return shutter_open_ + share * (shutter_close_ - shutter_open_); }
    // Some visible instance moves within an open shutter: camera samples then take times of
    // their own (a static scene's samples need none).
    bool in_motion() const { return in_motion_; }
    // Moves an instance linearly over the shutter from its matrix (at open) to `close`; an
    // update_instance makes it static again. Equal matrices leave it static.
    void set_instance_motion(int instance, const tvkMatrix& close);

    const tvkCamera_rays& camera() const { return camera_; }
    const tvkRender_material& material(int index) const { return materials_[size_t(index)]; }
    int material_count() const { return int(materials_.size()); }
    const tvkEnvironment_map* environment() const { return environment_.get(); }
    const tvkVectorf& background() const { return background_; }
    bool bounds(tvkBox& box) const;

    // ---- direct lighting ----
    struct Light_sample {
        tvkVector direction;   // unit, from the shading point toward the light
        double distance = 0.0; // to the light point (infinite for the environment)
        tvkVectorf radiance;   // arriving radiance (already divided by nothing)
        float pdf = 0.f;       // solid-angle pdf including the light choice; 0 for delta lights
        bool delta = false;
        int light = -1;  // the light chosen (see sample_light_again)
        int samples = 1; // samples that light asks for (a mesh light's "samples")

        // The shadow ray of this sample from origin (the shading point p it was drawn for,
        // moved off its surface): toward the light point, stopping just short of it. A ray
        // along `direction` from origin crosses the light's plane elsewhere, and a surface much
        // larger than the light's distance leaves by more than the margin (it would find the
        // light's own surface). The environment: along `direction`, unbounded. False when
        // origin is the light point.
        bool shadow_ray(const tvkVector& p, const tvkVector& origin, tvkVector& toward, double& reach) const
        {
            toward = direction;
            reach = 1e30;
            if (distance >= 1e29)
                return true;
            toward = p + direction * distance - origin;
            const double length = toward.length();
            if (!(length > 0.0))
                return false;
            toward /= length;
            reach = length * (1.0 - 1e-4);
            return true;
        }
    };
    bool has_lights() const { return selector_.count() > 0; }
    // The light choice weighs the lights at each shading point by its light lobe (two lights
    // or more, up to tvkLight_selector::kMaxLocal); otherwise the lobe changes nothing.
    bool light_choice_per_point() const { return selector_.count() >= 2 && selector_.local(); }
    // Works out the light choice at p once, into lobe (tvkLight_selector::settle): the light
    // sample there and the weights of light found from there then read it.
    void settle_light_choice(const tvkVector& p, const tvkVector* horizon, tvkLight_lobe& lobe) const
    {
        selector_.settle(p, horizon, lobe);
    }
    // Picks a light for point p with u0 and a point on it with u1, u2. horizon (may be null):
    // the unit normal of an opaque surface at p; light from below it cannot reach p, so
    // environment directions drawn below it are mirrored above it (the pdf counts both), and
    // lights below it are chosen rarely. paired: the caller weighs the sample by multiple
    // importance sampling against scattering samples that reach every direction the surface
    // receives light from, so the environment draws from its brightness above its mean
    // (tvkEnvironment_map::sample); the pdfs of such samples take paired as well. lobe: how
    // the surface at p weighs the lights (tvkLight_selector::pick; the pdfs take the same).
    // Inline: a path takes a light sample at every scattering surface.
    bool sample_light(const tvkVector& p, float u0, float u1, float u2, Light_sample& out,
                      const tvkVector* horizon = nullptr, bool paired = false,
                      const tvkLight_lobe& lobe = {}) const
    {
        float p_choice;
        const int choice = selector_.pick(p, horizon, u0, p_choice, lobe);
        if (choice < 0 || !(p_choice > 0.f))
            return false;
        return sample_chosen_light(choice, p_choice, p, u0, u1, u2, out, horizon, paired);
    }
    // The light of the light choice made from source, after index `after` (-1: from the
    // start), or -1: a point or IES light's scene-model light, an emitting object (the
    // instance's source), or an emitting material's surface shader or scene-model material.
    int light_made_from(const void* source, int after = -1) const;
    // A sample of that one light for point p, as sample_light gives it with the choice certain.
    bool sample_light_from(int light, const tvkVector& p, float u0, float u1, float u2,
                           Light_sample& out) const;
    // Another sample of the light an earlier sample_light chose (out.light of it), with the
    // same choice probability.
    bool sample_light_again(const Light_sample& first, const tvkVector& p, float u0, float u1, float u2,
                            Light_sample& out, const tvkVector* horizon = nullptr, bool paired = false,
                            const tvkLight_lobe& lobe = {}) const;
    // Light samples taken when the emitter hit belongs to the chosen light (1 for others).
    int light_samples_of(const tvkSurface_hit& hit) const;
    // Solid-angle pdf with which sample_light(from, ..., horizon) would have produced a hit
    // on an emitting triangle, or the environment along direction.
    float emitter_pdf(const tvkVector& from, const tvkSurface_hit& hit, const tvkVector* horizon = nullptr,
                      const tvkLight_lobe& lobe = {}) const;
    float environment_pdf(const tvkVector& from, const tvkVector& direction,
                          const tvkVector* horizon = nullptr, bool paired = false,
                          const tvkLight_lobe& lobe = {}) const;
    // The environment's radiance along direction and environment_pdf(from, direction, horizon,
    // paired) together (one lookup of the picture less).
    tvkVectorf environment_radiance(const tvkVector& from, const tvkVector& direction,
                                    const tvkVector* horizon, float& pdf, bool paired = false,
                                    const tvkLight_lobe& lobe = {}) const;

    // ---- photon emission (u: four uniform numbers) ----
    // From the point light made from source.
    bool emit_from_point_light(const void* source, const float u[4], tvkPhoton_start& out) const;
    // From the emitting triangles whose material was made from `source` or has it as its
    // surface shader (nullptr: all of them), chosen by power, leaving with a cosine
    // distribution; the photon carries the chosen triangle's flux over its probability.
    bool emit_from_surfaces(const void* source, const float u[4], tvkPhoton_start& out) const;
    // Flux leaving the emitting triangles emit_from_surfaces(source, ...) chooses from.
    tvkVectorf emitted_flux(const void* source) const { return photon_emitters_.flux(source); }
    // From the environment: a direction by brightness, starting on a disc outside the scene.
    bool emit_from_environment(const float u[4], tvkPhoton_start& out) const;

  private:
    // A hit as its textures see it; gradients of the mesh's u, v when asked (bump tangents)
    // or needed by the footprint.
    tvkTexture_point texture_point(const tvkSurface_hit& hit, const tvkVector& ns, bool gradients,
                                   double footprint, bool curvature = false) const;
    float overlay_coverage(const tvkRender_overlay& overlay, const tvkSurface_hit& hit,
                           double footprint) const;

    struct Instance {
        int mesh;
        const tvkRender_mesh* mesh_data = nullptr; // meshes_[mesh] (the deque keeps its address)
        tvkMatrix m;
        tvkMatrix normal_matrix; // inverse transpose of m's 3x3 part
        tvkMatrix inverse;       // world to object
        std::vector<int> slot_materials;
        int emitter_offset = -1; // first emitter index of this instance's triangles, or -1
        const void* source = nullptr;
        bool visible = true;
        bool placed = false; // in the acceleration
        bool touched = true; // updated since begin_update
        tvkMatrix close{};   // the placement at shutter close when moving
        bool moving = false;
        double inverse_scale = 1.0; // inverse's largest scale factor (world lengths to object ones)
        bool identity = false;      // m is the identity, bit for bit
        double span = 0.0;          // the mesh's largest triangle along an axis (tvk_triangle_span)
        // What the placement makes of magnitudes for a hit point along the ray: the largest
        // sum of a world axis's absolute coefficients (object spans to world ones), the
        // translation's largest coordinate, and how much the object-space ray's roundings
        // can grow back in world space (the product of m's and its inverse's largest scale).
        double span_scale = 1.0, reach = 0.0, condition = 1.0;
    };
    struct Emitter {
        int instance, primitive;
        tvkVector a, b, c; // world corners
        double area;
        tvkVectorf radiance;
        bool two_sided;
        int samples = 1; // its material's light samples
    };

    // transmittance through the partly present surfaces on the way.
    float partial_transmittance(const tvkVector& origin, const tvkVector& direction, double tmax, double tmin,
                                float time) const;
    int material_of(const Instance& inst, int primitive) const;
    int material_of(const Instance& inst, const tvkRender_mesh& mesh, int primitive) const; // mesh: inst's
    // The hit record shading needs, from the accelerator's hit of a ray at `time`.
    void surface_hit(const tvkAccel_hit& h, const tvkVector& origin, const tvkVector& direction, float time,
                     tvkSurface_hit& hit) const;
    // A moving instance's matrix at a share of the shutter (linear, as the acceleration's).
    static tvkMatrix placement_at(const Instance& inst, float time);
    bool sample_chosen_light(int choice, float p_choice, const tvkVector& p, float u0, float u1, float u2,
                             Light_sample& out, const tvkVector* horizon, bool paired = false) const;
    bool place_instances();
    void collect_emitters();
    void build_photon_emitters();
    bool instance_emits(const Instance& inst) const;
    void set_matrices(Instance& inst, const tvkMatrix& m);

    std::vector<tvkRender_material> materials_;
    std::vector<std::shared_ptr<const tvkTexture_map>> textures_;
    std::deque<tvkRender_mesh> meshes_; // stable addresses: Embree reads them in place
    std::vector<double> mesh_spans_;    // tvk_triangle_span of each mesh
    std::vector<tvkMesh_key> mesh_keys_;
    std::vector<std::vector<uint16_t>> mesh_slots_used_; // distinct material slots per mesh
    std::deque<Instance> instances_;                     // stable addresses: hits report their matrices
    std::map<const void*, int> instance_of_source_;
    std::map<const void*, int> mesh_of_geometry_;
    size_t retired_triangles_ = 0;
    std::map<std::string, std::shared_ptr<const tvkTexture_map>> texture_cache_;
    std::set<std::string> missing_textures_;
    std::vector<tvkRender_overlay> overlays_;
    std::vector<std::shared_ptr<const tvkProcedural_texture>> procedurals_;
    bool has_presence_ = false; // some material has an opacity overlay
    std::string environment_key_, backplate_key_;
    tvkRender_update_counts counts_;
    std::vector<tvkPoint_light> point_lights_;
    std::vector<Emitter> emitters_;
    tvkPhoton_emitters photon_emitters_; // the emitters by power, for photons
    std::vector<int> emitter_index_;     // per instance triangle (offset table), -1 when not emitting
    std::shared_ptr<const tvkEnvironment_map> environment_;
    tvkVectorf background_{0, 0, 0};
    bool environment_visible_ = true;
    tvkGround ground_;
    tvkEnvironment_dome dome_;
    std::vector<float> backplate_;
    int backplate_width_ = 0, backplate_height_ = 0;
    tvkCamera_rays camera_;
    tvkAccel accel_;
    size_t placed_ = 0; // instances already in the acceleration
    float shutter_open_ = 0.f, shutter_close_ = 0.f;
    bool in_motion_ = false;
    void refresh_motion();
    // Light choice: emitting objects, point lights and the environment; an emitting object's
    // triangles are chosen by power within it.
    void build_light_choice();
    // radiance (may be null) receives the environment's radiance along direction.
    float environment_direction_pdf(const tvkVector& direction, const tvkVector* horizon,
                                    tvkVectorf* radiance = nullptr, bool paired = false) const;
    tvkLight_selector selector_;
    int environment_choice_ = -1;
    std::vector<tvkDistribution1D> emitter_choice_; // per light: an emitting object's triangles by power
    std::vector<int> emitter_light_;                // per emitter: the choice it belongs to
    std::vector<float> emitter_share_;              // per emitter: its probability within it
    std::vector<int> light_samples_;                // per light: samples a shading point takes
};
