// Indexed triangle mesh with optional per-vertex normals, texture coordinates, motion vectors
// and colours, per-triangle material ids and smoothing groups, indexed texture and normal
// triangles and material names. Reads and writes "tvkT" files, cleans itself up, combines
// meshes, builds edge adjacency and triangle normals and prints itself through the engine's
// message routines. Exported for modules that link against the program.
//
// Arrays come from the engine heap and belong to the mesh unless `shared` is set. Every
// per-vertex array has vertex_count entries and every per-triangle array triangle_count.
#pragma once
#include <cstdint>
#include <vector>

class tvkMatrix;

class tvkTrimesh
{
  public:
    float* vertices = nullptr;
    int32_t* triangles = nullptr;
    int32_t* texture_triangles = nullptr; // null when textures are per vertex
    int32_t* normal_triangles = nullptr;  // null when normals are per vertex
    uint16_t* materials = nullptr;
    int32_t* smoothing_groups = nullptr;
    float* normals = nullptr;
    float* motion_vectors = nullptr;
    float* colors = nullptr;
    float* textures = nullptr;       // texture_components per vertex, or 2 per coordinate when indexed
    char** material_names = nullptr; // owned copies; entries may be null
    int32_t material_name_count = 0;
    int32_t vertex_count = 0;
    int32_t triangle_count = 0;
    int32_t normal_count = 0;       // entries in normals (0 = unknown)
    int32_t texture_components = 0; // floats per vertex in textures (0 = none)
    int32_t texture_count = 0;      // texture coordinate pairs
    int32_t shared = 0;             // arrays belong to another mesh
    // Entry e of triangle t: 4 * d + k when edge e of t is edge k of triangle d, else -1.
    int32_t* neighbors = nullptr;
    float* triangle_normals = nullptr; // unit normals, built on demand

    tvkTrimesh() = default;
    ~tvkTrimesh();
    // Copies are deep: the copy owns its arrays (shared 0), so two meshes never free the same
    // memory. Adjacency and triangle normals are rebuilt on demand.
    tvkTrimesh(const tvkTrimesh& other);
    tvkTrimesh& operator=(const tvkTrimesh& other);

    // Not supported: reports an error and changes nothing.
    void transform(tvkMatrix& matrix);
    // False when nothing was written or the write failed.
    bool save_tvk(const char* name);
    // 1 on success, 0 on failure (the mesh is unchanged then).
    int load_tvk(const char* path);
    void build_neighbor_array();
    tvkTrimesh* clone() const;
    void print_info();
    void print_ascii();
    void print_obj();
    void print_tsk();
    void delete_material(int id);
    void remove_unconnected_vertices();
    void remove_normals();
    void compute_triangle_normals();
    float triangle_area(int t) const;
    void flip_normals();
    void flip_triangle_orientation();
    void scale_geometry(float sx, float sy, float sz);
    void build_bsp_tree(int max_depth, int max_per_leaf);
    void test();
    void append(tvkTrimesh* other);

  protected:
    // The triangles using each vertex, in increasing order: those of vertex v are
    // triangles[start[v]] up to triangles[start[v + 1]].
    struct Vertex_triangles {
        std::vector<int64_t> start;
        std::vector<int> triangles;
    };
    Vertex_triangles build_vertex_triangle_list() const;
    // Moves every used vertex v (map[v] >= 0, map[v] <= v) to map[v], renumbers the
    // triangles and drops those that collapse. Returns the triangles kept.
    int compact_reduced_vertices(int* map, int n);

  private:
    void free_arrays();
    void free_names();
    void copy_from(const tvkTrimesh& other);
    bool textures_per_vertex() const
    {
        return texture_components > 0 && (!texture_triangles || texture_triangles == triangles);
    }
    bool normals_per_vertex() const { return normals && !normal_triangles; }
    // Copies triangle `from` with all its per-triangle data to position `to`.
    void move_triangle(int from, int to);
    void drop_derived_triangle_data();
};
