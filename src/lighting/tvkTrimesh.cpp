/*
 * Holds a triangle mesh as flat arrays and copies, loads, saves, cleans up, joins and prints it.
 * Positions, triangles and the optional attributes are plain heap arrays, where a null pointer
 * means the attribute is absent. The texture and normal index arrays may be the very same pointer
 * as the triangle array, so code that frees, moves or swaps entries tests for that first.
 * Adjacency and triangle normals are derived data, built on request and kept until an edit that
 * would make them stale frees them. While the shared flag is set, the destructor leaves the main
 * arrays alone.
 */
#include "lighting/tvkTrimesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <vector>

#include "lighting/triangle_bsp.h"
#include "lighting/tvkTrimesh_image.h"
#include "math/tvk_matrix.h"
#include "math/tvk_vector.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"

namespace
{

// Gives null for a missing source or a count of zero or less, so an absent attribute stays absent
// in the copy.
template <typename T> T* copy_array(const T* source, int64_t count)
{
    if (!source || count <= 0)
        return nullptr;
    T* copy = static_cast<T*>(tvk_malloc(size_t(count) * sizeof(T)));
    std::memcpy(copy, source, size_t(count) * sizeof(T));
    return copy;
}

// A new array of `first` entries of a followed by `second` entries of b.
template <typename T> T* joined_array(const T* a, int64_t first, const T* b, int64_t second)
{
    T* joined = static_cast<T*>(tvk_malloc(size_t(first + second) * sizeof(T)));
    // Either source may be null when its count is zero; the tests keep memcpy from being called
    // with a null pointer.
    if (first > 0)
        std::memcpy(joined, a, size_t(first) * sizeof(T));
    if (second > 0)
        std::memcpy(joined + first, b, size_t(second) * sizeof(T));
    return joined;
}

// Takes the pointer by reference and clears it, since null is what the build-on-demand methods and
// the attribute tests read as "not there".
template <typename T> void free_array(T*& p)
{
    tvk_free(p);
    p = nullptr;
}

tvkVectorf point(const float* vertices, int index)
{
    return {vertices[3 * index], vertices[3 * index + 1], vertices[3 * index + 2]};
}

// Number of entries an index array addresses: its largest index + 1.
int64_t addressed_entries(const int32_t* indices, int64_t count)
{
    // The sum is done in 64 bits so that the largest 32-bit index cannot overflow. Indices 0, 4, 2
    // give 5, and an empty array gives 0.
    int64_t entries = 0;
    for (int64_t i = 0; i < count; ++i)
        if (indices[i] + int64_t(1) > entries)
            entries = indices[i] + int64_t(1);
    return entries;
}

} // namespace

// ------------------------------------------------------------------------------------------
// Life and copies

tvkTrimesh::~tvkTrimesh()
{
    if (!shared)
        free_arrays();
    // Adjacency is never taken over from another mesh (copy_from resets it), so it is freed even
    // when the other arrays are shared.
    free_array(neighbors);
}

tvkTrimesh::tvkTrimesh(const tvkTrimesh& other)
{
    copy_from(other);
}

tvkTrimesh& tvkTrimesh::operator=(const tvkTrimesh& other)
{
    // Without this test a self-assignment would free the arrays it is about to copy.
    if (this == &other)
        return *this;
    if (!shared)
        free_arrays();
    free_array(neighbors);
    triangle_normals = nullptr;
    copy_from(other);
    return *this;
}

