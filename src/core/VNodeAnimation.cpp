// Animation nodes: made from engine animation items, added by installer name and copied.
#include "VContext.h"
#include "VNode.h"
#include "VNodeReach.h"
#include "VUndo.h"
#include "tvkScene_manager.h"
#include "VSceneTreeModel.h"

#include "VRender_parm.h"
#include "tvkRT_api.h"
#include "render_api/tvkShader_edit.h"
#include "scene/tvk_animation.h"
#include "scene/tvk_camera.h"
#include "api/tvk_engine.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_builder.h"
#include "base/tvk_types.h"
#include "VTimelineContext.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

namespace
{

// A null animation matches no installer, so callers may pass an engine animation without checking
// it first.
bool installerIs(const tvkAnimation* animation, const char* name)
{
    return animation && animation->installer_name == name;
}

// create gives these two kinds no timeline row, and addAnimation does not open the timeline window
// for them.
bool isTurntableOutput(const tvkAnimation* animation)
{
    return installerIs(animation, "vr_object") || installerIs(animation, "vr_camera");
}

// Runs a builder call with the builder in programmatic mode (nothing it makes is placed).
tvkAnimation* buildAnimation(tvkScene* scene, const char* installer, const char* name)
{
    tvkRender* render = scene ? tvk_get_scene_render(scene) : nullptr;
    tvkScene_builder* builder = render ? render->scene_builder() : nullptr;
    if (!builder)
        return nullptr;
    // The builder belongs to the render and is used beyond this call, so its flags word is saved
    // here and put back once the animation is built. Otherwise programmatic mode would carry over
    // to whatever is built next.
    const int previous = builder->flags_word();
    builder->set_flags_word(tvkBUILD_PROGRAMMATIC, -1);
    tvkAnimation* animation = builder->begin_animation(installer, name);
    builder->end_animation();
    builder->set_flags_word(previous, -1);
    return animation;
}

// The parameter is tried first; the plain field is written only when the animation does not accept
// it.
void setStartTime(tvkAnimation* animation, float seconds)
{
    if (!animation->set_parameter("start_time", tvkFLOAT, &seconds))
        animation->start = seconds;
}

// Checked before the engine is touched, so a light, accel or animation node is refused with
// nothing built or paused.
bool carriesAnimations(const VNode* node)
{
    return node->type == NodeGroup || node->type == NodeObject || node->type == NodeInstance ||
           node->type == NodeCamera;
}

// The copy's name: mirrored, renumbered from the kind counter, or the source's.
QByteArray copyName(const VNode* source, bool link, bool mirror, bool keepName)
{
    // Mirror wins over link and keepName, so a mirrored copy always gets the suffix.
    if (mirror)
        return source->name + ' ' + QCoreApplication::translate("VNode", "mirror").toUtf8();
    if (link || keepName)
        return source->name;
    // Trailing digits give way to the next number of the kind: "Spin12" with the counter at 4
    // becomes "Spin5". The counter is read before create raises it for the copy. Without a manager
    // the number is 1.
    QByteArray stem = source->name;
    while (!stem.isEmpty() && stem.back() >= '0' && stem.back() <= '9')
        stem.chop(1);
    const tvkAnimation* animation = source->engineAnimation();
    tvkScene_manager* manager = nodeManager();
    const int counter = manager && animation ? manager->kind_counter(animation->installer_name.c_str()) : 0;
    return stem + QByteArray::number(counter + 1);
}

// The node of the model tree that stands for the source's engine item: the source itself, or
// the node the animation clipboard's copy was taken from. (A camera's animations show no link.)
VNode* liveNodeOf(VNode* source)
{
    tvkScene_manager* manager = nodeManager();
    VNode* live = manager && source->item ? manager->node_of_item(source->item) : nullptr;
    return live ? live : source;
}

// The new animation goes after the parent's other animations: the first other child moves to
// the end and the animation takes its place. The model hears of both steps.
void takePlaceAmongChildren(VNode* parent, VNode* node)
{
    VSceneTreeModel* model = nodeTreeModel();
    auto& children = parent->children;
    // Relies on the animations forming an unbroken run at the front, so place equals their number.
    // With no other children it equals the size and the node is simply appended.
    const auto firstOther = std::find_if(children.begin(), children.end(),
                                         [](const VNode* n) { return n->type != NodeAnimation; });
    const int place = int(firstOther - children.begin());
    if (firstOther != children.end()) {
        VNode* displaced = *firstOther;
        // With children A1 A2 G H I, place is 2 and G goes to index 4, its position once it has
        // been taken out: A1 A2 H I G. The new node N then gives A1 A2 N H I G. The move object's
        // scope ends before the insertion object is made, so the two announcements do not overlap.
        const VSceneTreeModel::Move move(model, displaced, parent, int(children.size()) - 1);
        children.erase(children.begin() + place);
        children.push_back(displaced);
    }
    const VSceneTreeModel::Insertion insertion(model, parent, place);
    children.insert(children.begin() + place, node);
}

} // namespace

