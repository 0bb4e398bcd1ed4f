// The camera page's operations on the scene's cameras as a set: choosing the active camera
// from the list or by stepping, adding cameras and viewsets, removing, renaming, saving the
// view into the active camera, resetting to the stored camera, locking, and marking a viewset
// whose environment changed as unsaved.
#include "VCameraContext.h"
#include "VCameraListWidget.h"
#include "VCameraPage.h"
#include "VCameraRemoval.h"
#include "VContext.h"
#include "VFreeCamera.h"
#include "VHDRPluginInterface.h"
#include "VNode.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VPluginInfo.h"
#include "VPromptService.h"
#include "tvkScene_manager.h"

#include <QLineEdit>
#include <QToolButton>

namespace
{

// Every plug-in type.
constexpr int32_t kAnyPluginType = 15;

// Yields null for an empty selection, so a caller that uses the row itself, as stepCamera does,
// has to check it first.
QListWidgetItem* firstSelected(QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

} // namespace

// Runs before the active camera changes, so edits pending in an environment editor are handed over
// while the camera they were made under is still active. Calling it after set_active_camera would
// commit them under the new camera.
void VCameraPage::releaseEnvironmentPlugins()
{
    VPluginContext* plugins = context->plugins();
    if (!plugins)
        return;
    for (VPlugin* plugin : plugins->pluginsOfType(kAnyPluginType, true)) {
        if (plugin->type() != PluginTypeEnvironment)
            continue;
        auto* environment = qobject_cast<VHDRPluginInterface*>(plugin->instance());
        if (!environment)
            continue;
        // The commit precedes the close, so the editor hands over its edits while its window is
        // still open.
        environment->commit();
        environment->closeWindow();
    }
}

void VCameraPage::onCameraListUpdated()
{
    rebuildList();
}

void VCameraPage::onSelectedCameraChanged()
{
    tvkScene_manager* scene = context->sceneManager();
    VNode* node = VCameraListWidget::cameraOf(firstSelected(list));
    // Selecting the row of the camera that is already active ends here, which keeps the
    // environment editors open and avoids a second activation.
    if (!scene || !node || node == scene->active_camera())
        return;
    releaseEnvironmentPlugins();
    scene->set_active_camera(node, true);
}

void VCameraPage::selectCamera(VNode* node)
{
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (VCameraListWidget::cameraOf(item) != node)
            continue;
        // Clearing and then selecting would otherwise emit selection changes, one of them with
        // nothing selected. The list stays silent and onSelectedCameraChanged is called once by
        // hand. Restoring the returned state, not plain false, keeps a block set by a caller in
        // force.
        const bool listSignals = list->blockSignals(true);
        list->clearSelection();
        item->setSelected(true);
        list->setCurrentItem(item);
        list->blockSignals(listSignals);
        onSelectedCameraChanged();
        return;
    }
}

// Needs a selected row and at least two rows; otherwise nothing happens and the environment
// editors stay untouched.
void VCameraPage::stepCamera(int direction)
{
    QListWidgetItem* selected = firstSelected(list);
    const int count = list->count();
    if (count < 2 || !selected)
        return;
    releaseEnvironmentPlugins();
    // Adding count keeps the dividend from going negative, since % in C++ takes the sign of its
    // left operand. With 4 rows, stepping back from row 0 gives (0 - 1 + 4) % 4 = 3, and stepping
    // forward from row 3 gives 4 % 4 = 0.
    auto step = [count, direction](int row) { return (row + direction + count) % count; };
    int row = step(list->row(selected));
    // The free camera is passed over by a second step in the same direction. With two rows, one of
    // them the free camera, this leads back to the starting row, and onSelectedCameraChanged does
    // nothing if that camera is already active.
    if (list->item(row)->text() == QLatin1String(kFreeCamera))
        row = step(row);
    // Selected without the list's signal: the activation below rebuilds the list.
    const bool listSignals = list->blockSignals(true);
    list->clearSelection();
    list->item(row)->setSelected(true);
    list->setCurrentRow(row);
    list->blockSignals(listSignals);
    onSelectedCameraChanged();
}

void VCameraPage::previousCamera()
{
    stepCamera(-1);
}

void VCameraPage::nextCamera()
{
    stepCamera(1);
}

// A missing scene manager and a refused add both end in the warning and false. On success the new
// camera is already active when this returns, which onAddViewset builds on.
bool VCameraPage::addCameraNamed(const QString& baseName)
{
    tvkScene_manager* scene = context->sceneManager();
    VNode* added = scene ? scene->add_camera(baseName.toUtf8(), true) : nullptr;
    if (!added) {
        VPromptService::warning(tr("Failed to add camera %1").arg(baseName), this, tr("Camera"));
        return false;
    }
    scene->set_active_camera(added, true);
    return true;
}

void VCameraPage::onAddCamera()
{
    addCameraNamed(tr("Camera"));
}

void VCameraPage::onAddViewset()
{
    // The environment editors hand over their edits; their windows stay open.
    if (VPluginContext* plugins = context->plugins()) {
        for (VPlugin* plugin : plugins->pluginsOfType(PluginTypeEnvironment, true)) {
            auto* environment =
                plugin->isLoaded() ? qobject_cast<VHDRPluginInterface*>(plugin->interfaceObject()) : nullptr;
            if (environment && environment->initialize())
                environment->commit();
        }
    }
    // setViewset takes no camera, so it must follow the activation in addCameraNamed. After a
    // failed add the flag is left alone, because the previous camera would still be active.
    if (addCameraNamed(tr("Viewset")))
        if (VCameraContext* camera = context->camera())
            camera->setViewset(true);
}