// Overwrites every pointer without freeing what it held, so callers with old arrays must release
// them first, as operator= and append do. The result owns all its arrays, even when the source was
// sharing its own. Derived data is left null and is rebuilt when asked for.
void tvkTrimesh::copy_from(const tvkTrimesh& other)
{
    const int64_t v = other.vertex_count;
    const int64_t t = other.triangle_count;
    vertices = copy_array(other.vertices, v * 3);
    triangles = copy_array(other.triangles, t * 3);
    // Keeps the aliasing of the source: an index array that was the triangle array becomes the new
    // triangle array, not a second copy. Later edits rely on that identity to avoid changing the
    // same entries twice.
    texture_triangles =
        other.texture_triangles == other.triangles ? triangles : copy_array(other.texture_triangles, t * 3);
    normal_triangles =
        other.normal_triangles == other.triangles ? triangles : copy_array(other.normal_triangles, t * 3);
    materials = copy_array(other.materials, t);
    smoothing_groups = copy_array(other.smoothing_groups, t);
    // With indexed normals the array length does not follow from the vertex count. The larger of
    // the stored count and the highest index + 1 is taken, so every normal that a triangle
    // addresses is copied even when the stored count is too low or zero.
    const int64_t normal_entries =
        other.normal_triangles
            ? std::max<int64_t>(other.normal_count, addressed_entries(other.normal_triangles, t * 3))
            : v;
    normals = copy_array(other.normals, normal_entries * 3);
    motion_vectors = copy_array(other.motion_vectors, v * 3);
    colors = copy_array(other.colors, v * 3);
    // Per-vertex textures hold texture_components floats for each vertex; indexed ones hold
    // texture_count pairs of two floats. With 100 vertices and 4 components that is 400 floats,
    // and with 150 indexed pairs it is 300.
    const int64_t texture_floats =
        other.textures_per_vertex() ? v * other.texture_components : int64_t(other.texture_count) * 2;
    textures = other.texture_components > 0 ? copy_array(other.textures, texture_floats) : nullptr;
    material_name_count = other.material_name_count;
    material_names = nullptr;
    if (other.material_names && material_name_count > 0) {
        material_names = static_cast<char**>(tvk_malloc(sizeof(char*) * size_t(material_name_count)));
        for (int32_t i = 0; i < material_name_count; ++i)
            material_names[i] = tvk_strdup(other.material_names[i]);
    }
    vertex_count = other.vertex_count;
    triangle_count = other.triangle_count;
    normal_count = other.normal_count;
    // Keeps the component count at zero when no texture array was copied, so the two agree.
    texture_components = textures ? other.texture_components : 0;
    texture_count = other.texture_count;
    shared = 0;
    neighbors = nullptr;
    triangle_normals = nullptr;
}

void tvkTrimesh::free_names()
{
    for (int32_t i = 0; material_names && i < material_name_count; ++i)
        tvk_free(material_names[i]);
    free_array(material_names);
    material_name_count = 0;
}

void tvkTrimesh::free_arrays()
{
    // An aliased index array is forgotten before the triangle array is freed; otherwise the same
    // block would be freed twice.
    if (texture_triangles == triangles)
        texture_triangles = nullptr;
    if (normal_triangles == triangles)
        normal_triangles = nullptr;
    free_array(vertices);
    free_array(triangles);
    free_array(materials);
    free_array(texture_triangles);
    free_array(normal_triangles);
    free_array(normals);
    free_array(textures);
    free_array(motion_vectors);
    free_array(colors);
    free_array(smoothing_groups);
    free_array(triangle_normals);
    free_names();
}

// ------------------------------------------------------------------------------------------
// Files

void tvkTrimesh::transform(tvkMatrix&)
{
    tvk_error("FATAL TRANSFORM\n");
}

bool tvkTrimesh::save_tvk(const char* name)
{
    tvk_note("Writing tvkT name \"%s\"\n", name);
    tvkTrimesh_image image;
    image.vertex_count = vertex_count;
    image.triangle_count = triangle_count;
    image.texture_count = texture_count;
    image.normal_count = normal_count;
    image.vertices = vertices;
    image.triangles = triangles;
    image.normals = normals;
    image.colors = colors;
    image.motion_vectors = motion_vectors;
    image.textures = texture_components > 0 ? textures : nullptr;
    image.materials = materials;
    image.smoothing_groups = smoothing_groups;
    image.normal_triangles = normal_triangles;
    image.texture_triangles = texture_triangles;
    // The image has 256 name slots. With more names than that none are stored, but the mesh itself
    // is still written.
    if (material_name_count > 256)
        tvk_warning("Cannot save %d material names (max is 256)\n", material_name_count);
    else
        for (int32_t i = 0; material_names && i < material_name_count; ++i)
            image.material_names[i] = material_names[i];
    // The image borrows the mesh's arrays: nothing to free.
    return tvk_trimesh_image_write(image, name);
}

