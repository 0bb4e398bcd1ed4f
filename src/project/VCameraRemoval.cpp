/*
 * Collects what depends on a camera, asks about it, and then removes it all in an order that undo
 * can reverse. confirmCameraDeletion fills a VCameraDeletion plan without changing the scene, and
 * removeCamera later carries out the plan for one camera. removeCameraAfterConfirmation joins both
 * steps for a single camera and puts the removal into one undo group. The plan stores node
 * pointers and set names, so it has to be used while these still describe the scene.
 */
#include "VCameraRemoval.h"

#include "VContext.h"
#include "VFreeCamera.h"
#include "VNode.h"
#include "VPromptService.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <QCoreApplication>

namespace
{

// These are free functions without a tr() of their own, so the texts are looked up under the
// "VCameraPage" translation context.
QString cameraPageText(const char* text)
{
    return QCoreApplication::translate("VCameraPage", text);
}

bool confirmed(QWidget* parent, const QString& title, const QString& text)
{
    VPromptService::Question question;
    question.title = title;
    question.text = text;
    question.buttons = VPromptService::Yes | VPromptService::No;
    question.defaultButton = VPromptService::No;
    // Only an explicit Yes counts; every other answer is treated as a refusal.
    return VPromptService::current().ask(question, parent) == VPromptService::Yes;
}

// Two sets A and B give "A","B", with no space after the comma.
QString quotedNames(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    return quoted.join(QLatin1Char(','));
}

// The camera's own delete element (pushed after `topBefore`) also holds the scene sets it was
// taken out of, so undoing the removal binds them to it again.
void recordUnboundSets(VUndo* undo, const VUndo_elem* topBefore, VNode* camera, const QStringList& sets)
{
    VUndoStack* stack = undo ? undo->undoStack() : nullptr;
    // An unchanged top means the removal pushed nothing, so there is no element to put the sets
    // on.
    if (!stack || sets.isEmpty() || stack->top() == topBefore)
        return;
    // Searches from the newest element down to topBefore, so older deletions of the same camera
    // are not touched. With topBefore at index 4 and two new elements, indexes 6 and 5 are looked
    // at and 4 ends the search. A null topBefore, from an empty stack, lets it run to index 0.
    for (int index = stack->size() - 1; index >= 0; --index) {
        VUndo_elem* element = stack->at(index);
        if (element == topBefore)
            return;
        if (element->type == UndoNodeDelete && element->node == camera) {
            for (const QString& set : sets)
                element->sceneSets.push_back(set.toUtf8());
            return;
        }
    }
}

// The questions for one camera; several cameras share the one text that names events and sets.
bool confirmOneCamera(const VCameraDeletion::Camera& entry, QWidget* parent)
{
    // Remembers whether a specific question was already answered with Yes. A camera with both
    // events and sets gets two questions, and the plain one is left for a camera with neither.
    bool asked = false;
    if (!entry.events.empty()) {
        if (!confirmed(
                parent, cameraPageText("Delete Camera"),
                cameraPageText(
                    "Deleting this camera will also delete any events associated with the camera.\nAre "
                    "you sure you want to delete this camera?")))
            return false;
        asked = true;
    }
    if (!entry.sceneSets.isEmpty()) {
        // Both values go into a single arg() call, so a camera name that itself contains "%2" is
        // not taken for a placeholder.
        if (!confirmed(
                parent, cameraPageText("Delete Camera"),
                cameraPageText("The following scene set are using the camera \"%1\":\n %2\n Do you want to "
                               "continue deleting the camera and removing the camera from the scene sets?")
                    .arg(QString::fromUtf8(entry.camera->name), quotedNames(entry.sceneSets))))
            return false;
        asked = true;
    }
    return asked || confirmed(parent, cameraPageText("Delete Camera?"),
                              cameraPageText("Are you sure you want to delete the camera?"));
}

} // namespace

void VCameraDeletion::removeCamera(tvkScene_manager* scene, VNode* camera) const
{
    const Camera* entry = nullptr;
    for (const Camera& each : cameras)
        if (each.camera == camera)
            entry = &each;
    if (entry) {
        // An event that is already deleted is skipped, so it isn't removed a second time.
        for (VNode* event : entry->events)
            if (!event->deleted)
                event->remove(true, true);
        for (const QString& set : entry->sceneSets)
            scene->set_scene_set_camera(set.toUtf8().constData(), nullptr);
    }
    VUndo* undo = VNode::context() ? VNode::context()->undo() : nullptr;
    // Taken after the events are gone and just before the camera goes, so the search in
    // recordUnboundSets covers only what the camera's own removal pushes.
    const VUndo_elem* topBefore = undo ? undo->undoStack()->top() : nullptr;
    camera->remove(true, true);
    if (entry)
        recordUnboundSets(undo, topBefore, camera, entry->sceneSets);
}

bool confirmCameraDeletion(tvkScene_manager* scene, const std::vector<VNode*>& nodes, QWidget* parent,
                           VCameraDeletion& plan)
{
    plan.cameras.clear();
    for (VNode* node : nodes) {
        if (!node || node->type != NodeCamera || node->name == kFreeCamera)
            continue;
        VCameraDeletion::Camera entry;
        entry.camera = node;
        entry.events = scene->camera_switch_events_for(node->name);
        entry.sceneSets = scene->scene_sets_using_camera(node->name);
        plan.cameras.push_back(entry);
    }
    // With no camera to ask about, the answer is yes with an empty plan, and the caller can go on
    // with its other nodes.
    if (plan.cameras.empty())
        return true;
    if (plan.cameras.size() == 1)
        return confirmOneCamera(plan.cameras.front(), parent);
    // One camera with events or sets is enough to choose the text that mentions them for the whole
    // selection.
    bool bound = false;
    for (const VCameraDeletion::Camera& entry : plan.cameras)
        bound = bound || !entry.events.empty() || !entry.sceneSets.isEmpty();
    if (bound)
        return confirmed(
            parent, cameraPageText("Delete Camera"),
            cameraPageText(
                "Deleting the selected nodes will also delete any events associated with the nodes "
                "and reset any scene set associations.\nAre you sure you want to delete the nodes?"));
    return confirmed(parent, cameraPageText("Delete Camera?"),
                     cameraPageText("Are you sure you want to delete the camera?"));
}

bool removeCameraAfterConfirmation(tvkScene_manager* scene, VNode* camera, QWidget* parent)
{
    VCameraDeletion plan;
    if (!camera || camera->name == kFreeCamera || !confirmCameraDeletion(scene, {camera}, parent, plan))
        return false;
    VUndo* undo = VNode::context() ? VNode::context()->undo() : nullptr;
    // The group makes one undo step bring back the events, the camera and its set bindings
    // together. It opens only after the confirmation, so a No leaves no empty group behind.
    if (undo)
        undo->beginGroup();
    plan.removeCamera(scene, camera);
    if (undo)
        undo->endGroup();
    scene->rebuild_camera_list();
    return true;
}
