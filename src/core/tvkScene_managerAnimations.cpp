// The scene manager's animation bookkeeping: counters, group ids, duplicate, mirror and the
// turntable animations.
#include "tvkScene_manager.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VNode.h"
#include "VUndo.h"

#include "tvkRT_api.h"
#include "render_api/tvkShader_edit.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "base/tvk_types.h"
#include "runtime/tvk_memory.h"
#include "VTimelineContext.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{

// The position of a name here is its slot in kindCounters, so reordering the list moves existing
// counts to other kinds. The literal 6 is repeated as the loop bound in kindIndex, and the two
// must change together.
constexpr const char* kKindNames[6] = {"turntable", "rotation", "translation", "orbit", "dolly", "fade"};

// Finds the slot by an exact, case-sensitive match. A null installer fails the loop condition
// before the first strcmp, so it ends in -1 just like an unknown name.
int kindIndex(const char* installer)
{
    for (int i = 0; installer && i < 6; ++i)
        if (std::strcmp(installer, kKindNames[i]) == 0)
            return i;
    return -1;
}

// Writes a camera switch's edit back and frees the names it took out once the event no longer
// holds them (the edit borrows the event's strings and writes its own back as they stand). A
// write that is refused leaves the names where they were.
void writeBackCameraNames(tvkRT_api* api, tvkInstaller_edit* edit, const std::vector<char*>& takenOut)
{
    // With nothing taken out, the short-circuit skips the write altogether, so an event that does
    // not name the camera is left untouched.
    const bool applied = !takenOut.empty() && api->apply_installer_edit(edit);
    if (applied)
        api->wait_for_commands();
    // The edit is released on both paths, and before the names are, since its entries point at
    // strings it does not own.
    api->free_installer_edit(edit);
    if (applied)
        for (char* text : takenOut)
            tvk_free(text);
}

// The material a "material_color" animation drives, or -1.
int drivenMaterial(tvkRT_api* api, tvkGroup_item* item)
{
    tvkInstaller_edit* edit = api && item ? api->get_installer_edit(item) : nullptr;
    if (!edit)
        return -1;
    // -1 stands for "no material", both as the stored value and as the result. An entry that holds
    // -1 does not stop the search, so a later material_id entry with a real id still wins.
    int id = -1;
    for (const tvkShader_edit_parm& entry : edit->entries) {
        if (std::strcmp(entry.name, "material_id") != 0)
            continue;
        int32_t value = -1;
        // The value is raw bytes, so it is copied out with memcpy instead of being read through a
        // cast pointer, which could break alignment or aliasing rules.
        std::memcpy(&value, entry.value, sizeof value);
        if (value != -1) {
            id = value;
            break;
        }
    }
    // The id was copied into a local above, so it outlives the edit.
    api->free_installer_edit(edit);
    return id;
}

} // namespace

// An unknown or null kind gives 0, which a caller cannot tell from a known kind that has not been
// counted yet.
int tvkScene_manager::kind_counter(const char* installer) const
{
    const int index = kindIndex(installer);
    return index < 0 ? 0 : kindCounters[index];
}

void tvkScene_manager::increment_kind_counter(const char* installer)
{
    const int index = kindIndex(installer);
    if (index >= 0)
        ++kindCounters[index];
}

// Each node raises the total, even one without an installer name. Two kinds are also indexed:
// colour animations by the material they drive, and camera switches in the list that
// clear_camera_switch_target walks.
void tvkScene_manager::count_animation_node(VNode_animation* node)
{
    ++animationNodeCount;
    const char* installer = node->installerName();
    if (!installer)
        return;
    if (std::strcmp(installer, "material_color") == 0) {
        // Reading the material means borrowing an edit from the engine, so it is done once here
        // and the result kept as the map key. A node that drives no material is counted but not
        // indexed.
        const int material = drivenMaterial(renderApi, node->item);
        if (material != -1)
            materialColorAnimations[material].push_back(node);
    } else if (std::strcmp(installer, "camera_switch_event") == 0) {
        cameraSwitchEvents.push_back(node);
    }
}

