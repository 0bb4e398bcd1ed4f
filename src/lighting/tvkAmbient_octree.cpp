/*
 * Keeps direct-light records in an octree and finds one to reuse for a nearby hit. An insert
 * copies the record into record_pool and links the copy into the tree with an extent derived from
 * its radius. A lookup gathers the nodes on the path to the query point and scans their lists for
 * the closest record with the same owner, a similar normal and nearly the same plane.
 */
#include "lighting/tvkAmbient_octree.h"

#include <algorithm>
#include <cmath>

#include "lighting/tvkBlock_pool.h"
#include "lighting/tvkChunk_pool.h"
#include "runtime/tvk_messages.h"

namespace
{

constexpr int kNodeBlock = 4096;
constexpr int kRecordBlock = 65536;
constexpr int kTag = 16;
constexpr int kBits = 23;

} // namespace

tvkAmbient_octree::tvkAmbient_octree(const float corner[3], float edge_length) : edge(edge_length)
{
    for (int a = 0; a < 3; ++a)
        origin[a] = corner[a];
    tree.reset(origin, edge);
    node_pool = new tvkBlock_pool(kNodeBlock, kTag);
    record_pool = new tvkChunk_pool(kRecordBlock, kTag);
}

tvkAmbient_octree::~tvkAmbient_octree()
{
    // The tree goes first, since its nodes come from node_pool and its entries point into
    // record_pool.
    tree.reset(origin, edge);
    node_pool->release();
    record_pool->release();
}

void tvkAmbient_octree::insert(const tvkDirect_record& record)
{
    // Phrased as a negated inside test so that a NaN coordinate is turned away too; points on the
    // cube's faces pass.
    for (int a = 0; a < 3; ++a)
        if (!(record.position[a] >= origin[a] && record.position[a] <= origin[a] + edge)) {
            tvk_warning("Sample at <%g,%g,%g> is outside the scene??\n", double(record.position[0]),
                        double(record.position[1]), double(record.position[2]));
            return;
        }
    // Four times the radius, within limits set by the edge. With edge 16, radius2 0.01 gives 0.4,
    // while radius2 1 gives 4 and is cut to 1.
    const float extent =
        std::clamp(4.f * std::sqrt(std::max(record.radius2, 0.f)), edge * 0.0000002f, edge / 16.f);
    std::lock_guard<std::mutex> guard(lock);
    auto* stored = static_cast<tvkDirect_record*>(record_pool->alloc(uint32_t(sizeof record)));
    *stored = record;
    // Node and list chunks come from the one node store.
    tree.insert(stored, stored->position, extent, 0, *node_pool, *node_pool);
    ++count;
}

bool tvkAmbient_octree::lookup(float colour[3], const float p[3], const float ng[3], const void* owner,
                               float radius) const
{
    const tvkRecord_octree<1>::Node* path[tvkRecord_octree<1>::kMaxPath];
    const int nodes = tree.path(p, 0, kBits, path);
    float best = radius * radius;
    const tvkDirect_record* nearest = nullptr;
    for (int k = 0; k < nodes; ++k)
        tvkRecord_octree<1>::for_each(path[k], 0, [&](const void* entry) {
            const auto* r = static_cast<const tvkDirect_record*>(entry);
            if (r->owner != owner)
                return;
            const float d[3] = {p[0] - r->position[0], p[1] - r->position[1], p[2] - r->position[2]};
            const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            const float facing = ng[0] * r->normal[0] + ng[1] * r->normal[1] + ng[2] * r->normal[2];
            const float off_plane = d[0] * ng[0] + d[1] * ng[1] + d[2] * ng[2];
            // best starts at the squared radius and shrinks with each match. The plane test
            // accepts offsets within about 18 degrees of the tangent plane, but being strict it
            // fails when d2 is 0.
            if (d2 < best && facing > 0.95f && off_plane * off_plane < 0.1f * d2) {
                best = d2;
                nearest = r;
            }
        });
    // A record exactly at the point lies on its plane too.
    if (!nearest)
        for (int k = 0; k < nodes && !nearest; ++k)
            tvkRecord_octree<1>::for_each(path[k], 0, [&](const void* entry) {
                const auto* r = static_cast<const tvkDirect_record*>(entry);
                if (!nearest && r->owner == owner && r->position[0] == p[0] && r->position[1] == p[1] &&
                    r->position[2] == p[2])
                    nearest = r;
            });
    if (!nearest)
        return false;
    for (int c = 0; c < 3; ++c)
        colour[c] = nearest->colour[c];
    return true;
}
