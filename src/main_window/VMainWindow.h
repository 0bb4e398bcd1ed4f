// The application's one top-level window and its composition root: it creates the docks,
// the toolbars and the realtime view, connects the features, loads the start scene and
// carries the scene-file commands (open, new, import, save, save as), screenshots and the
// realtime resolution.
#pragma once
#include "VStartupOptions.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QTranslator>

#include <memory>

class QAction;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class VMainWindowDrops;
class QDockWidget;
class QMenu;
class VAbstractProgressBar;
class VCentralWidget;
class VConfigurationContext;
class VContext;
class VHotkeyDialog;
class VLanguagePlugin;
class VLibraryWindow;
class VLogWindow;
class VMenu;
class VMenuRegistry;
class VProjectMenus;
class QShortcut;
class QUrl;
class QDialog;
class QKeySequence;
class VMainToolBar;
class VOptionsToolBar;
class VProjectWindow;
class VRealtimeNetworkDialog;
class VRenderDialog;
class VTimelineWindow;
class VRevisionManager;
class VCameraPage;
class VScenePage;
class VSettingsPage;
class VEnvironmentPage;
struct VExport_parm;
struct VImport_parm;
class tvkImport_manager;
class tvkRT_api;

class VMainWindow : public QMainWindow
{
    Q_OBJECT

  public:
    static constexpr int kRecentActionCount = 10;
    // The local manual beside the program.
    static QString manualPath();

    VMainWindow(const QString& programPath, const VStartupOptions& options);
    ~VMainWindow() override;

    // Whether the program may quit; with askQuit the user confirms it. Going on stops the
    // render API.
    bool confirmQuit(bool askQuit);
    // Runs one import into the scene; true on success.
    bool import(VImport_parm& parm);
    void addRecentFile(const QString& path);
    void removeRecentFile(const QString& path);

    // Read by tests and by the preferences: the parts the window made.
    VCentralWidget* centralView() const { return centralWidgetObject; }
    VProjectWindow* projectWindow() const { return projectDock; }
    // The project window's Settings page (null while the window has none).
    VSettingsPage* settingsPage() const;
    // The project window's Environment page (null while the window has none).
    VEnvironmentPage* environmentPage() const;
    // The project window's Camera page (null while the window has none).
    VCameraPage* cameraPage() const;
    VLibraryWindow* libraryWindow() const { return libraryDock; }
    VTimelineWindow* timelineWindow() const { return timelineDock; }
    VMainToolBar* mainToolBar() const { return mainToolBarObject; }
    // The menus, their groups and the docks, which the features' wiring adds to.
    VMenuRegistry* menuRegistry() const { return menus.get(); }
    VOptionsToolBar* optionsToolBar() const { return optionsToolBarObject; }
    QWidget* styleSheetEditorWindow() const { return styleSheetEditor; }
    VAbstractProgressBar* progressBar() const { return progress; }
    QTimer* startupProgressTimer() { return &progressTimerObject; }
    const QString& fileFilter() const { return fileFilterText; }
    bool newSceneFlag() const { return newScene; }
    bool startupDone() const { return startupFinished; }
    const QString& startPackage() const { return startPackagePath; }
    const VStartupOptions& startupOptions() const { return options; }
    QList<QAction*> recentActions() const { return recentFileActions; }
    void setPackageSaving(bool on) { packageSaving = on; }
    // Set by "clear geometry"; read and reset by the next import.
    void setGeometryCleared(bool on) { geometryCleared = on; }

    // Fits a requested realtime size to the screen: true when it was reduced.
    bool adjust_resolution(uint& width, uint& height, uint& heightOut, bool fitToScreen);
    // Writes the scene file; false when it was not written.
    bool saveScene(const QString& path, bool pruneRevisions, bool makeRevision);
    // The "Save changes" question: go on (saved or discarded), cancelled, or the chosen save
    // failed (which the callers treat as cancelled).
    enum class SaveChanges { Go, Cancelled, SaveFailed };
    SaveChanges askSaveChanges(const QString& text);
    void addOldVersionSearchPaths(const QString& path, int majorVersion);
    // The 3D-print export's writing step once the options are chosen: the meshes of the
    // visible objects with realtime rendering paused; false when nothing was written.
    bool writePrintExport(const QString& path, const VExport_parm& parm);

