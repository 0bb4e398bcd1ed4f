/*
 * Estimates diffuse light at a ray hit by blending records stored nearby, and computes new records
 * by sampling the hemisphere above a hit. A new record goes from allocate_record through
 * compute_record and scale_record to insert, which files it in the octree by position, extent and
 * depth; lookup then walks the nodes around a hit and weighs what they hold. The tree's nodes and
 * lists come from pools made in init. After release those pools are gone, and allocate_record and
 * insert do nothing. Allocation and insertion have separate locks, while lookup takes neither.
 */
#include "lighting/tvkAmbient_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "defs/tvk_options.h"
#include "lighting/tvkAmbient_sampler.h"
#include "lighting/tvkBlock_pool.h"
#include "lighting/tvkChunk_pool.h"
#include "lighting/tvkGI_parm.h"
#include "base/tvk_ray.h"
#include "render/tvk_thread_state.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene.h"

namespace
{

constexpr int kPoolBlockSize = 32768;
constexpr int kPoolTag = 16;
// Must not be smaller than the record: its 188 bytes leave 4 spare in each slot.
constexpr size_t kRecordStride = 192;
constexpr float kPi = 3.14159265358979f;

float dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void to_floats(const tvkVector& v, float out[3])
{
    out[0] = float(v.x);
    out[1] = float(v.y);
    out[2] = float(v.z);
}

float random_of(tvkRay* ray)
{
    tvkThread_state* thread = ray->thread;
    return thread && thread->primary ? thread->primary->next_uniform() : ray->random.next_uniform();
}

// merge_quads pairs up rows and columns, so an odd count would lose its last one: 17 becomes 18,
// 18 stays.
int even_up(int n)
{
    return n + (n & 1);
}

} // namespace

tvkAmbient_cache::tvkAmbient_cache(tvkScene* scene, const tvkOptions& options)
{
    float minimum[3] = {0, 0, 0};
    double bounds[6] = {0, 0, 0, 0, 0, 0};
    if (scene && tvk_info(scene, tvkINFO_BOUNDS, bounds))
        for (int a = 0; a < 3; ++a)
            minimum[a] = float(bounds[a]);
    double size = 0.0;
    if (scene)
        tvk_info(scene, tvkINFO_SCENE_SIZE, &size);
    min_spacing_px = options.ambient_min_spacing;
    init(minimum, float(size), options.ambient_no_cache != 0);
}

tvkAmbient_cache::tvkAmbient_cache(const float minimum[3], float scene_size, bool no_cache,
                                   float min_spacing_pixels)
{
    min_spacing_px = min_spacing_pixels;
    init(minimum, scene_size, no_cache);
}

void tvkAmbient_cache::init(const float minimum[3], float scene_size, bool no_cache)
{
    // With the maximum below the minimum, no position passes the bounds test in insert, so the
    // tree stays empty and lookup returns false at once.
    if (no_cache) {
        for (int a = 0; a < 3; ++a) {
            bounds_min[a] = 0.f;
            bounds_max[a] = -1.f;
        }
    } else {
        // The margin keeps points on the scene's border inside after rounding. A scene of size 100
        // gets 0.1 on both sides, so the edge is 100.2.
        const float margin = 0.001f * scene_size;
        for (int a = 0; a < 3; ++a) {
            bounds_min[a] = minimum[a] - margin;
            bounds_max[a] = minimum[a] + scene_size + margin;
        }
    }
    edge_length = 0.f;
    for (int a = 0; a < 3; ++a) {
        origin[a] = bounds_min[a];
        edge_length = std::max(edge_length, bounds_max[a] - bounds_min[a]);
    }
    inverse_edge = edge_length > 0.f ? 1.f / edge_length : 0.f;
    tree.reset(origin, edge_length);
    min_extent = edge_length * 0.0000002f;
    if (edge_length > 1e8f)
        tvk_warning("Scenes this large may lead to inefficient ambient computations\n");
    node_pool = new tvkBlock_pool(kPoolBlockSize, kPoolTag);
    list_pool = new tvkBlock_pool(kPoolBlockSize, kPoolTag);
    record_pool = new tvkChunk_pool(kPoolBlockSize, kPoolTag);
}

