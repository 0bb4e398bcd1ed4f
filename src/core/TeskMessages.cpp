#include "TeskMessages.h"

#include <QMetaMethod>
#include <QThread>

void TeskMessages::info(const char*) {}
void TeskMessages::note(const char*) {}
void TeskMessages::vnote(const char*) {}
void TeskMessages::important(const char*) {}
void TeskMessages::debug(const char*) {}
void TeskMessages::print(const char*) {}
void TeskMessages::flush() {}

void TeskMessages::warning(const char* text)
{
    onEngineMessage(text);
}

void TeskMessages::error(const char* text)
{
    onEngineMessage(text);
}

void TeskMessages::critical(const char* text)
{
    onEngineMessage(text);
}

void TeskMessages::onEngineMessage(const char* text)
{
    post(text, LogEntry::Critical);
}

void TeskMessages::post(const char* text, int level)
{
    if (level < LogEntry::Critical || !hasReceiver())
        return;
    // Engine texts carry file names, so they are UTF-8.
    LogEntry entry{QString::fromUtf8(text ? text : ""), level, QDateTime::currentDateTime()};
    if (QThread::currentThread() == thread()) {
        deliver(entry);
        return;
    }
    // From another thread the entry travels by value: a queued call carrying a heap entry
    // would lose it if its receiver went before the call ran.
    QMetaObject::invokeMethod(
        this, [this, entry] { deliver(entry); }, Qt::QueuedConnection);
}

void TeskMessages::deliver(const LogEntry& entry)
{
    // Receivers may have gone while the entry travelled; without one nobody would take it over.
    if (hasReceiver())
        emit newLogEntry(new LogEntry(entry));
}

bool TeskMessages::hasReceiver() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TeskMessages::newLogEntry));
}