// Gives out an id above the ones in use and reserves it at once. With ids {3, 7} and a next id of
// 5, 7 >= 5 makes the result 8; the following call sees 8 as the largest and returns 9.
int tvkScene_manager::new_animation_group_id()
{
    // The set is ordered, so its last element is the largest. Using 0 for an empty set keeps the
    // first id at 1 or more.
    const int largest = animationGroupIds.empty() ? 0 : *animationGroupIds.rbegin();
    if (largest >= nextAnimationGroupId)
        nextAnimationGroupId = largest + 1;
    animationGroupIds.insert(nextAnimationGroupId);
    return nextAnimationGroupId;
}

// Replaces the contents of out. Cameras are searched only when the top nodes give nothing, so a
// group found in the models is returned without any camera animations that carry the same id.
void tvkScene_manager::collect_animations(std::vector<VNode*>& out, int groupId, bool includeDeleted)
{
    out.clear();
    for (VNode* top : topNodes)
        top->collectAnimationsByGroup(out, groupId, includeDeleted);
    if (!out.empty())
        return;
    for (VNode* camera : cameraNodes)
        camera->collectAnimationsByGroup(out, groupId, includeDeleted);
}

// Empties the "camera2" name of the switch events that point at this camera. A match in "camera1"
// is left alone.
void tvkScene_manager::clear_camera_switch_target(const QByteArray& cameraName)
{
    if (!renderApi)
        return;
    for (VNode* event : cameraSwitchEvents) {
        tvkInstaller_edit* edit =
            renderApi->get_installer_edit(event->type == NodeAnimation ? event->item : nullptr);
        if (!edit)
            continue;
        std::vector<char*> dropped;
        for (tvkShader_edit_parm& entry : edit->entries) {
            if (std::strcmp(entry.name, "camera2") != 0 || entry.type != tvkSTRING)
                continue;
            // The entry's bytes hold a char pointer, not the characters, so the pointer itself is
            // copied out and, once cleared, copied back.
            char* text = nullptr;
            std::memcpy(&text, entry.value, sizeof text);
            if (text && cameraName == text) {
                // The old pointer is remembered before it is overwritten, as writeBackCameraNames
                // can free it only after the engine has dropped it.
                dropped.push_back(text);
                text = nullptr;
                std::memcpy(entry.value, &text, sizeof text);
            }
        }
        writeBackCameraNames(renderApi, edit, dropped);
    }
}

// Puts both names into one edit, so they reach the engine in a single write. The result says
// whether the event had a string entry for either camera, not whether the engine accepted the
// write.
bool tvkScene_manager::set_camera_switch_cameras(VNode* event, const QByteArray& from, const QByteArray& to)
{
    if (!renderApi || !event || event->type != NodeAnimation)
        return false;
    tvkInstaller_edit* edit = renderApi->get_installer_edit(event->item);
    if (!edit)
        return false;
    // A copy of each name takes the old one's place.
    std::vector<char*> replaced;
    for (tvkShader_edit_parm& entry : edit->entries) {
        const bool first = std::strcmp(entry.name, "camera1") == 0;
        if ((!first && std::strcmp(entry.name, "camera2") != 0) || entry.type != tvkSTRING)
            continue;
        char* text = nullptr;
        std::memcpy(&text, entry.value, sizeof text);
        // A null name is recorded too, so filling in an entry that was empty still counts as a
        // change and triggers the write.
        replaced.push_back(text);
        // The byte arrays belong to the caller and may be gone after this call, so the event gets
        // its own allocated string.
        text = tvk_strdup((first ? from : to).constData());
        std::memcpy(entry.value, &text, sizeof text);
    }
    writeBackCameraNames(renderApi, edit, replaced);
    return !replaced.empty();
}

