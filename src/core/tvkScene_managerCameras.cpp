// The scene manager's cameras (list, active camera, view changes, editing) and scene sets.
#include "tvkScene_manager.h"
#include "VFreeCamera.h"
#include "VSceneTreeModel.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VNode.h"
#include "VRenderContext.h"
#include "VUndo.h"

#include "VRealtimeContext.h"
#include "VCameraRecord.h"
#include "tvkRT_api.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_camera.h"
#include "api/tvk_engine.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_builder.h"
#include "scene/tvk_status.h"
#include "VTimelineContext.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace
{

// Accepts a null node or a node without an item, so callers test just the camera they get back.
tvkCamera* cameraOf(const VNode* node)
{
    return node && node->item ? node->item->camera : nullptr;
}

// The engine name of a camera node ("active" for the free camera).
const char* engineName(const VNode* node)
{
    // The pointer refers to the camera's own string and holds only while the camera exists and
    // keeps its name. It can differ from the node's name, so engine calls use this one.
    const tvkCamera* camera = cameraOf(node);
    return camera ? camera->name.c_str() : nullptr;
}

} // namespace

// Builds the scene item first, then the tree node, then the nodes of the camera's animations, and
// finally registers the node under its item id.
VNode* tvkScene_manager::make_camera_node(tvkScene* scene, tvkCamera* camera)
{
    auto owned = std::make_unique<tvkGroup_item>(scene, tvkITEM_CAMERA);
    owned->camera = camera;
    owned->name = camera->name;
    owned->owner = tvk_scene_hierarchy_get(scene);
    // Ownership moves to the scene here; the raw pointer is what the node and the animations refer
    // to from now on.
    tvkGroup_item* item = scene->adopt(std::move(owned));
    // The returned id is not needed here; the registration at the end reads it from item->id.
    tvk_group_item_get_id(item);

    auto* node = new VNode;
    node->type = NodeCamera;
    node->name = QByteArray(camera->name.c_str());
    // Only the node is renamed. The item and the camera keep "active", the name that engineName
    // passes to the engine.
    if (camera->name == "active" && !(camera->flags & tvkCAMERA_ACTIVE))
        node->name = kFreeCamera;
    node->item = item;
    node->parent = topNodes.empty() ? nullptr : topNodes.front();
    node->deleted = (camera->flags & tvkCAMERA_DELETED) ? 1 : 0;
    {
        // Camera rows follow the top nodes, so with one top node and three cameras the new row is
        // 4. The guard has to span the push_back, and the inner block ends it before child nodes
        // are added.
        const VSceneTreeModel::Insertion insertion(treeModel, nullptr,
                                                   int(topNodes.size() + cameraNodes.size()));
        cameraNodes.push_back(node);
    }
    for (tvkAnimation* animation : camera->animations) {
        if (!animation)
            continue;
        // Cameras keep bare animations; their nodes need items of their own.
        if (!animation->item) {
            auto animationItem = std::make_unique<tvkGroup_item>(scene, tvkITEM_ANIMATION);
            animationItem->animation = animation;
            animationItem->name = animation->name;
            animation->item = scene->adopt(std::move(animationItem));
            animation->item->owner = item->owner;
            tvk_group_item_get_id(animation->item);
        }
        // Set only when nothing is recorded yet, so an animation that already has a target keeps
        // it.
        if (!animation->animated)
            animation->animated = item;
        VNode_animation::create(node, animation->item);
    }
    register_item_node(item->id, node);
    return node;
}

