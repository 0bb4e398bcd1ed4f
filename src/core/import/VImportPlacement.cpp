/*
 * Measures a group by walking its visible geometry and derives a fit p from centring, scaling and
 * grounding, which ends up in the group's transforms. The two measuring functions share one
 * recursive walk and differ in what they do with each point. Matrices compose left to right, the
 * left factor applied first. The box must be known before centre and scale, and both must be in p
 * before the lowest point is measured for grounding.
 */
#include "VImportPlacement.h"

#include "math/tvk_matrix.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr double kFar = 1e20;
constexpr int32_t kListVerticesFlag = 0x200000;

tvkMatrix matrix_of(const double m[16])
{
    tvkMatrix out;
    std::copy(m, m + 16, out.data());
    return out;
}

// Calls visit with every point of the visible objects under the group (object transform and
// matrix applied), walking visible sub-groups and, when asked, attached groups.
template <class Visit>
void walk_points(const tvkGroup* group, const tvkMatrix& matrix, bool includeAttached, bool includesOwn,
                 bool markObjects, Visit& visit)
{
    if (!group)
        return;
    const tvkMatrix m = includesOwn ? matrix : matrix_of(group->reference) * matrix;
    for (const tvkGroup_item* it = group->first; it; it = it->next) {
        if (!(it->flags & tvkITEM_VISIBLE))
            continue;
        if (it->group) {
            // The sub-group's local transform is multiplied in here and its reference inside the
            // call, hence includesOwn is false. Groups attached to a sub-group are not followed.
            const tvkMatrix sub = matrix_of(it->group->local) * m;
            walk_points(it->group, sub, false, false, markObjects, visit);
            continue;
        }
        if (it->kind != tvkITEM_OBJECT && it->kind != tvkITEM_INSTANCE)
            continue;
        tvkObject* object = it->object;
        if (!object || (object->flags & tvkOBJECT_DELETED))
            continue;
        const tvkMatrix placed = matrix_of(object->local) * m;
        // Only lowest_group_point asks for this mark, so grounding changes the flags of the
        // objects it visits, while measuring the box does not.
        if (markObjects)
            object->flags |= kListVerticesFlag;
        const tvkObject* geometry = object->geometry();
        if (geometry && geometry->mesh && geometry->mesh->vertex_count() > 0) {
            const std::vector<float>& v = geometry->mesh->vertices;
            for (size_t i = 0; i + 2 < v.size(); i += 3)
                visit(placed.transform_pos(tvkVector(v[i], v[i + 1], v[i + 2])));
        } else {
            double min[3], max[3];
            if (object->get_bounds(min, max)) {
                visit(placed.transform_pos(tvkVector(min[0], min[1], min[2])));
                visit(placed.transform_pos(tvkVector(max[0], max[1], max[2])));
            }
        }
    }
    // Attached groups start from the caller's matrix, not from m, so the reference multiplied in
    // above does not carry over to them.
    if (includeAttached)
        for (const tvkGroup* attached : group->attached)
            walk_points(attached, matrix, false, includesOwn, markObjects, visit);
}

} // namespace

void accumulate_group_bounds(const tvkGroup* group, const tvkMatrix& matrix, VImportBox& box,
                             bool includeAttached, bool includesOwn)
{
    auto grow = [&box](const tvkVector& p) {
        // A point that is not finite has no place to be framed: a NaN would pass every
        // comparison and an infinity would swallow the extent, so the box leaves it out.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return;
        const double c[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i) {
            box.min[i] = std::min(box.min[i], c[i]);
            box.max[i] = std::max(box.max[i], c[i]);
        }
    };
    walk_points(group, matrix, includeAttached, includesOwn, false, grow);
}

void lowest_group_point(tvkGroup* group, const tvkMatrix& matrix, double& lowest, bool includeAttached,
                        bool includesOwn)
{
    auto lower = [&lowest](const tvkVector& p) {
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            lowest = std::min(lowest, p.y);
    };
    walk_points(group, matrix, includeAttached, includesOwn, true, lower);
}

void fit_imported_group(tvkGroup* group, double scale, bool centre, bool snap, bool writeBack,
                        tvkMatrix& matrix, bool sceneFile)
{
    if (!group)
        return;
    VImportBox box;
    accumulate_group_bounds(group, matrix, box, true, false);
    // Any coordinate or extent that is not a finite number makes the box useless.
    bool broken = false;
    // The difference is tested too, since two finite ends can lie further apart than a double can
    // hold.
    for (int i = 0; i < 3; ++i)
        broken = broken || !std::isfinite(box.min[i]) || !std::isfinite(box.max[i]) ||
                 !std::isfinite(box.max[i] - box.min[i]) || box.min[i] < -kFar;
    if (broken) {
        box = VImportBox{{-3, 0, -3}, {3, 4, 3}};
        tvk_critical("Failed bounding box calculation. Using fixed size\n");
    }
    // With no point visited the box keeps its starting values, min 1e20 and max -1e20, which are
    // finite and so not broken. Centring is then skipped, a scale of 0 ends as 1, and grounding
    // finds no lowest point.
    const bool empty = box.min[0] > box.max[0];

    tvkMatrix p;
    if (centre && !empty)
        p.translate(-(box.min[0] + box.max[0]) / 2, -(box.min[1] + box.max[1]) / 2,
                    -(box.min[2] + box.max[2]) / 2);
    double k = scale;
    if (k == 0.0) {
        // Fit a box 6 wide, 4 high and 6 deep; a flat or empty extent does not count.
        const double limits[3] = {6.0, 4.0, 6.0};
        // The tightest axis decides: extents 12, 2 and 3 give 0.5, 2 and 2, so k becomes 0.5.
        k = kFar;
        for (int i = 0; i < 3; ++i)
            if (box.max[i] - box.min[i] > 0.0)
                k = std::min(k, limits[i] / (box.max[i] - box.min[i]));
        if (k == kFar)
            k = 1.0;
    }
    p.scale(k, k, k);
    if (snap) {
        double lowest = kFar;
        // Centring and scale are already in p, so lowest comes out in fitted units and can be
        // subtracted as it is.
        lowest_group_point(group, matrix * p, lowest, true, false);
        if (lowest < kFar)
            p.translate(0.0, -lowest, 0.0);
    }
    // Formed before writeBack overwrites matrix, because the last case below needs the product
    // with the old value.
    const tvkMatrix q = matrix * p;
    if (writeBack)
        matrix = p;

    const tvkMatrix own = matrix_of(group->reference);
    tvkMatrix ownInverse = own;
    ownInverse.invert();
    // In the first two cases the trailing inverse cancels when world is formed: own * p *
    // ownInverse * own leaves own * p, so the fit acts after the group's own transform.
    tvkMatrix base;
    if (sceneFile)
        base = matrix_of(group->local) * own * p * ownInverse;
    else if (group->has_reference)
        base = own * p * ownInverse;
    else
        base = q;
    group->set_local_transform(base.data());
    const tvkMatrix world = base * own;
    std::copy(world.data(), world.data() + 16, group->full);
    if (!sceneFile)
        group->set_texture_transform(p.data());
}
