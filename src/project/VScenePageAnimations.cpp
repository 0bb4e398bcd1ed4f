// The scene page's animations: adding one of each kind to the row the menu was opened on,
// camera-switch events, copying and pasting (plain or linked), unlinking, opening in the
// timeline and deleting, also when the deletion was made in the timeline.
#include "VScenePage.h"

#include "VContext.h"
#include "VNode.h"
#include "VPromptService.h"
#include "VSceneTreeHelpers.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"
#include "VSelection.h"
#include "VTimelineContext.h"
#include "VUndoGroupScope.h"
#include "tvkScene_manager.h"

#include <QAction>

#include <vector>

namespace
{

// The number a default name ends in: the kind's own counter plus one for model animations,
// the count of every animation node for camera animations.
enum class Numbering { OwnCounterPlusOne, AllAnimationNodes };

// One row of the table in addAnimationOfKind. A kind numbered by AllAnimationNodes has a null
// counter, so the counter may only be read for OwnCounterPlusOne.
struct AnimationKind {
    // The key the add slots pass in. It is also the kind name handed to the node, except for
    // "camera translation", which is a key of this table only.
    const char* installer;
    // The counter that numbers it (the turntable counter also numbers VR objects).
    const char* counter;
    Numbering numbering;
    // The camera is made the active one first.
    bool activatesCamera;
};

// Must run before the new node is made, because it works from the counts as they stand. With the
// turntable counter at 2, a turntable or a VR object gets 3; with 5 animation nodes in the scene,
// an orbit gets 5.
int defaultNumber(const tvkScene_manager* scene, const AnimationKind& kind)
{
    // Returns before the counter is looked up, since these kinds have none.
    if (kind.numbering == Numbering::AllAnimationNodes)
        return scene->animation_node_count();
    return scene->kind_counter(kind.counter) + 1;
}

} // namespace

// Moves the selection from the parent row to the new one; other selected rows keep their state.
// setSelected does not move the current row, which is what the add slots read.
VSceneTreeWidgetItem* VScenePage::addAnimationRow(VSceneTreeWidgetItem* item, VNode* node)
{
    VSceneTreeWidgetItem* row = insertNewRow(item, node);
    item->setSelected(false);
    item->setExpanded(true);
    row->setSelected(true);
    return row;
}

// Looks the installer up in the table, numbers and names the animation, adds it to the current
// row's node and places its row. Returns null, with no row made, for an unknown installer, a
// missing scene, a current row without a node, or when the node refuses the animation.
VNode* VScenePage::addAnimationOfKind(const char* installer, const QString& format)
{
    static const AnimationKind kinds[] = {
        {"turntable", "turntable", Numbering::OwnCounterPlusOne, false},
        {"translation", "translation", Numbering::OwnCounterPlusOne, false},
        {"rotation", "rotation", Numbering::OwnCounterPlusOne, false},
        {"fade", "fade", Numbering::OwnCounterPlusOne, false},
        {"vr_object", "turntable", Numbering::OwnCounterPlusOne, false},
        {"orbit", nullptr, Numbering::AllAnimationNodes, true},
        {"dolly", nullptr, Numbering::AllAnimationNodes, true},
        {"inclination", nullptr, Numbering::AllAnimationNodes, true},
        {"camera translation", nullptr, Numbering::AllAnimationNodes, true},
        {"vr_camera", nullptr, Numbering::AllAnimationNodes, false},
    };
    const AnimationKind* kind = nullptr;
    for (const AnimationKind& candidate : kinds)
        if (qstrcmp(candidate.installer, installer) == 0)
            kind = &candidate;
    tvkScene_manager* scene = context->sceneManager();
    VSceneTreeWidgetItem* item = sceneTree->currentSceneItem();
    if (!kind || !scene || !item || !item->node)
        return nullptr;
    VNode* node = item->node;
    // Done before the animation is added, and skipped when the camera is already active. The VR
    // camera kind leaves the active camera alone.
    if (kind->activatesCamera && scene->active_camera() != node)
        scene->set_active_camera(node, true);
    const int number = defaultNumber(scene, *kind);
    // The number of percent signs decides what is filled in: "%1 fade %2" on the row "Wheel" with
    // number 4 gives "Wheel fade 4", while "vr_object %1" takes the number alone. A translated
    // format must therefore keep the placeholders of its source text.
    const QString name =
        format.count(QLatin1Char('%')) >= 2 ? format.arg(item->text(0)).arg(number) : format.arg(number);
    // The camera's translation is an ordinary translation of the engine.
    const char* engineKind = qstrcmp(installer, "camera translation") == 0 ? "translation" : installer;
    // Has to live until the function ends, so that it covers both the node's creation and the
    // placing of its row; otherwise the rows that follow the model would answer the same change.
    const VSceneTreeWidget::OwnChanges own(sceneTree);
    VNode* added = node->addAnimation(engineKind, name.toUtf8().constData(), true, true);
    if (added)
        addAnimationRow(item, added);
    return added;
}