tvkAmbient_cache::~tvkAmbient_cache()
{
    release();
}

void tvkAmbient_cache::release()
{
    // The tree is emptied first because its nodes and lists live in the pools released next. No
    // lock is taken here, so every thread must be done with the cache.
    tree.reset(origin, edge_length);
    if (node_pool)
        node_pool->release();
    if (list_pool)
        list_pool->release();
    if (record_pool)
        record_pool->release();
    node_pool = list_pool = nullptr;
    record_pool = nullptr;
    allocation_order.clear();
}

tvkAmbient_record* tvkAmbient_cache::allocate_record()
{
    std::lock_guard<std::mutex> guard(record_lock);
    if (!record_pool)
        return nullptr;
    auto* record = static_cast<tvkAmbient_record*>(record_pool->alloc(kRecordStride));
    // save walks this list and not the tree, so a record that insert turned away can still be
    // written. Each allocated record must therefore be filled in before a save.
    allocation_order.push_back(record);
    return record;
}

double tvkAmbient_cache::path_length(const tvkRay* hit)
{
    double length = 0.0;
    for (const tvkRay* r = hit; r; r = r->parent)
        length += r->d;
    return length;
}

// ---------------------------------------------------------------- insertion

float tvkAmbient_cache::insertion_extent(float inverse_radius, float accuracy) const
{
    // Accuracy 0.5 and inverse radius 2 give 4 * 0.5 / 2 = 1. The result is kept between
    // min_extent and a sixteenth of the edge. The inverse radius must be above zero, which insert
    // checks before calling.
    const float e = 4.f * accuracy / inverse_radius;
    return e < min_extent ? min_extent : std::min(e, edge_length / 16.f);
}

void tvkAmbient_cache::insert(tvkAmbient_record* record, float accuracy)
{
    if (!record || !node_pool)
        return;
    // Written as a negated range test so that a NaN coordinate is turned away too.
    for (int a = 0; a < 3; ++a)
        if (!(record->position[a] >= bounds_min[a] && record->position[a] <= bounds_max[a]))
            return;
    if (!(record->inverse_radius > 0.f) || !std::isfinite(record->inverse_radius))
        return;
    // There are three lists: a record of depth 5 goes to list 2, where lookup also searches for
    // every depth from 2 up. The record's own field changes with it.
    record->depth = std::clamp(record->depth, 0, 2);
    const float extent = insertion_extent(record->inverse_radius, accuracy);
    // Serialises writers only. A lookup on another thread may read the record as soon as it is
    // listed, so it must be complete before this call.
    std::lock_guard<std::mutex> guard(tree_lock);
    tree.insert(record, record->position, extent, record->depth, *node_pool, *list_pool);
    inserted_count.fetch_add(1, std::memory_order_relaxed);
}

int tvkAmbient_cache::records_in_lists(int depth) const
{
    return tree.listed(depth);
}

// ---------------------------------------------------------------- lookup

