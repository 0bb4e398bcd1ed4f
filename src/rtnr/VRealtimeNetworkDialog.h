// Where the user runs a realtime network session: the clusters the network queue program
// knows, a port, and the session button. Starting writes the scene for the slaves and sends a
// session job to the queue; when the queue says so, this application becomes the session
// master (RTNetwork) and hands a network render API over it to the render context, so that the
// realtime view shows the slaves' frames. Stopping ends the session and gives the render context
// its own API back before the master and the network API go.
#pragma once
#include "render_api/types/tvkRT_init_parm.h"

#include <QByteArray>
#include <QDialog>

#include <functional>

class LocalConnection;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class RTNetwork;
class VContext;
class VIntegerEdit;
class VQueueProgressDialog;
class VRealtimeNetworkDiagnosticsDialog;
class XMLPacket;
class tvkRT_api;
class tvkRT_network_api;

class VRealtimeNetworkDialog : public QDialog
{
    Q_OBJECT

  public:
    // Prepares each queue connection dialog before it runs (tests answer its waits at once).
    using QueueDialogSetup = std::function<void(VQueueProgressDialog&)>;

    static constexpr int DefaultPort = 33331;

    VRealtimeNetworkDialog(VContext* context, QWidget* parent);
    ~VRealtimeNetworkDialog() override;

    bool connectToQueue();
    // Ends any session and resets the dialog; harmless when idle.
    void stopSession();
    // Writes the current scene for the slaves; true only when the render API wrote it.
    bool generateSessionScene();
    void createNetworkApi();

    void setQueueDialogSetup(QueueDialogSetup setup) { queueDialogSetup = std::move(setup); }

    bool isSessionRunning() const { return sessionRunning; }
    int port() const { return portValue; }
    QString sessionScene() const { return sessionScenePath; }
    QString statusText() const;
    QListWidget* clusterList() const { return clusters; }
    QPushButton* sessionButton() const { return session; }
    QPushButton* refreshButton() const { return refresh; }
    QPushButton* diagnosticsButton() const { return diagnosticsOpen; }
    VIntegerEdit* portField() const { return portEdit; }
    VRealtimeNetworkDiagnosticsDialog* diagnostics() const { return diagnosticsDialog; }
    RTNetwork* master() const { return network; }
    tvkRT_network_api* facade() const { return networkApi; }
    LocalConnection* queueConnection() const { return queue; }

  signals:
    void networkRTSessionStarted(tvkRT_api* api);
    void visibleSlaveRegionsChanged(bool visible);
    void networkRTSessionEnded();

  public slots:
    void sendSlaveClusterRequest();
    void onItemSelectionChanged();
    void onRTSessionButton();
    void onItemDoubleClicked(QListWidgetItem* item);
    void xmlPacket(LocalConnection* connection, const XMLPacket* packet);
    void disconnected(LocalConnection* connection);
    void errorString(const QString& error);
    void onSlavesInitialized();
    void onSessionAborted(const QString& cause);
    // The master refused a slave at that address (its proof did not hold): the user is told.
    void onSlaveRefused(const QString& address);
    void showDiagnostics();

  private:
    // Where a window of that frame size stands beside this dialog on its screen.
    QPoint besideThis(QSize size) const;
    QString queueProgram() const;
    void prepare(VQueueProgressDialog& dialog) const;
    void forgetQueue();
    void sendToQueue(LocalConnection* connection, int type);
    bool submitSessionJob(const QString& cluster);
    void waitForSceneWrite();
    bool sceneWritten() const;
    void startMaster(LocalConnection* connection);
    void showClusters(const XMLPacket* packet);
    void setStatus(const QString& text);
    // Shows why the session failed, after any earlier failure of this session; the text stays
    // through the session's end until the user starts another.
    void showFailure(const QString& text);
    // Deletes the scene written for the slaves, if any, and forgets it.
    void removeSessionScene();

    VContext* context;
    int portValue = DefaultPort;
    bool sessionRunning = false;
    // Forgotten when a queue connection dialog that was closed disposes of it.
    LocalConnection* queue = nullptr;
    QString sessionScenePath;
    QString failureText;
    // The session's own state ("RT Session running"), shown above what went wrong.
    QString progressText;
    QByteArray startupScene;
    tvkRT_init_parm startRecord;
    tvkRT_network_api* networkApi = nullptr;
    RTNetwork* network = nullptr;

    QLabel* status;
    QListWidget* clusters;
    QPushButton* session;
    QPushButton* refresh;
    VIntegerEdit* portEdit;
    QPushButton* diagnosticsOpen;
    VRealtimeNetworkDiagnosticsDialog* diagnosticsDialog;
    QueueDialogSetup queueDialogSetup;
};