// Brings the node list in line with the engine's cameras and keeps the nodes of cameras that are
// still there. With nodes for A and B and an engine list of B and C, B stays, C gets a node and A
// is removed. The active camera is then chosen afresh.
void tvkScene_manager::rebuild_camera_list()
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    if (!scene)
        return;
    // Starts with every camera that has a node. Those met in the engine's list are struck off, and
    // whatever remains has gone or is no longer listed.
    std::set<tvkCamera*> orphans;
    for (VNode* node : cameraNodes)
        if (tvkCamera* camera = cameraOf(node))
            orphans.insert(camera);
    if (tvk_camera_count(scene) > 0) {
        for (tvkCamera* camera = tvk_camera_get(scene); camera; camera = camera->next) {
            if (camera->name.empty() || (camera->flags & tvkCAMERA_UNLISTED) || camera->name == "last_active")
                continue;
            // erase returns 0 for a camera that was not in the set, which means it has no node
            // yet.
            if (orphans.erase(camera) == 0)
                make_camera_node(scene, camera);
        }
    }
    // Cleared before nodes are deleted, so it cannot be left pointing at one of them.
    activeCamera = nullptr;
    VNode* found = nullptr;
    for (auto it = cameraNodes.begin(); it != cameraNodes.end();) {
        VNode* node = *it;
        // This test compares addresses only and comes before the flags are read, because an
        // orphan's camera may no longer exist.
        if (orphans.count(cameraOf(node))) {
            // The guard is created while the node is still in the list and ends after the node is
            // deleted, so the model is told about the whole removal.
            const VSceneTreeModel::Removal removal(treeModel, node);
            it = cameraNodes.erase(it);
            delete node;
            continue;
        }
        const tvkCamera* camera = cameraOf(node);
        if (!found && !node->deleted && camera && (camera->flags & tvkCAMERA_ACTIVE))
            found = node;
        ++it;
    }
    if (!found)
        found = free_camera_node();
    // apply is false because the choice was read from the engine's flags and need not be sent to
    // the camera context. If there is no free camera either, the call returns at once and
    // activeCamera stays null.
    set_active_camera(found, false);
    if (context && context->camera())
        context->camera()->notifyCameraListUpdated();
}

// Makes node the one active camera and moves the timeline over to its animations. A null node
// changes nothing. With apply, the camera context is told to switch as well.
void tvkScene_manager::set_active_camera(VNode* node, bool apply)
{
    if (!node)
        return;
    // Editing ends with the switch; otherwise set_camera would write later view moves into the
    // newly chosen camera.
    cameraEditing = false;
    tvkCamera* camera = cameraOf(node);
    // At most one camera may carry the active flag, since rebuild_camera_list takes the first one
    // it finds.
    for (VNode* other : cameraNodes)
        if (other != node)
            if (tvkCamera* otherCamera = cameraOf(other))
                otherCamera->flags &= ~tvkCAMERA_ACTIVE;
    if (apply && context && context->camera())
        context->camera()->activateCamera(engineName(node));
    if (camera) {
        camera->flags |= tvkCAMERA_ACTIVE;
        // The free camera carries no animations.
        if (node->name == kFreeCamera)
            camera->animations.clear();
    }
    VTimelineContext* timeline = context ? context->timeline() : nullptr;
    // The old camera's animations must go while activeCamera still points to it. When the same
    // camera is chosen again, they are removed and then added back, so they do not appear twice.
    if (timeline && activeCamera)
        for (VNode* child : activeCamera->children)
            if (child->type == NodeAnimation)
                timeline->removeAnimation(VNode_animation::from(child), false);
    activeCamera = node;
    if (timeline)
        for (VNode* child : node->children)
            if (child->type == NodeAnimation)
                timeline->addAnimation(VNode_animation::from(child));
    if (context && context->renderContext())
        context->renderContext()->restartFramePoll(5, false);
    if (context && context->camera())
        emit context->camera()->cameraUpdated();
}

// Sends the current choice again to both the camera context and the engine, under the engine's
// name for it.
void tvkScene_manager::apply_active_camera()
{
    const char* name = engineName(activeCamera);
    if (!name)
        return;
    if (context && context->camera())
        context->camera()->activateCamera(name);
    if (renderApi)
        renderApi->use_camera(name);
}

