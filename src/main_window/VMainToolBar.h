// The main toolbar at the bottom of the main window: import, render, screenshot and the
// dock toggles. It reflects which docks are open. Its pictures and sizes come later; for now
// it is a plain text toolbar.
#pragma once
#include <QToolBar>

class QAction;

class VMainToolBar : public QToolBar
{
    Q_OBJECT

  public:
    explicit VMainToolBar(QWidget* parent = nullptr);

    QAction* projectAction() const { return project; }
    QAction* libraryAction() const { return library; }
    QAction* timelineAction() const { return timeline; }

  public slots:
    void libraryOpened() { library->setChecked(true); }
    void libraryClosed() { library->setChecked(false); }
    void projectOpened() { project->setChecked(true); }
    void projectClosed() { project->setChecked(false); }
    void timelineOpened() { timeline->setChecked(true); }
    void timelineClosed() { timeline->setChecked(false); }
    void loftBayOpened() {}
    void loftBayClosed() {}

  signals:
    void screenshot();
    void import();
    void render();
    void toggleLibrary();
    void showLibraryPage(int page);
    void toggleProject();
    void showProjectPage(int page);
    void toggleTimeline();
    void toggleLoftBay();

  private:
    QAction* project = nullptr;
    QAction* library = nullptr;
    QAction* timeline = nullptr;
};
