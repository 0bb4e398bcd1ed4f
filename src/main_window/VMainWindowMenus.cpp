// The menu bar: the nine menus and their groups, which the features' wirings fill, and the
// frame's own entries: the scene-file commands of the File menu, the view modes, the toolbars
// and docking of the Window menu, with the keys that take their place while the menu bar is
// hidden.
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VMainWindow.h"
#include "VMenu.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>

// The menus and their groups are declared first, because every later entry is added by group id
// and not by position. The File menu is filled next by its own method, then the view modes,
// toolbar and docking entries are added here, with their check marks taken from the configuration.
// Last come separate window shortcuts for some of the same keys, connected to the same slots as
// the entries. A new entry therefore needs its group in a declare call before it is added.
void VMainWindow::createMenus()
{
    using namespace VMenuIds;
    // A menu at the end of the menu bar; every group but the first begins with a separator.
    auto declare = [this](const char* id, const QString& title, std::initializer_list<const char*> groups) {
        menus->addMenu(id, title, groups);
        // Starting at begin() + 1 needs a list with at least one group. Settings, with two groups,
        // gets one separator, in SettingsQuality; File, with seven, gets six.
        for (auto group = groups.begin() + 1; group != groups.end(); ++group)
            menus->addSeparator(*group);
    };
    declare(File, tr("&File"),
            {FileNew, FileOpen, FileSave, FileRevisions, FileExport, FilePlugins, FileExit});
    declare(Edit, tr("&Edit"), {EditUndo, EditGeometry, EditUnits, EditPreferences});
    declare(Environment, tr("Environment"),
            {EnvironmentEditors, EnvironmentBackground, EnvironmentGround, EnvironmentGroundShape});
    declare(Camera, tr("&Camera"),
            {CameraActive, CameraAdd, CameraProjection, CameraNavigation, CameraGuides, CameraBackplate});
    declare(Render, tr("&Render"), {RenderRealtime, RenderScreenshot, RenderNetwork, RenderFinal});
    declare(Settings, tr("Settings"), {SettingsResolution, SettingsQuality});
    declare(View, tr("&View"), {ViewSceneSets, ViewModes, ViewOverlays, ViewDisplay, ViewStereo});
    declare(Window, tr("Window"),
            {WindowToolbars, WindowDocking, WindowCloud, WindowWindows, WindowEditors, WindowStyles});
    declare(Help, tr("&Help"), {HelpManuals, HelpLearning, HelpLegal, HelpUpdates, HelpAbout});
    // Must follow the declare call for File, whose menu and groups it fills.
    createFileMenu();

    fullscreenAction = menus->addAction(ViewModes, tr("Show Fullscreen"));
    fullscreenAction->setShortcut(QKeySequence(Qt::Key_F));
    connect(fullscreenAction, &QAction::triggered, this, &VMainWindow::showFullscreen);
    QAction* presentation = menus->addAction(ViewModes, tr("Presentation Mode"));
    presentation->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F));
    connect(presentation, &QAction::triggered, this, &VMainWindow::showPresentationMode);

    VConfigurationContext* configuration = config();
    showToolbarAction = menus->addCheckAction(WindowToolbars, tr("Show Toolbar"));
    showToolbarAction->setShortcut(QKeySequence(Qt::Key_T));
    // Without a configuration the toolbar counts as shown. Setting the mark does not emit
    // triggered, so toggleToolbar is not run by it.
    showToolbarAction->setChecked(!configuration || configuration->showToolbar);
    connect(showToolbarAction, &QAction::triggered, this, &VMainWindow::toggleToolbar);
    showRibbonAction = menus->addCheckAction(WindowToolbars, tr("Show Ribbon"));
    showRibbonAction->setShortcut(QKeySequence(Qt::Key_R));
    showRibbonAction->setChecked(!configuration || configuration->showOptionsToolbar);
    connect(showRibbonAction, &QAction::triggered, this, &VMainWindow::toggleOptionsToolbar);
    // One flag sets both the mark of Enable Docking and whether Dock Windows can be chosen, so the
    // two agree from the start.
    const bool docking = !configuration || configuration->enableWindowDocking;
    QAction* enableDockingAction = menus->addCheckAction(WindowDocking, tr("Enable Docking"));
    enableDockingAction->setChecked(docking);
    connect(enableDockingAction, &QAction::triggered, this, &VMainWindow::enableDocking);
    dockWindowsAction = menus->addAction(WindowDocking, tr("Dock Windows"));
    dockWindowsAction->setEnabled(docking);
    connect(dockWindowsAction, &QAction::triggered, this, &VMainWindow::forceDocking);

    // Each key here repeats the setShortcut of its action above, and the two have to be changed
    // together. Qt treats a key claimed by two active shortcuts as ambiguous and triggers neither,
    // so only one of each pair may be active at a time.
    const QList<QPair<QKeySequence, std::pair<QAction*, void (VMainWindow::*)()>>> twins = {
        {QKeySequence(Qt::Key_F), {fullscreenAction, &VMainWindow::showFullscreen}},
        {QKeySequence(Qt::SHIFT | Qt::Key_F), {presentation, &VMainWindow::showPresentationMode}},
        {QKeySequence(Qt::Key_T), {showToolbarAction, &VMainWindow::toggleToolbar}}};
    for (const auto& [key, twin] : twins)
        connect(menus->addShortcut(key, twin.first), &QShortcut::activated, this, twin.second);
}

