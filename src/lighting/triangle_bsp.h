// Axis-aligned BSP tree over the triangles of a tvkTrimesh for ray intersection in double or
// single precision. Nodes are 16-byte records (split position, link word with the split axis or
// the leaf tag in its low bits) allocated in pairs; leaf triangle lists are packed into a block
// pool; traversal uses an explicit stack. Exported for modules that link against the program.
//
// The tree borrows the mesh's vertex and triangle arrays: the mesh must outlive the tree and
// keep them unchanged. Copies share one tree; the last one destroyed frees it.
#pragma once
#include <cstdint>

class tvkRay;
class tvkTrimesh;
class tvkVector;
class tvkVectorf;
class tvkBlock_pool;
class triangle_bsp_temp;
struct triangle_bsp_storage;

// A triangle list: count followed by count triangle indices.
struct triangle_list {
    int32_t count;
    int32_t* items() { return &count + 1; }
    const int32_t* items() const { return &count + 1; }
};

// Plane record of one triangle for intersect_triangle_v0_float.
struct triangle_bsp_plane {
    float normal[3];
    float d;
    int16_t axis[2]; // the projection plane
    int32_t vertex[3];
};

class triangle_bsp
{
  public:
    struct node {
        double split;
        uint64_t link; // child pair | axis (0-2), leaf list | 3, or 0 for an empty node
    };
    static constexpr int max_allowed_depth = 60;

    double extent_min[3] = {0, 0, 0};
    double extent_max[3] = {0, 0, 0};
    int32_t obj_cache_id = 0;
    node* root = nullptr;
    const int32_t* tri = nullptr;
    const float* verts = nullptr;
    const triangle_bsp_plane* planes = nullptr;
    tvkBlock_pool* node_pool = nullptr;
    triangle_bsp_temp* temp = nullptr;
    tvkBlock_pool* leaf_pool = nullptr;
    uint32_t node_count = 0;
    int32_t max_depth;
    int32_t max_per_leaf;
    int32_t build_type;

    // Build types: 4 cost-driven splits, 2 and 3 no tree (a single empty root), anything else
    // midpoint splits cycling through the axes. max_depth is at most 60.
    triangle_bsp(int max_depth, int max_per_leaf, int build_type);
    ~triangle_bsp();
    triangle_bsp(const triangle_bsp& other);
    triangle_bsp& operator=(const triangle_bsp& other);

    void build(const tvkTrimesh* mesh);
    // Nearest hit beyond 1e-5 and below ray.max_length: the ray gets the distance as its new
    // max_length, the triangle and its u, v. Occlusion rays (type 16) stop at the first hit.
    bool intersect(tvkRay& ray) const;
    bool intersect_float(tvkRay& ray) const;
    void set_obj_cache_id(int id) { obj_cache_id = id; }
    int get_obj_cache_size() const { return 8192; }

  private:
    void release_tree();
    void compute_extent(const tvkVectorf* vertices, int n);
    node* new_bsp_node(int n);
    triangle_list* init_triangle_list(int n) const;
    triangle_list* pack_triangle_list(const triangle_list* list) const;
    bool tvk_intersect_box(const tvkVector& bmin, const tvkVector& bmax, const tvkVector& start,
                           const tvkVector& edge) const;
    bool intersect_box(const tvkVector& bmin, const tvkVector& bmax, int triangle) const;
    void count_split_triangles(const triangle_list* list, int axis, double split, const tvkVector& bmin,
                               const tvkVector& bmax, int& below, int& above) const;
    triangle_list* split_triangle_list(triangle_list* list, int axis, double split, const tvkVector& bmin,
                                       const tvkVector& bmax) const;
    void subdivide_naive(triangle_list* list, node* n, int depth, int axis, const tvkVector& bmin,
                         const tvkVector& bmax);
    void subdivide3(triangle_list* list, node* n, int depth, int axis, const tvkVector& bmin,
                    const tvkVector& bmax, bool flag);
    void subdivide4(triangle_list* list, node* n, int depth, int axis, const tvkVector& bmin,
                    const tvkVector& bmax, bool forced);
    void split_children(triangle_list* list, node* n, int depth, int axis, double split,
                        const tvkVector& bmin, const tvkVector& bmax, int leaf_limit, int next_axis,
                        bool forced, int mode);
    void make_leaf(node* n, const triangle_list* list);
    double histogram_split(const triangle_list* list, int axis, double lo, double hi) const;
    void create(const tvkTrimesh* mesh, int type);
    bool intersect_triangle(tvkRay& ray, int t) const;
    bool intersect_triangle_float(tvkRay& ray, int t, const float* origin, const float* direction) const;
    bool intersect_triangle_float2(tvkRay& ray, int t, const float* origin, const float* direction,
                                   float tmin, float& tmax) const;
    bool intersect_triangle_v0_float(tvkRay& ray, int t, const float* origin, const float* direction,
                                     float tmin, float tmax) const;
    bool intersect_triangle_short(tvkRay& ray, int t, const float* origin, const float* direction, float tmin,
                                  float tmax) const;
    void compute_hit_info(tvkRay& ray) const;

    triangle_bsp_storage* storage = nullptr;
};