bool tvkAmbient_cache::lookup(float out[3], tvkRay* hit, const tvkGI_parm& parm, float accuracy,
                              int min_count) const
{
    out[0] = out[1] = out[2] = 0.f;
    if (tree.empty() || !hit)
        return false;
    hit->importance = std::min(hit->importance, 1.f);
    const float importance = std::max(hit->importance, 1e-6f);
    // Less important hits tolerate more error: accuracy 0.5 gives h = 0.5 at importance 1 and h =
    // 1 at importance 0.25. The floor of 1e-6 avoids a division by zero.
    const float h = accuracy / std::sqrt(importance);
    const int depth = std::max(hit->diffuse_depth, 0);
    const int list = std::min(depth, 2);

    // The range of radii a record may claim at this hit.
    double l = 0.0;
    // A directly seen hit takes its smallest radius from its size on screen. Without usable
    // differentials it falls through to the path length, as deeper hits do.
    if (depth == 0) {
        hit->compute_ray_differentials();
        l = std::sqrt(::dot(hit->dPdx, hit->dPdx) + ::dot(hit->dPdy, hit->dPdy)) * min_spacing_px;
    }
    // The factor doubles per bounce (4 at depth 2); the limit of 30 keeps the shift within an int.
    if (depth > 0 || l == 0.0)
        l = path_length(hit) * parm.footprint_factor * double(1 << std::min(depth, 30));
    const float r_lo = float(l), r_hi = float(l) * parm.radius_ratio;

    // The nodes on the way down that hold records of this depth, deepest first.
    const float p[3] = {float(hit->P.x), float(hit->P.y), float(hit->P.z)};
    const tvkRecord_octree<3>::Node* path[tvkRecord_octree<3>::kMaxPath];
    const int nodes = tree.path(p, list, 30, path);

    // One random draw shifts the cutoff for this whole lookup by up to 2.5 percent either way, so
    // neighbouring hits do not all drop a record at the same distance.
    const float threshold = h * (0.975f + 0.05f * random_of(hit));
    // A hit takes only records that are important enough relative to itself. At importance 1 the
    // bar is 1 / 1.8 = 0.56 for depth 0 and half that for depth 1.
    const float gate = std::max(hit->importance, 0.05f) / (float(depth + 1) * 1.8f);
    float ng[3], n[3];
    to_floats(hit->Ng, ng);
    to_floats(hit->N, n);
    double sum[3] = {0, 0, 0}, weights = 0.0;
    int taken = 0;
    for (int k = 0; k < nodes; ++k) {
        // Deeper hits settle for a total weight of 2, tested between nodes and not between
        // records. Hits of depth 0 always visit the whole path.
        if (depth > 0 && taken > 0 && weights >= 2.0)
            break;
        tvkRecord_octree<3>::for_each(path[k], list, [&](const void* entry) {
            const auto* r = static_cast<const tvkAmbient_record*>(entry);
            if (r->importance <= gate)
                return;
            // The inner max keeps the upper limit from falling below the lower one, which
            // std::clamp requires.
            const float rho = std::clamp(r->scaled_radius, r_lo, std::max(r_lo, r_hi));
            const float d[3] = {p[0] - r->position[0], p[1] - r->position[1], p[2] - r->position[2]};
            const float distance = std::sqrt(dot(d, d));
            // The square of h * distance / rho: with h 0.5, distance 1 and rho 2 it is 0.0625. The
            // two tests against 1.1 * h * h only save work: what they drop has an error of at
            // least 1.048 h, above the largest threshold of 1.025 h.
            const float u = rho > 0.f ? (h * distance / rho) * (h * distance / rho) : 1e30f;
            if (u > 1.1f * h * h)
                return;
            const float f = std::fabs(1.f - dot(ng, r->geometric_normal)) * std::max(hit->importance, 0.05f);
            if (1.1f * h * h < f + u)
                return;
            const float sum_normals[3] = {ng[0] + r->geometric_normal[0], ng[1] + r->geometric_normal[1],
                                          ng[2] + r->geometric_normal[2]};
            // For equal normals the sum gives twice the hit's height over the record's plane, so
            // the height may reach 0.25 * h * r_lo. This drops records on a step above or below
            // the hit.
            if (std::fabs(dot(sum_normals, d)) > 0.5f * h * r_lo)
                return;
            const float error = std::sqrt(f) + std::sqrt(u);
            if (error >= threshold)
                return;
            // The cap meets 1 / error at 0.01, so the weight has no jump there, and a hit right on
            // a record does not divide by zero.
            const double w = error < 0.01f ? 100.0 : 1.0 / error;
            // The angle by which the shading normal leans away from the record's surface. Its
            // square brings in the backside light, which vanishes when the two agree. The clamp
            // guards acos against rounding beyond 1.
            const float alpha = std::acos(std::clamp(dot(n, r->geometric_normal), -1.f, 1.f));
            for (int ch = 0; ch < 3; ++ch) {
                const float facing = std::max(dot(n, r->direction[ch]), 0.f) + 0.001f;
                sum[ch] += w * ((dot(r->translational_gradient[ch], d) + r->irradiance[ch]) * facing) +
                           w * alpha * alpha * r->backside[ch];
            }
            weights += w;
            ++taken;
        });
    }
    // The weight test matters when min_count is 0: with no record taken, the division below would
    // be 0 / 0.
    if (taken < min_count || !(weights > 0.0))
        return false;
    // A gradient carried far enough can push the sum below zero, hence the floor.
    for (int ch = 0; ch < 3; ++ch)
        out[ch] = float(std::max(sum[ch] / weights, 0.0));
    return true;
}

