/*
 * Turns engine messages into log entries. Warnings, errors and criticals all pass through
 * onEngineMessage() to post(), which emits them as Critical entries; the other kinds end in empty
 * bodies.
 */
#include "TeskMessages.h"

#include <QMetaMethod>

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
    // Without a receiver nobody would take the entry over.
    if (level < LogEntry::Critical || !isSignalConnected(QMetaMethod::fromSignal(&TeskMessages::newLogEntry)))
        return;
    // Engine texts carry file names, so they are UTF-8.
    auto* entry = new LogEntry{QString::fromUtf8(text ? text : ""), level, QDateTime::currentDateTime()};
    // The signal carries a raw pointer and nothing here deletes it, so the connected receiver must
    // free the entry exactly once.
    emit newLogEntry(entry);
}
