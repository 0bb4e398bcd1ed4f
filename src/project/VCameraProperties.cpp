/*
 * Shows one camera in a small form and turns the user's edits into calls on the scene manager, the
 * node and the camera context. setCamera stores the node and sets the controls from it, so it has
 * to run before the slots have anything to work on; without a node they do nothing. Renaming
 * checks the typed text against the other cameras first, and deleting hands over to the shared
 * confirmation and removal code.
 */
#include "VCameraProperties.h"

#include "VCameraContext.h"
#include "VCameraRemoval.h"
#include "VContext.h"
#include "VFreeCamera.h"
#include "VNode.h"
#include "VPromptService.h"
#include "tvkScene_manager.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

} // namespace

VCameraProperties::VCameraProperties(VContext* owner, QWidget* parent) : QWidget(parent), context(owner)
{
    nameField = new QLineEdit;
    makeActiveTool = new QToolButton;
    makeActiveTool->setText(tr("Make Active"));
    settingsTool = new QToolButton;
    settingsTool->setText(tr("Settings"));
    deleteTool = new QToolButton;
    deleteTool->setText(tr("Delete"));

    auto* box = new QGroupBox(tr("Camera"));
    auto* boxLayout = new QVBoxLayout(box);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(tr("Name")));
    nameRow->addWidget(nameField);
    boxLayout->addLayout(nameRow);
    auto* buttons = new QHBoxLayout;
    for (QToolButton* button : {makeActiveTool, settingsTool, deleteTool})
        buttons->addWidget(button);
    boxLayout->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box, 1, Qt::AlignTop);
    layout->addStretch();

    connect(nameField, &QLineEdit::editingFinished, this, &VCameraProperties::nameEditingFinished);
    connect(makeActiveTool, &QToolButton::clicked, this, &VCameraProperties::makeActive);
    connect(deleteTool, &QToolButton::clicked, this, &VCameraProperties::deleteCamera);
    connect(settingsTool, &QToolButton::clicked, this, &VCameraProperties::editCamera);
}

void VCameraProperties::setCamera(VNode* camera)
{
    // A null camera leaves the controls as they were; only the stored pointer changes, and that is
    // enough to make the slots do nothing.
    node = camera;
    if (!node)
        return;
    const bool free = node->name == kFreeCamera;
    nameField->setText(QString::fromUtf8(node->name));
    nameField->setEnabled(!free);
    tvkScene_manager* scene = context->sceneManager();
    // The button is hidden only when this camera is known to be the active one; without a scene
    // manager it stays visible.
    makeActiveTool->setVisible(!scene || scene->active_camera() != node);
    deleteTool->setVisible(!free);
    settingsTool->setVisible(true);
}

void VCameraProperties::makeActive()
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene || !node)
        return;
    scene->set_active_camera(node, true);
    // Runs the setup again so that Make Active disappears once this node is the active camera.
    setCamera(node);
}

void VCameraProperties::editCamera()
{
    if (VCameraContext* camera = context->camera(); camera && node)
        emit camera->editCamera(node);
}

void VCameraProperties::nameEditingFinished()
{
    tvkScene_manager* scene = context->sceneManager();
    if (!node || !scene)
        return;
    const QString name = nameField->text().simplified();
    auto refuse = [this](const QString& title, const QString& text) {
        // The old name goes back before the message opens. The field also emits editingFinished
        // when it loses focus to the message, and that second call then sees the node's own name,
        // not the refused text.
        nameField->setText(QString::fromUtf8(node->name));
        VPromptService::current().showMessage({VPromptService::Severity::Warning, title, text}, this);
    };
    if (name.isEmpty()) {
        refuse(tr("Name"), tr("Please specify a valid name for the object."));
        return;
    }
    const QByteArray wanted = name.toUtf8();
    // Returning here for an unchanged name also means that the node's own entry in the list below
    // can't count as a clash.
    if (wanted == node->name)
        return;
    // A deleted camera's name may be taken again.
    for (const VNode* other : scene->camera_nodes()) {
        // The comparison is exact, so "camera" and "Camera" can exist side by side.
        if (!other->deleted && other->name == wanted) {
            refuse(tr("Camera Exists"), tr("Camera %1 already exists.").arg(name));
            return;
        }
    }
    node->rename(wanted);
    if (VCameraContext* camera = context->camera())
        camera->notifyCameraListUpdated();
}

void VCameraProperties::deleteCamera()
{
    tvkScene_manager* scene = context->sceneManager();
    if (scene && node && removeCameraAfterConfirmation(scene, node, this))
        emit showModelProperties();
}
