// Placement of an import: into the active scene set, at the scene's units, turned to the up
// axis, centred, grounded and sized; then the camera and, for a new scene, the environment.
#include "tvkImport_manager.h"

#include "VImportHost.h"
#include "VImportPlacement.h"
#include "VImport_parm.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "defs/tvk_options.h"
#include "math/tvk_matrix.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_api.h"
#include "scene/tvk_scene_merge.h"
#include "scene/tvk_status.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <cmath>
#include <cstring>

namespace
{

// get_transformation's angles are multiplied by this before correct_up_axis compares them with 90
// and -90 degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;

// Moves the imported group from the root into the active scene set's group.
void move_into_scene_set(tvkScene* scene, tvkGroup* group, tvkGroup* sceneSet)
{
    // Only the direct items of the root are searched, and a missing root ends like a group that is
    // not found. An update may have read into a group that already sits below a scene set; it is
    // not under the root, so it stays where it is.
    tvkGroup* root = tvk_scene_hierarchy_get(scene);
    tvkGroup_item* holding = nullptr;
    for (tvkGroup_item* it = root ? root->first : nullptr; it && !holding; it = it->next)
        if (it->group == group)
            holding = it;
    if (!holding) {
        tvk_critical("Adding geometry to location of last import\n");
        return;
    }
    // An import that is the root's first item has nothing before it and is left in place. Neither
    // this return nor the one above stops the import: placement goes on with the group where it
    // stands.
    if (holding == root->first) {
        tvk_critical("No previous group to this scene set import??\n");
        tvk_critical("Adding geometry to location of last import\n");
        return;
    }
    const char* error = nullptr;
    if (!tvk_group_item_move_to_group(holding, sceneSet, &error))
        tvk_warning("%s\n", error ? error : "Cannot move the import into the scene set");
}

} // namespace

// Values 0 and 2 are turned by the argument alone. For any other argument the record's own up_axis
// decides, so 3, 4 and 5 get their turns from parm and the rest leave the identity. Callers that
// pass something other than parm->up_axis must keep this in mind.
void tvkImport_manager::up_axis_rotation(int value, tvkMatrix& out) const
{
    out.make_identity();
    if (value == 0)
        out.rotate_deg(0, 0, 90);
    else if (value == 2)
        out.rotate_deg(-90, 0, 0);
    else if (parm->up_axis == 3)
        out.rotate_deg(0, 0, 270);
    else if (parm->up_axis == 4)
        out.rotate_deg(0, 0, 180);
    else if (parm->up_axis == 5)
        out.rotate_deg(-270, 0, 0);
}

// Finds out which axis turn a reused transform already holds and swaps it for the one wanted now.
// With a transform turned 90 degrees about z and up_axis now 2, applied becomes 0, undo is the
// turn of -90 about z and wanted the turn of -90 about x. Without this, the old turn would stay in
// every later import that builds on the stored transform.
void tvkImport_manager::correct_up_axis(tvkMatrix& m) const
{
    tvkVector translation, rotation, scale;
    m.get_transformation(translation, rotation, scale);
    // 1 stands for neither of the two turns tested below, each within 0.00001 degrees.
    int applied = 1;
    if (std::fabs(rotation.z * kDegreesPerRadian - 90.0) < 1e-5)
        applied = 0;
    else if (std::fabs(rotation.x * kDegreesPerRadian + 90.0) < 1e-5)
        applied = 2;
    if (applied == parm->up_axis)
        return;
    tvkMatrix undo;
    up_axis_rotation(applied, undo);
    undo.invert();
    tvkMatrix wanted;
    up_axis_rotation(parm->up_axis, wanted);
    m = undo * wanted * m;
}

