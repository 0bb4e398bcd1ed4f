// The small modal dialog over the link to the network queue program: it connects (starting the
// program when it does not answer), logs in and checks the program's protocol and network
// master, or sends one job packet and waits for its acceptance. A failure stays on screen as a
// status text with a "Close" button; the operations answer whether the dialog ended accepted.
#pragma once
#include <QDialog>

#include <functional>

class LocalConnection;
class QLabel;
class QPushButton;
class QTimer;
class XMLPacket;

class VQueueProgressDialog : public QDialog
{
    Q_OBJECT

  public:
    // Runs a task after a delay; tests replace it to run tasks without waiting.
    using Scheduler = std::function<void(int delayMs, std::function<void()> task)>;
    // Starts the queue program detached; true when it started.
    using ProgramStarter = std::function<bool(const QString& program)>;

    VQueueProgressDialog(LocalConnection* connection, const QString& queueProgram, QWidget* parent = nullptr);
    ~VQueueProgressDialog() override;

    void setScheduler(Scheduler scheduler) { schedule = std::move(scheduler); }
    void setProgramStarter(ProgramStarter starter) { startProgram = std::move(starter); }

    // Connects and logs in; afterwards the caller takes connection(), which a retry may have replaced.
    bool connectToQueue();
    // Sends the packet (the connection takes it over) and waits for the answer.
    bool sendPacket(XMLPacket* packet);

    LocalConnection* connection() const { return link; }
    QString statusText() const;
    QPushButton* closeButton() const { return close; }
    QTimer* timeoutTimer() const { return timer; }
    int attempts() const { return attemptCount; }

  protected slots:
    void errorString(const QString& str);
    void xmlPacket(LocalConnection* conn, const XMLPacket* packet);
    void connected();
    void disconnected(LocalConnection* conn);
    void sendQueueLogin();
    void retryConnect();
    void timeout();

  private:
    enum Mode { Connecting = 0, Sending = 1 };

    void watch(LocalConnection* conn, bool withConnected);
    void fail(const QString& text);

    LocalConnection* link;
    QString program;
    QTimer* timer;
    QLabel* status;
    QPushButton* close;
    int mode = Connecting;
    int attemptCount = 0;
    Scheduler schedule;
    ProgramStarter startProgram;
};
