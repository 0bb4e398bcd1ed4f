/*
 * Unit tests for tvkTrimesh: a small mesh is built by hand, put through an editing, copying,
 * measuring or printing operation, and its raw arrays or reported messages are compared with
 * values worked out in advance. Several tests share a strip of four tagged triangles, so an array
 * that falls out of step with the others shows up. Messages are read through a CaptureSink, which
 * has to exist before the call whose output it collects. Arrays given to a mesh are allocated on
 * the heap and no test frees them, because the mesh owns them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "capture_sink.h"
#include "lighting/tvkTrimesh.h"
#include "language/tvk_scene_reader.h"
#include "math/tvk_matrix.h"
#include "mesh_fixtures.h"
#include "recording_builder.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"

namespace
{

// A strip of four triangles over six vertices; every per-triangle array holds values that
// identify the triangle, so a test can see whether they moved together.
void fill_strip(tvkTrimesh& mesh)
{
    // Vertices 0 to 2 lie on y = 0 and 3 to 5 on y = 1, with x running from 0 to 2 in both rows.
    // All four triangles wind counter-clockwise seen from +z, so one expected normal fits every
    // row.
    fill_mesh(mesh, {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0},
              {0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4});
    // Only triangle 1 has id 0. Deleting id 1 therefore leaves one triangle, and printing in order
    // gives three material runs: 1, then 0, then 1 for the last two triangles.
    mesh.materials = heap_ids({1, 0, 1, 1});
    mesh.smoothing_groups = heap_ints({10, 11, 12, 13});
    // All three corners of triangle t point at entry t, here and in normal_triangles, so looking
    // at one corner is enough to tell which triangle a row came from.
    mesh.texture_triangles = heap_ints({0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3});
    mesh.textures = heap_floats({0, 0, 1, 1, 2, 2, 3, 3});
    mesh.texture_components = 2;
    // Four entries against six vertices: code that sizes the indexed arrays by vertex_count
    // instead of their own counts gives a visible mismatch.
    mesh.texture_count = 4;
    mesh.normal_triangles = heap_ints({0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3});
    mesh.normals = heap_floats({0, 0, 10, 0, 0, 11, 0, 0, 12, 0, 0, 13});
    mesh.normal_count = 4;
    // Comes last because the normals are derived from the vertices and triangles set above.
    mesh.compute_triangle_normals();
}

// The per-triangle arrays of triangle t still belong to the triangle whose smoothing group
// (10 + original index) it carries.
void expect_rows_together(const tvkTrimesh& mesh)
{
    const std::vector<std::vector<int>> original = {{0, 1, 3}, {1, 4, 3}, {1, 2, 4}, {2, 5, 4}};
    for (int t = 0; t < mesh.triangle_count; ++t) {
        // Undoes the tag: a row with smoothing group 12 started as triangle 2, so it must still
        // hold the corners {1, 2, 4}.
        const int was = mesh.smoothing_groups[t] - 10;
        // Stops before a negative value is used as an index into original. A fatal assertion
        // leaves only this helper, and the calling test goes on.
        ASSERT_GE(was, 0);
        EXPECT_EQ(as_vector(mesh.triangles + 3 * t, 3),
                  (std::vector<int32_t>(original[size_t(was)].begin(), original[size_t(was)].end())));
        EXPECT_EQ(mesh.texture_triangles[3 * t], was);
        EXPECT_EQ(mesh.normal_triangles[3 * t], was);
        // The computed normal points along -z for counter-clockwise corners, the reverse of the
        // right-hand rule. Code that builds on triangle_normals has to allow for this sign.
        EXPECT_FLOAT_EQ(mesh.triangle_normals[3 * t + 2], -1.0f) << "normal of a counter-clockwise strip";
    }
}

TEST(Trimesh, DeleteMaterialMovesEveryPerTriangleArray)
{
    tvkTrimesh mesh;
    fill_strip(mesh);
    // Built before the deletion so that the null check at the end proves something; without this
    // call the pointer could be null from the start.
    mesh.build_neighbor_array();
    CaptureSink sink;
    // The gap is filled from the end and then tested again. Slot 0 takes triangle 3, then 2, then
    // 1, whose id 0 stays, so the survivor carries smoothing group 11.
    mesh.delete_material(1); // triangles 0, 2 and the last one
    EXPECT_NE(sink.texts("note").find("Removed 3 triangles with material #1"), std::string::npos);
    ASSERT_EQ(mesh.triangle_count, 1);
    EXPECT_EQ(mesh.smoothing_groups[0], 11);
    EXPECT_EQ(mesh.materials[0], 0);
    expect_rows_together(mesh);
    EXPECT_EQ(mesh.neighbors, nullptr) << "adjacency of the old order is dropped";
}

TEST(Trimesh, DeleteMaterialRemovesTheLastTriangleToo)
{
    tvkTrimesh mesh;
    fill_strip(mesh);
    // The first and the last triangle have the id: the last one, moved into the first
    // position, is tested again and removed as well.
    mesh.materials[0] = 2;
    // The ids are now 2, 0, 1, 2. Slot 0 takes triangle 3, which matches too, then triangle 2,
    // which stays. Triangle 1 never moves, giving the groups 12 and 11.
    mesh.materials[3] = 2;
    mesh.delete_material(2);
    ASSERT_EQ(mesh.triangle_count, 2);
    EXPECT_EQ(as_vector(mesh.smoothing_groups, 2), (std::vector<int32_t>{12, 11}));
    expect_rows_together(mesh);
}

TEST(Trimesh, RemoveUnconnectedVerticesCompactsVerticesAndDropsCollapsedTriangles)
{
    tvkTrimesh mesh;
    // Ten vertices; 1, 4 and 8 are unused. Triangle 1 uses vertex 3 twice and collapses.
    std::vector<float> vertices;
    // Vertex v sits at (v, v * v, 0), so its old index can be read back from its position after
    // renumbering. Vertex 3, for example, is (3, 9, 0).
    for (int v = 0; v < 10; ++v)
        vertices.insert(vertices.end(), {float(v), float(v * v), 0});
    // The triangles are (0,2,3), (3,5,3), (5,6,7) and (9,7,6). Vertices 3 and 5 are also used by
    // other triangles, so losing the collapsed one frees no further vertex and 7 of the 10 remain.
    fill_mesh(mesh, vertices, {0, 2, 3, 3, 5, 3, 5, 6, 7, 9, 7, 6});
    mesh.colors = heap_floats(std::vector<float>(vertices.begin(), vertices.end()));
    mesh.normals = heap_floats(std::vector<float>(vertices.begin(), vertices.end()));
    mesh.normal_count = 10;
    mesh.materials = heap_ids({1, 2, 3, 4});
    mesh.smoothing_groups = heap_ints({1, 2, 3, 4});

    CaptureSink sink;
    mesh.remove_unconnected_vertices();
    EXPECT_NE(sink.texts("note").find("Found 3 unconnected vertices"), std::string::npos);
    ASSERT_EQ(mesh.vertex_count, 7);
    ASSERT_EQ(mesh.triangle_count, 3);
    EXPECT_EQ(mesh.normal_count, 7);
    // The survivors keep their order here. Filling the gap from the end, as delete_material does,
    // would give 1, 4, 3 instead.
    EXPECT_EQ(as_vector(mesh.materials, 3), (std::vector<uint16_t>{1, 3, 4}));
    EXPECT_EQ(as_vector(mesh.smoothing_groups, 3), (std::vector<int32_t>{1, 3, 4}));
    // Each triangle still addresses the same positions, colours and normals as before.
    const std::vector<std::vector<int>> before = {{0, 2, 3}, {5, 6, 7}, {9, 7, 6}};
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 3; ++k) {
            // The new index is only used to look up the data. The test does not prescribe how the
            // vertices are renumbered, just that each corner leads to the same values.
            const int v = mesh.triangles[3 * t + k];
            const float x = float(before[size_t(t)][size_t(k)]);
            // Exact comparison works because small whole numbers and their squares are represented
            // exactly in a float.
            EXPECT_EQ(mesh.vertices[3 * v], x);
            EXPECT_EQ(mesh.vertices[3 * v + 1], x * x);
            EXPECT_EQ(mesh.colors[3 * v], x);
            EXPECT_EQ(mesh.normals[3 * v + 1], x * x);
        }
}

TEST(Trimesh, CopiesOwnTheirArrays)
{
    // On the heap so that it can be destroyed while both copies are still alive.
    auto* source = new tvkTrimesh;
    fill_strip(*source);
    source->material_name_count = 1;
    // Both the name table and each name come from the tvk allocator, as the mesh becomes their
    // owner.
    source->material_names = static_cast<char**>(tvk_malloc(sizeof(char*)));
    source->material_names[0] = tvk_strdup("steel");
    tvkTrimesh assigned;
    fill_mesh(assigned, {1, 1, 1, 2, 2, 2, 3, 3, 4}, {0, 1, 2});
    // The target starts with a geometry and adjacency of its own, so the assignment has to replace
    // existing arrays and drop neighbours that describe the old triangles.
    assigned.build_neighbor_array();
    assigned = *source;
    tvkTrimesh constructed(*source);
    EXPECT_NE(assigned.vertices, source->vertices);
    EXPECT_EQ(assigned.shared, 0);
    EXPECT_EQ(assigned.neighbors, nullptr);
    delete source; // the copies must not be left pointing at freed arrays
    for (const tvkTrimesh* copy : {&assigned, &constructed}) {
        ASSERT_EQ(copy->triangle_count, 4);
        // Index 11 is the last corner of the fourth triangle. Together with the last normal and
        // last texture value it shows that the arrays were copied to their full length.
        EXPECT_EQ(copy->triangles[11], 4);
        EXPECT_EQ(copy->normals[11], 13.0f);
        EXPECT_EQ(copy->textures[7], 3.0f);
        EXPECT_STREQ(copy->material_names[0], "steel");
    }
}

TEST(Trimesh, CloneCopiesIndexedArraysByTheirOwnCounts)
{
    tvkTrimesh mesh;
    fill_strip(mesh); // 6 vertices, 4 texture pairs, 4 normals
    mesh.material_name_count = 1;
    mesh.material_names = static_cast<char**>(tvk_malloc(sizeof(char*)));
    mesh.material_names[0] = tvk_strdup("steel");
    // Textures hold 4 * 2 = 8 floats and normals 4 * 3 = 12. Sizing them by the 6 vertices would
    // ask for 12 and 18 and read past both arrays. The caller owns the returned mesh.
    tvkTrimesh* copy = mesh.clone();
    EXPECT_EQ(as_vector(copy->textures, 8), as_vector(mesh.textures, 8));
    EXPECT_EQ(as_vector(copy->normals, 12), as_vector(mesh.normals, 12));
    EXPECT_EQ(as_vector(copy->texture_triangles, 12), as_vector(mesh.texture_triangles, 12));
    EXPECT_EQ(as_vector(copy->smoothing_groups, 4), as_vector(mesh.smoothing_groups, 4));
    EXPECT_EQ(copy->material_name_count, 0) << "names are not part of a clone";
    delete copy;
}

TEST(Trimesh, AppendJoinsPerVertexAndPerTriangleArrays)
{
    tvkTrimesh a, b;
    fill_mesh(a, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    fill_mesh(b, {5, 0, 0, 6, 0, 0, 5, 1, 0, 6, 1, 0}, {0, 1, 2, 1, 3, 2});
    for (tvkTrimesh* m : {&a, &b}) {
        // Each mesh fills its arrays with its own vertex count, 3 for a and 4 for b, so every
        // value in the joined arrays tells which mesh it came from.
        m->colors = heap_floats(std::vector<float>(size_t(m->vertex_count) * 3, float(m->vertex_count)));
        m->materials = heap_ids(std::vector<uint16_t>(size_t(m->triangle_count), uint16_t(m->vertex_count)));
        m->smoothing_groups = heap_ints(std::vector<int32_t>(size_t(m->triangle_count), m->vertex_count));
    }
    a.compute_triangle_normals();
    a.append(&b);
    ASSERT_EQ(a.vertex_count, 7);
    ASSERT_EQ(a.triangle_count, 3);
    // The corners of b are shifted by the 3 vertices a already had: (0,1,2) becomes (3,4,5) and
    // (1,3,2) becomes (4,6,5).
    EXPECT_EQ(as_vector(a.triangles, 9), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 4, 6, 5}));
    EXPECT_EQ(as_vector(a.vertices + 9, 3), (std::vector<float>{5, 0, 0}));
    // The last of 7 * 3 = 21 colour components, which must come from b.
    EXPECT_EQ(a.colors[20], 4.0f);
    EXPECT_EQ(as_vector(a.materials, 3), (std::vector<uint16_t>{3, 4, 4}));
    EXPECT_EQ(as_vector(a.smoothing_groups, 3), (std::vector<int32_t>{3, 4, 4}));
    EXPECT_EQ(a.triangle_normals, nullptr) << "per-triangle normals of the old count are dropped";
}

TEST(Trimesh, AppendRefusesMismatchedMeshesAndChangesNothing)
{
    struct Case {
        const char* warning;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // introduces the mismatch that its warning text names.
        void (*prepare)(tvkTrimesh& mine, tvkTrimesh& other);
    };
    const Case cases[] = {
        {"only one mesh has normals",
         [](tvkTrimesh& m, tvkTrimesh&) { m.normals = heap_floats(std::vector<float>(9, 0)); }},
        {"different number of textures",
         [](tvkTrimesh&, tvkTrimesh& o) {
             o.textures = heap_floats(std::vector<float>(6, 0));
             o.texture_components = 2;
         }},
        {"only one mesh has motion vectors",
         [](tvkTrimesh&, tvkTrimesh& o) { o.motion_vectors = heap_floats(std::vector<float>(9, 0)); }},
        {"only one mesh has vertex colors",
         [](tvkTrimesh& m, tvkTrimesh&) { m.colors = heap_floats(std::vector<float>(9, 0)); }},
        {"only one mesh has triangle materials",
         [](tvkTrimesh&, tvkTrimesh& o) { o.materials = heap_ids({1}); }},
        {"only one mesh has smoothing groups",
         [](tvkTrimesh& m, tvkTrimesh&) { m.smoothing_groups = heap_ints({1}); }},
        {"indexed textures or normals",
         [](tvkTrimesh& m, tvkTrimesh& o) {
             // Both meshes get indexed normals, so the check for normals on only one side passes
             // and the refusal has to come from the indexing itself.
             for (tvkTrimesh* x : {&m, &o}) {
                 x->normals = heap_floats({0, 0, 1});
                 x->normal_count = 1;
                 x->normal_triangles = heap_ints({0, 0, 0});
             }
         }},
    };
    for (const Case& c : cases) {
        // Adds the expected warning to any failure message, which otherwise would not tell the
        // cases of the loop apart.
        SCOPED_TRACE(c.warning);
        tvkTrimesh mine, other;
        fill_mesh(mine, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
        fill_mesh(other, {0, 0, 1, 1, 0, 1, 0, 1, 1}, {0, 2, 1});
        c.prepare(mine, other);
        CaptureSink sink;
        mine.append(&other);
        EXPECT_NE(sink.texts("warning").find(c.warning), std::string::npos);
        EXPECT_EQ(mine.vertex_count, 3);
        EXPECT_EQ(mine.triangle_count, 1);
    }
}

TEST(Trimesh, AppendOntoEmptyMeshClonesTheOther)
{
    tvkTrimesh empty, other;
    fill_strip(other);
    CaptureSink sink;
    empty.append(&other);
    EXPECT_NE(sink.texts("warning").find("CLONE"), std::string::npos);
    EXPECT_EQ(empty.triangle_count, 4);
    // Equal contents at different addresses: the formerly empty mesh has arrays of its own and
    // both meshes can be destroyed independently.
    EXPECT_NE(empty.vertices, other.vertices);
    EXPECT_EQ(as_vector(empty.triangles, 12), as_vector(other.triangles, 12));
}

TEST(Trimesh, NeighboursNameTheSharedEdgeAndAreBuiltOnce)
{
    tvkTrimesh mesh;
    // Triangle 0 = (0,1,2), triangle 1 = (2,1,3): edge 1 of triangle 0 (1->2) is edge 0 of
    // triangle 1 (2->1) traversed the other way, and the reverse.
    fill_mesh(mesh, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 2, 1, 3});
    mesh.build_neighbor_array();
    // Edge k runs from corner k to the next one, and its entry is 4 * neighbouring triangle + that
    // triangle's edge, or -1 on the border. Entry 1 is thus 4 (triangle 1, edge 0) and entry 3 is
    // 1 (triangle 0, edge 1).
    EXPECT_EQ(as_vector(mesh.neighbors, 6), (std::vector<int32_t>{-1, 4 * 1 + 0, -1, 4 * 0 + 1, -1, -1}));
    int32_t* first = mesh.neighbors;
    mesh.build_neighbor_array();
    // The second call keeps the existing array, so code that changes the triangles has to drop
    // neighbors before a rebuild can take effect.
    EXPECT_EQ(mesh.neighbors, first);
}

TEST(Trimesh, AreaAndNormalsOfSingleTriangles)
{
    tvkTrimesh mesh;
    // Triangle 0 has a right angle with legs 2 and 3, hence area 3. Triangle 1 names vertex 3
    // twice and has no area.
    fill_mesh(mesh, {0, 0, 0, 2, 0, 0, 0, 3, 0, 5, 5, 5}, {0, 1, 2, 0, 3, 3});
    EXPECT_FLOAT_EQ(mesh.triangle_area(0), 3.0f);
    EXPECT_FLOAT_EQ(mesh.triangle_area(1), 0.0f);
    CaptureSink sink;
    // An index outside 0 to triangle_count - 1 gives a warning and area 0, just below and just
    // above the range alike.
    EXPECT_EQ(mesh.triangle_area(-1), 0.0f);
    EXPECT_EQ(mesh.triangle_area(2), 0.0f);
    EXPECT_NE(sink.texts("warning").find("Triangle #-1 is not in the valid range [0,1]"), std::string::npos);
    EXPECT_NE(sink.texts("warning").find("Triangle #2 is not in the valid range [0,1]"), std::string::npos);

    mesh.compute_triangle_normals();
    EXPECT_EQ(as_vector(mesh.triangle_normals, 3), (std::vector<float>{0, 0, -1}));
    // A zero-length normal cannot be scaled to unit length, so its components are not finite.
    // Users of triangle_normals must expect this for collapsed triangles.
    EXPECT_FALSE(std::isfinite(mesh.triangle_normals[3])) << "a collapsed triangle has no normal";
    mesh.flip_triangle_orientation();
    // Flipping reverses the winding, which makes the stored normals stale. They are dropped rather
    // than negated, and recomputing gives +z.
    EXPECT_EQ(mesh.triangle_normals, nullptr);
    mesh.compute_triangle_normals();
    EXPECT_EQ(as_vector(mesh.triangle_normals, 3), (std::vector<float>{0, 0, 1}));
}

TEST(Trimesh, TransformIsRefused)
{
    tvkTrimesh mesh;
    fill_mesh(mesh, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2});
    CaptureSink sink;
    tvkMatrix scale;
    // Not the identity, so a transform applied in spite of the error would show in the vertices.
    scale.scale(2, 2, 2);
    mesh.transform(scale);
    EXPECT_EQ(sink.texts("error"), "FATAL TRANSFORM\n");
    EXPECT_EQ(as_vector(mesh.vertices, 9), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Blank lines come back as empty strings, and a last line without a newline is still returned.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Trimesh, ObjPrintParsesAsObj)
{
    tvkTrimesh mesh;
    fill_strip(mesh);
    // Removes the indexed normals of the strip first; the 18 floats that follow are one normal for
    // each of the 6 vertices.
    mesh.remove_normals();
    mesh.normals = heap_floats(std::vector<float>(18, 0.5f)); // per-vertex normals
    mesh.material_name_count = 2;
    mesh.material_names = static_cast<char**>(tvk_malloc(2 * sizeof(char*)));
    // A missing name makes the printer fall back to the id, which gives the group "mat0".
    mesh.material_names[0] = nullptr;
    mesh.material_names[1] = tvk_strdup("paint");
    CaptureSink sink;
    mesh.print_obj();

    int positions = 0, normals = 0, faces = 0;
    std::vector<std::string> groups;
    for (const std::string& line : lines_of(sink.texts("note"))) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        // On a blank line the extraction fails and leaves kind empty, so this skips blank lines as
        // well as comments.
        if (kind == "#" || kind.empty())
            continue;
        if (kind == "v" || kind == "vn") {
            float x, y, z;
            ASSERT_TRUE(in >> x >> y >> z) << line;
            (kind == "v" ? positions : normals)++;
        } else if (kind == "g") {
            std::string name;
            in >> name;
            groups.push_back(name);
        } else if (kind == "f") {
            ++faces;
            for (int k = 0; k < 3; ++k) {
                std::string corner;
                ASSERT_TRUE(in >> corner) << line;
                const size_t slash = corner.find("//");
                ASSERT_NE(slash, std::string::npos) << line;
                const int v = std::stoi(corner.substr(0, slash)), n = std::stoi(corner.substr(slash + 2));
                // OBJ indices start at 1. Comparing with the positions counted so far also demands
                // that a vertex is printed before a face uses it.
                EXPECT_TRUE(v >= 1 && v <= positions) << line;
                EXPECT_EQ(v, n);
            }
        } else {
            ADD_FAILURE() << "not an OBJ statement: " << line;
        }
    }
    EXPECT_EQ(positions, 6);
    EXPECT_EQ(normals, 6);
    EXPECT_EQ(faces, 4);
    // A group starts whenever the material differs from that of the previous triangle, so ids 1,
    // 0, 1, 1 give three groups and "paint" appears twice.
    EXPECT_EQ(groups, (std::vector<std::string>{"paint", "mat0", "paint"}));
}

TEST(Trimesh, SceneLanguagePrintIsAcceptedByTheSceneReader)
{
    tvkTrimesh mesh;
    fill_strip(mesh);
    mesh.material_name_count = 2;
    mesh.material_names = static_cast<char**>(tvk_malloc(2 * sizeof(char*)));
    mesh.material_names[0] = nullptr;
    mesh.material_names[1] = tvk_strdup("paint");
    std::string text;
    {
        // The inner block ends this sink before the reader gets one of its own, keeping printed
        // text and reader messages apart.
        CaptureSink sink;
        mesh.print_tsk();
        text = sink.texts("note");
    }
    EXPECT_NE(text.find("// Materials: 2"), std::string::npos);
    EXPECT_NE(text.find("material \"paint\" // (3 triangles)"), std::string::npos);
    Recording_builder builder;
    CaptureSink reader_messages;
    ASSERT_TRUE(tvk_scene_read_memory(&builder, text.data(), text.size(), "print_tsk"));
    // The streamed message is evaluated only when the check fails, so a null pointer is never
    // printed.
    EXPECT_EQ(tvk_error_get(), nullptr) << tvk_error_get();
    const std::string calls = builder.joined();
    EXPECT_NE(calls.find("obj1"), std::string::npos) << calls;
    EXPECT_NE(calls.find("paint"), std::string::npos) << calls;
}

} // namespace

namespace
{

TEST(Trimesh, InfoNamesMaterialsWithTheirTriangleCounts)
{
    tvkTrimesh mesh;
    fill_strip(mesh);
    // The material count is the highest id plus one, hence 301 below, although only two ids have
    // names. Triangle 3 no longer counts for "paint", which drops from 3 triangles to 2.
    mesh.materials[3] = 300; // an id beyond every name
    mesh.material_name_count = 2;
    mesh.material_names = static_cast<char**>(tvk_malloc(2 * sizeof(char*)));
    mesh.material_names[0] = tvk_strdup("rubber");
    mesh.material_names[1] = tvk_strdup("paint");
    CaptureSink sink;
    mesh.print_info();
    const std::string notes = sink.texts("note");
    for (const char* line :
         {"Triangles: 4\n", "Vertices: 6\n", "Textures: yes (2) (indexed)\n",
          "Vertex normals: yes (indexed)\n", "Smoothing groups: yes\n", "Materials: 301\n",
          "material #0 = \"rubber\" (1 triangles)\n", "material #1 = \"paint\" (2 triangles)\n",
          "Bounding box: <0.000000,0.000000,0.000000> x <2.000000,1.000000,0.000000>\n"})
        EXPECT_NE(notes.find(line), std::string::npos) << line << notes;
}

TEST(Trimesh, NormalsFlipAndScalingDropsThem)
{
    tvkTrimesh mesh;
    fill_mesh(mesh, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    {
        CaptureSink sink;
        mesh.flip_normals();
        EXPECT_NE(sink.texts("warning").find("No normals to flip"), std::string::npos);
    }
    mesh.normals = heap_floats({0, 0, 1, 0, 1, 0, 1, 0, 0});
    mesh.normal_count = 3;
    CaptureSink quiet;
    mesh.flip_normals();
    // Comparing floats with == treats -0 and 0 as equal, so it does not matter which of them
    // negating a zero yields.
    EXPECT_EQ(as_vector(mesh.normals, 9), (std::vector<float>{0, 0, -1, 0, -1, 0, -1, 0, 0}));
    mesh.compute_triangle_normals();
    // Normals of both kinds are discarded, not rescaled, so a caller that needs them has to set or
    // compute them again.
    mesh.scale_geometry(2, 3, 4);
    EXPECT_EQ(mesh.normals, nullptr);
    EXPECT_EQ(mesh.triangle_normals, nullptr);
    EXPECT_EQ(as_vector(mesh.vertices, 9), (std::vector<float>{0, 0, 0, 2, 0, 0, 0, 3, 0}));
}

} // namespace
