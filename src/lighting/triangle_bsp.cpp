/*
 * Builds a binary space partition over the triangles of a mesh and traces rays through it. A build
 * takes the box of the mesh, opens two block pools and splits from the root down; split_children
 * divides a list, and a subdivide method chooses the next plane until a list is short or the depth
 * limit is reached. Working lists live in a scratch arena, while finished leaves are packed into a
 * pool. A trace clips the ray to the box and walks the nodes front to back, in double or float
 * precision. Tracing still reads the mesh's vertex and index arrays, so they must outlive the
 * tree.
 */
#include "lighting/triangle_bsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "lighting/tvkBlock_pool.h"
#include "lighting/tvkTrimesh.h"
#include "math/tvk_vector.h"
#include "base/tvk_ray.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"

// The pools of one built tree, shared by copies of the tree object.
struct triangle_bsp_storage {
    tvkBlock_pool* nodes;
    tvkBlock_pool* leaves;
    // Number of tree objects that point at this record; release_tree gives the pools back when it
    // falls to zero. It is a plain int, so copies that share a tree must not be made or destroyed
    // on several threads at once.
    int references;
};

// Mark-and-release allocator for the working triangle lists of a build: a subtree's lists are
// given back in one step when its mark is popped.
class triangle_bsp_temp
{
  public:
    static constexpr int32_t block_size = 1000000;

    ~triangle_bsp_temp()
    {
        // Blocks are chained from newest to oldest, so dropping the current one until none is left
        // frees the whole arena.
        while (current)
            drop_current();
    }

    void* alloc(int64_t bytes)
    {
        // Sizes are rounded up to a multiple of 4, for example 10 becomes 12, so that the next
        // list starts on an int boundary.
        bytes = (bytes + 3) & ~int64_t(3);
        if (!current || current->remaining < bytes)
            open(bytes);
        char* result = current->free;
        current->free += bytes;
        current->remaining -= bytes;
        return result;
    }
    // A mark taken before the first allocation holds a null block; popping it later drops every
    // block.
    void push_mark() { marks.push_back({current, current ? current->free : nullptr}); }
    void pop_mark()
    {
        // Marks must be popped in the reverse order of pushing. Blocks opened after the mark are
        // freed whole, then the marked block is rewound to its old free position, so any pointer
        // handed out since the mark is dead.
        const Mark mark = marks.back();
        marks.pop_back();
        while (current && current != mark.block)
            drop_current();
        if (current) {
            // The bytes between the two free positions go back to the remaining count; this must
            // happen before free is rewound, or the difference would be zero.
            current->remaining += current->free - mark.free;
            current->free = mark.free;
        }
    }

  private:
    struct Block {
        char* free;
        int64_t remaining;
        Block* previous;
    };
    struct Mark {
        Block* block;
        char* free;
    };

    void open(int64_t bytes)
    {
        // The block holds its header, the request and a further block_size bytes, so a single list
        // larger than block_size still fits, and room is left for later small lists.
        const size_t size = sizeof(Block) + size_t(bytes) + block_size;
        auto* block = static_cast<Block*>(tvk_malloc2(size, 1));
        if (!block) {
            tvk_error("Out of memory allocating temporary data\n");
            return;
        }
        block->free = reinterpret_cast<char*>(block + 1);
        block->remaining = bytes + block_size;
        block->previous = current;
        current = block;
    }
    void drop_current()
    {
        Block* previous = current->previous;
        tvk_free(current);
        current = previous;
    }

    Block* current = nullptr;
    std::vector<Mark> marks;
};