// Builds one matrix from unit ratio, axis turn and fit, stores it in the record and applies it to
// the imported cameras. Merging comes before the fit, so the group is measured as it will stay.
// The caller must pass a group that is not null, and must have set the scene's units first,
// because they are read back here.
void tvkImport_manager::place_imported_geometry(tvkScene* scene, float unitsBefore, bool placementFlag,
                                                tvkGroup* group, tvkCamera* keepCamera)
{
    if (tvkGroup* sceneSet = host ? host->activeSceneSetGroup() : nullptr)
        move_into_scene_set(scene, group, sceneSet);

    // Rescales only when an existing scene's units changed during the import: units of 1 before
    // and 0.01 now give a ratio of 100. Zero or negative units on either side leave it at 1, which
    // also keeps the division from a zero divisor.
    double ratio = 1.0;
    if (!parm->new_scene && unitsBefore > 0.0f) {
        tvkRT_settings units{};
        api->get_settings(&units, RTSET_EXTRA, RTX_SCENE_UNITS);
        if (units.extra.f != unitsBefore && units.extra.f > 0.0f)
            ratio = double(unitsBefore) / double(units.extra.f);
    }
    if (format.solidworks || format.alias)
        group->flags |= 1;
    if (parm->merge_objects || parm->merge_parts) {
        tvk_mode_set(scene, "Merging Parts");
        tvk_progress_set(scene, 1.0f);
        tvk_scene_hierarchy_merge(scene, group, parm->merge_objects, parm->merge_parts);
    }
    tvk_mode_set(scene, "Preparing Geometry");
    tvk_progress_set(scene, 0.0f);

    tvkMatrix m;
    m.scale(ratio, ratio, ratio);
    // The transform the previous import left in the record, copied before this run overwrites it
    // further down.
    tvkMatrix last;
    std::memcpy(last.data(), parm->transform, sizeof parm->transform);
    tvkMatrix up;
    up_axis_rotation(parm->up_axis, up);
    // An update keeps the earlier placement whatever the size mode says, so a model moved by hand
    // settings does not jump. The fit below writes to a matrix of its own and leaves m as it is.
    if (parm->update_geometry) {
        m = last * m;
        correct_up_axis(m);
        if (placementFlag) {
            tvkMatrix fresh;
            fit_imported_group(group, 1.0, false, true, true, fresh, format.scene);
        }
        keepCamera = tvk_camera_get(scene, "default");
    } else if (parm->size_mode == VImport_parm::kKeepOriginalSize) {
        m = up * m;
        // The fit is handed m itself, so scale and axis turn are kept aside and joined with its
        // result afterwards. The automatic branch at the end does the same and differs only in
        // passing 0.0 instead of 1.0.
        const tvkMatrix kept = m;
        fit_imported_group(group, 1.0, parm->center, parm->snap_to_ground, true, m, format.scene);
        m = kept * m;
    } else if (parm->size_mode == VImport_parm::kSameScaleAsLast &&
               std::fabs(last.largest_scale_factor()) > 1e-5) {
        // Reached only if the stored transform has a usable scale; one that shrinks everything to
        // nothing falls through to automatic sizing. The fit starts from the old transform, so
        // nothing is multiplied in again after it.
        m = last * m;
        correct_up_axis(m);
        fit_imported_group(group, 1.0, parm->center, parm->snap_to_ground, false, m, format.scene);
        keepCamera = tvk_camera_get(scene, "default");
    } else {
        m = up * m;
        const tvkMatrix kept = m;
        fit_imported_group(group, 0.0, parm->center, parm->snap_to_ground, true, m, format.scene);
        m = kept * m;
    }
    // The next update or same-scale import starts from this matrix.
    std::memcpy(parm->transform, m.data(), sizeof parm->transform);
    tvk_progress_set(scene, 1.0f);

    // Cameras are a chain and new ones come after keepCamera, so the walk starts at its successor.
    // The update and same-scale branches have replaced it with the camera named "default".
    if (parm->import_cameras && keepCamera)
        for (tvkCamera* camera = keepCamera->next; camera; camera = camera->next) {
            // Cameras of the file follow its geometry.
            tvkMatrix placed;
            std::memcpy(placed.data(), camera->matrix, sizeof camera->matrix);
            placed = placed * m;
            std::memcpy(camera->matrix, placed.data(), sizeof camera->matrix);
            tvk_camera_update_transform(camera);
        }

    tvkRender* render = tvk_get_scene_render(scene);
    if (render)
        render->set_flags(0x20000, -1);
    tvk_mode_set(scene, "Checking Geometry");
    // In an existing scene the new items are handled first and a second call passes null; a new
    // scene or an empty group needs the null call alone.
    tvkGroup_item* items = group && !parm->new_scene ? group->first : nullptr;
    tvk_group_update_new_geometry(scene, items);
    if (items)
        tvk_group_update_new_geometry(scene, nullptr);
    tvk_mode_set(scene, "Processing Geometry");

    tvkGroup* root = tvk_scene_hierarchy_get(scene);
    // The root is switched to "auto2" once; later imports find the name already set and skip this.
    if (root && root->accel_name != "auto2" && render) {
        tvkScene_api* builder = render->builder();
        builder->begin_accel("auto2");
        builder->end_accel();
        root->set_accel(nullptr, "auto2");
    }
}