void VScenePage::add_turntable()
{
    addAnimationOfKind("turntable", tr("%1 turntable %2"));
}

void VScenePage::add_translation()
{
    addAnimationOfKind("translation", tr("%1 translation %2"));
}

void VScenePage::add_rotation()
{
    addAnimationOfKind("rotation", tr("%1 rotation %2"));
}

void VScenePage::add_fade()
{
    addAnimationOfKind("fade", tr("%1 fade %2"));
}

void VScenePage::add_vrobject()
{
    addAnimationOfKind("vr_object", tr("vr_object %1"));
}

void VScenePage::add_camera_orbit()
{
    addAnimationOfKind("orbit", tr("%1 orbit %2"));
}

void VScenePage::add_camera_zoom()
{
    addAnimationOfKind("dolly", tr("%1 zoom %2"));
}

void VScenePage::add_camera_inclination()
{
    addAnimationOfKind("inclination", tr("%1 inclination %2"));
}

void VScenePage::add_camera_translation()
{
    addAnimationOfKind("camera translation", tr("%1 translation %2"));
}

void VScenePage::add_vrcamera()
{
    addAnimationOfKind("vr_camera", tr("vr_camera %1"));
}

// The action's data holds the target camera's name; an action without data is ignored. The
// switched-from camera is named by the current row's text, so both cameras reach the scene manager
// as names.
void VScenePage::add_camera_switch_event(QAction* action)
{
    if (!action || !action->data().isValid())
        return;
    const QString target = action->data().toString();
    tvkScene_manager* scene = context->sceneManager();
    VSceneTreeWidgetItem* item = sceneTree->currentSceneItem();
    if (!scene || !item || !item->node || !modelsItem || !modelsItem->node)
        return;
    VNode* camera = item->node;
    if (scene->active_camera() != camera)
        scene->set_active_camera(camera, true);
    const QString from = item->text(0);
    const QString name = tr("%1 camera switch event").arg(from);
    // The event lives under the model root; its row shows under the camera it switches from.
    const VSceneTreeWidget::OwnChanges own(sceneTree);
    VNode* event =
        modelsItem->node->addAnimation("camera_switch_event", name.toUtf8().constData(), true, true);
    if (!event)
        return;
    addAnimationRow(item, event);
    // The event is created before it knows its cameras, so the timeline is refreshed once they are
    // set, and only if setting them succeeded.
    if (scene->set_camera_switch_cameras(event, from.toUtf8(), target.toUtf8()))
        if (VTimelineContext* timeline = context->timeline())
            timeline->refreshAnimationNode(VNode_animation::from(event));
}

// The row is looked up again from the stored menu position, so the selection and the current row
// play no part.
void VScenePage::copyAnimation()
{
    VSceneTreeWidgetItem* item = sceneTree->sceneItemAt(contextMenuPos);
    tvkScene_manager* scene = context->sceneManager();
    if (item && item->node && scene)
        scene->copy_animation(item->node);
}

void VScenePage::pasteAnimation()
{
    pasteAnimation(false);
}

void VScenePage::pasteLinkedAnimation()
{
    pasteAnimation(true);
}

void VScenePage::pasteAnimation(bool linked)
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    // A copy of the selection, so selecting targets inside the loop does not change what is looped
    // over.
    QList<VSceneTreeWidgetItem*> targets = sceneTree->selectedSceneItems();
    if (targets.isEmpty())
        if (VSceneTreeWidgetItem* item = sceneTree->sceneItemAt(contextMenuPos))
            targets << item;
    const VUndoGroupScope group(context->undo());
    // The pasted animations' rows are placed here; a linked paste shows on the source's row
    // through the model.
    const VSceneTreeWidget::OwnChanges own(sceneTree);
    // A target that fails shows its warning and the loop goes on, so the pastes that worked stay
    // in the undo step.
    for (VSceneTreeWidgetItem* target : targets) {
        if (!target->node)
            continue;
        VNode* pasted = scene->paste_animation(target->node, linked, false);
        if (!pasted) {
            VPromptService::Message message;
            message.severity = VPromptService::Severity::Warning;
            message.title = tr("Failed");
            message.text = tr("Failed to paste animation to node.");
            VPromptService::current().showMessage(message, this);
            continue;
        }
        insertNewRow(target, pasted);
        target->setExpanded(true);
        target->setSelected(true);
        if (VTimelineContext* timeline = context->timeline())
            scene->set_time(timeline->currentSec());
    }
}

