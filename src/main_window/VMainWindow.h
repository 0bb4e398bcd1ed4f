// The application's one top-level window and its composition root: the frame (menu bar,
// toolbars, dock areas, view modes), the central realtime view and the menu registry. Each
// feature makes its docks and windows and adds its entries from a wiring of its own (wiring/),
// which the window makes and runs without naming it. The window carries the scene-file
// commands (open, new, import, save, packages, revisions, export) and the realtime size.
#pragma once
#include "VStartupOptions.h"

#include <QMainWindow>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QTranslator>

#include <memory>

class QAction;
class QDockWidget;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class VAbstractProgressBar;
class VCentralWidget;
class VCloudDragCursor;
class VConfigurationContext;
class VContext;
class VFeatureWirings;
class VLanguagePlugin;
class VLogWindow;
class VMainToolBar;
class VMainWindowDrops;
class VMenu;
class VMenuRegistry;
class VOptionsToolBar;
class VRevisionManager;
struct VExport_parm;
struct VImport_parm;

class VMainWindow : public QMainWindow
{
    Q_OBJECT

  public:
    static constexpr int kRecentActionCount = 10;

    VMainWindow(const QString& programPath, const VStartupOptions& options);
    ~VMainWindow() override;

    // The frame's parts, which the features' wirings and the tests use.
    VCentralWidget* centralView() const { return centralWidgetObject; }
    VMainToolBar* mainToolBar() const { return mainToolBarObject; }
    VOptionsToolBar* optionsToolBar() const { return optionsToolBarObject; }
    VMenuRegistry* menuRegistry() const { return menus.get(); }
    VFeatureWirings& features() const { return *wirings; }
    VMainWindowDrops* drops() const { return dropHandler; }
    VAbstractProgressBar* progressBar() const { return progress; }
    QTimer* startupProgressTimer() { return &progressTimerObject; }
    // Whether the dock is in view: floating or docked alone, or the current tab of its group.
    bool isDockOnTop(QDockWidget* dock) const;

    // Whether the program may quit; with askQuit the user confirms it. Going on stops the
    // render API.
    bool confirmQuit(bool askQuit);
    // Runs one import into the scene through the core's import session; true on success.
    bool import(VImport_parm& parm);
    // Start-up state.
    const QString& fileFilter() const { return fileFilterText; }
    // The open and import dialogs' filter: "All Formats", one entry per format and "All Files",
    // each listing only the readable patterns given.
    static QString file_filter_for(const QStringList& readable);
    // Whether the scene holds no model yet (a new scene, or its geometry cleared).
    bool newSceneFlag() const;
    bool startupDone() const { return startupFinished; }
    const QString& startPackage() const { return startPackagePath; }
    const VStartupOptions& startupOptions() const { return options; }

    // Scene files.
    void addRecentFile(const QString& path);
    void removeRecentFile(const QString& path);
    QList<QAction*> recentActions() const { return recentFileActions; }
    QWidget* recentFileTooltip() const { return recentTooltip; }
    void setPackageSaving(bool on) { packageSaving = on; }
    // Writes the scene file; false when it was not written.
    bool saveScene(const QString& path, bool pruneRevisions, bool makeRevision);
    // The "Save changes" question: go on (saved or discarded), cancelled, or the chosen save
    // failed (which the callers treat as cancelled).
    enum class SaveChanges { Go, Cancelled, SaveFailed };
    SaveChanges askSaveChanges(const QString& text);
    void addOldVersionSearchPaths(const QString& path, int majorVersion);
    // The step after the revision manager was accepted: saves, reverts the scene file,
    // reopens it with the next revision number and saves again; false when nothing reverted.
    bool revertToRevision(VRevisionManager& dialog);
    // The 3D-print export's writing step once the options are chosen: the meshes of the
    // visible objects with realtime rendering paused; false when nothing was written.
    bool writePrintExport(const QString& path, const VExport_parm& parm);

    // Fits a requested realtime size to the screen: true when it was reduced.
    bool adjust_resolution(uint& width, uint& height, uint& heightOut, bool fitToScreen);
    bool canAcceptDrop(const QMimeData* data) const;
    void previewCloudObject(QPoint position);

    // The interface language's name of a QLocale::Language: "german", "french", ... or "english".
    static QString localeLanguageName(int qlocaleLanguage);
    // The title as text, without the placeholder of the unsaved-changes mark.
    QString titleWithoutMark() const;

  public slots:
    void adjustTitle();
    void forceDocking();
    void enableDocking(bool enabled);
    void desktopResized(int) {}
    void closeWelcomeWindow();
    // Imports the CAD link connection that is waiting; true when the import went through.
    bool liveLinkImport();

    // View modes and the toolbars.
    void setMenuBarShown(bool shown);
    void showFullscreen();
    void showPresentationMode();
    void toggleToolbar();
    void toggleOptionsToolbar();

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
    void showRecentFileTooltip(QAction* action);
    void hideRecentFileTooltip();
    // Runs the revision manager and reverts to the chosen revision.
    void revisionManager();
    // File > Save Package...: saves the scene and packs it with its image files.
    void saveBundle();
    // Unpacks a scene package and posts the opening of its scene; its path, empty for none.
    QString openBundle(const QString& path);
    // File > Export: OBJ through the render API, STL for 3D printing; ZPR is not available.
    void exportToOBJ();
    void exportToSTL();
    void exportToZPR();
    void exportTo3D(const QString& filter);
    // Choose and load an environment or backplate image; a new backplate may set the aspect.
    void loadEnvironment();
    void loadBackplate();
    void updateBackplate(const QString& path);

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
    void restoreViewSize(int width, int height);
    void takeScreenshot();
    void setIconData();