// Must be entered with the API lock held: it is given back while the bounds are gathered and taken
// again at the end, and the early return leaves it untouched. The bounds cover the whole scene,
// while the group only decides whether there is anything to fit.
void tvkImport_manager::fit_camera_and_environment(tvkScene* scene, tvkGroup* group)
{
    if (!group || (!parm->adjust_camera && !parm->adjust_environment))
        return;
    api->unlock();
    VImportBox box;
    accumulate_group_bounds(tvk_scene_hierarchy_get(scene), tvkMatrix(), box, true, false);
    // The view's camera belongs to the GUI thread: the session fits it there once the thread
    // has ended.
    if (parm->adjust_camera) {
        cameraFit = box;
        cameraFitPending = true;
    }

    auto* options = static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS));
    tvkRT_settings units{};
    if (parm->adjust_environment && !parm->keep_scene && parm->new_scene) {
        // The farther of the box's two extreme corners from the origin. Corners (-3, -4, 0) and
        // (1, 2, 2) lie 5 and 3 away, so r is 5.
        const double r = std::max(std::hypot(box.min[0], box.min[1], box.min[2]),
                                  std::hypot(box.max[0], box.max[1], box.max[2]));
        if (r > 0.0) {
            tvkRT_settings sizes{};
            environment_sizes(r, sizes.environment_size, sizes.ground_size);
            api->set_settings(&sizes, RTSET_ENVIRONMENT_SIZE | RTSET_GROUND_SIZE, RTX_NONE);
            api->get_settings(&units, RTSET_EXTRA, RTX_SCENE_UNITS);
            if (!format.scene && options)
                options->scene_scale =
                    units.extra.f > 0.0f ? 0.1f * units.extra.f : sizes.environment_size / 10.0f;
        }
    } else {
        api->get_settings(&units, RTSET_EXTRA, RTX_SCENE_UNITS);
        if (!format.scene && parm->new_scene && options)
            options->scene_scale = units.extra.f > 0.0f ? 0.1f * units.extra.f : 1.0f;
    }
    api->lock();
}

// Sizes grow in steps with the radius r. Below 10 they start at 100 and 50 and shrink tenfold up
// to three times while r is not above c: r = 5 gives 100 and 50, r = 0.5 gives 10 and 5, and
// nothing goes below 0.1 and 0.05. From 10 up, integer division rounds down to a multiple of ten:
// r = 12.34 gives 123 / 10 * 10 = 120 for the environment and 60 for the ground.
void tvkImport_manager::environment_sizes(double r, float& environment, float& ground)
{
    if (r < 10.0) {
        double c = 1.0;
        for (int reduced = 0; r <= c && reduced < 3; ++reduced)
            c *= 0.1;
        environment = float(100.0 * c);
        ground = float(50.0 * c);
    } else {
        environment = float(static_cast<long long>(10.0 * r) / 10 * 10);
        ground = float(static_cast<long long>(5.0 * r) / 10 * 10);
    }
}
