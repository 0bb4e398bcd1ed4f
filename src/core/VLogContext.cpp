/*
 * Collects log entries from any thread and passes them on in the log's own thread: to the log
 * file, to a bounded history and to listeners by signal. log(), onExternalEntry() and the Qt
 * message handler all end in add(), which requeues a call from another thread. The history
 * therefore needs no lock, while the file has a mutex because a fatal message may be written
 * straight from a foreign thread. Thresholds and the critical-window choice are kept in QSettings.
 */
#include "VLogContext.h"

#include "VContext.h"
#include "VistrelVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

std::atomic<bool> forwardQtMessagesToLog{false};

namespace
{

const char* const kThresholdKey = "VLogContext.threshold";
const char* const kShowCriticalKey = "VLogContext.showCritical";
const char* const kHistoryThresholdKey = "VLogContext.historyThreshold";

} // namespace

// A timer passed in stays with its giver; one made here is a child of the log and is destroyed
// with it.
VLogContext::VLogContext(VContext* context, QTimer* flushTimer)
    : QObject(nullptr), context(context), timer(flushTimer ? flushTimer : new QTimer(this))
{
    qRegisterMetaType<LogEntry>("LogEntry");
    qRegisterMetaType<LogEntry*>("LogEntry*");
    openFile();
    readSettings();
}

VLogContext::~VLogContext()
{
    timer->stop();
    std::lock_guard<std::mutex> guard(fileMutex);
    file.close();
}

void VLogContext::openFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    const QString name = QDir(folder).absolutePath() + QStringLiteral("/Vistrel.log");
    const QFileInfo info(name);
    // The size is checked only here, so the file can grow past the limit during a run and is
    // dropped whole at the next start.
    if (info.exists() && info.size() > kMaxFileBytes)
        QFile::remove(name);

    file.setFileName(name);
    // After a failed open the timer is never started and writeToFile() skips the file; history and
    // signals work on.
    if (!file.open(QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered)) {
        qWarning() << "Could not open log file for writing in append mode:" << name;
        return;
    }
    if (file.size() > 0)
        file.write("\n\n\n");
    const QString header = QStringLiteral("========== Vistrel %1.%2.%3 at %4 ==========\n")
                               .arg(kVistrelVersionMajor)
                               .arg(kVistrelVersionMinor)
                               .arg(kVistrelVersionBuild)
                               .arg(QDateTime::currentDateTime().toString(Qt::TextDate));
    file.write(header.toUtf8());
    file.flush();
    connect(timer, &QTimer::timeout, this, &VLogContext::onFlushFile);
    timer->setInterval(kFlushIntervalMs);
    timer->start();
}

void VLogContext::readSettings()
{
    QSettings settings;
    criticalShowsWindow = settings.value(kShowCriticalKey, false).toBool();
    // The setters write back what they are given, so a first run stores the defaults.
    setHistoryThreshold(settings.value(kHistoryThresholdKey, quint64(kDefaultHistory)).toULongLong());
    setThreshold(settings.value(kThresholdKey, 0).toInt());
}

void VLogContext::log(const QString& text, int level, const QDateTime& time)
{
    if (text.contains(QLatin1String("QGLShader::link")))
        return;
    qRegisterMetaType<LogEntry>("LogEntry");
    add(LogEntry{text, level, time});
}

// Takes ownership of the entry. Deleting it right after add() is fine even from another thread, as
// the queued call holds a copy.
void VLogContext::onExternalEntry(LogEntry* entry)
{
    if (!entry)
        return;
    add(*entry);
    delete entry;
}

void VLogContext::add(const LogEntry& entry)
{
    if (QThread::currentThread() != thread()) {
        // History and signals belong to the log's thread; the entry travels by value.
        QMetaObject::invokeMethod(
            this, [this, entry] { add(entry); }, Qt::QueuedConnection);
        return;
    }
    if (entry.text.isEmpty() || entry.text == QLatin1String("\n"))
        return;
    // File and history come before the signal, so a listener that calls history() already finds
    // the entry there.
    writeToFile(entry);
    addToHistory(entry);
    emit logEntryAdded(entry);
    if (entry.level == LogEntry::Fatal || (entry.level == LogEntry::Critical && criticalShowsWindow))
        emit showWindow();
}

void VLogContext::writeToFile(const LogEntry& entry)
{
    // Repeated from add() because the message handler also calls this method directly.
    if (entry.text.isEmpty() || entry.text == QLatin1String("\n"))
        return;
    const QString tag = levelTag(entry.level);
    const QByteArray line =
        (tag.isEmpty() ? QString() : tag + QLatin1Char(' ')).toUtf8() + entry.text.toUtf8() + '\n';
    // The mutex is not recursive: code below must not send a Qt message, since the handler could
    // come back here in the same thread.
    std::lock_guard<std::mutex> guard(fileMutex);
    if (!file.isOpen())
        return;
    file.write(line);
    if (entry.level > LogEntry::Warning)
        file.flush();
}