void VCameraPage::onRemoveCamera()
{
    tvkScene_manager* scene = context->sceneManager();
    VNode* node = VCameraListWidget::cameraOf(firstSelected(list));
    if (!scene || !node || node->name == kFreeCamera)
        return;
    removeCameraAfterConfirmation(scene, node, this);
}

void VCameraPage::onRemoveViewset()
{
    if (VCameraContext* camera = context->camera())
        camera->setViewset(false);
    onRemoveCamera();
}

void VCameraPage::deleteCamera(QListWidgetItem* row)
{
    tvkScene_manager* scene = context->sceneManager();
    VNode* node = VCameraListWidget::cameraOf(row);
    // Rebuilds the list only after a removal that went through, and row is not used again after
    // that.
    if (scene && node && removeCameraAfterConfirmation(scene, node, this))
        onCameraListUpdated();
}

void VCameraPage::cameraNameEditFinished()
{
    tvkScene_manager* scene = context->sceneManager();
    VNode* active = scene ? scene->active_camera() : nullptr;
    if (!active)
        return;
    // A warning takes the focus from the name field, which could make it report the end of editing
    // again and run this slot a second time. The block lasts until the prompts are done.
    const bool editSignals = nameField->blockSignals(true);
    const QString typed = nameField->text();
    bool taken = false;
    for (int row = 0; row < list->count() && !taken; ++row) {
        QListWidgetItem* item = list->item(row);
        // The camera's own name, not the row's text: a row with unsaved changes shows a suffix.
        const VNode* camera = VCameraListWidget::cameraOf(item);
        // The active camera is left out of the comparison, so confirming an unchanged name is not
        // reported as a duplicate. The match is exact, including case: "Cam" and "cam" count as
        // different names.
        taken = camera && camera != active && QString::fromUtf8(camera->name) == typed;
    }
    if (taken)
        VPromptService::warning(tr("Camera %1 already exists.").arg(typed), this, tr("Camera Exists"));
    else if (typed.simplified().isEmpty())
        VPromptService::warning(tr("Camera names cannot be empty."), this, tr("Camera Name"));
    else
        active->rename(typed.toUtf8());
    nameField->blockSignals(editSignals);
    // Sent after a refused name as well as after a rename.
    if (VCameraContext* camera = context->camera())
        camera->notifyCameraListUpdated();
}

void VCameraPage::onSaveClicked()
{
    if (tvkScene_manager* scene = context->sceneManager()) {
        // Ending an editing writes the view into the active camera.
        scene->set_camera_editing(true, true);
        scene->set_camera_editing(false, true);
    }
}

// Activates the camera again even if it is already active, unlike onSelectedCameraChanged, which
// would return early and reset nothing.
void VCameraPage::resetCamera()
{
    tvkScene_manager* scene = context->sceneManager();
    VNode* node = VCameraListWidget::cameraOf(list->currentItem());
    if (scene && node)
        scene->set_active_camera(node, true);
}

void VCameraPage::toggleLock(QListWidgetItem*)
{
    // The press selected (and so activated) the row before the toggle came.
    if (VCameraContext* camera = context->camera())
        camera->setLocked(!camera->isLocked());
}

void VCameraPage::onLockedChanged()
{
    VCameraContext* camera = context->camera();
    if (!camera)
        return;
    camera->setLocked(!camera->isLocked());
    // Reads the state back from the context, so the controls follow what it holds after the call.
    applyLock(camera->isLocked());
}

// The argument is ignored here and in backplateVisibilityChanged: which backplate or visibility
// was set does not matter, only that the environment changed.
void VCameraPage::onUpdateViewset(const QString&)
{
    markViewsetUnsaved();
}

void VCameraPage::onUpdateViewset()
{
    markViewsetUnsaved();
}

void VCameraPage::backplateVisibilityChanged(bool)
{
    markViewsetUnsaved();
}

void VCameraPage::markViewsetUnsaved()
{
    tvkScene_manager* scene = context->sceneManager();
    VCameraContext* camera = context->camera();
    if (!scene || !camera)
        return;
    VNode* active = scene->active_camera();
    const bool viewset = active && camera->isViewset();
    QListWidgetItem* current = list->currentItem();
    // The suffix check keeps a series of changes from adding the suffix more than once. While the
    // camera is being edited the row is left as it is.
    if (viewset && !scene->camera_editing() && current &&
        !current->text().endsWith(VCameraListWidget::unsavedSuffix(), Qt::CaseSensitive)) {
        current->setText(QString::fromUtf8(active->name) + VCameraListWidget::unsavedSuffix());
        // The in-place editor then shows the name alone.
        current->setData(VCameraListWidget::UnsavedRole, true);
    }
    // Reached for ordinary cameras too; only the row text and the buttons depend on the viewset
    // flag.
    camera->markModified();
    // viewset is true only when active is not null, so the name can be read without another check.
    // The free camera does not get save and reset enabled here.
    if (viewset && active->name != kFreeCamera) {
        saveTool->setEnabled(true);
        resetTool->setEnabled(true);
    }
}