int tvkTrimesh::load_tvk(const char* path)
{
    tvk_note("Reading tvkT triangle-mesh \"%s\"\n", path);
    tvkTrimesh_image image;
    // The file is read into a separate image first, so a failed read returns before anything in
    // the mesh has changed.
    if (tvk_trimesh_image_read(image, path) < 1) {
        tvk_warning("Failed loading \"%s\"\n", path);
        return 0;
    }
    if (!shared)
        free_arrays();
    free_array(neighbors);
    shared = 0;
    texture_components = 0;
    material_names = nullptr;
    material_name_count = 0;
    triangle_normals = nullptr;
    // From here the mesh owns the arrays of the image; they are taken over, not copied.
    vertices = image.vertices;
    triangles = image.triangles;
    texture_triangles = image.texture_triangles;
    normal_triangles = image.normal_triangles;
    materials = image.materials;
    smoothing_groups = image.smoothing_groups;
    normals = image.normals;
    motion_vectors = image.motion_vectors;
    colors = image.colors;
    textures = image.textures;
    vertex_count = image.vertex_count;
    triangle_count = image.triangle_count;
    normal_count = image.normal_count;
    texture_count = image.texture_count;
    // Indexed textures are always pairs. Otherwise the component count is worked out from the
    // number of pairs: 200 pairs on 100 vertices give 2 * 200 / 100 = 4 floats per vertex.
    if (textures && texture_triangles)
        texture_components = 2;
    else if (textures && vertex_count > 0)
        texture_components = static_cast<int32_t>(2 * int64_t(texture_count) / vertex_count);
    // The division rounds down, so 40 pairs on 100 vertices give 0 components. Such texture data
    // cannot be addressed per vertex and is dropped.
    if (texture_components == 0)
        free_array(textures);

    // The list runs up to the highest slot in use and keeps the gaps, because a material id
    // indexes it directly. Names in slots 0 and 5 give a count of 6.
    int highest = -1;
    for (int slot = 0; slot < 256; ++slot)
        if (image.material_names[slot])
            highest = slot;
    if (highest >= 0) {
        material_name_count = highest + 1;
        material_names = static_cast<char**>(tvk_malloc(sizeof(char*) * size_t(material_name_count)));
        for (int slot = 0; slot <= highest; ++slot)
            material_names[slot] = tvk_strdup(image.material_names[slot]);
    }
    // The names were duplicated above, so the block that came with the image is no longer needed.
    tvk_free(image.names_block);
    return 1;
}

// ------------------------------------------------------------------------------------------
// Adjacency and normals

tvkTrimesh::Vertex_triangles tvkTrimesh::build_vertex_triangle_list() const
{
    // Builds one flat list in which the triangles of vertex v occupy start[v] up to, but not
    // including, start[v + 1]. Triangles (0,1,2) and (2,1,3) give start = 0,1,3,5,6 and the list
    // 0, 0,1, 0,1, 1. Each index must lie below vertex_count, as none is checked here. A triangle
    // that names a vertex twice is listed twice for it.
    tvk_vnote("Building vertex-triangle list\n");
    const int64_t corners = int64_t(triangle_count) * 3;
    const size_t vertex_total = size_t(vertex_count > 0 ? vertex_count : 0);
    Vertex_triangles list;
    list.start.assign(vertex_total + 1, 0);
    // Counts go one place too far along, so that the running sum below turns them into start
    // offsets with the total at the end.
    for (int64_t c = 0; c < corners; ++c)
        ++list.start[size_t(triangles[c]) + 1];
    for (size_t v = 0; v < vertex_total; ++v)
        list.start[v + 1] += list.start[v];
    list.triangles.resize(size_t(corners > 0 ? corners : 0));
    // A separate write position for each vertex, since start itself must survive the filling.
    std::vector<int64_t> filled(list.start.begin(), list.start.end() - 1);
    for (int t = 0; t < triangle_count; ++t)
        for (int k = 0; k < 3; ++k)
            list.triangles[size_t(filled[size_t(triangles[3 * t + k])]++)] = t;
    return list;
}