void VLogContext::onFlushFile()
{
    std::lock_guard<std::mutex> guard(fileMutex);
    if (file.isOpen() && file.bytesToWrite() > 0)
        file.flush();
}

// Keeps a ring in which `oldest` and `newest` are indices, both -1 when empty. With a limit of 3
// and A, B, C held, D overwrites index 0, so newest is 0, oldest is 1 and history() gives B, C, D.
void VLogContext::addToHistory(const LogEntry& entry)
{
    if (quint64(ring.size()) < historyLimit) {
        // Not full yet: the entry follows the newest, and an oldest behind it moves up.
        const qint64 at = newest + 1;
        // Inserting matters when the limit grew after a wrap: D, B, C with newest 0 takes E at
        // index 1, giving D, E, B, C, and oldest moves from 1 to 2.
        ring.insert(at, entry);
        if (oldest < 0)
            oldest = 0;
        else if (oldest >= at)
            oldest += 1;
        newest = at;
        return;
    }
    // The limit is at least 1, as setHistoryThreshold() replaces 0, so a full ring has an entry to
    // overwrite.
    ring[oldest] = entry;
    newest = oldest;
    oldest = (oldest + 1) % ring.size();
}

QList<LogEntry> VLogContext::history() const
{
    QList<LogEntry> list;
    if (ring.isEmpty())
        return list;
    list.reserve(ring.size());
    for (qint64 i = 0; i < ring.size(); ++i)
        list.append(ring[(oldest + i) % ring.size()]);
    return list;
}

void VLogContext::resetHistory()
{
    ring.clear();
    // With newest at -1 the next entry goes to index 0.
    oldest = -1;
    newest = -1;
}

void VLogContext::setThreshold(int level)
{
    // Level 0 is stored as 1. add() does not consult the threshold, so entries below it are still
    // written, kept and signalled.
    levelThreshold = level == 0 ? 1 : level;
    QSettings().setValue(kThresholdKey, levelThreshold);
    emit logThresholdChanged();
}

void VLogContext::setShowCritical(bool on)
{
    criticalShowsWindow = on;
    QSettings().setValue(kShowCriticalKey, on);
}

void VLogContext::setHistoryThreshold(quint64 count)
{
    if (count == 0)
        count = kDefaultHistory;
    const quint64 previous = historyLimit;
    // Set before the refill below, because addToHistory() reads it.
    historyLimit = count;
    QSettings().setValue(kHistoryThresholdKey, count);
    if (count > previous) {
        emit logHistoryTrimmed();
    } else if (count < previous) {
        emit clearLog();
        // Copied in age order before the ring is emptied.
        const QList<LogEntry> held = history();
        resetHistory();
        // Keeps the newest `count` entries: with 5 held and a count of 3, i starts at 2.
        // addToHistory() is used rather than add(), so nothing is written to the file or signalled
        // again.
        for (qsizetype i = std::max<qsizetype>(0, held.size() - qsizetype(count)); i < held.size(); ++i)
            addToHistory(held[i]);
    }
}

QString VLogContext::levelName(int level)
{
    switch (level) {
    case LogEntry::Information:
        return tr("Information");
    case LogEntry::Warning:
        return tr("Warning");
    case LogEntry::Critical:
        return tr("Critical");
    case LogEntry::Fatal:
        return tr("Fatal");
    default:
        return tr("Debug");
    }
}

QString VLogContext::levelTag(int level)
{
    static const char* const tags[] = {"[D]", "[I]", "[W]", "[C]", "[F]"};
    // A level outside 0 to 4 gets an empty tag, and its line then starts with the text itself.
    return level >= 0 && level <= 4 ? QString::fromLatin1(tags[level]) : QString();
}

// Prints every message except debug ones to standard output and forwards it to the log when
// forwarding is on.
void qt_message_handler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        return;
    const int level = type == QtWarningMsg    ? LogEntry::Warning
                      : type == QtCriticalMsg ? LogEntry::Critical
                      : type == QtFatalMsg    ? LogEntry::Fatal
                                              : LogEntry::Information;
    const QString tag = level >= LogEntry::Warning ? VLogContext::levelTag(level) : QString();
    QByteArray line = tag.toUtf8();
    if (!message.isEmpty())
        line += ' ' + message.toUtf8();
    line += '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Flushed at once, as std::abort() below does not promise to write out buffered output.
    std::fflush(stdout);

    // The flag is tested first, so VContext::instance() is not called while forwarding is off.
    VLogContext* log = forwardQtMessagesToLog ? VContext::instance()->log() : nullptr;
    if (log) {
        const LogEntry entry{message, level, QDateTime::currentDateTime()};
        // A fatal message ends the process before the log's thread could take it over.
        if (level == LogEntry::Fatal && QThread::currentThread() != log->thread())
            log->writeToFile(entry);
        log->log(entry.text, entry.level, entry.time);
    }
    // Comes last, so that a fatal message has been printed and logged before the process ends.
    if (type == QtFatalMsg)
        std::abort();
}