// Compares node names, so the free camera is found under its display name and not under "active".
VNode* tvkScene_manager::find_camera_node(const QByteArray& cameraName) const
{
    for (VNode* node : cameraNodes)
        if (node->name == cameraName)
            return node;
    return nullptr;
}

// Saves the current view as a camera and returns its node. With unique set, a number is always
// appended, even if the plain name is free.
VNode* tvkScene_manager::add_camera(const QByteArray& cameraName, bool unique)
{
    if (!renderApi)
        return nullptr;
    QByteArray chosen = cameraName;
    if (unique) {
        // Counting on until a name is free: saving under a taken name would replace that camera.
        for (qsizetype n = qsizetype(cameraNodes.size()) - 1;; ++n) {
            // Numbering starts near the list size to skip names that are probably taken: with four
            // cameras and the base "Shot", "Shot 3" is tried first, then "Shot 4".
            chosen = cameraName + ' ' + QByteArray::number(n);
            if (!find_camera_node(chosen))
                break;
        }
    }
    if (!renderApi->save_camera(chosen.constData()))
        return nullptr;
    // The node is created by this rebuild, not by the save. The lookup still gives null if the
    // rebuild leaves the name out, as it does for "last_active".
    rebuild_camera_list();
    return find_camera_node(chosen);
}

// Applies a view change to the engine. The order matters: the lock is checked first, then the old
// view is kept for undo, and only then is the new one written.
void tvkScene_manager::set_camera(const VCameraRecord& record)
{
    if (!activeCamera) {
        // A scene that lists no camera at all is still looked at through the engine's
        // current camera; only a list without an active entry is refused.
        if (cameraNodes.empty() && renderApi)
            renderApi->update_active_camera(&record);
        else
            tvk_warning("No active camera\n");
        return;
    }
    // A locked camera refuses moves, except while it is being edited.
    const tvkCamera* camera = cameraOf(activeCamera);
    if (camera && (camera->flags & tvkCAMERA_LOCKED) && !cameraEditing)
        return;
    VUndo* undo = context ? context->undo() : nullptr;
    const bool undoMoves =
        context && context->camera() && context->camera()->navigationOptions().undoCameraMovements;
    // A run of moves shares one undo entry: while the newest entry is already a camera entry, no
    // other is pushed, so undoing returns to the view before the run began.
    if (undo && undoMoves && undo->topType() != UndoCamera && renderApi) {
        VUndo_elem* element = undo->push(UndoCamera, 0, nullptr);
        const tvkCamera* engineActive = renderApi->active_camera();
        // Has to happen before update_active_camera below, or the entry would hold the new view
        // instead of the old one.
        renderApi->get_camera(engineActive ? engineActive->name.c_str() : "active", &element->camera);
    }
    if (renderApi) {
        renderApi->update_active_camera(&record);
        // Normal moves change only the engine's current view. While editing, the record is also
        // stored in the named camera; the free camera is left out.
        if (cameraEditing && activeCamera->name != kFreeCamera)
            renderApi->set_camera(engineName(activeCamera), &record, true);
    }
}

// Starts or ends editing of the active camera. The lock is lifted for the time of editing and put
// back at the end.
void tvkScene_manager::set_camera_editing(bool editing, bool showControl)
{
    VCameraContext* camera = context ? context->camera() : nullptr;
    VRealtimeContext* realtime = context ? context->realtime() : nullptr;
    if (editing) {
        lockBeforeEditing = camera && camera->isLocked();
        if (camera)
            camera->setLocked(false);
        if (showControl && realtime && activeCamera)
            emit realtime->showDoneControl(QCoreApplication::translate("MISC", "Editing %1 camera")
                                               .arg(QString::fromUtf8(activeCamera->name)));
    }
    // Writes the last view into the camera being edited. It must run while cameraEditing is still
    // true, because set_camera needs that both to pass the lock and to store the record.
    if (cameraEditing && activeCamera && camera)
        set_camera(camera->record());
    cameraEditing = editing;
    if (!editing) {
        if (camera) {
            camera->clearModified();
            camera->setLocked(lockBeforeEditing);
        }
        if (showControl && realtime)
            emit realtime->hideDoneControl();
    }
}