  public slots:
    void adjustTitle();
    void forceDocking();
    void enableDocking(bool enabled);
    void toggleProject();
    void showProjectPage(int page);
    void editMaterial();
    void editCamera();
    void toggleLibrary();
    void showLibraryPage(int page);
    void toggleTimeline();
    void showScenePage();
    void desktopResized(int) {}
    void closeWelcomeWindow();
    // Imports the CAD link connection that is waiting; true when the import went through.
    bool liveLinkImport();
    // Edit > Preferences: runs the preferences dialog and what follows a save.
    void preferenceDialog();

    // Menu bar. The Environment and Camera slots forward to the project window's menus.
    void undo();
    void aboutToShowEditMenu();
    void aboutToShowEnvironmentMenu();
    void environmentMenuTriggered(QAction* action);
    void aboutToShowEnvironmentBackgroundMenu();
    void environmentBackgroundMenuTriggered(QAction* action);
    void aboutToShowCameraMenu();
    void aboutToShowCameraListMenu();
    void cameraListMenuTriggered(QAction* action);
    void aboutToShowCameraGridMenu();
    void cameraGridMenuTriggered(QAction* action);
    // Shift+N and "Next Camera": the camera page steps to the next camera.
    void nextCamera();
    void aboutToShowRenderMenu();
    void pauseRealtimeRender();
    void togglePerformanceMode();
    void aboutToShowSettingsMenu();
    // N: switches NURBS rendering over to the other state.
    void toggle_nurbs();
    void aboutToShowViewMenu();
    void aboutToShowModelSetMenu();
    void modelSetsAction(QAction* action);
    void showHeadupDisplay();
    void showCoordinateLegend();
    void showLightSources();
    void toggleSelectionOutlines();
    void showProjectPageAction(QAction* action);
    void showLibraryPageAction(QAction* action);
    // M: the library window on its Materials page, or away.
    void toggleMaterials();
    void toggleToolbar();
    void toggleOptionsToolbar();
    void manual();
    void showLog();

    // Scene units and geometry.
    void aboutToShowEditSceneUnitsMenu();
    void editSceneUnitsMenuTriggered(QAction* action);
    void clearGeometry();
    void aboutToShowEditAddGeometryMenu();
    void editAddGeometryMenuTriggered(QAction* action);
    void addGroundPlane();
    void selectionMove();
    void selectionDuplicate();
    void selectionDelete();
    void selectionHide();
    void selectionUnhide();

    // View modes and the toggles the window shortcuts reach.
    void setMenuBarShown(bool shown);
    void showFullscreen();
    void showPresentationMode();
    void togglePlayback();
    void cameraLeftButtonTumble();
    void cameraLeftButtonPan();
    void cameraLeftButtonDolly();
    void toggleSharpShadows();
    void toggleFlattenGround();
    void toggleDetailedIndirectIllumination();
    void showEnvironment();
    void showColorBackground();
    void showBackplate();
    void environmentRotationReset();

    // Scene files.
    bool openBIP(const QString& path);
    void newFile();
    void openFile();
    void importFile();
    bool importFile(const QString& path, bool showDialog = true);
    void onOpenFileEvent(const QString& path);
    bool saveFile(bool makeRevision = true);
    bool saveasFile();
    void setup_file_filter();
    void openRecentFile();

    // Start scene and first frame.
    void start_bip_loader();
    void progressTimer();
    void firstFrameInitialization();
    void done_loading_bip();

    // Screenshot and realtime resolution.
    void setResolution(int width, int height, bool fitToScreen);
    void setResolution(int width, int height) { setResolution(width, height, false); }
    // Applies a resolution undo step: the resize it causes records no new step.
    void restoreResolution(int width, int height);
    void takeScreenshot();
    void setIconData();

    // Geometry export (File > Export): OBJ through the render API, STL for 3D printing; ZPR
    // is not available.
    void exportToOBJ();
    void exportToSTL();
    void exportToZPR();
    void exportTo3D(const QString& filter);

    // Small dialogs: the stereoscopic settings (modal) and the style-sheet editor (made once,
    // kept, shown without blocking).
    void stereoscopicSettings();

