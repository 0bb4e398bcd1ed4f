/*
 * Checks the log file, the in-memory history, the stored settings and the path of Qt messages into
 * the log. The log writes to a fixed place below the test home folder, so every test shares one
 * file and one set of settings, and the fixture clears both first. Most tests create a
 * VLogContext, feed it entries and then read back the file, the history or its signals. Tests that
 * use Qt messages also have to register the log with VContext, install the handler and switch
 * forwarding on.
 */
#include "VContext.h"
#include "VLogContext.h"

#include "CoreTestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// The two middle folders are the organisation and application names that the test environment
// sets, so this path has to change with them.
QString logPath()
{
    return testHomeFolder() + "/data/Tarvik/Vistrel 5/Vistrel.log";
}

// A missing file reads as empty, so it fails the caller's comparison instead of ending the test
// here.
QByteArray readLog()
{
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList texts(const QList<LogEntry>& entries)
{
    QStringList list;
    for (const LogEntry& entry : entries)
        list << entry.text;
    return list;
}

// The time is matched only as some text without a line break, so the pattern does not depend on
// when the test runs.
const QRegularExpression kHeader("^========== Vistrel 5\\.0\\.80 at [^\\n]+ ==========\\n");

// Standard output goes to a file while it lives.
class StdoutCapture
{
  public:
    // The file must be open before its descriptor can be used. Flushing first sends text that is
    // still buffered to the real output, and the duplicate keeps that output reachable for
    // restore().
    StdoutCapture()
    {
        file.open();
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        dup2(file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { restore(); }
    QByteArray text()
    {
        restore();
        file.seek(0);
        return file.readAll();
    }

  private:
    // Runs from both text() and the destructor. The -1 marks that the output is already back, so
    // the second call does nothing. The flush has to come before the switch, or the last lines
    // would miss the file.
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        saved = -1;
    }
    QTemporaryFile file;
    int saved = -1;
};

class Log : public testing::Test
{
  protected:
    // Settings survive from one test to the next like the log file does, so a threshold stored
    // earlier would otherwise be read by the next log.
    Log()
    {
        QFile::remove(logPath());
        QSettings().clear();
    }
    // The handler, the flag and the registered log are global to the process, so they are put back
    // here for the next test.
    ~Log() override
    {
        qInstallMessageHandler(nullptr);
        forwardQtMessagesToLog = false;
        VContext::instance()->setLog(nullptr);
    }
    void writeLogFile(qint64 size)
    {
        QDir().mkpath(QFileInfo(logPath()).absolutePath());
        QFile file(logPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
};

} // namespace

TEST_F(Log, NewFileStartsWithTheHeaderInTheUsersDataFolder)
{
    VLogContext log(VContext::instance());
    EXPECT_EQ(log.fileName(), logPath());
    const QByteArray text = readLog();
    EXPECT_TRUE(kHeader.match(QString::fromUtf8(text)).hasMatch()) << text.toStdString();
    EXPECT_EQ(text.count('\n'), 1);
    EXPECT_EQ(log.flushTimer()->interval(), 30000);
    EXPECT_TRUE(log.flushTimer()->isActive());
}

TEST_F(Log, AFileOfOneMebibyteIsAppendedToOneByteMoreStartsAfresh)
{
    struct Case {
        qint64 size;
        bool kept;
    };
    // The limit is 1024 * 1024 = 1048576 bytes and is itself still allowed; only a larger file is
    // replaced.
    for (const Case c : {Case{1048576, true}, Case{1048577, false}}) {
        QFile::remove(logPath());
        writeLogFile(c.size);
        {
            // Creating the log is enough to write the header, and leaving the block closes it
            // before the file is read.
            VLogContext log(VContext::instance());
        }
        const QByteArray text = readLog();
        if (c.kept) {
            ASSERT_EQ(text.left(c.size), QByteArray(c.size, 'x'));
            const QByteArray added = text.mid(c.size);
            // Three line breaks separate the old contents from the new header, and mid(3) below
            // skips exactly these.
            EXPECT_TRUE(added.startsWith("\n\n\n"));
            EXPECT_TRUE(kHeader.match(QString::fromUtf8(added.mid(3))).hasMatch());
        } else {
            EXPECT_TRUE(kHeader.match(QString::fromUtf8(text)).hasMatch()) << c.size;
            EXPECT_FALSE(text.contains('x'));
        }
    }
}

TEST_F(Log, EntriesAreWrittenWithTheirTagAndAnnounced)
{
    VLogContext log(VContext::instance());
    QSignalSpy added(&log, &VLogContext::logEntryAdded);
    const QDateTime now = QDateTime::currentDateTime();
    log.log("plain", 1, now);
    log.log("engine line\n", 3, now);
    log.log("untagged", 7, now);
    log.log("", 2, now);
    log.log("\n", 2, now);
    log.log("QGLShader::link failed", 2, now);

    const QByteArray text = readLog();
    const QByteArray body = text.mid(text.indexOf('\n') + 1);
    // Every entry gets a line break of its own, so "engine line\n" leaves an empty line behind it.
    // Level 7 has no tag. The empty entry, the lone line break and the shader message leave no
    // trace in the file, the history or the signals.
    EXPECT_EQ(body, "[I] plain\n[C] engine line\n\nuntagged\n");
    EXPECT_EQ(texts(log.history()), (QStringList{"plain", "engine line\n", "untagged"}));
    ASSERT_EQ(added.count(), 3);
    EXPECT_EQ(added.at(1).at(0).value<LogEntry>().level, 3);

    // The engine's entries skip the shader filter.
    log.onExternalEntry(new LogEntry{"QGLShader::link from the engine", 3, now});
    EXPECT_EQ(log.history().size(), 4);
}

TEST_F(Log, HistoryIsARingOfTheNewestEntries)
{
    VLogContext log(VContext::instance());
    const QDateTime now = QDateTime::currentDateTime();
    log.setHistoryThreshold(3);
    log.log("e1", 1, now);
    EXPECT_EQ(texts(log.history()), QStringList{"e1"});
    for (const char* text : {"e2", "e3", "e4", "e5"})
        log.log(text, 1, now);
    // With room for three, e4 and e5 overwrite e1 and e2, and the history must still read from
    // oldest to newest.
    EXPECT_EQ(texts(log.history()), (QStringList{"e3", "e4", "e5"}));

    QSignalSpy trimmed(&log, &VLogContext::logHistoryTrimmed);
    QSignalSpy cleared(&log, &VLogContext::clearLog);
    log.setHistoryThreshold(5);
    EXPECT_EQ(trimmed.count(), 1);
    log.log("e6", 1, now);
    // Growing from 3 to 5 after the ring has wrapped must keep the order: e6 goes behind e5, and
    // only e8, the sixth entry, pushes out e3.
    EXPECT_EQ(texts(log.history()), (QStringList{"e3", "e4", "e5", "e6"}));
    log.log("e7", 1, now);
    log.log("e8", 1, now);
    EXPECT_EQ(texts(log.history()), (QStringList{"e4", "e5", "e6", "e7", "e8"}));

    log.setHistoryThreshold(2);
    // Shrinking emits clearLog and keeps the newest entries, while growing emitted
    // logHistoryTrimmed. Setting the same size again emits neither, as the last two checks show.
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(texts(log.history()), (QStringList{"e7", "e8"}));
    log.log("e9", 1, now);
    EXPECT_EQ(texts(log.history()), (QStringList{"e8", "e9"}));
    log.setHistoryThreshold(2);
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(trimmed.count(), 1);
}

TEST_F(Log, ZeroThresholdsBecomeTheirDefaultsAndAreStored)
{
    VLogContext log(VContext::instance());
    QSignalSpy changed(&log, &VLogContext::logThresholdChanged);
    log.setThreshold(0);
    log.setHistoryThreshold(0);
    EXPECT_EQ(log.threshold(), 1);
    EXPECT_EQ(log.historyThreshold(), 200u);
    // Two setters were called, but only one change of threshold is announced.
    EXPECT_EQ(changed.count(), 1);
    QSettings settings;
    EXPECT_EQ(settings.value("VLogContext.threshold").toInt(), 1);
    EXPECT_EQ(settings.value("VLogContext.historyThreshold").toULongLong(), 200u);

    log.setShowCritical(true);
    EXPECT_TRUE(settings.value("VLogContext.showCritical").toBool());
}

TEST_F(Log, SettingsAreReadBack)
{
    {
        // The inner block ends the life of this object, which writes the values out before the log
        // reads them.
        QSettings settings;
        settings.setValue("VLogContext.threshold", 3);
        settings.setValue("VLogContext.showCritical", true);
        settings.setValue("VLogContext.historyThreshold", 7);
    }
    VLogContext log(VContext::instance());
    EXPECT_EQ(log.threshold(), 3);
    EXPECT_TRUE(log.showCritical());
    EXPECT_EQ(log.historyThreshold(), 7u);
}

TEST_F(Log, CriticalEntriesAskForTheWindowOnlyWhenWanted)
{
    VLogContext log(VContext::instance());
    QSignalSpy show(&log, &VLogContext::showWindow);
    const QDateTime now = QDateTime::currentDateTime();
    log.log("warning", 2, now);
    log.log("critical", 3, now);
    // A critical entry, level 3, does not ask for the window by default. A fatal one, level 4,
    // does so without the option.
    EXPECT_EQ(show.count(), 0);
    log.log("fatal", 4, now);
    EXPECT_EQ(show.count(), 1);
    log.setShowCritical(true);
    log.log("critical", 3, now);
    EXPECT_EQ(show.count(), 2);
}

TEST_F(Log, QtMessagesReachTheLogOnlyWhileForwarded)
{
    VLogContext log(VContext::instance());
    VContext::instance()->setLog(&log);
    qInstallMessageHandler(qt_message_handler);
    StdoutCapture output;
    qWarning("before forwarding");
    forwardQtMessagesToLog = true;
    qWarning("after forwarding");
    qDebug("debug is ignored");
    qInfo("information");
    const QByteArray printed = output.text();

    // The first warning is printed but not logged, and the debug message does neither. The
    // information line is printed without a tag, although the file has it as "[I]".
    EXPECT_EQ(printed, "[W] before forwarding\n[W] after forwarding\n information\n");
    EXPECT_EQ(texts(log.history()), (QStringList{"after forwarding", "information"}));
    EXPECT_EQ(log.history().at(0).level, 2);
    EXPECT_EQ(log.history().at(1).level, 1);
    EXPECT_TRUE(readLog().endsWith("[W] after forwarding\n[I] information\n"));
}

TEST_F(Log, MessagesFromOtherThreadsAreHandedOverWithoutLoss)
{
    VLogContext log(VContext::instance());
    VContext::instance()->setLog(&log);
    qInstallMessageHandler(qt_message_handler);
    forwardQtMessagesToLog = true;
    QSignalSpy added(&log, &VLogContext::logEntryAdded);
    {
        StdoutCapture output; // 4000 lines that would only clutter the test's output
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 1000; ++i)
                    qWarning("thread %d entry %d", t, i);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(output.text().count('\n'), 4000);
    }
    EXPECT_EQ(added.count(), 0) << "entries from other threads wait for the log's thread";
    // Entries from the workers are queued for the thread that owns the log. No event loop runs
    // here, so they are delivered by hand: 4 threads times 1000 entries.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(added.count(), 4000);
    // The history keeps its default of 200 entries, so only the file can show that nothing was
    // lost.
    EXPECT_EQ(log.history().size(), 200);
    const QByteArray text = readLog();
    EXPECT_EQ(text.count("[W] thread "), 4000);
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(text.contains(QStringLiteral("[W] thread %1 entry 999\n").arg(t).toUtf8()));
}

TEST_F(Log, AFatalMessageIsWrittenAndLoggedBeforeTheProcessEnds)
{
    VLogContext log(VContext::instance());
    VContext::instance()->setLog(&log);
    qInstallMessageHandler(qt_message_handler);
    forwardQtMessagesToLog = true;
    // The statement runs in a child process that shares the parent's home folder, so the parent
    // can read the line the child wrote. The empty pattern accepts any error output.
    EXPECT_DEATH(qFatal("fatal from the main thread"), "");
    // The process ends inside the worker, so this entry can't wait in the queue for the log's
    // thread as ordinary ones do.
    EXPECT_DEATH(std::thread([] { qFatal("fatal from a worker"); }).join(), "");
    const QByteArray text = readLog();
    EXPECT_TRUE(text.contains("[F] fatal from the main thread\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[F] fatal from a worker\n")) << text.toStdString();
}