// Stores, for edge e of triangle t (corner e to corner e + 1), the value 4 * d + k: d is the
// triangle across the edge and k is the corner of d that holds the edge's end vertex. Dividing by
// 4 gives back d, and the remainder gives k. Triangles (0,1,2) and (2,1,3) share the edge from 1
// to 2, so entry 1 becomes 4 * 1 + 0 = 4 and entry 3 becomes 4 * 0 + 1 = 1. An edge without a
// neighbour keeps -1.
void tvkTrimesh::build_neighbor_array()
{
    if (neighbors)
        return;
    // Room for at least one triangle, so that an empty mesh also gets an array and the test above
    // sees it as built.
    neighbors = static_cast<int32_t*>(
        tvk_malloc(sizeof(int32_t) * 3 * size_t(triangle_count > 0 ? triangle_count : 1)));
    for (int64_t i = 0; i < int64_t(triangle_count) * 3; ++i)
        neighbors[i] = -1;
    if (vertex_count <= 0)
        return;
    const Vertex_triangles list = build_vertex_triangle_list();
    for (int t = 0; t < triangle_count; ++t) {
        const int32_t* tv = triangles + 3 * t;
        for (int e = 0; e < 3; ++e) {
            const int a = tv[e], b = tv[(e + 1) % 3];
            // Only the triangles around a can share the edge, so the search stays local instead of
            // running over the whole mesh.
            for (int64_t i = list.start[size_t(a)]; i < list.start[size_t(a) + 1]; ++i) {
                const int d = list.triangles[size_t(i)];
                if (d == t)
                    continue;
                const int32_t* dv = triangles + 3 * d;
                for (int k = 0; k < 3; ++k) {
                    if (dv[k] != b)
                        continue;
                    // No early exit: when more than two triangles meet at an edge, the last one in
                    // the list of a is the one that stays.
                    neighbors[3 * t + e] = 4 * d + k;
                    // Since d comes from the list of a, it holds a somewhere. The test can
                    // therefore succeed only when a and b are the same vertex, that is, when
                    // triangle t has a collapsed edge.
                    if (dv[(k + 1) % 3] != a && dv[(k + 2) % 3] != a) {
                        tvk_warning("Current triangle #%d (v: %d %d %d)\n", t, tv[0], tv[1], tv[2]);
                        tvk_warning("Edge = <%d,%d>[%d,%d] tfound = <%d,%d,%d> [%d]\n", a, b, e, (e + 1) % 3,
                                    dv[0], dv[1], dv[2], k);
                    }
                }
            }
        }
    }
}

// Does nothing when the normals exist already, so code that moves vertices or changes the winding
// has to free them first, as scale_geometry and flip_triangle_orientation do.
void tvkTrimesh::compute_triangle_normals()
{
    if (triangle_normals)
        return;
    triangle_normals =
        static_cast<float*>(tvk_malloc(sizeof(float) * 3 * size_t(triangle_count > 0 ? triangle_count : 1)));
    for (int t = 0; t < triangle_count; ++t) {
        const tvkVectorf p0 = point(vertices, triangles[3 * t]);
        const tvkVectorf p1 = point(vertices, triangles[3 * t + 1]);
        const tvkVectorf p2 = point(vertices, triangles[3 * t + 2]);
        // The second edge comes first in the product, which sets the sign: corners (0,0,0),
        // (1,0,0), (0,1,0) give (0,0,-1).
        const tvkVectorf n = cross(p2 - p0, p1 - p0);
        // A collapsed triangle has no direction: its normal is deliberately not finite.
        const tvkVectorf unit = n / n.length();
        triangle_normals[3 * t] = unit.x;
        triangle_normals[3 * t + 1] = unit.y;
        triangle_normals[3 * t + 2] = unit.z;
    }
}

float tvkTrimesh::triangle_area(int t) const
{
    if (t < 0 || t >= triangle_count) {
        tvk_warning("Triangle #%d is not in the valid range [0,%d]\n", t, triangle_count - 1);
        return 0.0f;
    }
    const tvkVectorf p0 = point(vertices, triangles[3 * t]);
    const tvkVectorf p1 = point(vertices, triangles[3 * t + 1]);
    const tvkVectorf p2 = point(vertices, triangles[3 * t + 2]);
    // The length of the cross product is the area of the parallelogram on the two edges, and the
    // triangle is half of it.
    return 0.5f * cross(p1 - p0, p2 - p0).length();
}

// ------------------------------------------------------------------------------------------
// Clean-up

void tvkTrimesh::move_triangle(int from, int to)
{
    // Beyond saving work, this keeps memcpy from being given overlapping ranges.
    if (from == to)
        return;
    std::memcpy(triangles + 3 * to, triangles + 3 * from, 3 * sizeof(int32_t));
    if (materials)
        materials[to] = materials[from];
    if (smoothing_groups)
        smoothing_groups[to] = smoothing_groups[from];
    // An index array that is the triangle array has already been moved with it, so only a separate
    // one is copied.
    if (texture_triangles && texture_triangles != triangles)
        std::memcpy(texture_triangles + 3 * to, texture_triangles + 3 * from, 3 * sizeof(int32_t));
    if (normal_triangles && normal_triangles != triangles)
        std::memcpy(normal_triangles + 3 * to, normal_triangles + 3 * from, 3 * sizeof(int32_t));
    if (triangle_normals)
        std::memcpy(triangle_normals + 3 * to, triangle_normals + 3 * from, 3 * sizeof(float));
}

// Triangle normals are kept, because move_triangle carries them along with their triangle.
void tvkTrimesh::drop_derived_triangle_data()
{
    // Adjacency names triangles by position: rebuilt on demand after any reordering.
    free_array(neighbors);
}