// Sorts a selection into tree order: parents as first met, then each parent's children in their
// own order. For {b2, a1, b1} with b1 before b2 under B, the result is b1, b2, a1. A node selected
// twice comes out once, and an animation without a parent is left out.
std::vector<VNode*> tvkScene_manager::order_animation_nodes(const std::vector<VNode*>& nodes) const
{
    std::vector<VNode*> parents;
    for (VNode* node : nodes)
        if (node && node->type == NodeAnimation && node->parent &&
            std::find(parents.begin(), parents.end(), node->parent) == parents.end())
            parents.push_back(node->parent);
    std::vector<VNode*> ordered;
    for (VNode* parent : parents)
        for (VNode* child : parent->children)
            if (child->type == NodeAnimation && std::find(nodes.begin(), nodes.end(), child) != nodes.end())
                ordered.push_back(child);
    // Entries that are null or not animations become null placeholders at the end, so code that
    // walks the result has to allow for null.
    for (VNode* node : nodes)
        if (!node || node->type != NodeAnimation)
            ordered.push_back(nullptr);
    return ordered;
}

// Widens a selection to whole linked groups: one selected member brings in the other live members
// of its group. Ungrouped nodes are gathered under the key -1 without being linked to one another.
std::map<int, std::vector<VNode*>> tvkScene_manager::animationsByGroupId(const std::vector<VNode*>& ordered)
{
    std::map<int, std::vector<VNode*>> byGroup;
    for (VNode* node : ordered) {
        if (!node)
            continue;
        const int groupId = node->animationGroupId();
        auto& list = byGroup[groupId];
        if (groupId == -1) {
            list.push_back(node);
            continue;
        }
        std::vector<VNode*> linked;
        collect_animations(linked, groupId, false);
        for (VNode* member : linked)
            if (std::find(list.begin(), list.end(), member) == list.end())
                list.push_back(member);
    }
    return byGroup;
}

void tvkScene_manager::duplicate_animations(const std::vector<VNode*>& nodes, std::vector<VNode*>* copies)
{
    if (nodes.empty())
        return;
    // The lists are complete before the first clone is made, so new copies cannot be picked up and
    // cloned again.
    const auto byGroup = animationsByGroupId(order_animation_nodes(nodes));
    VUndo* undo = context ? context->undo() : nullptr;
    if (undo)
        undo->beginGroup();
    for (const auto& [groupId, list] : byGroup) {
        // One new id per linked group ties the copies to each other but not to their originals.
        // Ungrouped animations keep -1 and stay independent.
        const int fresh = groupId == -1 ? -1 : new_animation_group_id();
        for (VNode* node : list)
            if (VNode* copy = node->cloneAnimationBeside(fresh); copy && copies)
                copies->push_back(copy);
    }
    if (undo)
        undo->endGroup();
}

// Finds the time span of the selection, then clones the animations mirrored inside a span twice as
// long that has the same start.
void tvkScene_manager::mirror_animations(const std::vector<VNode*>& nodes, std::vector<VNode*>* copies)
{
    if (nodes.empty())
        return;
    const std::vector<VNode*> ordered = order_animation_nodes(nodes);
    float begin = 0.0f, last = 0.0f;
    bool first = true;
    for (VNode* node : ordered) {
        const VNode_animation* animation = VNode_animation::from(node);
        if (!animation)
            continue;
        const float start = animation->start();
        const float end = start + animation->duration();
        // The first animation sets both limits, as comparing with the initial 0 would pull the
        // start back to 0 for a selection that begins later.
        begin = first ? start : std::min(begin, start);
        last = first ? end : std::max(last, end);
        first = false;
    }
    // No animation was found, so there is no span to mirror; leaving here also avoids an empty
    // undo group.
    if (first)
        return;
    // For animations running 2 to 5 and 4 to 8, begin is 2 and last is 8, so the doubled span ends
    // at 2 + 2 * 6 = 14.
    const float spanEnd = begin + 2.0f * (last - begin);
    const auto byGroup = animationsByGroupId(ordered);
    VUndo* undo = context ? context->undo() : nullptr;
    if (undo)
        undo->beginGroup();
    for (const auto& [groupId, list] : byGroup) {
        const int fresh = groupId == -1 ? -1 : new_animation_group_id();
        for (VNode* node : list)
            if (VNode* copy = node->cloneAnimationMirrored(begin, spanEnd, fresh); copy && copies)
                copies->push_back(copy);
    }
    if (undo)
        undo->endGroup();
    // Runs after the clones exist, so endTime can take them into account.
    if (VTimelineContext* timeline = context ? context->timeline() : nullptr)
        timeline->setWorkAreaEnd(timeline->endTime() + 1.0f);
}