// Name, flags and counts are set first, then the node joins its parent, and the timeline comes
// last, so it receives a finished node. The item-id maps are not touched here; callers run
// registerSubtree afterwards.
VNode_animation* VNode_animation::create(VNode* parent, tvkGroup_item* item)
{
    auto* node = new VNode_animation;
    node->item = item;
    node->parent = parent;
    tvkScene_manager* manager = nodeManager();
    tvkAnimation* animation = item ? item->animation : nullptr;
    if (animation) {
        node->name = QByteArray(animation->name.c_str());
        if (manager)
            manager->increment_kind_counter(animation->installer_name.c_str());
        // Clearing shown does not keep these kinds off the timeline, as the test further down
        // ignores it.
        if (installerIs(animation, "material_color") || installerIs(animation, "camera_switch_event"))
            node->shown = 0;
        if (animation->flags & tvkANIMATION_HIDDEN)
            node->hidden = 1;
        // A deleted animation still gets a node that is counted and placed in the tree, but no
        // timeline row.
        if (animation->flags & tvkANIMATION_DELETED)
            node->hidden = node->deleted = 1;
        if (animation->group_id >= 0 && manager)
            manager->register_animation_group_id(animation->group_id);
    }
    if (manager)
        manager->count_animation_node(node);

    if (parent)
        takePlaceAmongChildren(parent, node);

    VContext* context = VNode::context();
    if (!node->deleted && !isTurntableOutput(animation) && context && context->timeline())
        context->timeline()->addAnimation(node);
    return node;
}

// Groups let the engine build the item; for other nodes it is built and linked by hand. Only the
// engine side is changed, so callers must still create the tree node.
tvkGroup_item* VNode::attachEngineAnimation(tvkScene* scene, tvkAnimation* animation)
{
    if (!scene || !animation)
        return nullptr;
    if (type == NodeGroup) {
        tvkGroup* group = engineGroup();
        if (!group)
            return nullptr;
        tvkGroup_item* added = group->add_animation(animation, true);
        tvk_group_item_get_id(added);
        return added;
    }
    // Other nodes need an object because the animation is added to it below; a camera goes through
    // appendCameraAnimation instead.
    if (!item || (type != NodeCamera && !item->object))
        return nullptr;
    auto owned = std::make_unique<tvkGroup_item>(scene, tvkITEM_ANIMATION);
    owned->animation = animation;
    owned->name = animation->name;
    owned->flags = tvkITEM_VISIBLE;
    // The scene takes ownership here and owned is left empty, so only the returned pointer may be
    // used from now on.
    tvkGroup_item* added = scene->adopt(std::move(owned));
    animation->item = added;
    animation->animated = item;
    tvk_group_item_get_id(added);
    if (type == NodeCamera) {
        appendCameraAnimation(scene, added);
    } else {
        item->object->add_animation(added);
        added->owner = item->owner;
    }
    return added;
}