    // Interface language: from the system locale once when none is set, or as chosen.
    void detectLanguage();
    void setLanguage(const QString& language);

    // Drops on the realtime view, forwarded to the drop handler, which keeps the drag's state.
    void dragEnter(QDragEnterEvent* event, const QWidget* view);
    void dragMove(QDragMoveEvent* event, const QWidget* view);
    void dragLeave(QDragLeaveEvent* event, const QWidget* view);
    void drop(QDropEvent* event, const QWidget* view);
    void hoverColorMenu(QAction* action);
    void resetCloudDrag(bool abort);

    // Slots of the wirings, for the callers that reach them through the window: the cloud
    // plug-in's "show window" report and the plug-in menu items that upload renderings.
    void showLoftBay();
    void uploadRenderingsToGrabCAD();

  signals:
    void reload();
    // For the features that follow the scene: another scene is to be opened (before the "save
    // changes" question), then loaded; saved under a new name; a new unit; a backplate's aspect.
    void closingScene();
    void loadingScene();
    void sceneRenamed();
    void sceneUnitsChanged();
    void backplateAspectKept();

  protected:
    // Deferred file actions: FileOpen (116), 1001 (the realtime size again), 1002 (open a scene),
    // 1005 (import), 1006 (package), 1007 (environment); the cloud reports 3000 to 3004.
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Escape leaves presentation mode.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // A new backplate's aspect: taken by the view inside the window when the view follows the
    // window's size, else by the window sized around the view.
    void letterboxPlate(double plateAspect);
    void sizeWindowToPlate(int width, QSizeF plate);
    void keepWithinScreen();
    // The window's size as it was closed, kept across runs and given back at the first scene.
    void saveWindowLayout();
    void restoreWindowSize();
    VConfigurationContext* config() const;
    // The title's mark: shown while closing the scene would ask to save it.
    void markUnsavedChanges();
    // Stores the recent list and writes it to disk when it changed.
    void keepRecentFiles(const QStringList& recent);
    void checkResourceFolders();
    bool askForFolder(const QString& label, QString& folder);
    void createToolBars();
    // Declares the nine menus and their groups, and adds the frame's own entries.
    void createMenus();
    void createFileMenu();
    void connectFeatures();
    // Stops playback and closes the features' windows that work on the scene.
    void closeSceneWindows();
    void refreshRecentActions();
    void importUriAtStart();
    void showSaveProgress();
    // True (after telling the user) while a save runs: quitting, opening, importing and
    // closing would take the render API away from under it.
    bool refusedWhileSaving();
    // The import session's dialogs and announcements (VMainWindowImport.cpp).
    void connectImportSession();
    void disconnectImportSession();
    // Tells the plug-ins that follow scene saves (not package saves) that one was written.
    void announceSceneSaved(const QString& path);
    void announcePackageSaved(const QString& package, const QString& scene);
    bool sceneHasUnsavedChanges(bool needPolygons) const;
    void pruneRevisions(const QString& sceneFile);
    void showWindowMode();
    void runStartupImports(bool& imported);
    // After a start file that could not be opened: the program goes on as started without one.
    void startWithoutFile();
    // Grows or shrinks the window by what the central widget, as the layout gave it
    // `laidOut`, lacks of `wanted`, so the view gets exactly that size.
    void resizeAroundCentralWidget(QSize wanted, QSize laidOut);

    VContext* context;
    QString programPath;
    VStartupOptions options;
    VMainToolBar* mainToolBarObject = nullptr;
    VOptionsToolBar* optionsToolBarObject = nullptr;
    VCentralWidget* centralWidgetObject = nullptr;
    VLogWindow* logWindow = nullptr;
    // The menus and their groups, the docks and the window shortcuts; the features' wirings.
    std::unique_ptr<VMenuRegistry> menus;
    std::unique_ptr<VFeatureWirings> wirings;
    VMainWindowDrops* dropHandler = nullptr;
    VCloudDragCursor* cloudCursor = nullptr;

    // The frame's own entries whose check marks or texts change.
    QAction* fullscreenAction = nullptr;
    QAction* showToolbarAction = nullptr;
    QAction* showRibbonAction = nullptr;
    QAction* dockWindowsAction = nullptr;
    bool toolbarShownBeforePresentation = false;
    bool ribbonShownBeforePresentation = false;

    VMenu* recentMenu = nullptr;
    QList<QAction*> recentFileActions;
    QPointer<QWidget> recentTooltip;
    VAbstractProgressBar* progress = nullptr;
    QTimer progressTimerObject;
    // The engine tells of changes only when asked: the title's unsaved-changes mark asks it.
    QTimer modifiedPoll;
    QString fileFilterText;
    QString startPackagePath;
    bool startupFinished = false;
    // Set at the first frame of the program's first scene; later scenes keep the window's size.
    bool firstSceneShown = false;
    bool packageSaving = false;
    // Set for the length of a save (nested saves keep it set).
    bool savingScene = false;

    QTranslator translator;
    QTranslator qtTranslator;
    std::unique_ptr<VLanguagePlugin> languagePlugin;
    bool languageDetected = false;
};
