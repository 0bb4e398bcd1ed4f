// Bulk edits of the scene manager and its animation services: the ground plane, the animation
// clipboard, camera-switch events, removing the turntable animations and chaining material
// colour animations.
#include "VContext.h"
#include "VNode.h"
#include "VPatternProgress.h"
#include "VSelection.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "render_api/tvkShader_edit.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_animation.h"
#include "api/tvk_engine.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_builder.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"
#include "shading/tvk_animation_eval.h"

#include <algorithm>
#include <cstring>

namespace
{

// The value holds a char pointer only for string entries; other types give null, which callers
// check before comparing.
const char* text_value(const tvkShader_edit_parm& entry)
{
    return entry.type == tvkSTRING ? *reinterpret_cast<char* const*>(entry.value) : nullptr;
}

} // namespace

// ---------------------------------------------------------------- duplication

namespace
{

VNode* node_with_item(VNode* node, const tvkGroup_item* item)
{
    if (node->item == item)
        return node;
    for (VNode* child : node->children)
        if (VNode* found = node_with_item(child, item))
            return found;
    return nullptr;
}

} // namespace

// This is how copies are found again after rebuild_tree: the engine items survive it, the old
// nodes do not.
VNode* tvkScene_manager::node_of_item(const tvkGroup_item* item) const
{
    for (VNode* root : topNodes)
        if (VNode* found = node_with_item(root, item))
            return found;
    return nullptr;
}

// A copy of the node's engine item right after it: a group with (unless linked) its own
// materials, or an instance of the same geometry. Null for other nodes.
tvkGroup_item* tvkScene_manager::clone_node_item(VNode* node, bool linked, bool& instance)
{
    tvkScene* scene = renderApi->scene();
    tvkGroup_item* source = node->item;
    // Set before the early returns, so a null result never comes with instance true.
    instance = false;
    if (!source || !source->owner)
        return nullptr;
    if (node->type == NodeGroup && source->kind == tvkITEM_GROUP && source->group) {
        tvkGroup* copy = source->group->clone(scene);
        if (!copy)
            return nullptr;
        if (!linked)
            make_materials_unique(copy);
        return source->owner->add_group(copy, -1, source);
    }
    if (node->type == NodeInstance || node->type == NodeObject) {
        tvkGroup_item* copy = source->clone(scene);
        if (!copy)
            return nullptr;
        copy->owner = source->owner;
        source->owner->add_group_item(copy, source);
        instance = true;
        return copy;
    }
    return nullptr;
}

// After engine items were added: the engine learns of the new geometry and the tree follows.
void tvkScene_manager::finish_new_items()
{
    tvkScene* scene = renderApi->scene();
    if (tvkRender* render = tvk_get_scene_render(scene))
        render->update(tvkUPDATE_GEOMETRY);
    tvk_group_update_new_geometry(scene, nullptr);
    // The nodes seen before this call are replaced here, so callers must keep engine items, not
    // node pointers, across it. The new geometry is taken up first, while the pause that the
    // caller started still holds.
    rebuild_tree();
    renderApi->set_paused(false, false);
    renderApi->update_visibility(false);
}

void tvkScene_manager::duplicate_nodes(const std::vector<VNode*>& nodes, bool linked)
{
    // Cleared while its nodes still exist, since the rebuild below replaces them.
    if (context && context->selection())
        context->selection()->clear(true);
    if (nodes.empty() || !renderApi || !renderApi->scene())
        return;
    renderApi->set_paused(true, true);
    // Kept as an item because the node list is stale after finish_new_items. Only the last
    // instance has its material marks updated.
    const tvkGroup_item* lastInstance = nullptr;
    bool groups = false;
    for (VNode* node : nodes) {
        bool instance = false;
        tvkGroup_item* copy = clone_node_item(node, linked, instance);
        if (copy && instance)
            lastInstance = copy;
        groups = groups || (copy && !instance);
    }
    finish_new_items();
    if (lastInstance) {
        if (context)
            emit context->sceneUpdated();
        if (!linked)
            if (VNode* node = node_of_item(lastInstance))
                node->updateMixedMaterialMarks();
    }
    // Every node's transform goes to the engine again (the copied groups' among them).
    if (groups && !topNodes.empty())
        transform_node(topNodes.front(), tvkMatrix(), false);
}