namespace
{

// The turntable animation named name under node, made (without undo or pause) when missing,
// and brought back when deleted.
tvkAnimation* turntableAnimation(VNode* node, const char* installer, const char* name)
{
    // A node that has the name but is not an animation counts as missing, so a new animation is
    // added beside it.
    VNode* found = node->findByName(name);
    if (!found || found->type != NodeAnimation)
        found = node->addAnimation(installer, name, false, false);
    tvkAnimation* animation = found ? found->engineAnimation() : nullptr;
    if (!animation)
        return nullptr;
    // The deleted state is held by both the engine's animation and the tree node, so both are
    // cleared to keep them in step.
    animation->flags &= ~tvkANIMATION_DELETED;
    found->deleted = 0;
    return animation;
}

void setFloat(tvkAnimation* animation, const char* name, float value)
{
    animation->set_parameter(name, tvkFLOAT, &value);
}

void setInt(tvkAnimation* animation, const char* name, int value)
{
    // The parameter is passed by address, so the value first goes into a variable that is exactly
    // 32 bits wide.
    const int32_t stored = value;
    animation->set_parameter(name, tvkINT, &stored);
}

} // namespace

// Prepares the object and camera turntables. It works only with exactly one top node; without an
// active camera just the object's part is set up, and the call still succeeds.
bool tvkScene_manager::setup_vr_animations(int horizontalFrames, int verticalFrames, float objectBegin,
                                           float objectEnd, float cameraBegin, float cameraEnd)
{
    if (topNodes.size() != 1)
        return false;
    turntableAnimationsSet = true;
    // The render thread evaluates animations under this lock (a time change, motion blur):
    // the items, flags and parameters made or changed here reach it whole.
    std::unique_lock<tvkRT_api> batch;
    // The lock object starts out empty and takes the mutex only if there is an engine. It is
    // released when the function returns, so the hiding step at the end is covered as well.
    if (renderApi)
        batch = std::unique_lock(*renderApi);
    VNode* root = topNodes.front();
    if (tvkAnimation* object = turntableAnimation(root, "vr_object", "__vro__")) {
        setFloat(object, "begin_angle", objectBegin);
        setFloat(object, "end_angle", objectEnd);
        setInt(object, "hframes", horizontalFrames);
        setInt(object, "center_mode", 2);
    }
    if (activeCamera) {
        const float inclination = context && context->camera() ? context->camera()->inclination() : 0.0f;
        if (tvkAnimation* camera = turntableAnimation(activeCamera, "vr_camera", "__vrc__")) {
            // The camera's present inclination is taken off both limits, which makes them relative
            // to the current view: a begin of 30 with an inclination of 10 is stored as 20.
            setFloat(camera, "begin_angle", cameraBegin - inclination);
            setFloat(camera, "end_angle", cameraEnd - inclination);
            setInt(camera, "hframes", horizontalFrames);
            setInt(camera, "vframes", verticalFrames);
        }
    }
    root->hideAnimationsForVR();
    return true;
}

// Falls back to the root both when no set is active and when the active name matches no child, so
// null means only that the scene has no top node.
VNode* tvkScene_manager::active_scene_set_group() const
{
    if (topNodes.empty())
        return nullptr;
    VNode* root = topNodes.front();
    if (activeSceneSet.isEmpty())
        return root;
    for (VNode* child : root->children) {
        const char* set = child->sceneSetName();
        if (set && activeSceneSet == set)
            return child;
    }
    return root;
}

// Looks for the name on the node, since the engine's own name for this camera is "active".
// rebuild_camera_list falls back on it when no listed camera is flagged active.
VNode* tvkScene_manager::free_camera_node() const
{
    for (VNode* camera : cameraNodes)
        if (camera->name == "Free Camera")
            return camera;
    return nullptr;
}
