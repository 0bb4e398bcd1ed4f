/*
 * Shows one animation node as a timeline bar and carries edits of the bar back to it. Name, extent
 * and colour are read from the node at each call, so the bar holds no copy that could go stale. An
 * edit of start or duration goes to the node first, then to the linked animations, and ends with
 * the scene time being set again. The frame edits snap their time, go through those same setters
 * and then tell the timeline context.
 */
#include "VAnimationTimeline.h"

#include "VContext.h"
#include "VFolderTimeline.h"
#include "VNode.h"
#include "VTimelineContext.h"
#include "tvkScene_manager.h"

#include <vector>

namespace
{

// Bar colours by the node's display kind (the animation kinds).
QColor colorOfDisplayKind(int displayKind)
{
    switch (displayKind) {
    case DisplayTranslation:
        return QColor(59, 186, 59);
    case DisplayRotation:
        return QColor(59, 176, 186);
    case DisplayTurntable:
        return QColor(59, 117, 186);
    case DisplayFade:
        return QColor(0, 255, 0);
    case DisplayMaterialColor:
        return QColor(255, 0, 0);
    case DisplayCameraSwitch:
        return QColor(229, 116, 34);
    case DisplayOtherAnimation:
        return QColor(50, 50, 50);
    default:
        return QColor(59, 117, 186);
    }
}

tvkScene_manager* sceneOf(const VTimelineContext* context)
{
    VContext* application = context->applicationContext();
    return application ? application->sceneManager() : nullptr;
}

} // namespace

VAnimationTimeline::VAnimationTimeline(VNode_animation* node, VTimelineContext* context)
    : VTimeline(AnimationBar, context, nullptr), node(node)
{
}

QString VAnimationTimeline::name() const
{
    return QString::fromUtf8(node->displayName());
}

void VAnimationTimeline::setName(const QString& name)
{
    node->rename(name.toUtf8());
}

QList<VTimeline*> VAnimationTimeline::children()
{
    return {this};
}

void VAnimationTimeline::collectAnimations(QList<VTimeline*>& out)
{
    out.append(this);
}

VTime VAnimationTimeline::start() const
{
    return node->start();
}

VTime VAnimationTimeline::end() const
{
    // A camera switch is a moment, not a span: its bar ends where it starts, whatever duration the
    // node reports.
    if (node->isCameraSwitch())
        return node->start();
    return node->duration() + node->start();
}

void VAnimationTimeline::setStart(VTime seconds)
{
    node->setStart(seconds.seconds());
    // The linked animations get the start read back from the node, not the argument, so the whole
    // group holds the value the node kept.
    for (VNode_animation* linked : linkedAnimations())
        linked->setStart(node->start());
    if (node->parent)
        node->parent->orderFadeAnimations();
    refreshSceneTime();
}

void VAnimationTimeline::setEnd(VTime seconds)
{
    // With a duration of 4 s, an end of 10 s puts the start at 6 s.
    setStart(seconds.seconds() - node->duration());
}

void VAnimationTimeline::setDuration(VTime seconds)
{
    // At 25 fps the shortest duration is 0.04 s; zero and negative requests are raised to it too.
    const float oneFrame = float(1.0 / context()->fps());
    node->setDuration(seconds.seconds() < oneFrame ? oneFrame : seconds.seconds());
    for (VNode_animation* linked : linkedAnimations())
        linked->setDuration(node->duration());
    refreshSceneTime();
}

void VAnimationTimeline::setStartFrame(VTime seconds)
{
    const float snapped = snappedToFrame(seconds).seconds();
    // Both values are read before setStart moves the node. With start 2, duration 3 and a snapped
    // start of 1, the new duration is 2 - 1 + 3 = 4, so the end stays at 5. A start dragged past
    // the end gives a negative duration, which setDuration raises to one frame.
    const float duration = node->duration();
    const float start = node->start();
    setStart(snapped);
    setDuration(start - snapped + duration);
    context()->onTimelineChanged(this);
}

void VAnimationTimeline::setEndFrame(VTime seconds)
{
    const float start = node->start();
    const float snapped = snappedToFrame(seconds).seconds();
    setDuration(snapped - start);
    context()->onTimelineChanged(this);
}

void VAnimationTimeline::addChild(VTimeline* other)
{
    // A bar already in this folder is left alone, and a bar without a folder has nowhere to pass
    // the other one.
    if (!other || other->kind() != AnimationBar || other->parent() == parent() || !parent())
        return;
    parent()->addChild(other);
}

QColor VAnimationTimeline::color() const
{
    if (node->hidden)
        return QColor(200, 200, 200);
    return colorOfDisplayKind(node->displayKind());
}

QList<VNode_animation*> VAnimationTimeline::linkedAnimations() const
{
    QList<VNode_animation*> linked;
    const int groupId = node->animationGroupId();
    tvkScene_manager* scene = sceneOf(context());
    // Group id -1 means the animation is linked to nothing.
    if (groupId == -1 || !scene)
        return linked;
    std::vector<VNode*> members;
    scene->collect_animations(members, groupId, true);
    // The group contains this bar's own node as well; it is left out because the setters have
    // already changed it.
    for (VNode* member : members)
        if (VNode_animation* animation = VNode_animation::from(member); animation && animation != node)
            linked.append(animation);
    return linked;
}

void VAnimationTimeline::refreshSceneTime() const
{
    if (tvkScene_manager* scene = sceneOf(context()))
        scene->set_time(context()->currentSec());
}
