// Window-level shortcuts, the full-screen and presentation modes, and the small render and
// view toggles the shortcuts and menus reach.
#include "VCameraContext.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VLibraryWindow.h"
#include "VMainToolBar.h"
#include "VMenuRegistry.h"
#include "VMainWindow.h"
#include "VOptionsToolBar.h"
#include "VProjectWindow.h"
#include "VRenderContext.h"
#include "VTimelineContext.h"
#include "VUndo.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenuBar>
#include <QShortcut>

// Binds the window's keys and moves the window between normal, full-screen and presentation
// display. createShortcuts registers the keys through addShortcut, which pairs a key that a menu
// entry also carries with that entry in menuTwins. setMenuBarShown decides which half of a pair is
// live, and both mode switches call it. The mode flags live in the context, and each switch leaves
// the other mode first, so the two are not on together. The smaller slots pass a change on to the
// render, camera or timeline context.
QShortcut* VMainWindow::addShortcut(const QKeySequence& key, void (VMainWindow::*slot)(), QAction* twin)
{
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    // With a null slot the shortcut comes back unconnected, and the caller has to connect it.
    if (slot)
        connect(shortcut, &QShortcut::activated, this, slot);
    // A paired shortcut starts disabled, which suits a menu bar that is shown; setMenuBarShown
    // swaps the two later.
    if (twin) {
        // The menu entry carries the same key while the menu bar is shown.
        shortcut->setEnabled(false);
        menuTwins.append({twin, shortcut});
    }
    return shortcut;
}

// The menu actions must exist by now: a twin that is still null counts as no twin, so its shortcut
// would stay enabled beside the menu entry and the key would be ambiguous. Keys without a twin
// work whether or not the menu bar is shown.
void VMainWindow::createShortcuts()
{
    addShortcut(QKeySequence(Qt::Key_F), &VMainWindow::showFullscreen, fullscreenAction);
    addShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F), &VMainWindow::showPresentationMode, presentationAction);
    addShortcut(QKeySequence(Qt::Key_Space), &VMainWindow::toggleProject, projectAction);
    addShortcut(QKeySequence(Qt::Key_H), &VMainWindow::showHeadupDisplay, headUpAction);
    addShortcut(QKeySequence(Qt::SHIFT | Qt::Key_P), &VMainWindow::pauseRealtimeRender, pauseAction);
    addShortcut(QKeySequence(Qt::Key_P), &VMainWindow::takeScreenshot, screenshotAction);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), &VMainWindow::render, renderAction);
    addShortcut(QKeySequence(Qt::Key_V), &VMainWindow::vr, vrAction);
    addShortcut(QKeySequence(Qt::Key_A), &VMainWindow::toggleTimeline, animationAction);
    // The receiver is the scene page, not this window, so the slot is null and the connection is
    // made separately.
    connectNextSceneSetKey(addShortcut(QKeySequence(Qt::SHIFT | Qt::Key_M), nullptr, nextSceneSetAction));
    addShortcut(QKeySequence(Qt::Key_T), &VMainWindow::toggleToolbar, showToolbarAction);
    addShortcut(QKeySequence(Qt::Key_M), &VMainWindow::toggleMaterials, materialsAction);
    addShortcut(QKeySequence(Qt::Key_N), &VMainWindow::toggle_nurbs);
    nextCameraShortcut =
        addShortcut(QKeySequence(Qt::SHIFT | Qt::Key_N), &VMainWindow::nextCamera, nextCameraAction);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), &VMainWindow::environmentRotationReset);
    addShortcut(QKeySequence(Qt::Key_S), &VMainWindow::toggleSharpShadows);
    addShortcut(QKeySequence(Qt::Key_G), &VMainWindow::toggleFlattenGround);
    addShortcut(QKeySequence(Qt::Key_I), &VMainWindow::toggleDetailedIndirectIllumination);
    addShortcut(QKeySequence(Qt::Key_E), &VMainWindow::showEnvironment);
    addShortcut(QKeySequence(Qt::Key_B), &VMainWindow::showBackplate);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), &VMainWindow::loadEnvironment);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), &VMainWindow::loadBackplate);
    addShortcut(QKeySequence(Qt::Key_C), &VMainWindow::showColorBackground);
    addShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Space), &VMainWindow::togglePlayback);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1), &VMainWindow::cameraLeftButtonTumble);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2), &VMainWindow::cameraLeftButtonPan);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3), &VMainWindow::cameraLeftButtonDolly);
}

void VMainWindow::setMenuBarShown(bool shown)
{
    // Only one of each pair is enabled, so that no key is ever ambiguous; an entry whose window
    // is not built yet stays disabled, and so does its key.
    for (const auto& [action, shortcut] : menuTwins) {
        action->setEnabled(shown);
        shortcut->setEnabled(!shown && !menus->isUnbuilt(action));
    }
    menuBar()->setVisible(shown);
}