// Entries appear within a group in the order they are added, so Open Recent follows Open because
// both go to FileOpen. Submenus are added through their menuAction(), which lets them sit in a
// group like any plain entry.
void VMainWindow::createFileMenu()
{
    using namespace VMenuIds;
    QAction* newEntry = menus->addAction(FileNew, tr("&New..."));
    newEntry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(newEntry, &QAction::triggered, this, &VMainWindow::newFile);
    QAction* open = menus->addAction(FileOpen, tr("&Open..."));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this, &VMainWindow::openFile);

    QMenu* file = menus->menu(File);
    recentMenu = new VMenu(tr("Open Recent"), this);
    menus->addAction(FileOpen, recentMenu->menuAction());
    // A fixed number of entries is made once, and they start hidden with placeholder texts, "File
    // 0" for the first. All of them share one slot and the connection passes no index, so
    // openRecentFile has to find out for itself which entry was chosen.
    for (int i = 0; i < kRecentActionCount; ++i) {
        QAction* action = recentMenu->addAction(tr("File %1").arg(i));
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &VMainWindow::openRecentFile);
        recentFileActions << action;
    }
    // The tooltip is taken down both on the menu's own hideTooltip signal and when the menu
    // closes, so it does not outlast the menu.
    connect(recentMenu, &QMenu::hovered, this, &VMainWindow::showRecentFileTooltip);
    connect(recentMenu, &VMenu::hideTooltip, this, &VMainWindow::hideRecentFileTooltip);
    connect(recentMenu, &QMenu::aboutToHide, this, &VMainWindow::hideRecentFileTooltip);

    QAction* save = menus->addAction(FileSave, tr("&Save"));
    save->setShortcut(QKeySequence::Save);
    // The lambda fixes the argument: connected directly, a slot taking a bool would receive the
    // checked flag of triggered, which is false for a plain entry.
    connect(save, &QAction::triggered, this, [this] { saveFile(true); });
    QAction* saveAs = menus->addAction(FileSave, tr("Save As..."));
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    connect(saveAs, &QAction::triggered, this, &VMainWindow::saveasFile);
    connect(menus->addAction(FileSave, tr("Save Package...")), &QAction::triggered, this,
            &VMainWindow::saveBundle);
    connect(menus->addAction(FileRevisions, tr("Revision Manager...")), &QAction::triggered, this,
            &VMainWindow::revisionManager);

    // The File menu is the parent, so it deletes this submenu; the recent menu above belongs to
    // the window instead.
    auto* exportMenu = new VMenu(tr("Export"), file);
    menus->addAction(FileExport, exportMenu->menuAction());
    exportMenu->addAction(tr("&Export to OBJ..."), this, &VMainWindow::exportToOBJ);
    exportMenu->addAction(tr("&Export to ZPR..."), this, &VMainWindow::exportToZPR);
    exportMenu->addAction(tr("&Export to STL..."), this, &VMainWindow::exportToSTL);

    QAction* exit = menus->addAction(FileExit, tr("E&xit"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Leaving goes through close(), so the window gets its usual close event and can still refuse.
    connect(exit, &QAction::triggered, this, &QWidget::close);
    // Comes after the loop above, which creates the recent entries and puts them in
    // recentFileActions.
    refreshRecentActions();
}
