// The log: messages of the program, of Qt and of the render engine, appended to the per-user
// "Vistrel.log", kept in a bounded history and announced to the log window.
#pragma once
#include "LogEntry.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>

class QTimer;
class VContext;

class VLogContext : public QObject
{
    Q_OBJECT

  public:
    static constexpr qint64 kMaxFileBytes = 1048576;
    static constexpr quint64 kDefaultHistory = 200;
    static constexpr int kFlushIntervalMs = 30000;

    // Opens (and when too large first deletes) the log file and reads the settings. The
    // flush timer is the log's own unless one is given (tests drive theirs).
    explicit VLogContext(VContext* context, QTimer* flushTimer = nullptr);
    ~VLogContext() override;

    // Adds an entry, unless the text contains "QGLShader::link". Any thread: an entry from
    // another thread is handed to the log's thread.
    void log(const QString& text, int level, const QDateTime& time);
    // Writes the entry's line to the file at once, from any thread (the fatal path, which
    // cannot wait for the log's thread).
    void writeToFile(const LogEntry& entry);

    int threshold() const { return levelThreshold; }
    bool showCritical() const { return criticalShowsWindow; }
    quint64 historyThreshold() const { return historyLimit; }
    // The held entries, oldest first.
    QList<LogEntry> history() const;
    QString fileName() const { return file.fileName(); }
    QTimer* flushTimer() const { return timer; }

    void setThreshold(int level);
    void setShowCritical(bool on);
    void setHistoryThreshold(quint64 count);

    static QString levelName(int level);
    // "[D]" ... "[F]"; empty outside 0 to 4.
    static QString levelTag(int level);

  public slots:
    // Takes an entry made on the heap by the engine's message sink and deletes it.
    void onExternalEntry(LogEntry* entry);
    void onFlushFile();

  signals:
    void logEntryAdded(const LogEntry& entry);
    void logThresholdChanged();
    void logHistoryTrimmed();
    void clearLog();
    void showWindow();
    void hideWindow();

  private:
    void openFile();
    void readSettings();
    void add(const LogEntry& entry);
    void addToHistory(const LogEntry& entry);
    void resetHistory();

    VContext* context;
    QFile file;
    QTimer* timer = nullptr;
    std::mutex fileMutex;
    // A ring of at most historyLimit entries.
    QList<LogEntry> ring;
    qint64 oldest = -1;
    qint64 newest = -1;
    int levelThreshold = 1;
    bool criticalShowsWindow = false;
    quint64 historyLimit = kDefaultHistory;
};

// Qt's messages go to standard output and, while forwardQtMessagesToLog is set, to the log of
// the application context. A fatal message ends the process once it is written.
void qt_message_handler(QtMsgType type, const QMessageLogContext& where, const QString& message);
extern std::atomic<bool> forwardQtMessagesToLog;
