// The row of large picture buttons at the bottom of the main window: the cloud window,
// import, the library and project windows (each with a page menu), the animation timeline,
// the render dialog and the screenshot. The toggle buttons follow the windows they control
// through the opened/closed slots. Its context menu chooses the icon size and whether text is
// shown under the icons ("toolbar_size", "toolbar_show_text").
#pragma once
#include "VLibraryWindow.h"
#include "VProjectWindow.h"

#include <QButtonGroup>
#include <QMenu>
#include <QToolBar>

class VConfigurationContext;
class VMainToolButton;

class VMainToolBar : public QToolBar
{
    Q_OBJECT

  public:
    enum ButtonId {
        CloudButton,
        ImportButton,
        LibraryButton,
        ProjectButton,
        AnimationButton,
        RenderButton,
        ScreenshotButton
    };

    // The configuration gives the icon size and text style and receives the user's choices;
    // without one the defaults (32, text shown) are used and nothing is stored.
    explicit VMainToolBar(VConfigurationContext* configuration = nullptr);

    VMainToolButton* button(int id) const;
    QMenu* libraryPageMenu() { return &libraryMenu; }
    QMenu* projectPageMenu() { return &projectMenu; }
    QWidget* leadingSpacerWidget() const { return leadingSpacer; }
    QWidget* trailingSpacerWidget() const { return trailingSpacer; }

    void setRenderEnabled(bool enabled);
    void setAnimationEnabled(bool enabled);
    void setScreenshotEnabled(bool enabled);
    void setButtonIconSize(const QSize& size);
    void setButtonStyle(Qt::ToolButtonStyle style);
    void layoutButtons();
    // The size menu of the context menu, filled for the current state (shown by the
    // context-menu handler; tests read it).
    void fillSizeMenu(QMenu& menu);

  public slots:
    void libraryOpened();
    void libraryClosed();
    void projectOpened();
    void projectClosed();
    void timelineOpened();
    void timelineClosed();
    void loftBayOpened();
    void loftBayClosed();
    void renderOpened();
    void renderClosed();
    void adjustLayout(Qt::Orientation orientation);
    void topLevel(bool floating);
    void libraryMenuTriggered(QAction* action);
    void projectMenuTriggered(QAction* action);

  signals:
    void screenshot();
    void toggleLibrary();
    void showLibraryPage(VLibraryWindow::PAGETYPE page);
    void toggleProject();
    void showProjectPage(VProjectWindow::PAGETYPE page);
    void toggleTimeline();
    void toggleLoftBay();
    void import();
    void render();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void buildButtons();
    QWidget* makeSpacer();
    void setChecked(int id, bool checked);
    void chooseIconSize(int size);
    void toggleText();

    VConfigurationContext* configuration;
    QButtonGroup buttonGroup;
    QWidget* leadingSpacer = nullptr;
    QWidget* trailingSpacer = nullptr;
    QMenu libraryMenu;
    QMenu projectMenu;
};
