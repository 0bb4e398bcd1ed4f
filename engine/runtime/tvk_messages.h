// Engine messages: printf-style texts delivered to one process-wide sink.
#pragma once

class tvkScene;

// The sink interface. The engine calls exactly one of these per message with the
// formatted text (newline-terminated as the caller wrote it).
class tvkMessages
{
  public:
    virtual ~tvkMessages();
    virtual void info(const char* text);      // 1
    virtual void note(const char* text);      // 2
    virtual void warning(const char* text);   // 3
    virtual void vnote(const char* text);     // 4 verbose, only when verbosity > 0
    virtual void important(const char* text); // 5
    virtual void error(const char* text);     // 6
    virtual void critical(const char* text);  // 7
    virtual void debug(const char* text);     // 8
    virtual void print(const char* text);     // 9 raw text
    virtual void flush();                     // 10
};

// Registers the sink and returns the previous one (kept, not called). nullptr restores
// the default sink that prints to stderr. Thread-safe.
tvkMessages* tvk_register_messages_class(tvkMessages* sink);

void tvk_critical(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void tvk_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void tvk_warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void tvk_info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void tvk_note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void tvk_vnote(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void tvk_important(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void tvk_debug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void tvk_print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Verbosity (16 bit): 2 in debug mode, else 0. tvk_vnote is dropped at 0.
void tvk_verbosity_set(int verbosity);
int tvk_verbosity_get();

// Text of the last read/parse error (nullptr when none). Cleared when a read starts.
const char* tvk_error_get();
void tvk_error_set(const char* text); // nullptr clears
