// The importers' output: the scene language through the engine's text writer. A group per
// model node (name and placement), "triangles" objects, and one "tvk_plastic" material per
// distinct colour or file material, defined where it is first used.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class tvkScene_api;

class ImporterSceneWriter
{
  public:
    explicit ImporterSceneWriter(FILE* stream);
    ~ImporterSceneWriter();
    ImporterSceneWriter(const ImporterSceneWriter&) = delete;
    ImporterSceneWriter& operator=(const ImporterSceneWriter&) = delete;

    // A group under the current one; matrix (16 doubles, row-vector layout, translation in
    // 12..14) may be null for none.
    void begin_group(const std::string& name, const double* matrix);
    void end_group();
    // The material of a file material: the name it has there (made unique) and its colour.
    int material(const std::string& name, const std::array<float, 3>& colour);
    // The material of a colour without a name: one per distinct colour.
    int colour_material(const std::array<float, 3>& colour);
    // A triangle mesh object in the current group: 3 floats per vertex (and per normal, or no
    // normals), 3 vertex indices per triangle.
    void mesh(const std::string& name, const std::vector<float>& vertices,
              const std::vector<uint32_t>& triangles, const std::vector<float>& normals, int material);
    // A scene camera at position looking along direction.
    void camera(const std::string& name, const double position[3], const double direction[3],
                const double up[3], float fovDegrees);
    // Whether every write succeeded.
    bool ok() const;
    // The vertices dropped so far for coordinates that are not finite numbers.
    size_t dropped_vertices() const { return droppedVertices; }

    // What dropping the vertices that are not finite numbers took away.
    struct FiniteMesh {
        size_t droppedVertices = 0;
        size_t droppedTriangles = 0;
    };
    // Drops the vertices (3 floats each) with a coordinate that is not finite, the triangles
    // that use one, and the normals of the dropped vertices (when there is one per vertex); the
    // kept triangles are renumbered.
    static FiniteMesh drop_non_finite_vertices(std::vector<float>& vertices, std::vector<uint32_t>& triangles,
                                               std::vector<float>& normals);

  private:
    struct Material {
        std::string name;
        std::array<float, 3> colour;
        bool written = false;
    };
    void use_material(Material& material, int id);

    tvkScene_api* out;
    std::vector<Material> materials;
    std::map<std::string, int> usedNames;
    std::map<std::array<float, 3>, int> byColour;
    size_t droppedVertices = 0;
};
