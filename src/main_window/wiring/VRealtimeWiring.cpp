// The realtime view's wiring: the Render menu's realtime entries (pause, performance mode, the
// screenshot), the View menu's overlays and the stereoscopic settings, and the window keys of
// the render and camera toggles. Check marks are read afresh each time a menu opens.
#include "VCameraContext.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VFeatureWirings.h"
#include "VMainWindow.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VMoveTool.h"
#include "VRenderContext.h"
#include "VStereoscopicDialog.h"
#include "VTimelineContext.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>

namespace
{

// Turns menu entries and window keys into changes of the render context, the configuration, the
// camera mode and the timeline. The entries made in addEntries are kept as members, and the two
// aboutToShow handlers copy the current state into their check marks just before a menu opens.
// Most slots flip the value stored in a context and so work the same from an entry or a key; two
// save the entry's own check mark instead.
class VRealtimeWiring : public VFeatureWiring
{
    Q_DECLARE_TR_FUNCTIONS(VMainWindow)

  public:
    using VFeatureWiring::VFeatureWiring;

    void addEntries(VMenuRegistry& menus) override
    {
        // Both calls come before any menu can open, because the aboutToShow handlers use the
        // entries made here without checking them.
        addRenderEntries(menus);
        addViewEntries(menus);
        // Window keys without a menu entry.
        const QList<QPair<QKeySequence, void (VRealtimeWiring::*)()>> keys = {
            {QKeySequence(Qt::CTRL | Qt::Key_R), &VRealtimeWiring::environmentRotationReset},
            {QKeySequence(Qt::Key_S), &VRealtimeWiring::toggleSharpShadows},
            {QKeySequence(Qt::Key_G), &VRealtimeWiring::toggleFlattenGround},
            {QKeySequence(Qt::Key_I), &VRealtimeWiring::toggleDetailedIndirectIllumination},
            {QKeySequence(Qt::CTRL | Qt::Key_F1), &VRealtimeWiring::cameraLeftButtonTumble},
            {QKeySequence(Qt::CTRL | Qt::Key_F2), &VRealtimeWiring::cameraLeftButtonPan},
            {QKeySequence(Qt::CTRL | Qt::Key_F3), &VRealtimeWiring::cameraLeftButtonDolly}};
        // One loop serves the whole table because its slots share one signature; a new key needs
        // only a row and a member function without arguments.
        for (const auto& [key, slot] : keys)
            connect(menus.addShortcut(key), &QShortcut::activated, this, slot);
        // These two keys call the main window, so they can't be rows of the table, which holds
        // only this class's members.
        connect(menus.addShortcut(QKeySequence(Qt::CTRL | Qt::Key_E)), &QShortcut::activated, &window,
                &VMainWindow::loadEnvironment);
        connect(menus.addShortcut(QKeySequence(Qt::CTRL | Qt::Key_B)), &QShortcut::activated, &window,
                &VMainWindow::loadBackplate);
    }

  private:
    // A checkable entry at the end of the group, with its key.
    QAction* addCheck(VMenuRegistry& menus, const char* group, const QString& text, const QKeySequence& key,
                      void (VRealtimeWiring::*slot)())
    {
        // The entry starts without a meaningful check mark; the handler of its menu sets it each
        // time the menu opens.
        QAction* action = menus.addCheckAction(group, text);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
        return action;
    }

    void addRenderEntries(VMenuRegistry& menus)
    {
        using namespace VMenuIds;
        pauseAction = addCheck(menus, RenderRealtime, tr("Pause Realtime Render"),
                               QKeySequence(Qt::SHIFT | Qt::Key_P), &VRealtimeWiring::pauseRealtimeRender);
        performanceAction =
            addCheck(menus, RenderRealtime, tr("Performance Mode"), QKeySequence(Qt::ALT | Qt::Key_P),
                     &VRealtimeWiring::togglePerformanceMode);
        QAction* screenshot = menus.addAction(RenderScreenshot, tr("Save Screenshot"));
        screenshot->setShortcut(QKeySequence(Qt::Key_P));
        connect(screenshot, &QAction::triggered, &window, &VMainWindow::takeScreenshot);
        connect(menus.menu(Render), &QMenu::aboutToShow, this, &VRealtimeWiring::aboutToShowRenderMenu);
        // The key is given to a window shortcut as well and paired with the entry that has the
        // same key. Both lead to the same slot, so whichever of them takes the key press, the
        // result is the same.
        connect(menus.addShortcut(QKeySequence(Qt::SHIFT | Qt::Key_P), pauseAction), &QShortcut::activated,
                this, &VRealtimeWiring::pauseRealtimeRender);
        connect(menus.addShortcut(QKeySequence(Qt::Key_P), screenshot), &QShortcut::activated, &window,
                &VMainWindow::takeScreenshot);
    }

    void addViewEntries(VMenuRegistry& menus)
    {
        using namespace VMenuIds;
        headUpAction = addCheck(menus, ViewOverlays, tr("Heads-Up Display"), QKeySequence(Qt::Key_H),
                                &VRealtimeWiring::showHeadupDisplay);
        legendAction = addCheck(menus, ViewOverlays, tr("Show Coordinate Legend"), QKeySequence(Qt::Key_Z),
                                &VRealtimeWiring::showCoordinateLegend);
        outlinesAction =
            addCheck(menus, ViewDisplay, tr("Selection Outlines"), QKeySequence(Qt::ALT | Qt::Key_S),
                     &VRealtimeWiring::toggleSelectionOutlines);
        lightSourcesAction = addCheck(menus, ViewDisplay, tr("Show Light Sources"), QKeySequence(Qt::Key_L),
                                      &VRealtimeWiring::showLightSources);
        connect(menus.addAction(ViewStereo, tr("Stereoscopic Settings") + QStringLiteral("...")),
                &QAction::triggered, this, &VRealtimeWiring::stereoscopicSettings);
        connect(menus.menu(View), &QMenu::aboutToShow, this, &VRealtimeWiring::aboutToShowViewMenu);
        // Of the four overlay and display entries only this one also has a window shortcut, so its
        // slot can run without the entry being triggered.
        connect(menus.addShortcut(QKeySequence(Qt::Key_H), headUpAction), &QShortcut::activated, this,
                &VRealtimeWiring::showHeadupDisplay);
    }