void tvkScene_manager::set_camera_locked(bool on)
{
    tvkCamera* camera = cameraOf(activeCamera);
    if (!camera) {
        tvk_warning("No active camera\n");
        return;
    }
    // Only the flag on the engine's camera changes; set_camera reads it on the next move.
    camera->flags = on ? (camera->flags | tvkCAMERA_LOCKED) : (camera->flags & ~tvkCAMERA_LOCKED);
}

void tvkScene_manager::set_active_camera_viewset(bool on)
{
    const char* name = engineName(activeCamera);
    if (!name) {
        tvk_warning("No active camera\n");
        return;
    }
    if (renderApi)
        renderApi->set_camera_own_environment(name, on);
}

// ---- scene sets ----

VNode* tvkScene_manager::scene_set_node(const char* setName) const
{
    // Scene sets are direct children of the first top node, so deeper levels are not searched.
    // Deleted sets are matched as well.
    if (!setName || topNodes.empty())
        return nullptr;
    for (VNode* child : topNodes.front()->children)
        if (const char* set = child->sceneSetName(); set && std::strcmp(set, setName) == 0)
            return child;
    return nullptr;
}

// Null means that the set is missing, is deleted or has no camera bound. The pointer belongs to
// the group's string and goes stale when set_scene_set_camera changes the binding.
const char* tvkScene_manager::scene_set_camera(const char* setName) const
{
    if (!setName || topNodes.empty())
        return nullptr;
    for (VNode* child : topNodes.front()->children) {
        const char* set = child->sceneSetName();
        if (!child->deleted && set && std::strcmp(set, setName) == 0) {
            const std::string& bound = child->item->group->scene_set_camera;
            return bound.empty() ? nullptr : bound.c_str();
        }
    }
    return nullptr;
}

bool tvkScene_manager::set_scene_set_camera(const char* setName, const char* cameraName)
{
    VNode* node = scene_set_node(setName);
    if (!node)
        return false;
    // Null is stored as an empty string, which scene_set_camera reports as null again, so passing
    // null removes the binding.
    node->item->group->scene_set_camera = cameraName ? cameraName : "";
    return true;
}

bool tvkScene_manager::rename_scene_set(const char* oldName, const char* newName)
{
    VNode* node = newName ? scene_set_node(oldName) : nullptr;
    if (!node)
        return false;
    // Compared before the group is renamed, so oldName may point into the very string that the
    // next line overwrites.
    const bool wasActive = activeSceneSet == oldName;
    node->item->group->scene_set = newName;
    // The active set stays active under its new name (the scene file keeps the name too).
    if (wasActive) {
        activeSceneSet = QByteArray(newName);
        if (renderApi) {
            tvkRT_settings settings{};
            // The text points into the member's buffer rather than a temporary, so it stays valid
            // until the active set changes.
            settings.extra.text = activeSceneSet.constData();
            renderApi->set_settings(&settings, RTSET_EXTRA, RTX_CODE_25);
        }
    }
    return true;
}

bool tvkScene_manager::delete_scene_set(const char* setName)
{
    VNode* node = scene_set_node(setName);
    if (!node)
        return false;
    if (VUndo* undo = context ? context->undo() : nullptr) {
        // The undo entry is recorded before the removal, while the node and its set name can still
        // be read.
        VUndo_elem* element = undo->push(UndoSceneSetDelete, 0, node);
        element->node = node;
        element->sceneSetName = node->item->group->scene_set.c_str();
    }
    node->remove(true, false);
    return true;
}

// Lists the live sets in sorted order. Two sets with the same name give one entry.
void tvkScene_manager::scene_set_names(std::set<QByteArray>& names) const
{
    names.clear();
    if (topNodes.empty())
        return;
    for (VNode* child : topNodes.front()->children)
        if (const char* set = child->sceneSetName(); set && !child->deleted)
            names.insert(QByteArray(set));
}

