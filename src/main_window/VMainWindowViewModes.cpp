// The view modes: full screen, presentation (no menu bar, toolbars or side docks; Escape leaves
// it) and the menu bar's window keys that take the place of its entries while it is hidden.
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VMainToolBar.h"
#include "VMainWindow.h"
#include "VMenuRegistry.h"
#include "VOptionsToolBar.h"

#include <QAction>
#include <QDockWidget>
#include <QKeyEvent>

void VMainWindow::setMenuBarShown(bool shown)
{
    // Only one of each entry and its twin key is enabled, so that no key is ever ambiguous.
    menus->setMenuBarShown(shown);
}

void VMainWindow::showFullscreen()
{
    if (context->presentationMode())
        showPresentationMode();
    context->setFullScreen(!context->fullScreen());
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
    if (context->fullScreen())
        showFullscreen();
    context->setPresentationMode(!context->presentationMode());
    context->setFullScreen(false);
    setUnifiedTitleAndToolBarOnMac(false);
    if (context->presentationMode()) {
        toolbarShownBeforePresentation = mainToolBarObject->isVisible();
        if (toolbarShownBeforePresentation) {
            mainToolBarObject->hide();
            showToolbarAction->setChecked(mainToolBarObject->isVisible());
        }
        ribbonShownBeforePresentation = optionsToolBarObject->isVisible();
        optionsToolBarObject->hide();
        setMenuBarShown(false);
        showFullScreen();
        fullscreenAction->setText(tr("Show normal"));
        // The docks at the sides go; those at the top and bottom stay as they are.
        for (QDockWidget* dock : menus->docks()) {
            const Qt::DockWidgetArea home = menus->homeArea(dock);
            if (home == Qt::LeftDockWidgetArea || home == Qt::RightDockWidgetArea)
                dock->hide();
        }
        return;
    }
    if (toolbarShownBeforePresentation) {
        // Shown meanwhile with T, it goes again.
        mainToolBarObject->setVisible(!mainToolBarObject->isVisible());
        showToolbarAction->setChecked(mainToolBarObject->isVisible());
    }
    optionsToolBarObject->setVisible(ribbonShownBeforePresentation);
    setMenuBarShown(true);
    showNormal();
    fullscreenAction->setText(tr("Show Fullscreen"));
}

void VMainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && context->presentationMode()) {
        showPresentationMode();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void VMainWindow::toggleToolbar()
{
    mainToolBarObject->setVisible(!mainToolBarObject->isVisible());
    showToolbarAction->setChecked(mainToolBarObject->isVisible());
}

void VMainWindow::toggleOptionsToolbar()
{
    optionsToolBarObject->setVisible(showRibbonAction->isChecked());
    if (VConfigurationContext* configuration = config())
        configuration->set(&VConfigurationContext::showOptionsToolbar, optionsToolBarObject->isVisible());
}
