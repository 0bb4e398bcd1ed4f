// The windows of final renders that the Render and Window menus open. The render dialog is made
// on first use and shared: the turntable wizard is made over it.
#include "VContext.h"
#include "VMainToolBar.h"
#include "VMainWindow.h"
#include "VMaterialTemplateDialog.h"
#include "VOptionsToolBar.h"
#include "VRealtimeNetworkDialog.h"
#include "VRenderContext.h"
#include "VRenderDialog.h"
#include "VVRWizard.h"
#include "tvkRT_api.h"

namespace
{

// Showing alone does not bring forward a window that is already open behind another, so it is
// activated as well.
void showAndActivate(QWidget* window)
{
    window->show();
    window->activateWindow();
}

} // namespace

// Null until ensureRenderDialog has run for the first time, so callers have to check it.
VRenderDialog* VMainWindow::renderDialogWindow() const
{
    return renderDialog;
}

VRealtimeNetworkDialog* VMainWindow::networkDialogWindow() const
{
    return networkDialog;
}

QWidget* VMainWindow::materialTemplateEditorWindow() const
{
    return materialTemplateEditor;
}

// Both toolbars have to exist before this is called, since they are the senders.
void VMainWindow::connectRenderWindows()
{
    connect(mainToolBarObject, &VMainToolBar::render, this, &VMainWindow::render);
    connect(optionsToolBarObject, &VOptionsToolBar::vr, this, &VMainWindow::vr);
    connect(optionsToolBarObject, &VOptionsToolBar::showMaterialTemplate, this,
            &VMainWindow::editMaterialTemplates);
}

// The connections are made together with the dialog, so they exist once however often this is
// called. The window is the dialog's parent and deletes it.
VRenderDialog* VMainWindow::ensureRenderDialog()
{
    if (!renderDialog) {
        renderDialog = new VRenderDialog(this);
        connect(renderDialog, &VRenderDialog::saveIconData, this, &VMainWindow::setIconData);
        connect(renderDialog, &VRenderDialog::opened, mainToolBarObject, &VMainToolBar::renderOpened);
        connect(renderDialog, &VRenderDialog::closed, mainToolBarObject, &VMainToolBar::renderClosed);
    }
    return renderDialog;
}

// Works as a toggle: a visible dialog is hidden, a hidden or new one is shown in front.
void VMainWindow::render()
{
    VRenderDialog* dialog = ensureRenderDialog();
    if (dialog->isVisible())
        dialog->hide();
    else
        showAndActivate(dialog);
}

// Makes the dialog if needed but does not show it, so queueing works before it was ever opened.
void VMainWindow::addToQueue()
{
    ensureRenderDialog()->addToQueue();
}

void VMainWindow::realtimeNetworkRendering()
{
    if (!networkDialog) {
        networkDialog = new VRealtimeNetworkDialog(context, this);
        VRenderContext* renderContext = context->renderContext();
        connect(networkDialog, &VRealtimeNetworkDialog::networkRTSessionStarted, renderContext,
                &VRenderContext::onNetworkRTSessionStarted);
        connect(networkDialog, &VRealtimeNetworkDialog::networkRTSessionEnded, renderContext,
                &VRenderContext::onNetworkRTSessionEnded);
    }
    showAndActivate(networkDialog);
    // Sent on each call, also when the dialog already existed, so its cluster data is asked for
    // afresh.
    networkDialog->sendSlaveClusterRequest();
}

// A toggle like render(). The wizard is built over the render dialog, so that one is ensured first
// even if it is never shown.
void VMainWindow::vr()
{
    VRenderDialog* dialog = ensureRenderDialog();
    if (!turntableWizard)
        turntableWizard = new VVRWizard(this, dialog);
    auto* wizard = qobject_cast<VVRWizard*>(turntableWizard.data());
    if (wizard->isVisible()) {
        wizard->hide();
        return;
    }
    // A hidden wizard keeps the page it was left on; restarting before the show puts it back at
    // the start.
    wizard->restart();
    showAndActivate(wizard);
}

void VMainWindow::editMaterialTemplates()
{
    if (!materialTemplateEditor)
        materialTemplateEditor = new VMaterialTemplateDialog(this);
    materialTemplateEditor->show();
}
