// Ray acceleration over the scene's triangle meshes: a two-level structure on Embree 3.
// Meshes are built once; instances place them with row-vector matrices (p' = p * M) and can
// be moved and hidden, after which commit() refits the top level.
#pragma once
#include <cstdint>
#include <memory>

struct tvkAccel_hit {
    double t = 0.0;          // distance along the (unnormalised) direction
    float u = 0.f, v = 0.f;  // barycentrics of the hit triangle
    float ng[3] = {0, 0, 0}; // geometric normal in world space, not normalised; faces the side
                             // from which the triangle's vertices run counter-clockwise
    int instance = -1;       // instance index given by add_instance
    int primitive = -1;      // triangle index within the mesh
};

class tvkAccel {
public:
    tvkAccel();
    ~tvkAccel();
    tvkAccel(const tvkAccel&) = delete;
    tvkAccel& operator=(const tvkAccel&) = delete;

    // Copies the mesh. Returns its index, or -1 when the data is unusable (an index out of
    // range, a non-finite vertex, a count below zero).
    int add_mesh(const float* vertices, int vertex_count, const uint32_t* triangles, int triangle_count);
    // Places a mesh; returns the instance index or -1 for an unknown mesh.
    int add_instance(int mesh, const double m[16]);
    // Places a mesh by copying its vertices into world space: no instance level to traverse,
    // for meshes placed once. Moving it rewrites the copy. Same index space as add_instance.
    int add_world_instance(int mesh, const double m[16]);
    bool set_instance_transform(int instance, const double m[16]);
    bool set_instance_visible(int instance, bool visible);

    // Builds what changed. Must be called after adding or moving anything and before tracing.
    bool commit();

    // Nearest hit in [tnear, tfar]; thread-safe after commit().
    bool intersect(const double org[3], const double dir[3], double tnear, double tfar, tvkAccel_hit& hit) const;
    // Any hit in [tnear, tfar] (shadow rays).
    bool occluded(const double org[3], const double dir[3], double tnear, double tfar) const;

    // World bounds of the visible instances; false when there are none.
    bool bounds(double min[3], double max[3]) const;

    int mesh_count() const;
    int instance_count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
