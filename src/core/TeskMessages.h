// The engine's message sink: its warnings, errors and critical messages become log entries.
#pragma once
#include "LogEntry.h"

#include "runtime/tvk_messages.h"

#include <QObject>

class TeskMessages : public QObject, public tvkMessages
{
    Q_OBJECT

  public:
    TeskMessages() = default;

    // Kept (never called) once registration hands it over.
    void setPreviousHandler(tvkMessages* handler) { previousHandler = handler; }
    tvkMessages* previous() const { return previousHandler; }

    void info(const char* text) override;
    void note(const char* text) override;
    void warning(const char* text) override;
    void vnote(const char* text) override;
    void important(const char* text) override;
    void error(const char* text) override;
    void critical(const char* text) override;
    void debug(const char* text) override;
    void print(const char* text) override;
    void flush() override;

    void onEngineMessage(const char* text);
    // Levels below critical are dropped; others are stamped now and become a heap entry owned
    // by the receiver of newLogEntry. Any thread: newLogEntry is emitted on the sink's own
    // thread, at once or (from another thread) once its event loop runs.
    void post(const char* text, int level);

  signals:
    void newLogEntry(LogEntry* entry);

  private:
    void deliver(const LogEntry& entry);
    bool hasReceiver() const;

    tvkMessages* previousHandler = nullptr;
};
