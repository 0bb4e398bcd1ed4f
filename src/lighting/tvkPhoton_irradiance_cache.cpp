/*
 * Answers irradiance queries at diffuse hits by averaging nearby stored records, and turns a miss
 * into a photon density estimate that is kept for later hits. irradiance ties the steps together:
 * lookup, then compute, then insert. Records live in pool memory and are reached through an octree
 * laid over the constructor's bounds. Lookups walk the tree without the lock, so a record has to
 * be complete before the tree refers to it.
 */
#include "lighting/tvkPhoton_irradiance_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lighting/tvkBlock_pool.h"
#include "lighting/tvkGI_parm.h"
#include "lighting/tvkPhoton_density.h"
#include "lighting/tvkPhoton_map.h"
#include "base/tvk_ray.h"
#include "runtime/tvk_messages.h"

namespace
{

constexpr int kPoolBlockSize = 32768;
constexpr int kPoolTag = 16;
constexpr int kBits = 30;

} // namespace

tvkPhoton_irradiance_cache::tvkPhoton_irradiance_cache(const float minimum[3], const float maximum[3])
{
    for (int a = 0; a < 3; ++a) {
        bounds_min[a] = minimum[a];
        bounds_max[a] = maximum[a];
        edge = std::max(edge, maximum[a] - minimum[a]);
    }
    if (edge > 1e8f)
        tvk_warning("Scene bounding box is too large. Computations may be inaccurate\n");
    // Smallest extent a record is filed under, relative to the scene: an edge of 100 gives
    // 0.00002.
    min_extent = edge * 0.0000002f;
    tree.reset(bounds_min, edge);
    node_pool = new tvkBlock_pool(kPoolBlockSize, kPoolTag);
    list_pool = new tvkBlock_pool(kPoolBlockSize, kPoolTag);
}

tvkPhoton_irradiance_cache::~tvkPhoton_irradiance_cache()
{
    release();
}

void tvkPhoton_irradiance_cache::release()
{
    // The tree goes first because its entries point into the pools. The null pointers let a second
    // call, such as the destructor's after an explicit one, skip them.
    tree.reset(bounds_min, edge);
    if (node_pool)
        node_pool->release();
    if (list_pool)
        list_pool->release();
    node_pool = list_pool = nullptr;
}

tvkPhoton_irradiance_record tvkPhoton_irradiance_cache::compute(const tvkRay& hit, float spacing,
                                                                const tvkPhoton_map& global,
                                                                const tvkGI_parm& parm)
{
    tvkPhoton_irradiance_record record{};
    record.position[0] = float(hit.P.x);
    record.position[1] = float(hit.P.y);
    record.position[2] = float(hit.P.z);
    record.normal[0] = float(hit.Ng.x);
    record.normal[1] = float(hit.Ng.y);
    record.normal[2] = float(hit.Ng.z);
    const tvkPhoton_density density = tvk_photon_density(global, parm.photons_per_estimate, hit);
    if (!density.estimated) {
        // Too few photons: no light from here, over the default radius.
        record.radius = float(2.0 * parm.distance_to_camera(hit) * parm.footprint_factor);
        return record;
    }
    std::memcpy(record.irradiance, density.irradiance, sizeof record.irradiance);
    // Example with spacing 1: 50 kept, accuracy 0.5 and inverse lengths 10 give 2.5, which stands;
    // with spacing 0.5 the cap brings it to 2. The negated test also turns a NaN into the spacing.
    double radius =
        density.inverse_lengths > 0.0 ? density.kept * parm.accuracy / density.inverse_lengths : 0.0;
    if (!(radius >= spacing))
        radius = spacing;
    record.radius = float(std::min(radius, 4.0 * spacing));
    return record;
}

