// The application context: the one object that creates and owns every sub-context and
// manager of the application, and through which the parts of the application reach each
// other.
#pragma once
#include <QObject>
#include <QSize>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

#include "VImportHost.h"

class QLibrary;
class VCameraContext;
class VCloudPlugin;
class VColorManagement;
class VConfigurationContext;
class VLibraryContext;
class VLogContext;
class VMaterialPreviewGate;
class VMaterialTemplateManager;
class VMoveTool;
class VPerspectiveTool;
class VPixmapCache;
class VPluginContext;
class VQueryServer;
class VRealtimeContext;
class VRenderContext;
class VSelection;
class VTimelineContext;
class VUndo;
struct VImport_parm;
struct VUndo_elem;
class tvkImport_manager;
class VImportSession;
class tvkMaterial_manager;
class tvkRT_api;
class tvkScene_manager;

// One user-interface language: key, English name, program and Qt translation files, and the
// language's own name.
struct LanguageEntry {
    QString key;
    QString englishName;
    QString programFile;
    QString qtFile;
    QString nativeName;
};

class VContext : public QObject, public VImportHost
{
    Q_OBJECT

  public:
    static constexpr int kMajorVersion = 5;

    // The one context, made on the first call.
    static VContext* instance();
    // Deletes the context (at the end of main, after the main window), so the parts are
    // destroyed in their order and the configuration saves itself. A later instance() makes
    // a fresh one.
    static void destroyInstance();

    // Builds every sub-context and manager in their fixed order. Once per process.
    void initialize();
    // Loads the cloud-sharing plug-in from the application folder; ends the process on failure.
    void loadLoftBayPlugin();
    void buildLanguageTable();
    void loadStyleSheet();
    // Registers the configured library folders, creates the image caches and the material
    // template store. Once, by the main window.
    void setupLibraryFolders();

    // The folder the program runs from (where the cloud-sharing plug-in is looked for).
    QString applicationFolder() const;
    void setApplicationFolder(const QString& folder) { applicationFolderOverride = folder; }

    VLogContext* log() const { return logContext; }
    VCameraContext* camera() const { return cameraContext; }
    tvkScene_manager* sceneManager() const { return sceneManagerObject; }
    VUndo* undo() const { return undoManager; }
    VRenderContext* renderContext() const { return renderContextObject; }
    // The configuration file's values; none in a headless context without one.
    VConfigurationContext* configuration() const { return configurationObject; }
    VCloudPlugin* cloudPlugin() const { return cloudPluginObject; }
    VTimelineContext* timeline() const { return timelineContext; }
    VRealtimeContext* realtime() const { return realtimeContext; }
    VPluginContext* plugins() const { return pluginContext; }
    VLibraryContext* library() const { return libraryContext; }
    VSelection* selection() const { return selectionObject; }
    VMoveTool* moveTool() const { return moveToolObject; }
    VPerspectiveTool* perspectiveTool() const { return perspectiveToolObject; }
    VImport_parm* defaultImportOptions() const { return importOptions; }
    VMaterialTemplateManager* materialTemplates() const { return materialTemplateStore; }
    VColorManagement* colorManagement() const { return colorManagementObject; }
    VPixmapCache* thumbnailCache() const { return thumbnailCacheObject; }
    VQueryServer* queryServer() const { return queryServerObject; }
    tvkMaterial_manager* materialManager() const { return materialManagerObject; }
    tvkImport_manager* importManager() const { return importManagerObject; }
    // Runs imports and the CAD link's transfers on the GUI thread.
    VImportSession* importSession() const { return importSessionObject; }
    const QVector<LanguageEntry>& languages() const { return languageTable; }
    // The languages that can be chosen: English, and each whose translation file ships in the
    // "translations" folder of the application folder.
    QVector<LanguageEntry> availableLanguages() const;
    const QString& modelFileFilter() const { return modelFilter; }

    // The realtime render API the view uses: the render context's current one, else the one
    // attached with setRealtimeApi (tests).
    tvkRT_api* realtimeApi() const;