namespace
{

// The low two bits of a link hold the split axis 0, 1 or 2 for an inner node, or this 3 for a
// leaf. Node and list addresses must therefore be multiples of 4. A link of 0 marks a node with
// nothing in it.
constexpr uint64_t leaf_tag = 3;
// Hits at or below this distance are ignored, so that a ray starting on a surface does not hit
// that same surface through rounding.
constexpr double min_distance = 1e-5;
// A step down the tree pushes at most one entry, so the depth limit bounds the stack use of walk;
// the size here leaves ample room above that.
constexpr int stack_size = 2 * triangle_bsp::max_allowed_depth + 8;

tvkVector vertex(const float* verts, int index)
{
    return {verts[3 * index], verts[3 * index + 1], verts[3 * index + 2]};
}

triangle_bsp::node* children_of(uint64_t link)
{
    // Clears the axis bits. The address is that of the lower child, and the upper child follows
    // directly after it.
    return reinterpret_cast<triangle_bsp::node*>(link & ~uint64_t(3));
}

double surface_area(const tvkVector& d)
{
    return 2.0 * (d.x * d.y + d.x * d.z + d.y * d.z);
}

// Separating-axis test of a triangle against a box, slightly enlarged so that rounding never
// separates a triangle that touches the box.
bool triangle_overlaps_box(const tvkVector& bmin, const tvkVector& bmax, const tvkVector p[3])
{
    const tvkVector center = (bmin + bmax) * 0.5;
    tvkVector half = (bmax - bmin) * 0.5;
    // Rounding error grows with the coordinates, so the slack grows with the box size and its
    // distance from zero: a half size of 1 centred at 1000 gives about 1e-6.
    const double slack =
        1e-9 * (1.0 + std::max({std::fabs(half.x), std::fabs(half.y), std::fabs(half.z), std::fabs(center.x),
                                std::fabs(center.y), std::fabs(center.z)}));
    half += tvkVector(slack, slack, slack);
    const tvkVector v[3] = {p[0] - center, p[1] - center, p[2] - center};
    const tvkVector edges[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    auto separated = [&](const tvkVector& axis) {
        // r is half the width of the box seen along the axis. The axis need not have unit length,
        // as both sides of the comparison scale with it. A zero axis, from parallel edges or a
        // degenerate triangle, makes everything 0 and so never separates.
        const double r = half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
        const double a = dot(v[0], axis), b = dot(v[1], axis), c = dot(v[2], axis);
        return std::min({a, b, c}) > r || std::max({a, b, c}) < -r;
    };
    // The candidates are the 3 box normals, the 9 cross products of a box axis with a triangle
    // edge, and last the triangle's normal. If none of these 13 separates the two shapes, they
    // overlap.
    const tvkVector units[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const tvkVector& unit : units) {
        if (separated(unit))
            return false;
        for (const tvkVector& edge : edges)
            if (separated(cross(unit, edge)))
                return false;
    }
    return !separated(cross(edges[0], edges[1]));
}

} // namespace

// ------------------------------------------------------------------------------------------
// Life

triangle_bsp::triangle_bsp(int max_depth_, int max_per_leaf_, int build_type_)
    : max_depth(max_depth_), max_per_leaf(max_per_leaf_), build_type(build_type_)
{
    // walk keeps its pending nodes in an array sized from max_allowed_depth, so a deeper tree must
    // not be built.
    if (max_depth > max_allowed_depth) {
        tvk_warning("Maximum depth of the bsp tree is %d\n", max_allowed_depth);
        max_depth = max_allowed_depth;
    }
}

triangle_bsp::~triangle_bsp()
{
    release_tree();
}

// The assignment releases whatever tree it finds in the target, so storage must already be null
// when it runs here.
triangle_bsp::triangle_bsp(const triangle_bsp& other)
{
    *this = other;
}

triangle_bsp& triangle_bsp::operator=(const triangle_bsp& other)
{
    if (this == &other)
        return *this;
    // Only pointers and the count change hands; nodes and leaves are not duplicated. A source
    // without a tree has no storage and gives an equally empty copy.
    if (other.storage)
        ++other.storage->references;
    release_tree();
    std::memcpy(extent_min, other.extent_min, sizeof extent_min);
    std::memcpy(extent_max, other.extent_max, sizeof extent_max);
    obj_cache_id = other.obj_cache_id;
    root = other.root;
    tri = other.tri;
    verts = other.verts;
    planes = other.planes;
    node_pool = other.node_pool;
    temp = nullptr; // only alive during a build
    leaf_pool = other.leaf_pool;
    node_count = other.node_count;
    max_depth = other.max_depth;
    max_per_leaf = other.max_per_leaf;
    build_type = other.build_type;
    storage = other.storage;
    return *this;
}

void triangle_bsp::release_tree()
{
    // The pools go only with the last user. The pointers below are cleared in either case, so
    // calling this twice, or on an object that was never built, does nothing more.
    if (storage && --storage->references == 0) {
        storage->nodes->release();
        storage->leaves->release();
        delete storage;
    }
    storage = nullptr;
    node_pool = leaf_pool = nullptr;
    root = nullptr;
    node_count = 0;
}

// ------------------------------------------------------------------------------------------
// Building

void triangle_bsp::build(const tvkTrimesh* mesh)
{
    release_tree();
    // The vertex data is referenced, not copied: moving or freeing it after the build breaks the
    // triangle tests.
    verts = mesh->vertices;
    tri = mesh->triangles;
    // A NaN or infinite corner falls on both sides of every split: the tree would grow until
    // memory runs out. Such a mesh gets the empty tree.
    int type = build_type;
    for (int64_t i = 0; i < int64_t(mesh->vertex_count) * 3; ++i)
        if (!std::isfinite(mesh->vertices[i])) {
            tvk_error("Mesh with vertex coordinates that are not finite numbers: no tree is built\n");
            // Type 2 makes create leave the root with link 0, which both intersect methods report
            // as a miss. Only the local variable changes, so a later build of a good mesh uses the
            // configured type again.
            type = 2;
            break;
        }
    compute_extent(reinterpret_cast<const tvkVectorf*>(mesh->vertices), mesh->vertex_count);
    node_pool = new tvkBlock_pool(1000000, 1);
    leaf_pool = new tvkBlock_pool(1000000, 1);
    // The count starts at 1 for this object; each copy adds one.
    storage = new triangle_bsp_storage{node_pool, leaf_pool, 1};
    // Build-time scratch: freed however the build ends.
    const auto scratch = std::make_unique<triangle_bsp_temp>();
    temp = scratch.get();
    create(mesh, type);
    temp = nullptr;
}

void triangle_bsp::compute_extent(const tvkVectorf* vertices, int n)
{
    // The bounds start inverted, so the first vertex replaces them on each axis.
    double lo[3] = {1e20, 1e20, 1e20}, hi[3] = {-1e20, -1e20, -1e20};
    for (int v = 0; v < n; ++v)
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = std::min(lo[axis], double(vertices[v][axis]));
            hi[axis] = std::max(hi[axis], double(vertices[v][axis]));
        }
    for (int axis = 0; axis < 3; ++axis) {
        // The padding gives a flat mesh some thickness: with all z at 2 the box runs from 1.99999
        // to 2.00001, so its width there is not zero and triangles on the boundary lie inside.
        extent_min[axis] = lo[axis] - 1e-5;
        extent_max[axis] = hi[axis] + 1e-5;
    }
    tvk_note("bsp extent <%f,%f,%f> <%f,%f,%f>\n", extent_min[0], extent_min[1], extent_min[2], extent_max[0],
             extent_max[1], extent_max[2]);
}

