// A message sink for tests: records every text with the operation it arrived through,
// and installs itself for the lifetime of the object.
#pragma once
#include "runtime/tvk_messages.h"

#include <mutex>
#include <string>
#include <vector>

class CaptureSink : public tvkMessages
{
  public:
    struct Entry {
        std::string slot;
        std::string text;
    };

    CaptureSink() { previous_ = tvk_register_messages_class(this); }
    ~CaptureSink() override { tvk_register_messages_class(previous_); }

    void info(const char* text) override { record("info", text); }
    void note(const char* text) override { record("note", text); }
    void warning(const char* text) override { record("warning", text); }
    void vnote(const char* text) override { record("vnote", text); }
    void important(const char* text) override { record("important", text); }
    void error(const char* text) override { record("error", text); }
    void critical(const char* text) override { record("critical", text); }
    void debug(const char* text) override { record("debug", text); }
    void print(const char* text) override { record("print", text); }
    void flush() override { record("flush", ""); }

    std::vector<Entry> entries() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }

    // The texts of one slot, in order.
    std::vector<std::string> list(const std::string& slot) const
    {
        std::vector<std::string> texts;
        for (const Entry& entry : entries())
            if (entry.slot == slot)
                texts.push_back(entry.text);
        return texts;
    }

    // Joined texts of one slot, handy for "contains" checks.
    std::string texts(const std::string& slot) const
    {
        std::string joined;
        for (const Entry& entry : entries())
            if (entry.slot == slot)
                joined += entry.text;
        return joined;
    }

    // Forgets what was recorded so far.
    void clear()
    {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

  protected:
    virtual void record(const char* slot, const char* text)
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({slot, text});
    }

  private:
    tvkMessages* previous_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};