QStringList tvkScene_manager::scene_sets_using_camera(const QByteArray& cameraName) const
{
    QStringList names;
    if (topNodes.empty())
        return names;
    for (VNode* child : topNodes.front()->children) {
        const char* set = child->sceneSetName();
        // Compares with the stored binding, which is empty for a set without a camera; an empty
        // cameraName therefore lists the unbound sets.
        if (set && !child->deleted && cameraName == child->item->group->scene_set_camera.c_str())
            names << QString::fromUtf8(set);
    }
    return names;
}

// Makes a new set as a copy of what the current arrangement shows, with materials of its own. Any
// return added between the two set_paused calls would leave the engine paused.
bool tvkScene_manager::add_scene_set(const char* setName)
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    if (!setName || !scene)
        return false;
    renderApi->set_paused(true, true);
    tvk_progress_set(scene, 0.0f);
    tvkGroup* group = tvk_group_add(tvk_scene_hierarchy_get(scene), setName);
    if (group && !topNodes.empty()) {
        clone_group_tree(topNodes.front(), group);
        group->flags |= tvkGROUP_SCENE_SET;
        group->scene_set = setName;
        // The clones still refer to the original materials at this point; without this step, a
        // material edit in the new set would also change the others.
        make_materials_unique(group);
    }
    tvkRender* render = tvk_get_scene_render(scene);
    tvk_group_update_new_geometry(scene, nullptr);
    if (render)
        render->update(tvkUPDATE_GEOMETRY);
    // Runs after the geometry update and even when no group was added, so the tree always matches
    // the engine before rendering resumes.
    rebuild_tree();
    renderApi->set_paused(false, true);
    return group != nullptr;
}

// Copies the children of node into target. Children marked as excluded are skipped, and
// activate_scene_set puts that mark on whatever is outside the current arrangement.
void tvkScene_manager::clone_group_tree(VNode* node, tvkGroup* target)
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    if (!node || !target || !scene)
        return;
    for (VNode* child : node->children) {
        if ((child->flags & kNodeExcluded) || !child->item)
            continue;
        // A set is not copied as a group. Its children go straight into the same target, so a new
        // set does not contain another set; a hidden or deleted one adds nothing.
        if (child->type == NodeGroup && child->sceneSetGroup) {
            if (!child->deleted && !child->hidden)
                clone_group_tree(child, target);
            continue;
        }
        if (child->deleted)
            continue;
        // An ordinary group is cloned in one call, so the walk does not go down into it.
        if (child->type == NodeGroup && child->item->group) {
            tvkGroup* copy = child->item->group->clone(scene, false);
            target->add_group(copy);
        } else if (child->type == NodeInstance || child->type == NodeObject) {
            if (tvkGroup_item* copy = child->item->clone(scene)) {
                target->add_group_item(copy);
                tvk_group_item_get_id(copy);
            }
        }
    }
}

namespace
{

// Walks nested groups depth first and returns a flat list. Items without an object are dropped
// here, which lets make_materials_unique use item->object without a check.
void collectGroupItems(tvkGroup* group, std::vector<tvkGroup_item*>& out)
{
    for (tvkGroup_item* item = group->first; item; item = item->next) {
        if (item->kind == tvkITEM_GROUP && item->group)
            collectGroupItems(item->group, out);
        else if ((item->kind == tvkITEM_OBJECT || item->kind == tvkITEM_INSTANCE) && item->object)
            out.push_back(item);
    }
}

} // namespace