    // Update check: automatic (at most about once every six days) and on request.
    void check_for_updates();
    void check_for_updates_explicit();
    void checkForUpdates(bool force, bool automatic);
    // Interface language: chosen once per run from the system locale when none is configured;
    // setLanguage stores one. Both reload the language plug-in.
    void detectLanguage();
    void setLanguage(const QString& language);
    // The language name of a QLocale::Language: "german", "french", ... or "english".
    static QString localeLanguageName(int qlocaleLanguage);
    void openStyleSheetEditor();

    // ---- Recent-file tooltips, backup revisions, deferred file events, scene packages ----
  public slots:
    void showRecentFileTooltip(QAction* action);
    void hideRecentFileTooltip();
    // Runs the revision manager and reverts to the chosen revision.
    void revisionManager();
    // Choose and load an environment or backplate image; a new backplate sets the realtime
    // size to its aspect (when configured so).
    void loadEnvironment();
    void loadBackplate();
    void updateBackplate(const QString& path);
    // File > Save Package...: saves the scene and packs it with its image files.
    void saveBundle();
    // Unpacks a scene package into the content folders or one chosen folder and posts the
    // opening of its scene; the scene path, empty when nothing is opened.
    QString openBundle(const QString& path);

  public:
    // The step after the revision manager was accepted: saves, reverts the scene file,
    // reopens it with the next revision number and saves again; false when nothing reverted.
    bool revertToRevision(VRevisionManager& dialog);
    QWidget* recentFileTooltip() const { return recentTooltip; }

  protected:
    // Deferred file actions: FileOpen (116), 1001 (the realtime size applied again), 1002
    // (open a scene), 1005 (import), 1006 (open a package), 1007 (environment image).
    bool event(QEvent* event) override;

  public:
    // The cursor of a cloud drag: the fetched object's thumbnail, 128 pixels wide, once it is there.
    void showCloudThumbnailCursor();

  private:
    // Cloud-sharing reports (3000 to 3004); false for a progress report without a current object.
    bool cloudEvent(QEvent* event);
    void connectCloudObjects();
    void setCloudCursor(const QPixmap& pixmap);
    QPixmap downloadingCursor() const;
    QPixmap progressCursor(int percent) const;
    void connectRecentTooltips();
    void connectDeferredActions();
    void announcePackageSaved(const QString& package, const QString& scene);
    QPointer<QWidget> recentTooltip;
    // ---- end of the block ----

    // ---- Drops on the realtime view (VMainWindowDrop.cpp); the work is done by the drop
    // handler, which keeps the state of the current drag.
  public slots:
    void dragEnter(QDragEnterEvent* event, const QWidget* view);
    void dragMove(QDragMoveEvent* event, const QWidget* view);
    void dragLeave(QDragLeaveEvent* event, const QWidget* view);
    void drop(QDropEvent* event, const QWidget* view);
    void hoverColorMenu(QAction* action);
    void resetCloudDrag(bool abort);

  public:
    bool canAcceptDrop(const QMimeData* data) const;
    void previewCloudObject(QPoint position);
    VMainWindowDrops* drops() const { return dropHandler; }

  private:
    void connectDrops();
    VMainWindowDrops* dropHandler = nullptr;
    // ---- end of drops

  signals:
    void reload();