void tvkTrimesh::delete_material(int id)
{
    int removed = 0;
    if (materials) {
        int i = 0;
        // Fills each hole with the last triangle, so the order of triangles is not kept. The index
        // stays put after a move, as the triangle moved in must be tested too. With ids 7, 2, 7
        // and id 7, slot 0 first receives the other 7, then the 2, and one triangle is left. The
        // vertices stay; remove_unconnected_vertices can drop the ones left over.
        while (i < triangle_count) {
            if (materials[i] == id) {
                move_triangle(triangle_count - 1, i);
                --triangle_count;
                ++removed;
            } else {
                ++i;
            }
        }
    }
    if (removed > 0)
        drop_derived_triangle_data();
    tvk_note("Removed %d triangles with material #%d\n", removed, id);
}

// Moves vertex v to map[v], in place, and renumbers the triangles. A negative entry means the
// vertex goes away, and no triangle may still use it. Targets must not exceed v, because the
// upward pass would otherwise overwrite vertices it has yet to read. The vertex and triangle
// counts are left for the caller to set, from n and the returned number of triangles.
int tvkTrimesh::compact_reduced_vertices(int* map, int n)
{
    tvk_vnote("Compacting vertices\n");
    // Normals and textures follow the vertices only when they are stored per vertex; indexed ones
    // have their own numbering and stay as they are.
    const bool move_normals = normals_per_vertex();
    const bool move_textures = textures && textures_per_vertex();
    const int components = texture_components;
    for (int v = 0; v < vertex_count; ++v) {
        const int to = map[v];
        if (to < 0 || to == v)
            continue;
        std::memcpy(vertices + 3 * to, vertices + 3 * v, 3 * sizeof(float));
        if (move_normals)
            std::memcpy(normals + 3 * to, normals + 3 * v, 3 * sizeof(float));
        if (colors)
            std::memcpy(colors + 3 * to, colors + 3 * v, 3 * sizeof(float));
        if (motion_vectors)
            std::memcpy(motion_vectors + 3 * to, motion_vectors + 3 * v, 3 * sizeof(float));
        if (move_textures)
            std::memcpy(textures + size_t(components) * to, textures + size_t(components) * v,
                        size_t(components) * sizeof(float));
    }
    if (move_normals && normal_count > 0)
        normal_count = n;
    // The saved file's texture chunk is sized by the pair count: it follows the vertices.
    if (move_textures && texture_count > 0)
        texture_count = static_cast<int32_t>(int64_t(n) * components / 2);

    tvk_vnote("Compacting triangles\n");
    int kept = 0;
    for (int t = 0; t < triangle_count; ++t) {
        const int a = map[triangles[3 * t]], b = map[triangles[3 * t + 1]], c = map[triangles[3 * t + 2]];
        // A triangle with two corners mapped to one vertex has no area left and is dropped.
        if (a == b || b == c || a == c)
            continue;
        // kept never exceeds t, so the move cannot overwrite a triangle still to be read. The
        // corners it copies carry the old numbers and are replaced just below.
        move_triangle(t, kept);
        triangles[3 * kept] = a;
        triangles[3 * kept + 1] = b;
        triangles[3 * kept + 2] = c;
        ++kept;
    }
    // Renumbering vertices alone leaves adjacency valid, as its entries name triangles and
    // corners. Only a dropped triangle shifts those positions.
    if (kept != triangle_count) {
        tvk_vnote("Collapsed %d triangles\n", triangle_count - kept);
        drop_derived_triangle_data();
    }
    return kept;
}

void tvkTrimesh::remove_unconnected_vertices()
{
    std::vector<char> used(size_t(vertex_count > 0 ? vertex_count : 0), 0);
    for (int64_t c = 0; c < int64_t(triangle_count) * 3; ++c)
        used[size_t(triangles[c])] = 1;
    // New numbers are given in ascending order, so no vertex moves to a higher place, which is
    // what the compaction needs. With vertices 0, 2 and 3 of four in use, the map is 0, -1, 1, 2.
    std::vector<int> map(used.size(), -1);
    int used_count = 0;
    for (size_t v = 0; v < used.size(); ++v)
        if (used[v])
            map[v] = used_count++;
    tvk_note("Found %d unconnected vertices\n", vertex_count - used_count);
    // The count can fall here as well, since the compaction also drops triangles that name one
    // vertex twice.
    triangle_count = compact_reduced_vertices(map.data(), used_count);
    vertex_count = used_count;
}

