// The local query server: other programs of the user ask this instance about its camera, its
// objects and its materials over TCP on the loopback; the instance announces itself (title,
// version, process id, CAD link and query ports) to the local daemon, which tells them where it
// is. Everything runs on the GUI thread but the CAD link port, which the listener thread sets,
// and the material previews, which render on a worker thread of their own, one at a time.
// A client's requests are outside input: their commands wait in a queue of their own and are
// answered one at a time, a client after another, between the window's own events; a request
// holds a bounded number of commands, and a client that leaves its answers unread past a bound
// is dropped with what it still asked. A client whose preview renders waits for it, its later
// commands behind it; the other clients go on being answered.
#pragma once
#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;
class QTcpServer;
class QTcpSocket;
class QXmlStreamWriter;
class VImportHost;
struct VQueryNode;

class VQueryServer : public QObject
{
    Q_OBJECT

  public:
    VQueryServer();
    ~VQueryServer() override;

    // Where the answers come from (not owned; null answers nothing found).
    void setHost(VImportHost* answers) { host = answers; }
    // The folder the daemon program is started from (the application's folder).
    void setDaemonFolder(const QString& folder) { daemonFolder = folder; }
    // A new query server on a port the system chooses, then the daemon is told again.
    bool restart();
    // Ends the server, its clients and the daemon link; nothing restarts afterwards.
    void stop();
    bool isRunning() const { return server != nullptr; }
    // True while a material preview renders on the worker thread.
    bool isRenderingPreview() const { return previewThread != nullptr; }
    quint16 queryPort() const;
    // The window title announced to the daemon; a new one is announced at once.
    void setTitle(const QString& text);
    const QString& title() const { return windowTitle; }
    // The CAD link port announced (-1: linking off). Any thread.
    void setLiveLinkPort(int port) { liveLinkPort = port; }
    int announcedLiveLinkPort() const { return liveLinkPort; }
    bool daemonHandshakeDone() const { return handshakeDone; }
    // What the daemon link holds unread, and what it threw away: the daemon has nothing to say
    // after its answer, and whatever it sends is not kept.
    qint64 daemonBufferedBytes() const;
    qint64 daemonBytesIgnored() const { return ignoredDaemonBytes; }

    // The most the daemon link reads ahead.
    static constexpr qint64 DaemonReadLimit = 4096;
    // The most commands one request may hold, and one client may have waiting.
    static constexpr int MaxCommandsPerRequest = 32;
    static constexpr int MaxWaitingCommands = 256;
    // A client with more answer bytes than this unsent is dropped.
    static constexpr qint64 MaxUnsentAnswerBytes = 16 * 1024 * 1024;

    // The compact instance description sent to the daemon.
    QByteArray instanceXml() const;
    // The XML of the object list for these top-level nodes (one node element each, recursively).
    static void writeObjectNode(QXmlStreamWriter& writer, const VQueryNode& node);

  public slots:
    void startDaemonConnection();
    void sendInstanceInformation();

  private slots:
    void newConnection();
    void clientReadyRead();
    void clientDisconnected();
    void daemonDisconnected();
    void daemonReadyRead();
    void daemonSocketError(QAbstractSocket::SocketError error);
    void previewFinished();

  private:
    // One command of a request, or (with `error` set) the answer to a request that broke off.
    struct QueuedCommand {
        QString name;
        qint64 id = 0;
        unsigned size = 0;
        bool hasId = false;
        bool hasSize = false;
        QByteArray error;
    };
    // A client's bytes of a request still arriving, its commands not yet answered, and the
    // number of the preview it waits for (0: none).
    struct ClientWork {
        QByteArray buffer;
        QList<QueuedCommand> commands;
        quint64 awaitedPreview = 0;
    };
    // What the worker hands back: the whole answer to a rendering command.
    struct PreviewResult {
        QByteArray answer;
    };

    void queueRequest(QTcpSocket* socket, const QByteArray& body);
    void scheduleWork();
    // Answers one waiting command of the next client in turn.
    void serveNextCommand();
    // Whether the client has a command that may be answered now.
    bool canServe(QTcpSocket* client) const;
    void runCommand(QTcpSocket* socket, const QueuedCommand& command);
    void dropClient(QTcpSocket* socket);
    // Forgets what the client asked; a preview that renders for it is asked to stop.
    void forgetWork(QTcpSocket* socket);
    void sendActiveCamera(QTcpSocket* socket);
    void sendObjectList(QTcpSocket* socket);
    void sendMaterialInfo(QTcpSocket* socket, qint64 id);
    void sendMaterialRendering(QTcpSocket* socket, qint64 id, unsigned size);
    static QByteArray renderingAnswer(qint64 id, bool rendered, const QByteArray& rgba);
    // Stops the preview that renders and waits for the worker; its answer is dropped.
    void endPreview();
    static void sendReply(QTcpSocket* socket, const QByteArray& bytes);
    void dropDaemonSocket();

    VImportHost* host = nullptr;
    QTcpServer* server = nullptr;
    QTcpSocket* daemon = nullptr;
    bool handshakeDone = false;
    qint64 ignoredDaemonBytes = 0;
    int helloCount = 0;
    QList<QTcpSocket*> clients;
    QHash<QTcpSocket*, ClientWork> pending;
    qsizetype nextClient = 0;
    bool workScheduled = false;
    QThread* previewThread = nullptr;
    std::shared_ptr<PreviewResult> previewResult;
    quint64 previewNumber = 0;
    std::atomic<int> liveLinkPort{-1};
    QString windowTitle;
    QString daemonFolder;
    bool stopped = false;
    bool daemonStarted = false;
    bool daemonMissingNoted = false;
    int retryDelayMs = 100;
};
