// The render dialog's wiring: its entries in the Render menu, their keys, the main toolbar's
// button and the scene file's new name; the dialog is made on first use.
#include "VRenderWiring.h"

#include "VFeatureWirings.h"
#include "VMainToolBar.h"
#include "VMainWindow.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VRenderDialog.h"

#include <QAction>
#include <QShortcut>

VISTREL_WIRING(VRenderWiring, 40);

void VRenderWiring::addEntries(VMenuRegistry& menus)
{
    using namespace VMenuIds;
    QAction* queue = menus.addAction(RenderFinal, tr("Add to Queue"));
    queue->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    connect(queue, &QAction::triggered, this, &VRenderWiring::addToQueue);
    QAction* render = menus.addAction(RenderFinal, tr("Render") + QStringLiteral("..."));
    render->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(render, &QAction::triggered, this, &VRenderWiring::render);
    connect(menus.addShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), render), &QShortcut::activated, this,
            &VRenderWiring::render);
}

void VRenderWiring::connectFeatures()
{
    connect(window.mainToolBar(), &VMainToolBar::render, this, &VRenderWiring::render);
    connect(&window, &VMainWindow::sceneRenamed, this, [this] {
        if (dialog)
            dialog->updateOutputName();
    });
    // Edits made until now belong to the scene that goes; what the next scene's load changes
    // (the view's size) must not carry this scene's settings into it.
    connect(&window, &VMainWindow::loadingScene, this, [this] {
        if (dialog)
            dialog->unbind();
    });
}

// The dialog lives as long as the program: a new scene only closes it, and it takes up that
// scene's record once the scene is ready (sceneReady).
void VRenderWiring::closeSceneWindows()
{
    if (dialog)
        dialog->close();
}

void VRenderWiring::sceneReady()
{
    if (dialog)
        dialog->rebind();
}

// Gone before the render API, into which it stores the turntable settings.
void VRenderWiring::quit()
{
    delete dialog.data();
}

VRenderDialog* VRenderWiring::renderDialog()
{
    if (!dialog) {
        dialog = new VRenderDialog(&window);
        connect(dialog, &VRenderDialog::saveIconData, &window, &VMainWindow::setIconData);
        connect(dialog, &VRenderDialog::opened, window.mainToolBar(), &VMainToolBar::renderOpened);
        connect(dialog, &VRenderDialog::closed, window.mainToolBar(), &VMainToolBar::renderClosed);
    }
    return dialog;
}

void VRenderWiring::render()
{
    VRenderDialog* shown = renderDialog();
    if (shown->isVisible()) {
        shown->hide();
        return;
    }
    shown->show();
    shown->activateWindow();
}

void VRenderWiring::addToQueue()
{
    renderDialog()->addToQueue();
}