    void aboutToShowRenderMenu()
    {
        // setChecked emits toggled but not triggered, and the slots are connected to triggered, so
        // refreshing the marks changes no setting.
        VRenderContext* render = context->renderContext();
        performanceAction->setChecked(render->performanceMode());
        pauseAction->setChecked(render->isPaused());
    }

    void pauseRealtimeRender()
    {
        VRenderContext* render = context->renderContext();
        // Flips the render context's own state and not the check mark, which may be out of date
        // while the menu is closed.
        render->setRenderPaused(!render->isPaused());
        VTimelineContext* timeline = context->timeline();
        // isPaused is read again after the change. Going from running to paused it is now true,
        // and a playing timeline stops; on resuming it is false, and the timeline is left alone.
        if (render->isPaused() && timeline && timeline->playing())
            timeline->stopPlayback();
        // The move tool is left on pausing and on resuming alike.
        if (VMoveTool* move = context->moveTool())
            move->exitMove();
    }

    void togglePerformanceMode()
    {
        VRenderContext* render = context->renderContext();
        render->setPerformanceMode(!render->performanceMode());
    }

    void aboutToShowViewMenu()
    {
        VConfigurationContext* configuration = context->configuration();
        // Without a configuration the marks keep their last state.
        if (!configuration)
            return;
        legendAction->setChecked(configuration->enableCoordinateLegend);
        // The "Selection Outlines" entry is backed by the showOpenglPreview setting, which
        // toggleSelectionOutlines writes; the two have to stay on the same field.
        outlinesAction->setChecked(configuration->showOpenglPreview);
        lightSourcesAction->setChecked(configuration->showLightSources);
        headUpAction->setChecked(configuration->enableHeadsupDisplay);
    }

    void showHeadupDisplay()
    {
        // Negates the stored value because the H shortcut can call this without Qt having flipped
        // the entry's check mark.
        if (VConfigurationContext* configuration = context->configuration())
            configuration->set(&VConfigurationContext::enableHeadsupDisplay,
                               !configuration->enableHeadsupDisplay);
        // The redraw is requested even when there is no configuration and nothing was changed.
        context->renderContext()->emitUpdateDisplay();
    }

    void showCoordinateLegend()
    {
        if (VConfigurationContext* configuration = context->configuration())
            configuration->set(&VConfigurationContext::enableCoordinateLegend,
                               !configuration->enableCoordinateLegend);
        context->renderContext()->emitUpdateDisplay();
    }

    void showLightSources()
    {
        // Qt flips a checkable entry before it emits triggered, so isChecked is already the new
        // value: a mark that was off reads true here and is saved as true.
        if (VConfigurationContext* configuration = context->configuration())
            configuration->set(&VConfigurationContext::showLightSources, lightSourcesAction->isChecked());
    }

    void toggleSelectionOutlines()
    {
        // Saves the mark as it stands after the click, as showLightSources does, so this slot
        // relies on being called by its entry.
        if (VConfigurationContext* configuration = context->configuration())
            configuration->set(&VConfigurationContext::showOpenglPreview, outlinesAction->isChecked());
    }

    void stereoscopicSettings()
    {
        VStereoscopicDialog dialog(context->configuration(), context->renderContext(), &window);
        // The dialog lives on the stack and exec blocks, so it is gone when this returns and each
        // call starts with a new one.
        dialog.exec();
    }

    void toggleSharpShadows()
    {
        VRenderContext* render = context->renderContext();
        // Reads the current value and writes its opposite, so two presses of S give back the first
        // state.
        render->setSharpShadows(!render->sharpShadows());
    }

    void toggleFlattenGround()
    {
        VRenderContext* render = context->renderContext();
        render->setFlattenGround(!render->flattenGround());
    }

    void toggleDetailedIndirectIllumination()
    {
        // Here the render context does the flip itself, so no value is read first.
        context->renderContext()->toggleDetailedIndirectIllumination();
    }
    void environmentRotationReset() { context->renderContext()->resetEnvironmentRotation(); }
    // The three camera slots set a fixed mode and toggle nothing: pressing the same key twice
    // leaves that mode on.
    void cameraLeftButtonTumble() { context->camera()->setCameraLeftButtonMode(CameraTumble); }
    void cameraLeftButtonPan() { context->camera()->setCameraLeftButtonMode(CameraPan); }
    void cameraLeftButtonDolly() { context->camera()->setCameraLeftButtonMode(CameraDolly); }

    // Null until addEntries has run. These entries are kept only to set or read their check marks;
    // the screenshot and stereoscopic entries have none and are not stored.
    QAction* pauseAction = nullptr;
    QAction* performanceAction = nullptr;
    QAction* headUpAction = nullptr;
    QAction* legendAction = nullptr;
    QAction* outlinesAction = nullptr;
    QAction* lightSourcesAction = nullptr;
};

} // namespace

VISTREL_WIRING(VRealtimeWiring, 35);