// Only a null node gives false; with no scene the result is true and ids stays as it was.
// Otherwise the ids of the new engine items are appended, without clearing the vector.
bool tvkScene_manager::duplicate_node_copies(VNode* node, bool linked, int count, std::vector<int>& ids,
                                             VPatternProgress* progress)
{
    if (context && context->selection())
        context->selection()->clear(true);
    if (!node)
        return false;
    if (!renderApi || !renderApi->scene())
        return true;
    // A typed 1000 x 1000 x 1000 would otherwise run for ever.
    if (count > kMaxPatternCopies) {
        tvk_warning("A pattern makes at most %d copies (%d asked)\n", kMaxPatternCopies, count);
        count = kMaxPatternCopies;
    }
    tvkScene* scene = renderApi->scene();
    // With the name Box the copies become Box #1, Box #2 and so on.
    const QByteArray sourceName = node->name; // the node itself goes with the rebuild
    renderApi->set_paused(true, true);
    tvk_progress_set(scene, 0.0f);
    if (progress)
        progress->setStage(0);
    std::vector<tvkGroup_item*> copies;
    bool instances = false;
    for (int i = 0; i < count; ++i) {
        // For 4 copies this runs 0, 0.25, 0.5, 0.75. A count of 0 never enters the loop, so
        // nothing is divided by zero.
        const float fraction = float(i) / float(count);
        if (progress)
            progress->setProgress(fraction);
        tvk_progress_set(scene, fraction);
        bool instance = false;
        // A node that cannot be cloned adds nothing, so copies may hold fewer than count. Each
        // copy is put right after the source, so three of them end up in reverse order: source,
        // third, second, first.
        if (tvkGroup_item* copy = clone_node_item(node, linked, instance)) {
            copies.push_back(copy);
            instances = instances || instance;
        }
    }
    if (progress)
        progress->setStage(1);
    finish_new_items();
    if (instances) {
        if (context)
            emit context->sceneUpdated();
        if (!linked)
            for (const tvkGroup_item* copy : copies)
                if (VNode* copyNode = node_of_item(copy))
                    copyNode->updateMixedMaterialMarks();
    }
    // Copies are named after the source, numbered in the order they were made.
    for (std::size_t i = 0; i < copies.size(); ++i)
        if (VNode* copyNode = node_of_item(copies[i]))
            copyNode->rename(sourceName + " #" + QByteArray::number(qulonglong(i + 1)));
    for (const tvkGroup_item* copy : copies)
        ids.push_back(copy->id);
    if (progress)
        progress->setStage(2);
    return true;
}

// ---------------------------------------------------------------- ground plane

void tvkScene_manager::add_ground_plane()
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    if (!scene)
        return;
    tvkRT_settings settings{};
    renderApi->get_settings(&settings, RTSET_GROUND_SIZE, 0);
    const float s = settings.ground_size;
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(s > 0.0f))
        return;
    renderApi->set_paused(true, true);
    tvkRender* render = tvk_get_scene_render(scene);
    tvkScene_builder* builder = render ? render->scene_builder() : nullptr;
    if (builder) {
        // Corners in the plane y = 0, from -s to s on x and z: a size of 50 makes a square 100
        // wide around the origin.
        const float vertices[] = {-s, 0, -s, -s, 0, s, s, 0, s, s, 0, -s};
        const int32_t triangles[] = {0, 1, 2, 2, 3, 0};
        // The count is in elements: 4 points of three floats here, 6 single indices below. Both
        // get pointers to the local arrays, which stay alive past close().
        tvkArray points{const_cast<float*>(vertices), 4};
        tvkArray indices{const_cast<int32_t*>(triangles), 6};
        // The calls nest and must close in reverse order: geometry and material lie inside the
        // object, the object inside the group. The shader is ended before last_shader() hands it
        // to the material.
        builder->begin_read(nullptr);
        builder->begin_group("Ground plane", true);
        builder->set_flags(1);
        builder->begin_object("Ground plane", true);
        builder->set_flags(1);
        builder->begin_geometry("triangles");
        builder->set_parameter("vertices", tvkARRAY | tvkCOLOR, &points);
        builder->set_parameter("triangles", tvkARRAY | tvkINT, &indices);
        builder->end_geometry();
        builder->begin_material("Ground Material", true);
        builder->set_flags(1);
        builder->begin_shader("Ground Shader", "tvk_ground");
        builder->end_shader();
        builder->set_material_shader(0, builder->last_shader());
        builder->end_material();
        builder->end_object();
        builder->end_group();
        builder->close();
    }
    tvk_call_exit_shaders_position_dependent(scene);
    tvk_group_update_new_geometry(scene, nullptr);
    if (render)
        render->update(tvkUPDATE_GEOMETRY);
    // Lies outside the builder test, so the pause is ended even when nothing was built.
    renderApi->set_paused(false, false);
    renderApi->update_visibility(false);
    rebuild_tree();
    if (context)
        emit context->sceneUpdated();
}