// ---------------------------------------------------------------- record computation

namespace
{

// The 2 x 2 blocks of a fine grid merged into one sample each.
void merge_quads(tvkHemisphere_sample* samples, int& ntheta, int& nphi)
{
    const int nt = ntheta / 2, np = nphi / 2;
    for (int i = 0; i < nt; ++i)
        for (int j = 0; j < np; ++j) {
            tvkHemisphere_sample merged{};
            double distance = 0.0;
            int hits = 0;
            for (int di = 0; di < 2; ++di)
                for (int dj = 0; dj < 2; ++dj) {
                    const tvkHemisphere_sample& s = samples[(2 * i + di) * nphi + 2 * j + dj];
                    for (int c = 0; c < 3; ++c)
                        merged.rgb[c] += 0.25f * s.rgb[c];
                    // Misses count towards the colour but not the distance. Inverse distances 0.5
                    // and 0.25 with two misses sum to 6 over 2 hits, giving 1/3, a mean distance
                    // of 3.
                    if (s.inverse_distance > 0.f) {
                        distance += 1.0 / s.inverse_distance;
                        ++hits;
                    }
                }
            // The mean distance of what the block's samples hit; a block that missed
            // altogether is infinitely far (0), and its edges take the neighbour's distance.
            merged.inverse_distance = hits == 0 || !(distance > 0.0) ? 0.f : float(hits / distance);
            // Merging in place works because this slot lies before every sample that later blocks
            // read. The old nphi must stay the reading stride until the loops end.
            samples[i * np + j] = merged;
        }
    ntheta = nt;
    nphi = np;
}

// Indexed by colour channel, then axis. compute_record copies both arrays bytewise into the
// record, so their layouts must match.
struct Gradients {
    float rotational[3][3] = {};
    float translational[3][3] = {};
};

// Sums the colour differences across the edges between neighbouring cells, weighted by inverse
// distance, since near surfaces shift most when the point moves. t1 and t2 must be the tangents
// the samples were taken with, or the gradients point the wrong way.
Gradients grid_gradients(const tvkHemisphere_sample* s, int nt, int np, const tvkVector& t1,
                         const tvkVector& t2)
{
    auto tangent = [&](double phi) { return t1 * std::cos(phi) + t2 * std::sin(phi); };
    // Row edges are evenly spaced in the squared sine: with 4 rows, edge 1 lies at sine 0.5, or 30
    // degrees.
    auto sin_theta = [nt](int k) { return std::sqrt(std::min(double(k) / nt, 1.0)); };
    double rot[3][3] = {}, trans[3][3] = {};
    const double step = 2.0 * 3.14159265358979 / np;
    for (int j = 0; j < np; ++j) {
        const double phi = step * j;
        // u points along the middle of the column and v at a right angle to it; v_minus is at a
        // right angle to the column's starting edge, which it shares with the previous column.
        const tvkVector u = tangent(phi + 0.5 * step);
        const tvkVector v = tangent(phi + 0.5 * step + 0.5 * 3.14159265358979);
        const tvkVector v_minus = tangent(phi + 0.5 * 3.14159265358979);
        const int previous = (j + np - 1) % np;
        for (int c = 0; c < 3; ++c) {
            double along_theta = 0.0, rotational = 0.0, along_phi = 0.0;
            for (int k = 0; k < nt; ++k) {
                const double v_mid = (k + 0.5) / nt;
                // Taken at the middle of the row, so v_mid stays below 1 and the tangent finite:
                // the last of 4 rows has 0.875 and a tangent of 2.65.
                const double tan_theta = std::sqrt(v_mid / (1.0 - v_mid));
                const tvkHemisphere_sample& here = s[k * np + j];
                rotational -= tan_theta * here.rgb[c];
                if (k >= 1) {
                    const tvkHemisphere_sample& below = s[(k - 1) * np + j];
                    // The nearer of the two; a sample that missed is infinitely far, so the
                    // edge between a miss and a hit takes the hit's distance.
                    const double m1 = std::max(below.inverse_distance, here.inverse_distance);
                    const double st = sin_theta(k), ct2 = 1.0 - double(k) / nt;
                    along_theta += st * ct2 * m1 * (here.rgb[c] - below.rgb[c]);
                }
                const tvkHemisphere_sample& left = s[k * np + previous];
                const double m2 = std::max(left.inverse_distance, here.inverse_distance);
                along_phi += (sin_theta(k + 1) - sin_theta(k)) * m2 * (here.rgb[c] - left.rgb[c]);
            }
            const tvkVector r = v * rotational;
            // 2 / np is the column width 2 pi / np divided by pi. Both terms leave out pi, which
            // the caller applies through scale_record.
            const tvkVector t = u * (2.0 / np * along_theta) + v_minus * (along_phi / 3.14159265358979);
            rot[c][0] += r.x;
            rot[c][1] += r.y;
            rot[c][2] += r.z;
            trans[c][0] += t.x;
            trans[c][1] += t.y;
            trans[c][2] += t.z;
        }
    }
    Gradients g;
    for (int c = 0; c < 3; ++c)
        for (int a = 0; a < 3; ++a) {
            g.rotational[c][a] = float(rot[c][a] / (double(nt) * np));
            g.translational[c][a] = float(trans[c][a]);
        }
    return g;
}

} // namespace

