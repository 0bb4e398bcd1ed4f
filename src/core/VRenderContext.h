// The application's owner of the realtime render API: the general API of the realtime view
// and the material-preview API, the frame-poll timer, stereo, the scene loader and start-up
// errors. Three parts of it are classes of their own, each reached through it: the realtime
// settings the user edits (VRealtimeSettings), the next final render (VFinalRenderContext) and
// the realtime network session (VNetworkRenderSession). The signals stay here, where the
// windows connect them; the edits the windows call stay here as one-line forwards.
#pragma once
#include "tvkRT_init_parm.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;
class TeskMessages;
class VBipLoaderThread;
class VContext;
class VFinalRenderContext;
class VNetworkRenderSession;
class VRealtimeSettings;
class VVRSettings;
class tvkRT_api;
struct VRender_parm;
struct LogEntry;
struct tvkRT_settings;

class VRenderContext : public QObject
{
    Q_OBJECT

  public:
    // Where the maker can be reached; ends some start-up messages.
    static const char* const kSupportAddress;
    // The largest realtime image: the largest size the settings page offers (2560 x 1600).
    // A view drawn larger (a style sheet can force any widget size) renders at this bound.
    static constexpr int kMaximumRealtimeWidth = 2560;
    static constexpr int kMaximumRealtimeHeight = 1600;
    // width x height scaled down, aspect kept, to fit the bound (unchanged when it fits).
    static QSize boundedRealtimeSize(int width, int height);

    explicit VRenderContext(VContext* context);
    ~VRenderContext() override;

    // Creates and starts the general API (instance 1) and, once, the material-preview API.
    bool initGeneralApi();
    bool initMaterialsApi();
    void shutdownApi();
    // Ends a final render and stops the realtime render threads of the general API, once; the
    // API stays until shutdownApi.
    void stopRenderThreads();
    bool ensureOutput();
    bool waitForSceneLoader();
    // Starts loading a scene file on the loader thread; refused while a load runs.
    void loadScene(const QString& file);
    void restartFramePoll(int intervalMs, bool pollNow);
    void resetFirstFrame();
    void setRealtimeResolution(int width, int height);
    void setPreviewFrameMode(bool on);
    void setGpuDisplay(bool on) { gpuDisplay = on; }
    void toggleStereo();
    void setStereo(bool enabled, float eyeDistance);
    void setPerformanceMode(bool on);
    void resetPerformanceMode();
    // The in-process render API: the one kept aside while a network session replaces it, else
    // the current one.
    tvkRT_api* localApi();
    void setScenePath(const QString& programPath) { this->programPath = programPath; }
    void loadEngineModules(tvkRT_api* api);
    void showStartupError(int code);

    // Realtime settings (getters read the current API).
    QString environmentImage();
    float environmentBrightness();
    float environmentRotation();
    void imageGammaBrightness(float& gamma, float& brightness);
    bool sharpShadows();
    bool flattenGround();
    void setBackplateVisible(bool visible);
    void setEnvironmentVisible(bool visible);
    void setEnvironmentBrightness(float val);
    void setImageGammaBrightness(float gamma, float brightness);
    void setSharpShadows(bool val);
    void setFlattenGround(bool val);
    void toggleDetailedIndirectIllumination();
    bool setEnvironmentImage(const QString& path, bool forceReload);
    bool setBackplate(const QString& path);
    void rotateEnvironment(float degrees, bool fast, bool notify);
    void resetEnvironmentRotation();
    // See VRealtimeSettings::applySettingsEdit.
    void applySettingsEdit(int undoType, uint32_t mask, const tvkRT_settings& edited, tvkRT_settings& saved);

    void emitUpdateDisplay() { emit update_display(); }
    void emitRegionRendering(bool enable, const QRect& rect) { emit regionRendering(enable, rect); }
    void emitRealtimeRegionChanged(const QRect& rect) { emit realtimeRegionChanged(rect); }
    void emitRayBounceUpdated(int value) { emit rayBounceUpdated(value, false); }
    void emitShadowQualityUpdated(float value) { emit shadowQualityUpdated(value); }
    void emitCausticsChanged(bool val) { emit causticsChanged(val); }
    void emitEnvironmentSettingsUpdated() { emit environmentSettingsUpdated(); }

    tvkRT_api* currentApi() const { return api; }
    tvkRT_api* materialPreviewApi() const { return previewApi; }
    const tvkRT_init_parm& startupRecord() const { return startup; }
    VRealtimeSettings* realtimeSettings() const { return settings.get(); }
    VFinalRenderContext* finalRender() const { return finalSide.get(); }
    VNetworkRenderSession* network() const { return networkSide.get(); }