triangle_bsp::node* triangle_bsp::new_bsp_node(int n)
{
    auto* nodes = static_cast<node*>(node_pool->alloc(uint32_t(sizeof(node)) * uint32_t(n)));
    // Link 0 marks a node as empty until make_leaf or split_children fills it in.
    for (int i = 0; i < n; ++i)
        nodes[i] = node{0.0, 0};
    return nodes;
}

triangle_list* triangle_bsp::init_triangle_list(int n) const
{
    // One int for the count plus n for the triangle indices. The sum is done in 64 bits so that a
    // large n does not overflow. The list lives in scratch memory and dies when the enclosing mark
    // is popped.
    auto* list = static_cast<triangle_list*>(temp->alloc(4 * (int64_t(n) + 1)));
    list->count = 0;
    return list;
}

triangle_list* triangle_bsp::pack_triangle_list(const triangle_list* list) const
{
    // Only the used part is copied: a working list has room for all of its parent's triangles, but
    // a leaf with 3 takes 16 bytes. The copy is needed because the scratch list is released as the
    // recursion returns.
    const uint32_t bytes = 4 * (uint32_t(list->count) + 1);
    auto* packed = static_cast<triangle_list*>(leaf_pool->alloc(bytes));
    std::memcpy(packed, list, bytes);
    return packed;
}

void triangle_bsp::make_leaf(node* n, const triangle_list* list)
{
    n->link = reinterpret_cast<uint64_t>(pack_triangle_list(list)) | leaf_tag;
}

void triangle_bsp::create(const tvkTrimesh* mesh, int type)
{
    const int n = mesh->triangle_count;
    tvk_note("Creating bsp-tree for %d triangles\n", n);
    node_count = 1;
    // The root goes straight to a subdivide method, so with those build types even a mesh of one
    // triangle gets a split root; the leaf limit is first applied to its children. The root counts
    // as depth 1.
    root = new_bsp_node(1);
    triangle_list* all = init_triangle_list(n);
    for (int t = 0; t < n; ++t)
        all->items()[t] = t;
    all->count = n;
    tvk_note("Adding bsp-nodes\n");
    const tvkVector bmin(extent_min[0], extent_min[1], extent_min[2]);
    const tvkVector bmax(extent_max[0], extent_max[1], extent_max[2]);
    if (type == 4)
        subdivide4(all, root, 1, 0, bmin, bmax, false);
    else if (type != 2 && type != 3)
        subdivide_naive(all, root, 1, 0, bmin, bmax);
    tvk_note("Triangle bsp             \n");
    tvk_note("- Nodes.............: %d\n", node_count);
}

bool triangle_bsp::tvk_intersect_box(const tvkVector& bmin, const tvkVector& bmax, const tvkVector& start,
                                     const tvkVector& edge) const
{
    // The part of the segment inside the box is kept as a range of s, where 0 is the start and 1
    // the end, and each axis narrows it. A segment from x = -1 with edge 4 against a box from 0 to
    // 1 leaves 0.25 to 0.5. Merely touching the box counts as an overlap.
    double s0 = 0.0, s1 = 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        // A segment parallel to this pair of faces would divide by zero; it is either between them
        // for its whole length or outside.
        if (edge[axis] == 0.0) {
            if (start[axis] < bmin[axis] || start[axis] > bmax[axis])
                return false;
            continue;
        }
        double a = (bmin[axis] - start[axis]) / edge[axis];
        double b = (bmax[axis] - start[axis]) / edge[axis];
        if (a > b)
            std::swap(a, b);
        s0 = std::max(s0, a);
        s1 = std::min(s1, b);
        if (s0 > s1)
            return false;
    }
    return true;
}

