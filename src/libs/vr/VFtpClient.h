// An FTP client with a command queue: each call queues one command and returns its id; the
// commands run strictly in order, commandFinished follows each, and done follows when the queue
// has run empty, or at once after a failed command, which drops the rest of the queue.
//
// It runs over libcurl's multi interface on the thread that owns it, driven by socket
// notifiers, and keeps one control connection for the whole session: the login is the first
// request, every list, mkdir and put reuses its connection. cd moves only the folder the client
// models; lists, mkdirs and puts are sent in that folder (relative to the login folder).
// libcurl waits for the server's last reply of a transfer without returning, so the server
// must not share this thread.
#pragma once
#include "VFtpListing.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QFile;
class QSocketNotifier;
class QTimer;

class VFtpClient : public QObject
{
    Q_OBJECT

  public:
    enum State { Unconnected, HostLookup, Connecting, Connected, LoggedIn, Closing };
    enum Command { None, ConnectToHost, Login, List, Cd, Mkdir, Put };

    explicit VFtpClient(QObject* parent = nullptr);
    ~VFtpClient() override;

    int connectToHost(const QString& host, quint16 port = 21);
    int login(const QString& user, const QString& password);
    // Lists the modelled folder: listInfo once per entry, then commandFinished.
    int list();
    int cd(const QString& name);
    // Creates a folder of this single name in the modelled folder.
    int mkdir(const QString& name);
    // Sends the local file under a bare remote name in binary mode; the file is opened when the
    // put starts and closed when it ends.
    int put(const QString& localPath, const QString& remoteName);

    int currentId() const;
    Command currentCommand() const;
    State state() const { return m_state; }
    // The last failure: the server's reply text, or what went wrong with the connection.
    QString errorString() const { return m_errorString; }

  signals:
    void stateChanged(int state);
    void commandStarted(int id);
    void commandFinished(int id, bool error);
    void done(bool error);
    void listInfo(const VFtpEntry& entry);
    // Cumulative bytes of the running put and its size.
    void dataTransferProgress(qint64 done, qint64 total);

  private:
    struct Pending {
        int id = 0;
        Command command = None;
        QString first;  // host, user, name or local path
        QString second; // password or remote name
        quint16 port = 0;
    };
    struct Watch;
    struct Transfer;

    int enqueue(Pending pending);
    void scheduleNext();
    void startNext();
    void startConnect();
    void startTransfer(const Pending& pending);
    void finishImmediately(const Pending& pending);
    void finishTransfer(int result);
    void fail(const QString& text, bool connectionLost);
    void setState(State state);
    void dropQueue();
    QString urlFor(const QString& name, bool folder, bool inModelledFolder = true) const;

    // libcurl callbacks and the event plumbing.
    static int onSocket(void* easy, int fd, int what, void* client, void* socketData);
    static int onTimer(void* multi, long timeoutMs, void* client);
    static size_t onWrite(char* data, size_t size, size_t count, void* client);
    static size_t onRead(char* data, size_t size, size_t count, void* client);
    static int onTransferInfo(void* client, long long, long long, long long uploadTotal, long long uploadNow);
    static int onDebug(void* easy, int type, char* data, size_t size, void* client);
    void watchSocket(int fd, int what);
    void socketReady(int fd, int events);
    void drive(int fd, int events);
    void runAll();
    void readServerLines(const QByteArray& data);
    void flushEvents();
    void collectFinished();

    void* m_multi = nullptr;
    std::unique_ptr<Transfer> m_transfer;
    QHash<int, Watch*> m_watches;
    QTimer* m_timer = nullptr;
    QTimer* m_kick = nullptr;

    QList<Pending> m_queue;
    Pending m_current;
    bool m_running = false;
    bool m_startScheduled = false;
    int m_nextId = 1;

    State m_state = Unconnected;
    QString m_errorString;
    QString m_host;
    quint16 m_port = 21;
    QString m_user;
    QString m_password;
    QStringList m_folder;
    // The folder the server put the session in at login.
    QString m_entryPath = QStringLiteral("/");

    // Server replies seen since the last flush: the greeting and the login answer move the state.
    QList<QString> m_replyLines;
    bool m_greeted = false;
    bool m_sawGreeting = false;
    bool m_sawLogin = false;
    QString m_lastReply;
    int m_depth = 0; // re-entrancy guard of drive()
    bool m_finishedPending = false;
};