// ---------------------------------------------------------------- animation clipboard

bool tvkScene_manager::copy_animation(VNode* node)
{
    if (!node || node->type != NodeAnimation)
        return false;
    animationClipboard.copyFrom(*node);
    animationClipboard.children.clear(); // the clipboard owns no nodes
    clipboardFilled = true;
    return true;
}

VNode* tvkScene_manager::paste_animation(VNode* target, bool link, bool keepName)
{
    // The clipboard node is a member and exists from the start, so clipboardFilled, not a null
    // test, tells whether it holds anything. Pasting leaves it filled, and it can be pasted again.
    if (!target || !clipboardFilled)
        return nullptr;
    return target->cloneAnimation(&animationClipboard, link, false, -1, keepName);
}

VNode* tvkScene_manager::copied_animation()
{
    // Points at the manager's own member: callers must not delete it, and the next copy_animation
    // changes what it holds.
    return clipboardFilled ? &animationClipboard : nullptr;
}

bool tvkScene_manager::copied_animation_motion_flags(bool& cameraMotion, bool& modelMotion) const
{
    // Cleared first, so both flags are defined even when false is returned.
    cameraMotion = modelMotion = false;
    if (!clipboardFilled)
        return false;
    const VNode_animation::Motion motion = animationClipboard.motionFlags();
    cameraMotion = motion.camera;
    modelMotion = motion.model;
    return true;
}

// ---------------------------------------------------------------- camera-switch events

std::vector<VNode*> tvkScene_manager::camera_switch_events_for(const QByteArray& cameraName)
{
    std::vector<VNode*> events;
    if (!renderApi)
        return events;
    for (VNode* node : cameraSwitchEvents) {
        if (node->deleted)
            continue;
        tvkInstaller_edit* edit =
            renderApi->get_installer_edit(node->type == NodeAnimation ? node->item : nullptr);
        if (!edit)
            continue;
        for (const tvkShader_edit_parm& entry : edit->entries) {
            const char* text = text_value(entry);
            if (std::strcmp(entry.name, "camera1") == 0 && text && cameraName == text)
                events.push_back(node);
        }
        renderApi->free_installer_edit(edit);
    }
    return events;
}

// ---------------------------------------------------------------- turntable animations

bool tvkScene_manager::remove_vr_animations()
{
    if (topNodes.size() != 1)
        return false;
    VNode* root = topNodes.front();
    if (turntableAnimationsSet)
        root->restoreAnimationsAfterVR();
    VNode* object = root->findByName("__vro__");
    if (!object || object->type != NodeAnimation)
        return false;
    object->remove(true, false);
    // With no active camera only the object's animation is removed, and the result is still true.
    if (activeCamera) {
        VNode* camera = activeCamera->findByName("__vrc__");
        if (!camera || camera->type != NodeAnimation)
            return false;
        camera->remove(true, false);
    }
    if (renderApi)
        renderApi->set_animation_time(0.0f);
    return true;
}

// ---------------------------------------------------------------- material colour chains