// Scaling all three alike keeps the ratio of gradient to irradiance, so the radius compute_record
// derived from that ratio stays valid.
void tvkAmbient_cache::scale_record(tvkAmbient_record& record, float factor)
{
    for (int c = 0; c < 3; ++c) {
        record.irradiance[c] *= factor;
        for (int a = 0; a < 3; ++a) {
            record.translational_gradient[c][a] *= factor;
            record.rotational_gradient[c][a] *= factor;
        }
    }
}

void tvkAmbient_cache::compute_record(const tvkAmbient_sampler& sampler, tvkRay* hit, const tvkGI_parm& parm,
                                      tvkAmbient_record& record) const
{
    // This also zeroes origin_mark; save leaves out records whose mark is negative, which is how
    // loaded ones are told apart.
    std::memset(&record, 0, sizeof record);
    record.importance = std::min(hit->importance, 1.f);
    const int depth = std::max(hit->diffuse_depth, 0);
    const double budget = double(sampler.budget >> std::min(depth, 31));
    // The budget halves with each bounce. At 1000 and importance 1, b is 17, giving an 18 by 52
    // grid; at depth 2 it is 8, giving 8 by 24. The minimum is 4 by 8.
    const int b = int(std::floor(std::sqrt(std::sqrt(std::max(record.importance, 0.f)) * budget / kPi)));
    int ntheta = even_up(std::max(b, 4));
    int nphi = even_up(std::max(3 * b, 8));

    const tvkVector saved_p = hit->P, saved_n = hit->N;
    const bool back = (hit->result_flags & 0x2) != 0;
    // Lifts the start point slightly off the surface so that sample rays do not meet it again at
    // once. P and N are put back below; T1 and T2 are not.
    hit->P = saved_p + hit->Ng * (back ? -0.00001 : 0.00001);
    hit->N = hit->Ng;
    hit->compute_basis_vectors();
    const tvkVector t1 = hit->T1, t2 = hit->T2;
    std::vector<tvkHemisphere_sample> heap_samples;
    tvkHemisphere_sample stack_samples[1000];
    tvkHemisphere_sample* samples = stack_samples;
    if (ntheta * nphi > 1000) {
        heap_samples.resize(size_t(ntheta) * nphi);
        samples = heap_samples.data();
    }
    sampler.sample(hit, ntheta, nphi, samples, record);
    // Restored before the copy, so the record holds the true surface point and not the lifted one.
    hit->P = saved_p;
    to_floats(saved_p, record.position);
    to_floats(saved_n, record.normal);
    to_floats(hit->Ng, record.geometric_normal);

    // Must come before the gradients, which then use the merged counts: 18 by 52 becomes 9 by 26.
    if (ntheta > 15 && nphi > 31)
        merge_quads(samples, ntheta, nphi);
    const Gradients g = grid_gradients(samples, ntheta, nphi, t1, t2);
    std::memcpy(record.rotational_gradient, g.rotational, sizeof g.rotational);
    std::memcpy(record.translational_gradient, g.translational, sizeof g.translational);
    hit->N = saved_n;

    // Radius: the harmonic mean distance, limited where the irradiance changes fast.
    double r0 = record.scaled_radius;
    double steepest = 0.0;
    double relative[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        const double e = record.irradiance[c];
        if (e > 0.0) {
            // The squared gradient relative to the irradiance. Irradiance 2 with a gradient of
            // length 1 gives 0.25, which cuts a radius of 5 down to 1 / 0.5 = 2. A channel without
            // light sets no limit.
            relative[c] = dot(record.translational_gradient[c], record.translational_gradient[c]) / (e * e);
            steepest = std::max(steepest, relative[c]);
        }
    }
    if (r0 * r0 * steepest > 1.0)
        r0 = 1.0 / std::sqrt(steepest);
    record.scaled_radius = float(r0 * parm.accuracy);
    const double r_min = path_length(hit) * parm.footprint_factor * parm.inverse_accuracy;
    double r = std::max(r0, r_min);
    r = std::min(r, 2.0 * parm.radius_ratio * r_min);
    // The lower limit may have raised r past what the gradient allows. With relative 0.25 and r 4
    // the gradient is halved, so that across r the light changes by no more than its own amount.
    for (int c = 0; c < 3; ++c)
        if (r * r * relative[c] > 1.0) {
            const float scale = float(1.0 / (std::sqrt(relative[c]) * r));
            for (float& v : record.translational_gradient[c])
                v *= scale;
        }
    r = std::min(r, 1.5 * parm.radius_ratio * r_min);

    // Cleared only now, because the radius above depends on the translational gradient.
    if (parm.no_gradients || depth > 1) {
        std::memset(record.translational_gradient, 0, sizeof record.translational_gradient);
        std::memset(record.rotational_gradient, 0, sizeof record.rotational_gradient);
    }
    record.depth = depth;
    // A path of zero length leaves r at 0; the fixed value keeps the inverse finite, as insert
    // demands.
    record.inverse_radius = r <= 0.00001 ? 10000.f : float(1.0 / r);
    // The floor lies above the lowest bar in lookup, 0.05 / 1.8 = 0.028, so faint hits can still
    // use faint records.
    record.importance = std::max(record.importance, 0.05f);
}