  protected:
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Escape leaves presentation mode.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    VConfigurationContext* config() const;
    // Hides the backplate and shows the environment or the plain colour, as one undo step.
    void showBackground(bool environmentShown);
    void checkResourceFolders();
    bool askForFolder(const QString& label, QString& folder);
    void createToolBars();
    void createDockWindows();
    // Hands the library context the library window's maker and the library dialogs.
    void installLibraryWindow();
    void placeDockWindows();
    void createMenus();
    // One builder per menu, so that later commands add their entries where they belong.
    void createFileMenu();
    void createEditMenu();
    // The Environment and Camera menus, which the project window fills.
    void addProjectMenus();
    void createRenderMenu();
    void createSettingsMenu();
    void createViewMenu();
    void createWindowMenu();
    void createHelpMenu();
    // Inserts the plug-in entries of one insertion point (1 to 7); insertedEntries counts the
    // entries plug-ins added so far (separators included).
    void addPluginMenuItems(int menuNumber, int point, int& insertedEntries, QMenu* menu);
    void createShortcuts();
    void createSceneUnitsMenu(QMenu* edit);
    void createAddGeometryMenu(QMenu* edit);
    // The abbreviation of a unit factor in messages (" units" for an unlisted one).
    static QString unitAbbreviation(float factor);
    // A checkable entry appended to the menu.
    static QAction* addCheckAction(QMenu* menu, const QString& text);
    // A window shortcut; one with a menu twin starts disabled and is switched with the menu bar.
    // Without a slot the caller connects it.
    QShortcut* addShortcut(const QKeySequence& key, void (VMainWindow::*slot)(), QAction* twin = nullptr);
    void createExportMenu();
    void connectFeatures();
    void closeSceneWindows();
    void refreshRecentActions();
    bool isDockOnTop(QDockWidget* dock) const;
    void importUriAtStart();
    void showSaveProgress();
    // True (after telling the user) while a save runs: quitting, opening, importing and
    // closing would take the render API away from under it.
    bool refusedWhileSaving();
    // The import's steps after its thread (VMainWindowImport.cpp).
    void waitForImportThread(const VImport_parm& parm);
    void takeImportOutcome(const VImport_parm& parm, const tvkImport_manager& manager, tvkRT_api* api);
    void rebuildTreeAfterImport();
    // Tells the plug-ins that follow scene saves (not package saves) that one was written.
    void announceSceneSaved(const QString& path);
    bool sceneHasUnsavedChanges(bool needPolygons) const;
    void pruneRevisions(const QString& sceneFile);
    void showWindowMode();
    void runStartupImports(bool& imported);

    VContext* context;
    QString programPath;
    VStartupOptions options;
    VMainToolBar* mainToolBarObject = nullptr;
    VOptionsToolBar* optionsToolBarObject = nullptr;
    QMenu* fileMenu = nullptr;
    VMenu* recentMenu = nullptr;
    VMenu* exportMenu = nullptr;
    QAction* exportObjAction = nullptr;
    QAction* exportZprAction = nullptr;
    QAction* exportStlAction = nullptr;
    // The menus and their groups, and the docks.
    std::unique_ptr<VMenuRegistry> menus;
    VProjectMenus* projectMenus = nullptr;
    // The Cameras submenu's entry, made anew at each opening, and its twin key.
    QAction* nextCameraAction = nullptr;
    QShortcut* nextCameraShortcut = nullptr;
    QMenu* sceneSetMenu = nullptr;
    QAction* saveAction = nullptr;
    QAction* saveAsAction = nullptr;
    QAction* undoAction = nullptr;
    QAction* pauseAction = nullptr;
    QAction* performanceAction = nullptr;
    QAction* screenshotAction = nullptr;
    // Settings menu: check marks read afresh when it opens.
    QAction* lockAspectAction = nullptr;
    QAction* lockResolutionAction = nullptr;
    QAction* selfShadowsAction = nullptr;
    QAction* globalIlluminationAction = nullptr;
    QAction* groundIlluminationAction = nullptr;
    QAction* focusedCausticsAction = nullptr;
    QAction* renderNurbsAction = nullptr;
    QAction* motionBlurAction = nullptr;
    QAction* headUpAction = nullptr;
    QAction* legendAction = nullptr;
    QAction* outlinesAction = nullptr;
    QAction* lightSourcesAction = nullptr;
    QAction* showToolbarAction = nullptr;
    QAction* showRibbonAction = nullptr;
    QAction* enableDockingAction = nullptr;
    QAction* dockWindowsAction = nullptr;
    QAction* projectAction = nullptr;
    QAction* animationAction = nullptr;
    QAction* materialsAction = nullptr;
    QAction* fullscreenAction = nullptr;
    QMenu* sceneUnitsMenu = nullptr;
    QMenu* addGeometryMenu = nullptr;
    QList<QAction*> sceneUnitActions;
    QAction* presentationAction = nullptr;
    // Menu entries and the window shortcuts that take their keys while the menu bar is hidden.
    QList<QPair<QAction*, QShortcut*>> menuTwins;
    bool toolbarShownBeforePresentation = false;
    bool ribbonShownBeforePresentation = false;
    QList<QAction*> recentFileActions;
    VCentralWidget* centralWidgetObject = nullptr;
    VProjectWindow* projectDock = nullptr;
    VTimelineWindow* timelineDock = nullptr;
    VLibraryWindow* libraryDock = nullptr;
    // Made here while the library context makes none; the context deletes its own.
    bool ownsLibraryDock = false;
    VLogWindow* logWindow = nullptr;
    QPointer<QWidget> materialTemplateEditor;
    QPointer<VRealtimeNetworkDialog> networkDialog;
    QPointer<VRenderDialog> renderDialog;
    QPointer<QWidget> turntableWizard;
    QPointer<QWidget> styleSheetEditor;
    VAbstractProgressBar* progress = nullptr;
    QTimer progressTimerObject;
    QString fileFilterText;
    bool newScene = false;
    bool startupFinished = false;
    bool packageSaving = false;
    // Set for the length of a save (nested saves keep it set).
    bool savingScene = false;