// Works in three passes: collect the material ids in use, duplicate each id once, then point the
// slots at the copies. Slots that shared a material before still share its copy.
void tvkScene_manager::make_materials_unique(tvkGroup* group)
{
    if (!group || !renderApi)
        return;
    std::vector<tvkGroup_item*> items;
    collectGroupItems(group, items);
    std::map<int, int> copies;
    for (tvkGroup_item* item : items)
        for (const tvkMaterial_slot& slot : item->object->materials)
            if (slot.material_id != -1)
                copies.emplace(slot.material_id, -1);
    for (auto& [id, copy] : copies)
        copy = renderApi->duplicate_material(id, 32);
    for (tvkGroup_item* item : items)
        for (tvkMaterial_slot& slot : item->object->materials) {
            const auto found = copies.find(slot.material_id);
            // -1 marks a material that could not be duplicated; its slots keep the original id.
            if (found != copies.end() && found->second != -1)
                slot.material_id = found->second;
        }
}

// Switches the scene to one set, or to the default arrangement when the name is null or empty.
// Visibility comes first, then the camera, the engine's settings and the timeline, because the
// later steps use what the earlier ones changed.
void tvkScene_manager::activate_scene_set(const char* setName)
{
    if (topNodes.empty())
        return;
    activeSceneSet = setName ? QByteArray(setName) : QByteArray();
    const bool anyActive = !activeSceneSet.isEmpty();
    // These two helpers keep the node's visibility, its tree row and the excluded mark in step;
    // clone_group_tree relies on that mark.
    auto showTop = [](VNode* child) {
        child->flags &= ~kNodeExcluded;
        child->show(true, false);
        child->shown = 1;
    };
    auto hideTop = [](VNode* child) {
        child->hide(true, false);
        child->shown = 0;
        child->flags |= kNodeExcluded;
    };
    VNode* boundCamera = nullptr;
    for (VNode* child : topNodes.front()->children) {
        if (child->deleted)
            continue;
        const char* set = child->sceneSetName();
        if (!set) {
            // A plain model shows in the default arrangement only; its row follows too.
            anyActive ? hideTop(child) : showTop(child);
        } else if (anyActive && activeSceneSet == set) {
            showTop(child);
            // A set whose group carries the set's own name shows its children in its place.
            child->shown = child->item->group->name == set ? 0 : 1;
            const std::string& bound = child->item->group->scene_set_camera;
            if (!bound.empty())
                boundCamera = find_camera_node(QByteArray(bound.c_str()));
        } else {
            hideTop(child);
        }
        // Called once the child's new state is complete, since the model is to show the final
        // value of shown.
        treeModel->presenceChanged(child);
    }
    // Done after the loop so that the switch happens once, and before the timeline is rebuilt,
    // since that takes in the active camera's animations. A set without a bound camera keeps the
    // current view.
    if (boundCamera)
        set_active_camera(boundCamera, true);
    if (renderApi) {
        tvkRT_settings settings{};
        // The default arrangement is passed as a null text, not as an empty string.
        settings.extra.text = activeSceneSet.isEmpty() ? nullptr : activeSceneSet.constData();
        renderApi->set_settings(&settings, RTSET_EXTRA, RTX_CODE_25);
        renderApi->update_visibility(true);
    }
    if (VTimelineContext* timeline = context ? context->timeline() : nullptr) {
        std::vector<VNode*> animations;
        collect_scene_set_animations(animations);
        std::vector<VNode_animation*> nodes;
        for (VNode* node : animations)
            if (VNode_animation* animation = VNode_animation::from(node))
                nodes.push_back(animation);
        timeline->rebuild(nodes);
    }
}

// Appends to out without clearing it, unlike collect_animations. With no active set, the plain
// models match; with one active, only that set does. The active camera's live animations are added
// in either case.
void tvkScene_manager::collect_scene_set_animations(std::vector<VNode*>& out)
{
    if (!topNodes.empty()) {
        for (VNode* child : topNodes.front()->children) {
            const char* set = child->sceneSetName();
            const bool matches = set ? activeSceneSet == set : activeSceneSet.isEmpty();
            if (matches)
                child->collectLiveAnimations(out);
        }
    }
    if (activeCamera)
        activeCamera->collectLiveAnimations(out);
}

QString tvkScene_manager::active_scene_set_name() const
{
    return QString::fromUtf8(activeSceneSet);
}