VNode* VNode::addAnimation(const char* installer, const char* animationName, bool pushUndo, bool pause)
{
    if (!carriesAnimations(this))
        return nullptr;
    tvkRT_api* api = nodeApi();
    tvkScene* scene = api ? api->scene() : nullptr;
    if (!scene)
        return nullptr;
    // The pause covers only the engine changes, and no return lies between it and the resume. A
    // failed attach is therefore reported only after the engine runs again.
    if (pause)
        api->set_paused(true, true);
    tvkAnimation* animation = buildAnimation(scene, installer, animationName);
    tvkGroup_item* added = nullptr;
    if (animation) {
        VRender_parm parm;
        // The animation starts at the current animation time; if the parameters cannot be read, it
        // keeps the start it was built with.
        if (api->get_render_parm(&parm))
            setStartTime(animation, parm.animation_set_time);
        animation->animated = item;
        added = attachEngineAnimation(scene, animation);
    }
    if (pause)
        api->set_paused(false, false);
    if (!added)
        return nullptr;
    api->check_modified(false, true);

    VNode_animation* node = VNode_animation::create(this, added);
    // Without this the manager could not find the new node by its engine item.
    registerSubtree();
    VContext* context = VNode::context();
    if (!isTurntableOutput(animation) && context)
        context->emitOpenTimelineWindow();
    if (pushUndo && context && context->undo())
        context->undo()->push(UndoAddAnimation, 0, node)->node = node;
    return node;
}

// Here this is the node receiving the copy, while source may hang elsewhere or come from the
// clipboard. Unlike addAnimation, it always pauses and always offers the copy to the undo stack.
VNode* VNode::cloneAnimation(VNode* source, bool link, bool mirror, int groupId, bool keepName)
{
    tvkAnimation* original = source ? source->engineAnimation() : nullptr;
    tvkRT_api* api = nodeApi();
    tvkScene* scene = api ? api->scene() : nullptr;
    if (!original || !scene || !carriesAnimations(this))
        return nullptr;
    api->set_paused(true, true);
    int sharedId = -1;
    // Linked animations share a group id. If the source has -1 and the manager hands out 7, source
    // and copy both get 7; a source already in group 5 keeps it and the copy joins. An explicit
    // groupId overrides this for the copy only.
    if (link) {
        sharedId = original->group_id;
        if (sharedId == -1) {
            tvkScene_manager* manager = nodeManager();
            sharedId = manager ? manager->new_animation_group_id() : -1;
            original->group_id = sharedId;
            // The source now shows the linked icon.
            if (VSceneTreeModel* model = nodeTreeModel())
                model->lookChanged(liveNodeOf(source));
        }
    }
    const QByteArray copyText = copyName(source, link, mirror, keepName);
    tvkAnimation* copy = scene->adopt(original->clone());
    // Cleared before create reads them, so a copy of a hidden or deleted animation starts out
    // visible and gets its timeline row.
    copy->flags = 0;
    copy->group_id = groupId != -1 ? groupId : sharedId;
    copy->name = copyText.toStdString();
    copy->item = nullptr;
    copy->animated = item;
    tvkGroup_item* added = attachEngineAnimation(scene, copy);
    api->set_paused(false, false);
    if (!added)
        return nullptr;
    api->check_modified(false, true);

    VNode_animation* node = VNode_animation::create(this, added);
    registerSubtree();
    VContext* context = VNode::context();
    if (context && context->undo())
        context->undo()->push(UndoPasteAnimation, 0, node)->node = node;
    return node;
}

// The copy is unlinked, so a groupId of -1 leaves it in no group. A node without a parent yields
// null.
VNode* VNode::cloneAnimationBeside(int groupId)
{
    // The copy's row comes to the scene tree through the model's announcement.
    return parent ? parent->cloneAnimation(this, false, false, groupId, false) : nullptr;
}

VNode* VNode::cloneAnimationMirrored(float spanStart, float spanEnd, int groupId)
{
    const tvkAnimation* animation = engineAnimation();
    VNode* copy = parent && animation ? parent->cloneAnimation(this, false, true, groupId, false) : nullptr;
    if (!copy)
        return nullptr;
    tvkAnimation* mirrored = copy->engineAnimation();
    // The gap before the original becomes the gap after the copy. In a span from 0 to 10, an
    // animation starting at 2 and lasting 3 gives 10 - 3 - (2 - 0) = 5, so the copy runs from 5 to
    // 8. Reversing then turns the motion itself around.
    setStartTime(mirrored, spanEnd - animation->duration - (animation->start - spanStart));
    mirrored->reverse();
    return copy;
}