    bool geometryCleared = false;
    QTranslator translator;
    std::unique_ptr<VLanguagePlugin> languagePlugin;
    bool languageDetected = false;
    QTranslator qtTranslator;
    QString startPackagePath;

    // ---- Help dialogs: the hot-key card (made once, shown and hidden by K), about and
    // disclaimers (modal, made at each opening).
  public slots:
    void hotkeys();
    void aboutDialog();
    void disclaimerDialog();

  public:
    VHotkeyDialog* hotkeyDialog() const { return hotkeyCard; }

  private:
    VHotkeyDialog* hotkeyCard = nullptr;

    // ---- Windows of final renders (VMainWindowRender.cpp): the render dialog, made on first
    // use and shared by every entry that needs it, the realtime network dialog, the turntable
    // wizard and the material-template editor.
  public slots:
    // Render... (Ctrl+P): hides a visible render dialog, else shows and activates it.
    void render();
    void addToQueue();
    void realtimeNetworkRendering();
    // VistrelVR... (V): hides a visible turntable wizard, else restarts and shows it.
    void vr();
    void editMaterialTemplates();

  public:
    // The windows made on first use; null until then.
    VRenderDialog* renderDialogWindow() const;
    VRealtimeNetworkDialog* networkDialogWindow() const;
    QWidget* turntableWizardWindow() const { return turntableWizard; }
    QWidget* materialTemplateEditorWindow() const;

  public:
    // The project window's Scene page (null while the window has none).
    VScenePage* scenePage() const;

  private:
    // View > Scene Sets (VMainWindowSceneSets.cpp): the two stepping entries stay, the list
    // after them is rebuilt on every opening.
    void createSceneSetMenu(QMenu* view);
    void connectNextSceneSetKey(QShortcut* shortcut);
    QAction* nextSceneSetAction = nullptr;
    QAction* previousSceneSetAction = nullptr;

  private:
    VRenderDialog* ensureRenderDialog();
    void connectRenderWindows();
    QAction* renderAction = nullptr;
    QAction* vrAction = nullptr;

    // ---- The cloud-sharing dock (VMainWindowLoftBay.cpp): made by the cloud plug-in, placed
    // when first shown.
  public slots:
    // Window > Vistrel Cloud... and the main toolbar: hides a visible cloud dock, else shows it.
    void toggleLoftBay();
    // Shows and raises the cloud dock, after a login when nobody is logged in.
    void showLoftBay();
    // Hands renderings the user picks to the plug-in that uploads them to GrabCAD.
    void uploadRenderingsToGrabCAD();

  public:
    // Null when the plug-in has no dock.
    QDockWidget* cloudDockWindow() const;

  private:
    void createCloudDock();
    QPointer<QDockWidget> cloudDock;
    bool cloudDockPlaced = false;

    // ---- Web pages of the Help menu (VMainWindowHelp.cpp), opened by the desktop's browser.
  public:
    enum class WebPage { OnlineManual, Tutorials, Webinars, Quicktips, Quickstart };
    static QUrl webPageUrl(WebPage page);

  public slots:
    void online_manual();
    void tutorials();
    void webinars();
    void quicktips();
    // The training page; no menu entry reaches it.
    void quickstart();
};
