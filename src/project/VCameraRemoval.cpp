#include "VCameraRemoval.h"

#include "VContext.h"
#include "VNode.h"
#include "VUndo.h"
#include "VPromptService.h"
#include "tvkScene_manager.h"

#include <QCoreApplication>
#include <QStringList>

namespace
{

QString tr(const char* text)
{
    return QCoreApplication::translate("VCameraPage", text);
}

bool confirmed(QWidget* parent, const QString& text)
{
    VPromptService::Question question;
    question.title = tr("Delete Camera");
    question.text = text;
    question.buttons = VPromptService::Yes | VPromptService::No;
    question.defaultButton = VPromptService::No;
    return VPromptService::current().ask(question, parent) == VPromptService::Yes;
}

// The camera's own delete element (pushed after `topBefore`) also holds the scene sets it was
// taken out of, so undoing the removal binds them to it again.
void recordUnboundSets(VUndo* undo, const VUndo_elem* topBefore, VNode* camera, const QStringList& sets)
{
    VUndoStack* stack = undo ? undo->undoStack() : nullptr;
    if (!stack || sets.isEmpty() || stack->top() == topBefore)
        return;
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

} // namespace

bool removeCameraAfterConfirmation(tvkScene_manager* scene, VNode* camera, QWidget* parent)
{
    const std::vector<VNode*> events = scene->camera_switch_events_for(camera->name);
    if (!events.empty() &&
        !confirmed(parent,
                   tr("Deleting this camera will also delete any events associated with the camera.\nAre "
                      "you sure you want to delete this camera?")))
        return false;
    const QStringList sets = scene->scene_sets_using_camera(camera->name);
    if (!sets.isEmpty()) {
        QStringList quoted;
        for (const QString& set : sets)
            quoted << QLatin1Char('"') + set + QLatin1Char('"');
        if (!confirmed(parent,
                       tr("The following scene set are using the camera \"%1\":\n %2\n Do you want to "
                          "continue deleting the camera and removing the camera from the scene sets?")
                           .arg(QString::fromUtf8(camera->name), quoted.join(QLatin1Char(',')))))
            return false;
        for (const QString& set : sets)
            scene->set_scene_set_camera(set.toUtf8().constData(), nullptr);
    }
    // Each removal is an undo step of its own.
    for (VNode* event : events)
        event->remove(true, true);
    VUndo* undo = VNode::context() ? VNode::context()->undo() : nullptr;
    const VUndo_elem* topBefore = undo ? undo->undoStack()->top() : nullptr;
    camera->remove(true, true);
    recordUnboundSets(undo, topBefore, camera, sets);
    scene->rebuild_camera_list();
    return true;
}
