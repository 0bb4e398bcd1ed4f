// The application context: the one object through which the parts of the application reach
// the log, the camera, the scene model and the render API.
//
// For now it only holds what the log and the camera need. The parts are attached by whoever
// makes them (start-up, tests) and are not owned here.
#pragma once
#include <QObject>

class VCameraContext;
class VLogContext;
class VUndo;
class tvkRT_api;
class tvkScene_manager;

class VContext : public QObject
{
    Q_OBJECT

  public:
    // The one context, made on the first call and never destroyed.
    static VContext* instance();

    VLogContext* log() const { return logContext; }
    VCameraContext* camera() const { return cameraContext; }
    tvkScene_manager* sceneManager() const { return sceneManagerObject; }
    VUndo* undo() const { return undoManager; }
    // The realtime render API the view uses.
    tvkRT_api* realtimeApi() const { return api; }

    void setLog(VLogContext* log) { logContext = log; }
    void setCamera(VCameraContext* camera) { cameraContext = camera; }
    void setSceneManager(tvkScene_manager* manager) { sceneManagerObject = manager; }
    void setUndo(VUndo* undo) { undoManager = undo; }
    void setRealtimeApi(tvkRT_api* realtime) { api = realtime; }

    // Whether the realtime view has shown its first frame: camera changes reach the render
    // API only from then on. Until the render context announces it, they do not.
    bool firstFrameRendered() const { return false; }
    // Realtime rendering paused: the realtime API's own state.
    bool realtimePaused() const;

    // Set while a camera drag runs.
    bool cameraMoving() const { return cameraMovingFlag; }
    void setCameraMoving(bool moving) { cameraMovingFlag = moving; }
    // Set while a final render runs; the camera then refuses moves.
    bool finalRendering() const { return finalRenderingFlag; }
    void setFinalRendering(bool running) { finalRenderingFlag = running; }

    // Announces a scene that was just loaded.
    void emitNewScene() { emit newScene(); }

  signals:
    void newScene();

  private:
    VContext() = default;

    VLogContext* logContext = nullptr;
    VCameraContext* cameraContext = nullptr;
    tvkScene_manager* sceneManagerObject = nullptr;
    VUndo* undoManager = nullptr;
    tvkRT_api* api = nullptr;
    bool cameraMovingFlag = false;
    bool finalRenderingFlag = false;
};