void tvkTrimesh::remove_normals()
{
    // When the normals are indexed by the triangle array itself, only the alias is dropped;
    // freeing it would take the triangles away.
    if (normal_triangles == triangles)
        normal_triangles = nullptr;
    free_array(normals);
    free_array(normal_triangles);
    normal_count = 0;
}

void tvkTrimesh::flip_normals()
{
    tvk_note("Flipping vertex normals\n");
    if (!normals) {
        tvk_warning("No normals to flip\n");
        return;
    }
    // Indexed normals may outnumber the vertices or be fewer, so the length is found as in
    // copy_from. Each stored normal is negated once, however many corners use it.
    int64_t entries =
        normal_triangles ? std::max<int64_t>(normal_count,
                                             addressed_entries(normal_triangles, int64_t(triangle_count) * 3))
                         : vertex_count;
    for (int64_t i = 0; i < entries * 3; ++i)
        normals[i] = -normals[i];
}

void tvkTrimesh::flip_triangle_orientation()
{
    tvk_note("Flipping triangle orientation\n");
    free_array(triangle_normals);
    // Adjacency entries name corners, which move here.
    free_array(neighbors);
    for (int t = 0; t < triangle_count; ++t) {
        // Swapping the last two corners reverses the winding while corner 0 stays first: (4,5,6)
        // becomes (4,6,5). Separate texture and normal indices get the same swap so that each
        // corner keeps its own values. An aliased array has already been swapped and would be
        // turned back by a second swap.
        std::swap(triangles[3 * t + 1], triangles[3 * t + 2]);
        if (texture_triangles && texture_triangles != triangles)
            std::swap(texture_triangles[3 * t + 1], texture_triangles[3 * t + 2]);
        if (normal_triangles && normal_triangles != triangles)
            std::swap(normal_triangles[3 * t + 1], normal_triangles[3 * t + 2]);
    }
}

void tvkTrimesh::scale_geometry(float sx, float sy, float sz)
{
    // Unequal factors change the directions of normals, so both kinds are dropped, not scaled.
    // Adjacency depends on the indices alone and stays.
    free_array(triangle_normals);
    remove_normals();
    for (int v = 0; v < vertex_count; ++v) {
        vertices[3 * v] *= sx;
        vertices[3 * v + 1] *= sy;
        vertices[3 * v + 2] *= sz;
    }
}

void tvkTrimesh::build_bsp_tree(int max_depth, int max_per_leaf)
{
    triangle_bsp tree(max_depth, max_per_leaf, 3);
    tree.build(this);
}

void tvkTrimesh::test()
{
    tvkMatrix m;
    m.make_identity();
    m.scale(0.01, 0.01, 0.01);
    m.rotate(std::numbers::pi / 4, std::numbers::pi / 4, 0.0);
    m.translate(0.02, 0.15, 0.0);
    for (int v = 0; v < vertex_count; ++v) {
        const tvkVectorf p = m.transform_pos(point(vertices, v));
        vertices[3 * v] = p.x;
        vertices[3 * v + 1] = p.y;
        vertices[3 * v + 2] = p.z;
    }
}

// ------------------------------------------------------------------------------------------
// Combining

tvkTrimesh* tvkTrimesh::clone() const
{
    if (vertex_count == 0)
        tvk_warning("Cloning 0 vertices??\n");
    // The copy owns its arrays, and the caller owns the copy.
    tvkTrimesh* copy = new tvkTrimesh(*this);
    // Names are not part of a clone; indexed texture and normal triangles are, since the
    // textures and normals they address are copied by their own counts.
    copy->free_names();
    return copy;
}