    // Parts attached by whoever made them (tests); not owned.
    void setLog(VLogContext* log) { logContext = log; }
    void setCamera(VCameraContext* camera) { cameraContext = camera; }
    // A new manager (a scene opened over another) is announced while the one before still
    // lives: whoever follows its tree model lets go of that model's nodes and follows the new one.
    void setSceneManager(tvkScene_manager* manager);
    void setUndo(VUndo* undo) { undoManager = undo; }
    void setRealtimeApi(tvkRT_api* realtime) { api = realtime; }
    void setRenderContext(VRenderContext* context) { renderContextObject = context; }
    void setSelection(VSelection* selection) { selectionObject = selection; }
    // Replaces the template store (not deleted here; the context deletes the one it holds).
    void setMaterialTemplates(VMaterialTemplateManager* store) { materialTemplateStore = store; }
    void setTimeline(VTimelineContext* timeline) { timelineContext = timeline; }
    void setRealtime(VRealtimeContext* realtime) { realtimeContext = realtime; }
    void setConfiguration(VConfigurationContext* configuration) { configurationObject = configuration; }
    void setColorManagement(VColorManagement* management) { colorManagementObject = management; }
    void setPlugins(VPluginContext* plugins) { pluginContext = plugins; }
    void setImportManager(tvkImport_manager* manager) { importManagerObject = manager; }
    void setCloudPlugin(VCloudPlugin* plugin) { cloudPluginObject = plugin; }
    void setMoveTool(VMoveTool* tool) { moveToolObject = tool; }
    // Owned from here on (made by tvkMaterial_manager::create).
    void setMaterialManager(tvkMaterial_manager* manager);

    // Whether the realtime view has shown its first frame: camera changes reach the render
    // API only from then on.
    bool firstFrameRendered() const;
    // Realtime rendering paused by the user.
    bool realtimePaused() const;

    // Set while a camera drag runs.
    bool cameraMoving() const { return cameraMovingFlag; }
    void setCameraMoving(bool moving) { cameraMovingFlag = moving; }
    // Set while a final render runs; the camera then refuses moves.
    bool finalRendering() const { return finalRenderingFlag; }
    void setFinalRendering(bool running) { finalRenderingFlag = running; }
    // The unit of print sizes in the render dialog (0 inch, 1 cm); kept while the program runs.
    int printUnit() const { return printUnitValue; }
    void setPrintUnit(int unit) { printUnitValue = unit; }

    bool verbose() const { return verboseFlag; }
    void setVerbose(bool on) { verboseFlag = on; }
    bool noFileGiven() const { return noFileFlag; }
    void setNoFileGiven(bool on) { noFileFlag = on; }
    // When set, the scene loader prints how long each of its steps took.
    bool loaderTiming() const { return loaderTimingFlag; }
    void setLoaderTiming(bool on) { loaderTimingFlag = on; }
    // Animation time of the render settings; written by the scene loader.
    float renderTime() const { return renderTimeValue; }
    void setRenderTime(float seconds) { renderTimeValue = seconds; }
    int sceneCounter() const { return perSceneCounter; }
    // One more frame shown by the realtime view (the per-scene counter).
    void countFrame() { ++perSceneCounter; }
    // The timeline restarts the count at 1 when it takes an updated scene's time.
    void setSceneCounter(int count) { perSceneCounter = count; }

    // State of the realtime view that other parts read.
    // The view draws float frames on the graphics card (its float pipeline started).
    bool gpuDisplayActive() const { return gpuDisplayActiveFlag; }
    void setGpuDisplayActive(bool on) { gpuDisplayActiveFlag = on; }
    // Set while the render API is exchanged (a network session ends): the view draws nothing.
    bool apiSwitching() const { return apiSwitchingFlag; }
    void setApiSwitching(bool on) { apiSwitchingFlag = on; }
    bool fullScreen() const { return fullScreenFlag; }
    // Aids the realtime view draws: the composition grid (0 none, 1 quarters, 2 thirds,
    // 3 halves) and the ground grid. The ground-grid flag is also reachable for a check box
    // bound to it.
    int cameraGridKind() const { return cameraGrid; }
    void setCameraGridKind(int kind) { cameraGrid = kind; }
    bool groundGridVisible() const { return groundGrid; }
    void setGroundGridVisible(bool on) { groundGrid = on; }
    bool* groundGridFlag() { return &groundGrid; }
    void setFullScreen(bool on) { fullScreenFlag = on; }
    // The view keeps the aspect ratio (height / width) when it follows the window.
    bool keepAspect() const { return keepAspectRatio; }
    void setKeepAspect(bool on) { keepAspectRatio = on; }
    double aspectRatio() const { return realtimeAspectRatio; }
    void setAspectRatio(double heightOverWidth) { realtimeAspectRatio = heightOverWidth; }
    // The view stays at the realtime resolution instead of following the window.
    bool resolutionLocked() const { return lockResolution; }
    void setResolutionLocked(bool on) { lockResolution = on; }
    // Set while the scene page or an element selection dialog shows: clicks in the view select.
    bool sceneSelectionShown() const { return sceneSelectionShownFlag; }
    void setSceneSelectionShown(bool on) { sceneSelectionShownFlag = on; }
    // Set once the user confirmed quitting.
    bool quitting() const { return quittingFlag; }
    void setQuitting(bool on) { quittingFlag = on; }
    // Started with "-debugmode".
    bool debugMode() const { return debugModeFlag; }
    void setDebugMode(bool on) { debugModeFlag = on; }