bool triangle_bsp::intersect_box(const tvkVector& bmin, const tvkVector& bmax, int triangle) const
{
    // The cheap tests come first and settle the common cases: a corner inside accepts, all corners
    // beyond one face reject, an edge through the box accepts. Bounds are inclusive, so a triangle
    // touching a face belongs to the boxes on both sides.
    const tvkVector p[3] = {vertex(verts, tri[3 * triangle]), vertex(verts, tri[3 * triangle + 1]),
                            vertex(verts, tri[3 * triangle + 2])};
    for (const tvkVector& q : p)
        if (q.x >= bmin.x && q.x <= bmax.x && q.y >= bmin.y && q.y <= bmax.y && q.z >= bmin.z &&
            q.z <= bmax.z)
            return true;
    for (int axis = 0; axis < 3; ++axis) {
        if (p[0][axis] < bmin[axis] && p[1][axis] < bmin[axis] && p[2][axis] < bmin[axis])
            return false;
        if (p[0][axis] > bmax[axis] && p[1][axis] > bmax[axis] && p[2][axis] > bmax[axis])
            return false;
    }
    for (int e = 0; e < 3; ++e)
        if (tvk_intersect_box(bmin, bmax, p[e], p[(e + 1) % 3] - p[e]))
            return true;
    // A box corner can poke through the triangle's interior with every edge outside the box:
    // only an exact separating-axis test catches every such overlap.
    return triangle_overlaps_box(bmin, bmax, p);
}

void triangle_bsp::count_split_triangles(const triangle_list* list, int axis, double split,
                                         const tvkVector& bmin, const tvkVector& bmax, int& below,
                                         int& above) const
{
    // Makes the same decisions as split_triangle_list without moving anything, so that subdivide4
    // can price a split before making it. The two must be changed together, or the cost would
    // describe a different split.
    tvkVector lower_max = bmax, upper_min = bmin;
    lower_max[axis] = split;
    upper_min[axis] = split;
    below = above = 0;
    for (int i = 0; i < list->count; ++i) {
        const int t = list->items()[i];
        const double a = verts[3 * tri[3 * t] + axis], b = verts[3 * tri[3 * t + 1] + axis],
                     c = verts[3 * tri[3 * t + 2] + axis];
        // A triangle lying exactly in the plane counts as above only. One with a single corner on
        // the plane and the others below it is neither case and goes to the box tests.
        if (a < split && b < split && c < split)
            ++below;
        else if (a >= split && b >= split && c >= split)
            ++above;
        else {
            // The child boxes are tested, not just the plane, because a triangle can cross the
            // plane outside this node's box and then belongs to one side only. A triangle in both
            // adds to both counts, so their sum can exceed the list's count.
            below += intersect_box(bmin, lower_max, t) ? 1 : 0;
            above += intersect_box(upper_min, bmax, t) ? 1 : 0;
        }
    }
}

triangle_list* triangle_bsp::split_triangle_list(triangle_list* list, int axis, double split,
                                                 const tvkVector& bmin, const tvkVector& bmax) const
{
    tvkVector lower_max = bmax, upper_min = bmin;
    lower_max[axis] = split;
    upper_min[axis] = split;
    // All triangles may end up on the lower side, so the new list needs room for the full count.
    triangle_list* lower = init_triangle_list(list->count);
    int upper = 0;
    for (int i = 0; i < list->count; ++i) {
        const int t = list->items()[i];
        const double a = verts[3 * tri[3 * t] + axis], b = verts[3 * tri[3 * t + 1] + axis],
                     c = verts[3 * tri[3 * t + 2] + axis];
        bool to_lower, to_upper;
        if (a < split && b < split && c < split) {
            to_lower = true;
            to_upper = false;
        } else if (a >= split && b >= split && c >= split) {
            to_lower = false;
            to_upper = true;
        } else {
            to_lower = intersect_box(bmin, lower_max, t);
            to_upper = intersect_box(upper_min, bmax, t);
        }
        if (to_lower)
            lower->items()[lower->count++] = t;
        // The upper list is written over the input: index `upper` never passes `i`.
        if (to_upper)
            list->items()[upper++] = t;
    }
    // From here on the caller's list is the upper child's list; the original contents are gone.
    list->count = upper;
    return lower;
}