bool tvkPhoton_irradiance_cache::lookup(float colour[3], const tvkRay& hit, float spacing,
                                        int min_count) const
{
    colour[0] = colour[1] = colour[2] = 0.f;
    if (tree.empty())
        return false;
    const float p[3] = {float(hit.P.x), float(hit.P.y), float(hit.P.z)};
    const float ng[3] = {float(hit.Ng.x), float(hit.Ng.y), float(hit.Ng.z)};
    const double b2 = 16.0 * double(spacing) * spacing;
    const tvkRecord_octree<1>::Node* path[tvkRecord_octree<1>::kMaxPath];
    const int nodes = tree.path(p, 0, kBits, path);
    double sum[3] = {0, 0, 0}, weights = 0.0;
    int taken = 0;
    for (int k = 0; k < nodes; ++k)
        tvkRecord_octree<1>::for_each(path[k], 0, [&](const void* entry) {
            const auto* r = static_cast<const tvkPhoton_irradiance_record*>(entry);
            const double d2 = double(p[0] - r->position[0]) * (p[0] - r->position[0]) +
                              double(p[1] - r->position[1]) * (p[1] - r->position[1]) +
                              double(p[2] - r->position[2]) * (p[2] - r->position[2]);
            const double cosine = ng[0] * r->normal[0] + ng[1] * r->normal[1] + ng[2] * r->normal[2];
            // A cosine of 0.95 lets the normals differ by about 18 degrees.
            if (d2 > b2 || d2 > double(r->radius) * r->radius || cosine < 0.95)
                return;
            // The first term is the distance between the tips of the two unit normals. Equal
            // normals at half the record's radius give error 0.64 and weight 1.57. fabs covers a
            // cosine rounded to slightly above 1.
            const double error = std::sqrt(std::fabs(2.0 - 2.0 * cosine)) +
                                 (4.0 / 3.14159265358979) * std::sqrt(d2) / r->radius;
            // 1 / 0.01 is 100, so the cap joins the curve without a jump, and a hit right on a
            // record does not divide by zero.
            const double w = error < 0.01 ? 100.0 : 1.0 / error;
            for (int c = 0; c < 3; ++c)
                sum[c] += w * r->irradiance[c];
            weights += w;
            ++taken;
        });
    if (taken < min_count || !(weights > 0.0))
        return false;
    for (int c = 0; c < 3; ++c)
        colour[c] = float(sum[c] / weights);
    return true;
}

void tvkPhoton_irradiance_cache::insert(const tvkPhoton_irradiance_record& record)
{
    // Positions outside the bounds, NaN included, are not cached; irradiance still returns its
    // estimate.
    for (int a = 0; a < 3; ++a)
        if (!(record.position[a] >= bounds_min[a] && record.position[a] <= bounds_max[a]))
            return;
    float extent = 2.f * record.radius;
    if (!(extent >= min_extent))
        extent = min_extent;
    // In a scene of edge 1600, a radius of 80 is filed with extent 100 instead of 160.
    extent = std::min(extent, edge / 16.f);
    std::lock_guard<std::mutex> guard(lock);
    if (!node_pool)
        return;
    // The tree keeps a pointer, so it gets a pooled copy rather than the caller's record, filled
    // before tree.insert makes it visible to lookups.
    auto* stored = static_cast<tvkPhoton_irradiance_record*>(list_pool->alloc(uint32_t(sizeof record)));
    *stored = record;
    tree.insert(stored, stored->position, extent, 0, *node_pool, *list_pool);
    record_count.fetch_add(1, std::memory_order_relaxed);
}

void tvkPhoton_irradiance_cache::irradiance(float colour[3], tvkRay* hit, float spacing,
                                            const tvkPhoton_map& global, const tvkGI_parm& parm)
{
    depth_calls[std::clamp(hit->diffuse_depth, 0, 2)].fetch_add(1, std::memory_order_relaxed);
    // A first-depth hit of some importance needs two records to interpolate from; other hits
    // accept one.
    const int min_count = hit->diffuse_depth == 1 && hit->importance > 0.1f ? 2 : 1;
    if (lookup(colour, *hit, spacing, min_count))
        return;
    // The estimate runs outside the lock, so two threads may both miss and store records for the
    // same place; lookup then averages them.
    const tvkPhoton_irradiance_record record = compute(*hit, spacing, global, parm);
    insert(record);
    std::memcpy(colour, record.irradiance, sizeof record.irradiance);
}
