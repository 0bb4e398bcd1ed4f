// The timeline window's wiring: the dock at the bottom, Window > Animation... (A), the toolbar's
// timeline button, the core's request to open the window, and playback on Shift+Space.
#include "VContext.h"
#include "VFeatureWirings.h"
#include "VMainToolBar.h"
#include "VMainWindow.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VRenderContext.h"
#include "VTimelineContext.h"
#include "VTimelineWindow.h"

#include <QAction>
#include <QShortcut>

namespace
{

class VTimelineWiring : public VFeatureWiring
{
    Q_DECLARE_TR_FUNCTIONS(VMainWindow)

  public:
    using VFeatureWiring::VFeatureWiring;
    // dock is null until createWindows runs, and deleting null has no effect.
    ~VTimelineWiring() override { delete dock; }

    // Has to run before addEntries, connectFeatures and placeDocks, which use dock without testing
    // it for null.
    void createWindows() override
    {
        dock = new VTimelineWindow(context, &window);
        // QMainWindow matches docks to a saved layout by object name, so changing this name loses
        // the placement stored under it.
        dock->setObjectName(QStringLiteral("VTimelineWindow"));
        dock->setAllowedAreas(Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
        connect(dock, &VTimelineWindow::forceDocking, &window, &VMainWindow::forceDocking);
    }

    void addEntries(VMenuRegistry& menus) override
    {
        menus.addDock(dock, Qt::BottomDockWidgetArea, Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
        QAction* entry = menus.addAction(VMenuIds::WindowWindows, tr("Animation") + QStringLiteral("..."));
        entry->setShortcut(QKeySequence(Qt::Key_A));
        connect(entry, &QAction::triggered, this, &VTimelineWiring::toggleTimeline);
        connect(menus.addShortcut(QKeySequence(Qt::Key_A), entry), &QShortcut::activated, this,
                &VTimelineWiring::toggleTimeline);
        // This key has no menu entry behind it, unlike A above.
        connect(menus.addShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Space)), &QShortcut::activated, this,
                &VTimelineWiring::togglePlayback);
    }

    void connectFeatures() override
    {
        VMainToolBar* toolbar = window.mainToolBar();
        connect(toolbar, &VMainToolBar::toggleTimeline, this, &VTimelineWiring::toggleTimeline);
        connect(dock, &VTimelineWindow::opened, toolbar, &VMainToolBar::timelineOpened);
        connect(dock, &VTimelineWindow::closed, toolbar, &VMainToolBar::timelineClosed);
        // Goes to open and not to toggleTimeline, so that a request made while the dock is visible
        // does not hide it.
        connect(context, &VContext::openTimelineWindow, dock, &VTimelineWindow::open);
    }

    void placeDocks() override
    {
        // restoreDockWidget tells whether the window's restored layout knew this dock, so the
        // dock's own geometry is loaded only when it was known and is floating.
        if (window.restoreDockWidget(dock) && dock->isFloating())
            dock->loadGeometry();
        window.addDockWidget(Qt::BottomDockWidgetArea, dock);
        // The dock starts hidden whatever the saved layout said; the menu entry, its key, the
        // toolbar button or the context's request shows it.
        dock->hide();
    }

    void toggleTimeline()
    {
        if (dock->isVisible())
            dock->hide();
        else
            dock->open();
    }

    // Shift+Space: stops a running playback, else starts one unless rendering is paused.
    void togglePlayback()
    {
        VTimelineContext* timeline = context->timeline();
        if (!timeline)
            return;
        // Stopping is tested before the pause, so a running playback can still be stopped while
        // rendering is paused; only starting one is refused then.
        if (timeline->playing())
            timeline->stopPlayback();
        else if (!context->renderContext()->isPaused())
            timeline->beginPlayback();
    }

  private:
    VTimelineWindow* dock = nullptr;
};

} // namespace

VISTREL_WIRING(VTimelineWiring, 60);