namespace
{

// One animation in a material's chain. color1 and color2 point into the entries of edit, so they
// are valid only until the edit is freed, which evaluate_material_animations does once per step.
struct ColorStep {
    VNode* node;
    tvkInstaller_edit* edit;
    float* color1;
    float* color2;
    float start;
};

float* color_entry(tvkInstaller_edit* edit, const char* name)
{
    tvkShader_edit_parm* entry = edit->entry(name);
    return entry && entry->type == tvkCOLOR ? reinterpret_cast<float*>(entry->value) : nullptr;
}

bool is_material_color(const tvkGroup_item* item)
{
    return item && item->kind == tvkITEM_ANIMATION && item->animation &&
           item->animation->installer_name == "material_color";
}

} // namespace

// Chains the colour animations of each material so that each begins with the colour the one before
// it ends on, then relinks the root group's items in that order. For a red material with one
// animation to blue at start 0 and one to green at start 5, the first runs red to blue and the
// second blue to green.
void tvkScene_manager::evaluate_material_animations()
{
    tvkScene* scene = renderApi ? renderApi->scene() : nullptr;
    if (!scene)
        return;
    tvk_animation_materials_eval(scene, 0.0f);
    std::vector<tvkGroup_item*> chained;
    for (const auto& [materialId, nodes] : materialColorAnimations) {
        tvkMaterial_manager materials(context, renderApi);
        materials.edit_material(materialId, -1);
        const std::vector<tvkShader_edit_parm*> colors = materials.color_parameters();
        if (colors.empty()) {
            materials.release_edits();
            continue;
        }
        float previous[3];
        // Copied out, because release_edits ends the edit that the value belongs to.
        std::memcpy(previous, colors.front()->value, sizeof previous);
        materials.release_edits();

        std::vector<ColorStep> steps;
        for (VNode* node : nodes) {
            if (!node->item || !is_material_color(node->item))
                continue;
            tvkInstaller_edit* edit = renderApi->get_installer_edit(node->item);
            if (!edit)
                continue;
            float* color1 = color_entry(edit, "color1");
            float* color2 = color_entry(edit, "color2");
            if (!color1 || !color2) {
                // An edit that gets no step must be freed here; the others are freed in the loop
                // over steps.
                renderApi->free_installer_edit(edit);
                continue;
            }
            steps.push_back({node, edit, color1, color2, node->item->animation->start});
        }
        // Sorted by start time, not by list order; animations with equal starts keep the order
        // they had in nodes.
        std::stable_sort(steps.begin(), steps.end(),
                         [](const ColorStep& a, const ColorStep& b) { return a.start < b.start; });
        for (ColorStep& step : steps) {
            // color1 takes the running colour before previous moves on to this step's color2;
            // swapped, each animation would start on its own end colour.
            std::memcpy(step.color1, previous, sizeof previous);
            std::memcpy(previous, step.color2, sizeof previous);
            renderApi->apply_installer_edit(step.edit);
            renderApi->free_installer_edit(step.edit);
            chained.push_back(step.node->item);
        }
    }

    // The root group's chain: the chained animations first, in order, then everything else.
    renderApi->set_paused(true, true);
    VNode* root = topNodes.empty() ? nullptr : topNodes.front();
    tvkGroup* group = root ? root->engineGroup() : nullptr;
    if (group && !chained.empty()) {
        std::vector<tvkGroup_item*> order;
        // An item can be linked only into the list of the group that owns it, so chained items of
        // other groups are left where they are.
        for (tvkGroup_item* item : chained)
            if (item->owner == group)
                order.push_back(item);
        // This walk and the next follow the old next links, so order must be complete before the
        // links are rewritten below.
        for (tvkGroup_item* item = group->first; item; item = item->next)
            if (!is_material_color(item))
                order.push_back(item);
        // The search keeps an item from entering twice, which would reset its next link and cut
        // off the items after its first place.
        for (tvkGroup_item* item = group->first; item; item = item->next)
            if (is_material_color(item) && std::find(order.begin(), order.end(), item) == order.end())
                order.push_back(item); // animations of materials without colours keep a place
        // The list is rebuilt from order alone: an item left out of order would drop out of the
        // group.
        group->first = group->last = nullptr;
        for (tvkGroup_item* item : order) {
            // Cleared so that the last item ends the list and no old link remains.
            item->next = nullptr;
            if (group->last)
                group->last->next = item;
            else
                group->first = item;
            group->last = item;
        }
    }
    renderApi->set_paused(false, false);
    renderApi->check_modified(false, true);
}