// Splits a node at `split` on `axis` and turns each child into a leaf or subdivides it further.
// mode: 0 midpoint splits, 3 histogram splits, 4 cost-driven splits.
void triangle_bsp::split_children(triangle_list* list, node* n, int depth, int axis, double split,
                                  const tvkVector& bmin, const tvkVector& bmax, int leaf_limit, int next_axis,
                                  bool forced, int mode)
{
    node_count += 2;
    // Both children are allocated together because the link stores a single address, with the axis
    // in its low bits.
    node* pair = new_bsp_node(2);
    n->link = reinterpret_cast<uint64_t>(pair) | uint64_t(axis);
    n->split = split;
    // The mark must come before the split, so that the pop at the end frees the lower list and
    // everything the recursion allocated. The upper list reuses the caller's memory below the
    // mark, so handling the lower child first leaves it intact.
    temp->push_mark();
    triangle_list* lower = split_triangle_list(list, axis, split, bmin, bmax);
    tvkVector lower_max = bmax, upper_min = bmin;
    lower_max[axis] = split;
    upper_min[axis] = split;
    triangle_list* lists[2] = {lower, list};
    const tvkVector mins[2] = {bmin, upper_min};
    const tvkVector maxs[2] = {lower_max, bmax};
    for (int side = 0; side < 2; ++side) {
        // ">=" rather than "=": a depth limit below 2 must still end the recursion.
        if (depth + 1 >= max_depth || lists[side]->count <= leaf_limit)
            make_leaf(&pair[side], lists[side]);
        else if (mode == 4)
            subdivide4(lists[side], &pair[side], depth + 1, next_axis, mins[side], maxs[side], forced);
        else if (mode == 3)
            subdivide3(lists[side], &pair[side], depth + 1, next_axis, mins[side], maxs[side], forced);
        else
            subdivide_naive(lists[side], &pair[side], depth + 1, next_axis, mins[side], maxs[side]);
    }
    temp->pop_mark();
}

void triangle_bsp::subdivide_naive(triangle_list* list, node* n, int depth, int axis, const tvkVector& bmin,
                                   const tvkVector& bmax)
{
    // Halves the box whatever the triangles look like, and moves on to the next axis at each
    // level: x, y, z, then x again.
    const double split = 0.5 * (bmin[axis] + bmax[axis]);
    split_children(list, n, depth, axis, split, bmin, bmax, max_per_leaf, (axis + 1) % 3, false, 0);
}

// A split between the box midpoint and the lower edge of the bin (of 10 over the box) at which
// half of the triangles' largest coordinates have been counted.
double triangle_bsp::histogram_split(const triangle_list* list, int axis, double lo, double hi) const
{
    // Take a box from 0 to 10 and largest coordinates 1.5, 2.5, 2.7 and 9. Bins 1 and 2 together
    // hold 3 of the 4, so m is 2, the candidate is 2 and the split is halfway between 2 and 5, at
    // 3.5.
    int bins[10] = {};
    for (int i = 0; i < list->count; ++i) {
        const int t = list->items()[i];
        const double c = std::max({verts[3 * tri[3 * t] + axis], verts[3 * tri[3 * t + 1] + axis],
                                   verts[3 * tri[3 * t + 2] + axis]});
        // Triangles may stick out of the node's box, so positions beyond it are counted in the end
        // bins. The caller must make sure that hi is above lo, or this divides by zero.
        const int bin = std::clamp(static_cast<int>((c - lo) * 10.0 / (hi - lo)), 0, 9);
        ++bins[bin];
    }
    int m = 10, running = 0;
    for (int b = 0; b < 10; ++b) {
        running += bins[b];
        if (2 * running >= list->count) {
            m = b;
            break;
        }
    }
    // m runs from 0 to 9 here, so averaging with the midpoint keeps the split between 25 and 70
    // percent of the box width; neither child can become a sliver of its parent.
    const double candidate = lo + m * (hi - lo) / 10.0;
    return 0.5 * (candidate + 0.5 * (lo + hi));
}

void triangle_bsp::subdivide3(triangle_list* list, node* n, int depth, int axis, const tvkVector& bmin,
                              const tvkVector& bmax, bool flag)
{
    const double lo = bmin[axis], hi = bmax[axis];
    const double split = hi > lo ? histogram_split(list, axis, lo, hi) : 0.5 * (lo + hi);
    split_children(list, n, depth, axis, split, bmin, bmax, max_per_leaf, (axis + 1) % 3, flag, 3);
}