    // The window's presentation mode, kept while the main window resizes itself.
    bool presentationMode() const { return presentationFlag; }
    void setPresentationMode(bool on) { presentationFlag = on; }
    // Set while a long operation drives the renderer itself (the animation preview): the
    // realtime view then leaves its drawing alone.
    bool busy() const { return busyFlag; }
    void setBusy(bool on) { busyFlag = on; }
    // Set while a scene file loads, and while an import runs.
    bool loading() const { return loadingFlag; }
    void setLoading(bool on) { loadingFlag = on; }
    bool importRunning() const { return importFlag; }
    void setImportRunning(bool on) override { importFlag = on; }
    // The size of the desktop the main window fits the realtime view into.
    QSize desktopSize() const { return desktop; }
    void setDesktopSize(const QSize& size) { desktop = size; }
    // The main window, once it registered itself (null before and in headless runs).
    QObject* mainWindow() const { return mainWindowObject; }
    void setMainWindow(QObject* window) { mainWindowObject = window; }
    // A short message for the user (status line).
    const QString& statusMessage() const { return statusText; }
    void setStatusMessage(const QString& text)
    {
        statusText = text;
        emit statusMessageChanged(text);
    }

    // Drags over the realtime view: the hint the view's overlay draws (0 none, 1 and 3 the
    // view's own drags, 2 "Set Backplate"); set while a material editor's texture file dialog
    // is open (drags are then refused); set while a drag preview, the colour menu or the
    // texture-type dialog runs (the material editor then ignores refreshMaterial).
    int dropHint() const { return dropHintValue; }
    void setDropHint(int hint) { dropHintValue = hint; }
    // A short message the realtime view shows at its bottom right for `ms` milliseconds from
    // its first paint.
    const QString& popupMessage() const { return popupText; }
    int popupTime() const { return popupMilliseconds; }
    void setPopupMessage(const QString& text, int ms = 4000)
    {
        popupText = text;
        popupMilliseconds = ms;
    }
    // Set while the pivot selection dialog is open: the view marks the selected parts' pivots.
    bool pivotSelectionActive() const { return pivotSelectionFlag; }
    void setPivotSelectionActive(bool on) { pivotSelectionFlag = on; }
    // Set while the turntable wizard picks the parts its rotation centre is taken from.
    bool rotationCentrePicking() const { return rotationCentrePickFlag; }
    void setRotationCentrePicking(bool on) { rotationCentrePickFlag = on; }
    // Set while the template scene selection dialog shows: the picked nodes are the selection.
    bool nodePicking() const { return nodePickFlag; }
    void setNodePicking(bool on) { nodePickFlag = on; }
    bool fileDialogOpen() const { return fileDialogOpenFlag; }
    void setFileDialogOpen(bool open) { fileDialogOpenFlag = open; }
    bool dragPreviewActive() const { return dragPreviewActiveFlag; }
    void setDragPreviewActive(bool active) { dragPreviewActiveFlag = active; }
    // The material a Shift-click or the view's Copy Material took (-1: none yet); the pastes
    // give it to other parts.
    // Material ids are the scene's own: a new scene clears the copy.
    int copiedMaterialId() const { return copiedMaterial; }
    void setCopiedMaterialId(int id) { copiedMaterial = id; }

    const QString& fileName() const { return sceneFileName; }
    void setFileName(const QString& name);

    // Per-scene counter to 0, then newScene(). Any thread.
    void emitNewScene();
    void emitOpenTimelineWindow() { emit openTimelineWindow(); }
    void emitUndoAction(VUndo_elem* elem) { emit undoAction(elem); }
    void restartFramePoll(int intervalMs, bool pollNow);

