// Objects: geometry objects (a triangle mesh) and instance objects that refer to another
// object (at most two levels), with their material slots, transforms and box.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/tvk_parameter_set.h"
#include "base/tvk_types.h"

enum tvkObject_flag : int32_t {
    tvkOBJECT_CHILD_LOCAL = 0x4,
    tvkOBJECT_TRIANGLES = 0x8,
    tvkOBJECT_INSTANCE = 0x10,
    tvkOBJECT_SHARED = 0x20, // shared geometry: referred to by instances, not placed
    tvkOBJECT_NURBS = 0x40,
    tvkOBJECT_CAUSTICS = 0x200,
    tvkOBJECT_GLOBAL_PHOTONS = 0x800,
    tvkOBJECT_HIDDEN = 0x4000,
    tvkOBJECT_DELETED = 0x8000,
    tvkOBJECT_LIST_VERTICES = 0x200000,
    tvkOBJECT_NO_SECONDARY = 0x1000000
};

// Bits of a material slot's flags: a slot is hidden when it carries either hidden bit but
// not the visible one; the second hidden bit also marks it deleted.
enum tvkSlot_flag : int32_t { tvkSLOT_VISIBLE = 0x1, tvkSLOT_HIDDEN = 0x4, tvkSLOT_DELETED = 0x8 };

// Codes of tvkObject::info.
enum tvkObject_info : int {
    tvkOBJECT_INFO_SUB_ID = 113,            // out: int, the object's sub-part id
    tvkOBJECT_INFO_SET_ROUNDED_EDGES = 114, // in: two floats
    tvkOBJECT_INFO_GET_ROUNDED_EDGES = 115, // out: two floats, when set
    tvkOBJECT_INFO_DUMP_NURBS = 116         // in: tvkObject_nurbs_dump; logs a NURBS object's data
};

// What a NURBS dump reports on: the ray that hit the object, and how many control points to
// list at most.
struct tvkObject_nurbs_dump {
    const tvkRay* ray = nullptr;
    int limit = 0;
};

struct tvkMaterial_slot {
    int32_t material_id = -1;
    int32_t flags = tvkSLOT_VISIBLE;
};

// Triangle mesh data as the scene language gives it.
struct tvkMesh {
    std::vector<float> vertices;     // 3 per point
    std::vector<uint32_t> triangles; // 3 per triangle
    std::vector<float> normals;      // 3 per normal
    std::vector<uint32_t> normal_triangles;
    std::vector<float> uv; // uv_stride per record
    int32_t uv_stride = 3;
    std::vector<uint32_t> uv_triangles;
    std::vector<int32_t> materials; // per-triangle slot index
    std::string file;               // mesh file reference ("file")
    tvkParameter_set extra;         // further geometry keys, kept
    // Bumped by whoever rewrites the arrays in place, so prepared render scenes rebuild the mesh.
    uint32_t revision = 0;
    int vertex_count() const { return static_cast<int>(vertices.size() / 3); }
    int triangle_count() const { return static_cast<int>(triangles.size() / 3); }

    struct Dropped {
        size_t vertices = 0;
        size_t triangles = 0;
    };
    // Removes the vertices that are not finite numbers and every triangle that uses one; the
    // per-vertex and per-triangle arrays follow, the other indices are renumbered.
    Dropped drop_non_finite_vertices();
};

// What a mesh request fills: plain arrays the caller copies into its own mesh class.
struct tvkMesh_request {
    std::vector<float> vertices;
    std::vector<float> normals;
    std::vector<uint32_t> normal_triangles;
    std::vector<float> texture; // texture_stride floats per record
    int texture_stride = 0;
    std::vector<uint32_t> texture_triangles;
    std::vector<uint32_t> triangles;
    std::vector<uint16_t> triangle_materials;
    int vertex_count = 0;
    int triangle_count = 0;
};

class tvkObject
{
  public:
    explicit tvkObject(tvkScene* scene);
    ~tvkObject();

    tvkScene* scene;
    std::string name;
    int32_t id = 0;
    int32_t flags = 0;
    tvkObject* reference = nullptr; // geometry (or instance) this object shows
    std::vector<tvkMaterial_slot> materials;
    double local[16];
    double full[16];
    bool has_transform = false;
    double instance_transform[16];
    bool has_instance_transform = false;
    tvkGroup* holding_group = nullptr;
    tvkGroup_item* item = nullptr;
    std::vector<tvkGroup_item*> animations; // animation items of the object
    std::unique_ptr<tvkMesh> mesh;
    std::string geometry_kind; // "triangles"
    double box_min[3];         // local box of the geometry
    double box_max[3];
    bool marked_for_output = true;
    bool baked_transform = false;
    int32_t sub_id = 0;
    float rounded_edges[2] = {0.0f, 0.0f}; // radius, minimum angle
    bool has_rounded_edges = false;
    tvkParameter_set extra;

    // The object that carries the geometry: follows references through at most two levels.
    const tvkObject* geometry() const;
    tvkObject* geometry();
    int polygon_count() const;
    // Local box of the geometry (through the reference); false when there is none.
    bool get_bounds(double min[3], double max[3]) const;
    void compute_bounds();
    void add_animation(tvkGroup_item* animation_item);
    // Fills plain arrays from the geometry; works without a ray. false when no mesh.
    bool mesh_request(tvkRay* ray, int mode, tvkMesh_request* out) const;
    // World positions of the geometry's vertices (3 doubles each) with the object's world
    // matrix; the eight box corners when the geometry has no vertex list.
    bool list_vertices(std::vector<double>& out) const;
    // Info operations (tvkObject_info): data as each code says; false when not answered.
    bool info(int code, void* data);
};

tvkObject* tvk_object_from_id(tvkScene* scene, int32_t id);
// New instance object referring to object, placed by a new instance item in the object's
// holding group (or the root); returns the instance.
tvkObject* tvk_make_instance(tvkScene* scene, tvkObject* object);