void triangle_bsp::subdivide4(triangle_list* list, node* n, int depth, int axis, const tvkVector& bmin,
                              const tvkVector& bmax, bool forced)
{
    const int count = list->count;
    // Deeper nodes accept longer leaves: with max_per_leaf 4, a split at depth 16 stops at 6
    // triangles.
    const int leaf_limit = depth / 8 + max_per_leaf;
    const tvkVector size = bmax - bmin;
    const double S = surface_area(size);
    // The cost is weighted by surface area, as a larger box is hit by more rays: 0.9 for each
    // triangle and 0.1 for the node. Ten triangles in a unit cube, where S is 6, cost 54.6 as a
    // leaf.
    const double leaf_cost = 0.9 * count * S + 0.1 * S;

    int axes[3] = {0, 1, 2};
    // The longest side is tried first, and equal sides keep the order x, y, z. The first axis that
    // beats the leaf cost is taken, even if a later one would be cheaper still.
    std::stable_sort(axes, axes + 3, [&](int a, int b) { return size[a] > size[b]; });
    for (int a : axes) {
        const double lo = bmin[a], hi = bmax[a];
        if (!(hi > lo))
            continue;
        const double split = histogram_split(list, a, lo, hi);
        int below = 0, above = 0;
        count_split_triangles(list, a, split, bmin, bmax, below, above);
        const double v = (split - lo) / (hi - lo);
        // w is the area of both faces of the cutting plane, so S + w is the surface of the two
        // children together. In the unit cube w is 2: a middle split of ten triangles into 5 and 5
        // costs 37.1 against 54.6 for the leaf and is made, while one that puts all ten on both
        // sides costs 73.1 and is not.
        const double w = 2.0 * size[(a + 1) % 3] * size[(a + 2) % 3];
        const double cost = ((1.0 - v) * above + v * below) * (S + w) * 0.9 + 0.1 * (S + w) + 0.05 * S;
        if (cost < leaf_cost) {
            split_children(list, n, depth, a, split, bmin, bmax, leaf_limit, a, false, 4);
            return;
        }
    }
    // No split pays off here. The first time, the node is still halved across its longest side,
    // since a split further down may pay; a child that was reached this way and finds no paying
    // split either becomes a leaf. A paying split clears the flag again.
    if (forced) {
        make_leaf(n, list);
        return;
    }
    const int longest = axes[0];
    split_children(list, n, depth, longest, 0.5 * (bmin[longest] + bmax[longest]), bmin, bmax, leaf_limit,
                   longest, true, 4);
}

// ------------------------------------------------------------------------------------------
// Triangle tests

bool triangle_bsp::intersect_triangle(tvkRay& ray, int t) const
{
    // Solves for the distance and the weights u and v of the second and third corner at the hit
    // point. For corners (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25,0.25,1) along (0,0,-1),
    // det is 1, u and v are 0.25 and the distance is 1. A negative det is accepted too, so both
    // faces of a triangle can be hit.
    const tvkVector p0 = vertex(verts, tri[3 * t]);
    const tvkVector e1 = vertex(verts, tri[3 * t + 1]) - p0;
    const tvkVector e2 = vertex(verts, tri[3 * t + 2]) - p0;
    const tvkVector p = cross(ray.direction, e2);
    const double det = dot(e1, p);
    if (std::fabs(det) < 1e-8)
        return false;
    const tvkVector s = ray.origin - p0;
    const double u = dot(s, p) / det;
    if (u < 0.0 || u > 1.0)
        return false;
    const tvkVector q = cross(s, e1);
    const double v = dot(ray.direction, q) / det;
    if (v < 0.0 || u + v > 1.0)
        return false;
    const double distance = dot(e2, q) / det;
    // The negated form also rejects a NaN distance, for which both comparisons are false.
    if (!(distance > min_distance && distance < ray.max_length))
        return false;
    // Shortening the ray makes each later triangle beat this hit, so after a full walk the nearest
    // one remains. Distances are in multiples of the direction's length.
    ray.max_length = distance;
    ray.hit_triangle = t;
    ray.hit_u = static_cast<float>(u);
    ray.hit_v = static_cast<float>(v);
    return true;
}