  signals:
    void sceneManagerChanged();
    void sceneUpdated();
    void newScene();
    void animationModule(bool val);
    void openTimelineWindow();
    void filenameUpdated();
    void undoAction(VUndo_elem* elem);
    void statusMessageChanged(const QString& text);

  public:
    // What an import needs of the core (VContextImport.cpp).
    tvkRT_api* importApi() override;
    void activateCamera(const char* name) override;
    void fitCameraToBox(const double min[3], const double max[3]) override;
    tvkGroup* activeSceneSetGroup() override;
    bool liveLinkImport() override;
    void clearForImport(bool newScene) override;
    void rebuildSceneTree() override;
    bool stopTimelinePlayback() override;
    void startTimelinePlayback() override;
    void prepareModelImport() override;
    void modelImported() override;
    bool queryCamera(double* position, double* direction, double* up) override;
    std::vector<VQueryNode> querySceneNodes() override;
    bool writeMaterialInfo(qint64 id, QXmlStreamWriter& writer) override;
    VMaterialPreviewJob materialPreviewJob(qint64 id, int size) override;
    void stopMaterialPreview() override;

  private:
    VContext();
    ~VContext() override;

    void fail(const QString& text);

    QString modelFilter;
    VRenderContext* renderContextObject = nullptr;
    VConfigurationContext* configurationObject = nullptr;
    VTimelineContext* timelineContext = nullptr;
    VRealtimeContext* realtimeContext = nullptr;
    VPluginContext* pluginContext = nullptr;
    VLogContext* logContext = nullptr;
    VCloudPlugin* cloudPluginObject = nullptr;
    VLibraryContext* libraryContext = nullptr;
    VSelection* selectionObject = nullptr;
    VCameraContext* cameraContext = nullptr;
    VMoveTool* moveToolObject = nullptr;
    VImport_parm* importOptions = nullptr;
    VPerspectiveTool* perspectiveToolObject = nullptr;
    VMaterialTemplateManager* materialTemplateStore = nullptr;
    VColorManagement* colorManagementObject = nullptr;
    VUndo* undoManager = nullptr;
    VPixmapCache* thumbnailCacheObject = nullptr;
    VQueryServer* queryServerObject = nullptr;
    // The query server's previews, which render on its worker thread with the realtime API.
    std::shared_ptr<VMaterialPreviewGate> previewGate;
    QString sceneFileName = QStringLiteral("startup.bip");
    bool importFlag = false;
    bool verboseFlag = true;
    bool noFileFlag = false;
    bool keepAspectRatio = true;
    bool lockResolution = false;
    bool presentationFlag = false;
    bool loadingFlag = false;
    bool busyFlag = false;
    QObject* mainWindowObject = nullptr;
    QSize desktop;
    QString statusText;
    double realtimeAspectRatio = 1.0;
    int perSceneCounter = 0;
    tvkMaterial_manager* materialManagerObject = nullptr;
    tvkScene_manager* sceneManagerObject = nullptr;
    tvkImport_manager* importManagerObject = nullptr;
    VImportSession* importSessionObject = nullptr;
    QVector<LanguageEntry> languageTable;
    float renderTimeValue = 0.0f;
    bool finalRenderingFlag = false;
    int printUnitValue = 0;
    bool loaderTimingFlag = false;
    bool cameraMovingFlag = false;
    bool gpuDisplayActiveFlag = false;
    bool apiSwitchingFlag = false;
    bool fullScreenFlag = false;
    int cameraGrid = 0;
    bool groundGrid = false;
    bool sceneSelectionShownFlag = false;
    bool quittingFlag = false;
    bool debugModeFlag = false;
    int dropHintValue = 0;
    QString popupText;
    int popupMilliseconds = 4000;
    bool pivotSelectionFlag = false;
    bool rotationCentrePickFlag = false;
    bool nodePickFlag = false;
    bool fileDialogOpenFlag = false;
    bool dragPreviewActiveFlag = false;
    std::atomic<int> copiedMaterial{-1};
    bool initialized = false;
    // Parts this context made and so deletes (the attached ones are not).
    bool ownsParts = false;
    // The cloud plug-in's library handle. Deleting the handle leaves the library loaded (the
    // plug-in's object lives in it), so it is owned here like any other part.
    std::unique_ptr<QLibrary> cloudLibrary;
    tvkRT_api* api = nullptr;
    QString applicationFolderOverride;
};