    VRender_parm* renderOutput() const;
    void setRenderOutput(VRender_parm* parm);
    int loadResult() const { return loadResultCode; }
    int threadCount() const { return threads; }
    void setThreadCount(int count) { threads = count; }
    bool apiActive() const { return active; }
    bool isPaused() const { return paused; }
    bool firstFrameAnnounced() const { return firstFrameDone; }
    bool sceneLoaded() const { return loaded; }
    bool stereo() const { return stereoOn; }
    bool performanceMode() const;
    bool gpuDisplayEnabled() const { return gpuDisplay; }
    bool previewFrameMode() const { return previewFrames; }
    bool networkSession() const;
    void setResolutionApplied(bool on) { resolutionApplied = on; }
    // The realtime resolution last set with setRealtimeResolution.
    int realtimeWidth() const { return resolutionWidth; }
    int realtimeHeight() const { return resolutionHeight; }
    int pollInterval() const;
    VVRSettings& turntableSettings();
    // The turntable settings a scene file carries, read through a render API of its own; false
    // when the API does not start, the scene does not load or it has none.
    bool readSceneTurntableSettings(const QString& scene, VVRSettings& settings) const;
    // Hands the configured "scene" folder to the render API as the queue folder (none configured:
    // the API refuses queue jobs). Called at start-up; again after the folder changes.
    void applyQueueFolder();
    // The texture files the current scene uses, without repeats (with those of hidden objects
    // and cameras when asked).
    QStringList currentTextureFiles(bool includeHidden = false) const;
    // While the current API is busy (writing a scene): the scene's progress in percent and the
    // engine's mode text. False when it is not busy.
    bool busyProgress(int* percent, QString* mode) const;
    VBipLoaderThread* sceneLoader() const { return loader; }
    TeskMessages* messageSink() const { return sink; }

    // Makes the APIs (tests hand in their own); the default is tvkRT_create_api.
    void setApiFactory(std::function<tvkRT_api*()> factory) { makeApi = std::move(factory); }

  public slots:
    void setRenderPaused(bool pause);
    void setNURBSRendering(bool on);
    void onNetworkRTSessionStarted(tvkRT_api* network_api);
    void onNetworkRTSessionEnded();

  signals:
    void rtApiChanged();
    void check_for_new_frame(int timer_interval);
    void update_display();
    void activateWindow();
    void backplateChanged(QString name);
    void backplateVisibilityChanged(bool visible);
    void performanceModeChanged(bool on);
    void environmentImageChanged(QString name);
    void environmentImageBrightnessChanged(float val);
    void environmentImageVisibilityChanged(bool visible);
    void environmentRotationUpdated(float val);
    void environmentSettingsUpdated();
    void realtimeImageIntensityChanged(float gamma, float brightness);
    void sharpShadowsChanged(bool val);
    void flattenGroundChanged(bool val);
    void detailedIndirectIlluminationChanged(bool val);
    void causticsChanged(bool val);
    void apiInitialized();
    void apiShutdown();
    void firstFrameRendered();
    void renderPaused();
    void rayBounceUpdated(int value, bool use_in_render_dialog);
    void shadowQualityUpdated(float value);
    void realtimeResolutionChanged();
    void regionRendering(bool enable, QRect rect);
    void realtimeRegionChanged(QRect rect);
    void globalIlluminationChanged(bool enable);
    void NURBSRendering(bool on);
    // A setting of the next final render changed through finalRender().
    void renderOutputChanged();

  private slots:
    void onNewFrameTimeout();
    void bip_loader_finished();

  private:
    // Deletes the context's material manager when it works over the general API.
    void dropMaterialManager();
    void sendStereo();
    // Makes `next` the current API and points the scene at it (network sessions).
    void switchApi(tvkRT_api* next);

    tvkRT_api* api = nullptr;
    tvkRT_api* previewApi = nullptr;
    tvkRT_init_parm startup{};
    std::unique_ptr<tvkRT_init_parm> previewStartup;
    int loadResultCode = 0;
    int threads = 0;
    bool firstStart = true;
    bool active = false;
    bool renderThreadsStopped = false;
    bool paused = false;
    bool firstFrameDone = false;
    bool loaded = false;
    bool resolutionApplied = false;
    bool stereoOn = false;
    QMutex mutex;
    VContext* context;
    TeskMessages* sink = nullptr;
    QTimer* pollTimer = nullptr;
    VBipLoaderThread* loader = nullptr;
    QString programPath;
    QByteArray sceneFile;
    int resolutionWidth = 0;
    int resolutionHeight = 0;
    bool gpuDisplay = false;
    bool previewFrames = false;
    QByteArray versionText;
    std::function<tvkRT_api*()> makeApi;
    std::unique_ptr<VRealtimeSettings> settings;
    std::unique_ptr<VFinalRenderContext> finalSide;
    std::unique_ptr<VNetworkRenderSession> networkSide;
};
