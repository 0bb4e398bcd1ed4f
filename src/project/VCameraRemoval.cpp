#include "VCameraRemoval.h"

#include "VNode.h"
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
    camera->remove(true, true);
    scene->rebuild_camera_list();
    return true;
}