void tvkTrimesh::append(tvkTrimesh* other)
{
    tvk_note("Appending meshes with (%d triangles & %d triangles)\n", other->triangle_count, triangle_count);
    // An empty mesh has nothing to join, so it becomes a copy of the other one, without its
    // material names.
    if (vertex_count == 0) {
        tvk_warning("CLONE\n");
        if (other->vertex_count == 0)
            tvk_warning("Cloning 0 vertices??\n");
        if (!shared)
            free_arrays();
        free_array(neighbors);
        copy_from(*other);
        free_names();
        return;
    }
    const char* refusal = nullptr;
    // The negations turn both pointers into "is absent", so the test asks whether exactly one mesh
    // has the attribute. All such tests run before any array is touched, and a refused append
    // leaves the mesh as it was.
    if (!normals != !other->normals)
        refusal = "Cannot append meshes when only one mesh has normals\n";
    else if (texture_components != other->texture_components)
        refusal = "Cannot append meshes with different number of textures\n";
    else if (!motion_vectors != !other->motion_vectors)
        refusal = "Cannot append meshes when only one mesh has motion vectors\n";
    else if (!colors != !other->colors)
        refusal = "Cannot append meshes when only one mesh has vertex colors\n";
    else if (!materials != !other->materials)
        refusal = "Cannot append meshes when only one mesh has triangle materials\n";
    else if (!smoothing_groups != !other->smoothing_groups)
        refusal = "Cannot append meshes when only one mesh has smoothing groups\n";
    // Indexed arrays would need their own offsets; per-vertex data appends cleanly.
    else if (texture_triangles || other->texture_triangles || normal_triangles || other->normal_triangles)
        refusal = "Cannot append meshes with indexed textures or normals\n";
    else if (shared)
        refusal = "Cannot append to a mesh that shares its arrays\n";
    if (refusal) {
        tvk_warning("%s", refusal);
        return;
    }

    free_array(neighbors);
    free_array(triangle_normals);
    tvk_vnote("Copying triangle information\n");
    const int64_t v0 = vertex_count, v1 = other->vertex_count;
    const int64_t t0 = triangle_count, t1 = other->triangle_count;
    // The joined array is an argument and so is complete before the old array, which it was copied
    // from, is freed here.
    auto replace = [](auto*& mine, auto* joined) {
        tvk_free(mine);
        mine = joined;
    };
    replace(vertices, joined_array(vertices, v0 * 3, other->vertices, v1 * 3));
    int32_t* tris = joined_array(triangles, t0 * 3, other->triangles, t1 * 3);
    // The other mesh's vertices now follow the first v0, so its indices move up by v0: with v0 =
    // 100, (0,1,2) becomes (100,101,102).
    for (int64_t c = t0 * 3; c < (t0 + t1) * 3; ++c)
        tris[c] += static_cast<int32_t>(v0);
    replace(triangles, tris);
    if (normals)
        replace(normals, joined_array(normals, v0 * 3, other->normals, v1 * 3));
    if (motion_vectors)
        replace(motion_vectors, joined_array(motion_vectors, v0 * 3, other->motion_vectors, v1 * 3));
    if (colors)
        replace(colors, joined_array(colors, v0 * 3, other->colors, v1 * 3));
    if (textures && texture_components > 0)
        replace(textures,
                joined_array(textures, v0 * texture_components, other->textures, v1 * texture_components));
    // Material ids are joined unchanged, so the same id in both meshes means the same material
    // afterwards. The names of this mesh are kept.
    if (materials)
        replace(materials, joined_array(materials, t0, other->materials, t1));
    if (smoothing_groups)
        replace(smoothing_groups, joined_array(smoothing_groups, t0, other->smoothing_groups, t1));
    vertex_count = static_cast<int32_t>(v0 + v1);
    triangle_count = static_cast<int32_t>(t0 + t1);
    if (normals)
        normal_count = vertex_count;
    // The count is in pairs of floats: 100 + 50 vertices with 4 components give 150 * 4 / 2 = 300.
    if (textures && texture_count > 0)
        texture_count = static_cast<int32_t>((v0 + v1) * texture_components / 2);
    tvk_note("Combined mesh has %d triangles\n", triangle_count);
}

// ------------------------------------------------------------------------------------------
// Printing

namespace
{

// Triangles per material id (index = id); empty without ids.
std::vector<int> triangles_per_material(const uint16_t* materials, int triangle_count)
{
    std::vector<int> counts;
    if (!materials)
        return counts;
    for (int t = 0; t < triangle_count; ++t) {
        // Grows the list only as far as the highest id seen, so its size is that id + 1 and unused
        // ids in between count zero. Ids 2, 0, 2 give 1, 0, 2.
        if (materials[t] >= counts.size())
            counts.resize(size_t(materials[t]) + 1, 0);
        ++counts[materials[t]];
    }
    return counts;
}

} // namespace

