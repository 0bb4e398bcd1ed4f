// The master of one realtime network session: loads the scene on every slave, hands out row
// bands (by cores, or by measured frame rate), mirrors camera, settings and scene changes to
// the slaves, tags every change that makes the picture stale with a new generation, drops
// pixels of older generations and assembles the bands into published frames.
//
// A slave that fails (answers an error, or is not loaded when rendering starts) is taken out
// of the session and the bands are balanced again without it, so the frame never waits for
// rows that cannot come; the session ends when no slave is left. A slave that stops answering
// while it renders (nothing heard for SilenceMs, or three of its frame periods when longer)
// loses its band to the others; once it is heard again it is given a band again.
//
// A slave that connects once the others have loaded the scene is sent the scene; once it has
// loaded it, it is told what the others have been told (settings, environment, objects, the
// camera), given a band with the others and started, as if it had been there from the start.
// Until then it shares no rows. After the session has stopped or ended, newcomers get nothing.
#pragma once
#include "RTSessionState.h"
#include "render_api/types/VCameraRecord.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class FrameBuffer;
class RTSlave;
class RTSlaveManager;
class RTStatePacket;
struct tvkRT_settings;

class RTNetwork : public QObject
{
    Q_OBJECT

  public:
    // Milliseconds on a monotonic clock; the balance clock and the silence watch read it.
    using Clock = std::function<qint64()>;

    // A rendering slave not heard from for this long (or for three of its frame periods, when
    // that is longer) has stopped answering: slaves report their frame rate every second.
    static constexpr qint64 SilenceMs = 3000;
    // The same before the slave's first frame since rendering started or it was given a band.
    static constexpr qint64 SetupSilenceMs = 30000;
    // How often the silence of the slaves is looked at.
    static constexpr int SilenceCheckMs = 250;

    explicit RTNetwork(QObject* parent = nullptr);
    ~RTNetwork() override;

    // Facade operations.
    void loadScene(const QString& fileName);
    // A new generation; the packet goes to every slave with it as "rt_frame_id"; it is deleted.
    void sendWithFrameId(RTStatePacket* packet);
    void sendSettings(const tvkRT_settings* settings, int mask, int selector);
    void setPaused(bool paused);
    void stopRendering();
    int startRendering();
    // False when a frame is awaited: the camera waits as the pending one.
    bool setCamera(const VCameraRecord* record);
    VCameraRecord lastCamera() const { return camera; }
    void useCamera(const QString& name);
    void setResolution(int width, int height);
    float averageFps() const;
    // The published network frame (width() × height() RGB pixels), or null.
    const unsigned char* frame() const;

    // Dialog operations.
    bool isActive() const { return active; }
    bool isPaused() const { return paused; }
    bool isLoading() const { return loading; }
    QList<RTSlave*> slaves() const;
    void setSyncFrames(bool on);
    void setShowRegions(bool on);
    bool autoLoadBalance = true;

    // State the tests and the diagnostics read.
    int generation() const { return frameId; }
    int width() const { return imageWidth; }
    int height() const { return imageHeight; }
    bool cameraPending() const { return pendingCamera; }
    bool awaitingFrame() const { return frameAwaited; }
    bool firstFrameWanted() const { return wantFirstFrame; }
    // How long this slave may say nothing while it renders before its rows go to the others.
    static qint64 silenceLimit(const RTSlave* slave);
    quint16 serverPort() const;
    // The secret the slaves of this session prove themselves with.
    const QByteArray& sessionSecret() const;
    RTSlaveManager* slaveManager() const { return manager; }
    FrameBuffer* frameBuffer() const { return buffer; }
    QTimer& refreshTimerObject() { return refresher; }
    QTimer& loadBalanceTimerObject() { return *loadBalanceTimer; }
    void setClock(Clock clock);

  public slots:
    void refresh_loadbalance(bool useFPS);
    void refresh_loadbalance();
    void sendLastCamera();
    void refreshTimer();
    void newCompleteFrame();
    void onSlaveStatePacket(RTSlave* slave, const RTStatePacket* packet);
    void onSlaveFramePacket(RTSlave* slave, const QByteArray& body);
    void onSlaveDisconnected(RTSlave* slave);
    bool privateListen(int port);
    // Takes the band from every rendering slave that stopped answering.
    void checkSilentSlaves();

  signals:
    void slavesInitialized();
    void sessionAborted(const QString& cause);
    // A slave at this address was refused: its proof of the session's secret did not hold.
    void slaveRefused(const QString& address);

  private:
    void nextGeneration();
    void sendToAll(RTStatePacket* packet);
    void startRefresh(int ms);
    void checkSlavesLoaded();
    void onSlaveConnected(RTSlave* slave);
    // A slave that joined late has loaded the scene: it catches up with the others.
    void bringUpToDate(RTSlave* slave);
    void abortSession(const QString& cause);
    // Something came from the slave: a silent one is taken in again.
    void heard(RTSlave* slave);
    // How long the slave may say nothing before it has stopped answering.
    // Takes a failed slave out and balances again; false when none is left (the session ends).
    bool dropSlave(RTSlave* slave);
    bool balanceByFrameRate(const QList<RTSlave*>& slaves, float average);
    bool balanceByCores(const QList<RTSlave*>& slaves);
    // Every balance starts a new generation: bands go out again even where they stay the same,
    // or the slaves would tag their frames with the old generation and every one be dropped.
    void resendBands(const QList<RTSlave*>& slaves);
    // The slaves that share the image: all, or once rendering has started, the rendering ones.
    QList<RTSlave*> bandSlaves() const;
    // The slaves whose rate and frames count: all but those still loading the scene after
    // joining late (no rate or frames yet), which would pull the average rate and the frame
    // to meet at down to nothing.
    QList<RTSlave*> countedSlaves() const;

    RTSlaveManager* manager;
    QTimer* loadBalanceTimer;
    QTimer refresher;
    QTimer silenceWatch;
    bool wantFirstFrame = true;
    bool active = false;
    bool paused = false;
    bool loading = false;
    bool rendering = false;
    bool stopped = false; // rendering was stopped and not started again
    bool ended = false;   // the session was aborted
    bool syncFrames = false;
    FrameBuffer* buffer;
    int imageWidth = 0;
    int imageHeight = 0;
    VCameraRecord camera;
    bool cameraGiven = false; // setCamera was called: `camera` is a view of the scene
    QString usedCamera;       // the camera last switched to by name, unless a view came since
    bool pendingCamera = false;
    bool frameAwaited = false;
    int frameId = 0;
    QString sceneName;
    RTSessionState told; // what a slave joining late is to be told
    Clock now;
    qint64 balancedAt = -1; // never balanced
};