// Strips all digits at the end, then appends the kind's counter and raises it: "Wheel rotation 12"
// with the rotation counter at 7 becomes "Wheel rotation 7", and the counter goes to 8.
void VScenePage::renameUnlinkedAnimation(VNode* node)
{
    tvkScene_manager* scene = context->sceneManager();
    QByteArray name = node->name;
    while (!name.isEmpty() && name.back() >= '0' && name.back() <= '9')
        name.chop(1);
    const char* counter = nullptr;
    switch (node->displayKind()) {
    case DisplayTranslation:
        counter = "translation";
        break;
    case DisplayRotation:
        counter = "rotation";
        break;
    case DisplayTurntable:
        counter = "turntable";
        break;
    default:
        break;
    }
    if (counter && scene) {
        name += QByteArray::number(scene->kind_counter(counter));
        scene->increment_kind_counter(counter);
    }
    node->rename(name);
}

void VScenePage::unlinkAnimation()
{
    VSceneTreeWidgetItem* item = sceneTree->sceneItemAt(contextMenuPos);
    // A group id of -1 means the animation is not linked, so there is nothing to undo.
    if (!item || !item->node || item->node->animationGroupId() == -1)
        return;
    VNode* node = item->node;
    // Read before the id is reset below, because the rest of the link is found by it.
    const int groupId = node->animationGroupId();
    VTimelineContext* timeline = context->timeline();
    // The row's icon and name follow the node through the model.
    node->setAnimationGroupId(-1);
    renameUnlinkedAnimation(node);
    if (timeline)
        timeline->addAnimation(VNode_animation::from(node));
    // The last animation left in the link is free too.
    std::vector<VNode*> remaining;
    if (tvkScene_manager* scene = context->sceneManager())
        scene->collect_animations(remaining, groupId, true);
    // With two linked animations, unlinking one leaves one, which is freed as well but keeps its
    // name. With three, two remain and their link stays.
    if (remaining.size() != 1)
        return;
    VNode* last = remaining.front();
    last->setAnimationGroupId(-1);
    if (timeline)
        timeline->addAnimation(VNode_animation::from(last));
}

void VScenePage::editAnimation()
{
    VSceneTreeWidgetItem* item = sceneTree->sceneItemAt(contextMenuPos);
    if (!item || !item->node)
        return;
    // The row becomes the only selected one before the timeline is shown, so the selection handed
    // over is this animation alone.
    sceneTree->clearSelection();
    item->setSelected(true);
    emit showTimeline();
}

void VScenePage::deleteAnimationAction()
{
    // The list is taken before the question and the loop, so clearing the scene selection after
    // each removal does not shorten it.
    const QList<VSceneTreeWidgetItem*> items = chosenItems();
    if (items.isEmpty())
        return;
    VPromptService::Question question;
    const bool one = items.size() == 1;
    question.title = one ? tr("Remove animation?") : tr("Remove animations?");
    question.text = one ? tr("Are you sure you want to delete the animation?")
                        : tr("Are you sure you want to delete the animations?");
    question.buttons = VPromptService::Yes | VPromptService::No;
    question.defaultButton = VPromptService::No;
    if (VPromptService::current().ask(question, this) != VPromptService::Yes)
        return;
    const VUndoGroupScope group(context->undo());
    for (VSceneTreeWidgetItem* item : items) {
        if (!item->node)
            continue;
        item->node->remove(true, true);
        // The row is only hidden here, not deleted, so the pointers in the list are not
        // invalidated by this step.
        item->setHidden(true);
        if (VSelection* selection = context->selection())
            selection->clear(true);
    }
}

// A node already marked deleted returns before its link is looked at, so the animations linked to
// it are left alone in that case.
void VScenePage::timelineDeleted(VNode_animation* node)
{
    // A node removed elsewhere also leaves the timeline: only the timeline's own deletions
    // are this slot's.
    if (!node || node->deleted)
        return;
    if (VSelection* selection = context->selection())
        selection->clear(true);
    const VUndoGroupScope group(context->undo());
    // Read before the node is removed; -1 means there are no linked animations to take along.
    const int groupId = node->animationGroupId();
    node->remove(true, true);
    if (groupId == -1)
        return;
    std::vector<VNode*> linked;
    if (tvkScene_manager* scene = context->sceneManager())
        scene->collect_animations(linked, groupId, true);
    // The collected list may still name the node itself or animations already deleted, so both are
    // skipped and nothing is removed twice.
    for (VNode* other : linked)
        if (other != node && !other->deleted)
            other->remove(true, true);
}