void tvkTrimesh::print_info()
{
    tvk_note("Mesh information:\n");
    tvk_note("Triangles: %d\n", triangle_count);
    tvk_note("Vertices: %d\n", vertex_count);
    tvk_note("Textures: %s (%d) %s\n", texture_components > 0 ? "yes" : "no", texture_components,
             texture_triangles ? "(indexed)" : "");
    tvk_note("Motion vectors: %s\n", motion_vectors ? "yes" : "no");
    tvk_note("Vertex normals: %s %s\n", normals ? "yes" : "no", normal_triangles ? "(indexed)" : "");
    tvk_note("Vertex colors: %s\n", colors ? "yes" : "no");
    tvk_note("Smoothing groups: %s\n", smoothing_groups ? "yes" : "no");
    const std::vector<int> per_material = triangles_per_material(materials, triangle_count);
    tvk_note("Materials: %d\n", static_cast<int>(per_material.size()));
    for (int id = 0; id < int(per_material.size()) && id < material_name_count; ++id)
        if (material_names && material_names[id])
            tvk_note("material #%d = \"%s\" (%d triangles)\n", id, material_names[id],
                     per_material[size_t(id)]);
    // The box starts inside out so that the first vertex sets both ends. A mesh without vertices
    // prints these starting values.
    float lo[3] = {1e20f, 1e20f, 1e20f}, hi[3] = {-1e20f, -1e20f, -1e20f};
    for (int v = 0; v < vertex_count; ++v)
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = std::min(lo[axis], vertices[3 * v + axis]);
            hi[axis] = std::max(hi[axis], vertices[3 * v + axis]);
        }
    tvk_note("Bounding box: <%f,%f,%f> x <%f,%f,%f>\n", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
}

void tvkTrimesh::print_ascii()
{
    tvk_note("Mesh information:\n");
    tvk_note("Vertices:\n");
    for (int v = 0; v < vertex_count; ++v)
        tvk_note("v[%d] = <%f,%f,%f>\n", v, vertices[3 * v], vertices[3 * v + 1], vertices[3 * v + 2]);
    tvk_note("Triangles:\n");
    for (int t = 0; t < triangle_count; ++t)
        tvk_note("t[%d] = <%d,%d,%d>\n", t, triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]);
    if (normals_per_vertex()) {
        tvk_note("Normals:\n");
        for (int v = 0; v < vertex_count; ++v)
            tvk_note("n[%d] = <%f,%f,%f>\n", v, normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]);
    }
    if (textures && textures_per_vertex() && texture_components >= 2) {
        tvk_note("Textures:\n");
        for (int v = 0; v < vertex_count; ++v)
            tvk_note("tex[%d] = <%f,%f>\n", v, textures[size_t(texture_components) * v],
                     textures[size_t(texture_components) * v + 1]);
    }
}

void tvkTrimesh::print_obj()
{
    const bool with_normals = normals_per_vertex();
    tvk_note("# Obj \n");
    tvk_note("# vertices: %d\n", vertex_count);
    tvk_note("# faces: %d\n", triangle_count);
    for (int v = 0; v < vertex_count; ++v)
        tvk_note("v %f %f %f\n", vertices[3 * v], vertices[3 * v + 1], vertices[3 * v + 2]);
    if (with_normals)
        for (int v = 0; v < vertex_count; ++v)
            tvk_note("vn %f %f %f\n", normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]);
    // No material id is negative, so the first triangle always writes a group line. Further lines
    // come at each change of id, and a group returns when its triangles are not consecutive.
    // Without ids every triangle falls into group 0.
    int group = -1;
    for (int t = 0; t < triangle_count; ++t) {
        const int id = materials ? materials[t] : 0;
        if (id != group) {
            group = id;
            if (id < material_name_count && material_names && material_names[id])
                tvk_note("g %s\n", material_names[id]);
            else
                tvk_note("g mat%d\n", id);
        }
        // OBJ counts vertices from 1. In the a//a form the gap stands for the absent texture
        // index, and the normal index equals the vertex index because only per-vertex normals are
        // written.
        const int a = triangles[3 * t] + 1, b = triangles[3 * t + 1] + 1, c = triangles[3 * t + 2] + 1;
        if (with_normals)
            tvk_note("f %d//%d %d//%d %d//%d\n", a, a, b, b, c, c);
        else
            tvk_note("f %d %d %d\n", a, b, c);
    }
}

void tvkTrimesh::print_tsk()
{
    const std::vector<int> per_material = triangles_per_material(materials, triangle_count);
    tvk_note("object obj1 {\n");
    tvk_note("  geometry \"triangles\" {\n");
    tvk_note("    \"file\" \"obj.tvk\"\n");
    tvk_note("  }\n");
    tvk_note("  // Materials: %d\n", static_cast<int>(per_material.size()));
    // Writes a line for every id up to the highest, even one without triangles, so that the
    // position of a line in the list matches the material id.
    for (int id = 0; id < int(per_material.size()); ++id) {
        if (id < material_name_count && material_names && material_names[id])
            tvk_note("  material \"%s\" // (%d triangles)\n", material_names[id], per_material[size_t(id)]);
        else
            tvk_note("  material \"noname\"\n");
    }
    tvk_note("}\n");
}