bool triangle_bsp::intersect_triangle_float(tvkRay& ray, int t, const float* origin,
                                            const float* direction) const
{
    // The same method as intersect_triangle in single precision, with a coarser limit for a ray
    // nearly parallel to the triangle. Origin and direction come from the caller's arrays, but the
    // length limit is still read from and written to the ray.
    const tvkVectorf o(origin[0], origin[1], origin[2]), d(direction[0], direction[1], direction[2]);
    const tvkVectorf p0(verts[3 * tri[3 * t]], verts[3 * tri[3 * t] + 1], verts[3 * tri[3 * t] + 2]);
    const float* v1 = verts + 3 * tri[3 * t + 1];
    const float* v2 = verts + 3 * tri[3 * t + 2];
    const tvkVectorf e1 = tvkVectorf(v1[0], v1[1], v1[2]) - p0;
    const tvkVectorf e2 = tvkVectorf(v2[0], v2[1], v2[2]) - p0;
    const tvkVectorf p = cross(d, e2);
    const float det = dot(e1, p);
    if (std::fabs(det) < 1e-5f)
        return false;
    const tvkVectorf s = o - p0;
    const float u = dot(s, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const tvkVectorf q = cross(s, e1);
    const float v = dot(d, q) / det;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float distance = dot(e2, q) / det;
    if (!(distance > float(min_distance) && distance < ray.max_length))
        return false;
    ray.max_length = distance;
    ray.hit_triangle = t;
    ray.hit_u = u;
    ray.hit_v = v;
    return true;
}

bool triangle_bsp::intersect_triangle_float2(tvkRay& ray, int t, const float* origin, const float* direction,
                                             float tmin, float& tmax) const
{
    const float* a = verts + 3 * tri[3 * t];
    const float* b = verts + 3 * tri[3 * t + 1];
    const float* c = verts + 3 * tri[3 * t + 2];
    const tvkVectorf p0(a[0], a[1], a[2]);
    const tvkVectorf e1 = tvkVectorf(b[0], b[1], b[2]) - p0;
    const tvkVectorf e2 = tvkVectorf(c[0], c[1], c[2]) - p0;
    const tvkVectorf d(direction[0], direction[1], direction[2]);
    const tvkVectorf p = cross(d, e2);
    const float det = dot(e1, p);
    if (det == 0.0f)
        return false;
    // Compare against det (with its sign) instead of dividing first: one division per hit.
    const float sign = det > 0.0f ? 1.0f : -1.0f;
    const float adet = det * sign;
    const tvkVectorf s = tvkVectorf(origin[0], origin[1], origin[2]) - p0;
    const float u = dot(s, p) * sign;
    if (u < 0.0f || u > adet)
        return false;
    const tvkVectorf q = cross(s, e1);
    const float v = dot(d, q) * sign;
    if (v < 0.0f || u + v > adet)
        return false;
    const float distance = dot(e2, q) * sign;
    // The limit is inclusive: of two triangles at the same distance the one tested last is kept.
    if (!(distance > tmin * adet && distance <= tmax * adet))
        return false;
    const float inv = 1.0f / adet;
    // The caller's tmax carries the nearest distance from one triangle to the next; ray.max_length
    // is not touched here, so the caller has to store it.
    tmax = distance * inv;
    ray.hit_triangle = t;
    ray.hit_u = u * inv;
    ray.hit_v = v * inv;
    const tvkVectorf ng = cross(e1, e2);
    ray.Ng_unnormalised = tvkVector(ng.x, ng.y, ng.z);
    return true;
}

bool triangle_bsp::intersect_triangle_v0_float(tvkRay& ray, int t, const float* origin,
                                               const float* direction, float tmin, float tmax) const
{
    // No build path makes plane records; without them there is nothing to test.
    if (!planes)
        return false;
    const triangle_bsp_plane& plane = planes[t];
    const float denominator =
        plane.normal[0] * direction[0] + plane.normal[1] * direction[1] + plane.normal[2] * direction[2];
    if (denominator == 0.0f)
        return false;
    // The hit point is found on the triangle's plane first, then tested in two dimensions using
    // the coordinates named by the record's axes. This saves the cross products of the other
    // tests.
    const float distance =
        -(plane.normal[0] * origin[0] + plane.normal[1] * origin[1] + plane.normal[2] * origin[2] + plane.d) /
        denominator;
    if (!(distance > tmin && distance < tmax))
        return false;
    const int i = plane.axis[0], j = plane.axis[1];
    const float pi = origin[i] + distance * direction[i], pj = origin[j] + distance * direction[j];
    const float* a = verts + 3 * plane.vertex[0];
    const float* b = verts + 3 * plane.vertex[1];
    const float* c = verts + 3 * plane.vertex[2];
    const float bi = b[i] - a[i], bj = b[j] - a[j], ci = c[i] - a[i], cj = c[j] - a[j];
    const float area = bi * cj - bj * ci;
    // The triangle projects to a line on these two axes, so the weights cannot be computed.
    if (area == 0.0f)
        return false;
    const float u = ((pi - a[i]) * cj - (pj - a[j]) * ci) / area;
    const float v = (bi * (pj - a[j]) - bj * (pi - a[i])) / area;
    if (u < 0.0f || v < 0.0f || u + v > 1.0f)
        return false;
    ray.max_length = distance;
    ray.hit_triangle = t;
    ray.hit_u = u;
    ray.hit_v = v;
    return true;
}

bool triangle_bsp::intersect_triangle_short(tvkRay&, int, const float*, const float*, float, float) const
{
    return false;
}

void triangle_bsp::compute_hit_info(tvkRay&) const {}

// ------------------------------------------------------------------------------------------
// Traversal

namespace
{

template <typename Real> struct Stack_entry {
    // A subtree still to be visited, with the part of the ray that lies inside it.
    const triangle_bsp::node* n;
    Real tnear, tfar;
};

// Clips [tnear, tfar] to the box; false when the ray misses it.
template <typename Real>
bool clip_to_box(const Real origin[3], const Real direction[3], const double bmin[3], const double bmax[3],
                 Real& tnear, Real& tfar)
{
    // tnear and tfar come in as the allowed range and are narrowed in place; after a miss their
    // values mean nothing. A zero direction is handled apart, because an origin exactly on a face
    // would give 0 / 0.
    for (int axis = 0; axis < 3; ++axis) {
        if (direction[axis] == Real(0)) {
            if (origin[axis] < Real(bmin[axis]) || origin[axis] > Real(bmax[axis]))
                return false;
            continue;
        }
        Real a = (Real(bmin[axis]) - origin[axis]) / direction[axis];
        Real b = (Real(bmax[axis]) - origin[axis]) / direction[axis];
        if (a > b)
            std::swap(a, b);
        tnear = std::max(tnear, a);
        tfar = std::min(tfar, b);
    }
    return tnear <= tfar;
}

// Front-to-back walk. leaf(list, tfar) returns true to end the walk with a hit. Returns whether
// some hit was found (`found` is set by the caller's leaf test).
template <typename Real, typename Leaf>
bool walk(const triangle_bsp::node* root, const Real origin[3], const Real direction[3], Real tnear,
          Real tfar, const bool& found, Leaf leaf)
{
    Stack_entry<Real> stack[stack_size];
    int top = 0;
    const triangle_bsp::node* n = root;
    for (;;) {
        // The test for 0 is needed because an empty node would otherwise look like an inner node
        // split on axis 0 with null children.
        while ((n->link & 3) != leaf_tag && n->link != 0) {
            const int axis = static_cast<int>(n->link & 3);
            const triangle_bsp::node* pair = children_of(n->link);
            const Real split = Real(n->split);
            if (direction[axis] == Real(0)) {
                // Parallel to the plane: the side holding the origin; on the plane both.
                if (origin[axis] < split)
                    n = &pair[0];
                else if (origin[axis] > split || top >= stack_size)
                    n = &pair[1];
                else {
                    // Such a ray runs along the plane, so both children are crossed over the same
                    // range and neither is nearer.
                    stack[top++] = {&pair[1], tnear, tfar};
                    n = &pair[0];
                }
                continue;
            }
            // d is the ray distance to the plane: origin 0, direction 2 and split 6 give 3. With a
            // range of 0 to 10 the near child then gets 0 to 3 and the far child 3 to 10.
            const Real d = (split - origin[axis]) / direction[axis];
            const triangle_bsp::node* near_child = direction[axis] > Real(0) ? &pair[0] : &pair[1];
            const triangle_bsp::node* far_child = direction[axis] > Real(0) ? &pair[1] : &pair[0];
            if (d > tfar) {
                // The ray leaves this node before it reaches the plane.
                n = near_child;
            } else if (d >= tnear) {
                stack[top++] = {far_child, d, tfar};
                n = near_child;
                tfar = d;
            } else {
                // The plane was crossed before the range began. This includes a negative d, where
                // the origin is already past the plane.
                n = far_child;
            }
        }
        if (n->link != 0) {
            const auto* list = reinterpret_cast<const triangle_list*>(n->link & ~uint64_t(3));
            if (leaf(list, tfar))
                return true;
        }
        if (top == 0)
            return found;
        --top;
        n = stack[top].n;
        tnear = stack[top].tnear;
        tfar = stack[top].tfar;
    }
}

} // namespace

bool triangle_bsp::intersect(tvkRay& ray) const
{
    // Covers both an object that was never built and one whose build left the root empty.
    if (!root || root->link == 0)
        return false;
    const double origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const double direction[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    double tnear = 0.0, tfar = ray.max_length;
    if (!clip_to_box(origin, direction, extent_min, extent_max, tnear, tfar))
        return false;
    // A shadow ray only asks whether something is in the way, so the walk ends at the first hit,
    // which need not be the nearest.
    const bool occlusion = ray.type == tvkRAY_SHADOW;
    bool found = false;
    return walk<double>(root, origin, direction, tnear, tfar, found,
                        [&](const triangle_list* list, double leaf_far) {
                            for (int i = 0; i < list->count; ++i) {
                                ++ray.triangle_tests;
                                if (intersect_triangle(ray, list->items()[i])) {
                                    found = true;
                                    if (occlusion)
                                        return true;
                                }
                            }
                            // A hit beyond this leaf may be beaten by a triangle of a later leaf.
                            return found && ray.max_length <= leaf_far;
                        });
}

bool triangle_bsp::intersect_float(tvkRay& ray) const
{
    if (!root || root->link == 0)
        return false;
    const float origin[3] = {float(ray.origin.x), float(ray.origin.y), float(ray.origin.z)};
    const float direction[3] = {float(ray.direction.x), float(ray.direction.y), float(ray.direction.z)};
    // A double can exceed the float range, which ends near 3.4e38, so longer or infinite rays are
    // cut to 3e38 before the conversion.
    const float limit = ray.max_length < 3e38 ? float(ray.max_length) : 3e38f;
    float tnear = 0.0f, tfar = limit;
    if (!clip_to_box(origin, direction, extent_min, extent_max, tnear, tfar))
        return false;
    const bool occlusion = ray.type == tvkRAY_SHADOW;
    bool found = false;
    // The nearest distance is kept apart in float, so the leaf tests compare like with like, and a
    // ray that misses keeps its max_length at full double precision.
    float nearest = limit;
    const bool hit = walk<float>(
        root, origin, direction, tnear, tfar, found, [&](const triangle_list* list, float leaf_far) {
            for (int i = 0; i < list->count; ++i) {
                ++ray.triangle_tests;
                if (intersect_triangle_float2(ray, list->items()[i], origin, direction, float(min_distance),
                                              nearest)) {
                    found = true;
                    if (occlusion)
                        return true;
                }
            }
            return found && nearest <= leaf_far;
        });
    if (hit)
        ray.max_length = nearest;
    return hit;
}