void VMainWindow::showFullscreen()
{
    // Leaving presentation also clears the full-screen flag, so the toggle below then turns it on:
    // F pressed in presentation leads to full screen, not to the normal window.
    if (context->presentationMode())
        showPresentationMode();
    context->setFullScreen(!context->fullScreen());
    // The menu bar stays in full screen too, so the menu entries keep their keys in both
    // directions.
    setMenuBarShown(true);
    setUnifiedTitleAndToolBarOnMac(false);
    if (context->fullScreen()) {
        showFullScreen();
        fullscreenAction->setText(tr("Show normal"));
    } else {
        showNormal();
        fullscreenAction->setText(tr("Show Fullscreen"));
    }
}

void VMainWindow::showPresentationMode()
{
    // The call back into showFullscreen goes no deeper, because the presentation flag is still off
    // here. It clears the full-screen flag and restores the normal window before presentation
    // begins.
    if (context->fullScreen())
        showFullscreen();
    context->setPresentationMode(!context->presentationMode());
    context->setFullScreen(false);
    setUnifiedTitleAndToolBarOnMac(false);
    if (context->presentationMode()) {
        // Visibility has to be read before hiding, as the way out relies on it.
        toolbarShownBeforePresentation = mainToolBarObject->isVisible();
        if (toolbarShownBeforePresentation) {
            mainToolBarObject->hide();
            showToolbarAction->setChecked(mainToolBarObject->isVisible());
        }
        ribbonShownBeforePresentation = optionsToolBarObject->isVisible();
        optionsToolBarObject->hide();
        // Hands the paired keys to the shortcuts; without this, Shift+F could not end the mode
        // once the menu bar is gone.
        setMenuBarShown(false);
        showFullScreen();
        fullscreenAction->setText(tr("Show normal"));
        libraryDock->hide();
        projectDock->hide();
        return;
    }
    // A toolbar that was hidden before presentation is left as it is now, so one brought up with T
    // in the meantime stays.
    if (toolbarShownBeforePresentation) {
        // Shown meanwhile with T, it goes again.
        mainToolBarObject->setVisible(!mainToolBarObject->isVisible());
        showToolbarAction->setChecked(mainToolBarObject->isVisible());
    }
    // The options toolbar, by contrast, goes back to its stored state whatever happened in
    // between.
    optionsToolBarObject->setVisible(ribbonShownBeforePresentation);
    setMenuBarShown(true);
    showNormal();
    fullscreenAction->setText(tr("Show Fullscreen"));
}

// Escape ends presentation only; in plain full screen it goes to the base class like other keys.
void VMainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && context->presentationMode()) {
        showPresentationMode();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// Stopping works even while rendering is paused, but starting does not. Without a timeline the key
// does nothing.
void VMainWindow::togglePlayback()
{
    VTimelineContext* timeline = context->timeline();
    if (!timeline)
        return;
    if (timeline->playing())
        timeline->stopPlayback();
    else if (!context->renderContext()->isPaused())
        timeline->beginPlayback();
}

void VMainWindow::cameraLeftButtonTumble()
{
    context->camera()->setCameraLeftButtonMode(CameraTumble);
}

void VMainWindow::cameraLeftButtonPan()
{
    context->camera()->setCameraLeftButtonMode(CameraPan);
}

void VMainWindow::cameraLeftButtonDolly()
{
    context->camera()->setCameraLeftButtonMode(CameraDolly);
}

// The current value is read back from the render context on each press, so no copy here can go
// stale.
void VMainWindow::toggleSharpShadows()
{
    VRenderContext* render = context->renderContext();
    render->setSharpShadows(!render->sharpShadows());
}

void VMainWindow::toggleFlattenGround()
{
    VRenderContext* render = context->renderContext();
    render->setFlattenGround(!render->flattenGround());
}

void VMainWindow::toggleDetailedIndirectIllumination()
{
    context->renderContext()->toggleDetailedIndirectIllumination();
}

void VMainWindow::showEnvironment()
{
    showBackground(true);
}

void VMainWindow::showColorBackground()
{
    showBackground(false);
}

// The backplate goes off in both cases; the argument decides only whether the environment or the
// plain colour is left. Without an undo object the flags are still written, just not grouped.
void VMainWindow::showBackground(bool environmentShown)
{
    // Both flags change in one undo step: undoing gives back the background as it was, never
    // the half-way state between the two writes.
    VUndo* undo = context->undo();
    if (undo)
        undo->beginGroup();
    context->renderContext()->setBackplateVisible(false);
    context->renderContext()->setEnvironmentVisible(environmentShown);
    if (undo)
        undo->endGroup();
}

void VMainWindow::showBackplate()
{
    // The environment background stays as it was.
    context->renderContext()->setBackplateVisible(true);
}

void VMainWindow::environmentRotationReset()
{
    context->renderContext()->resetEnvironmentRotation();
}
