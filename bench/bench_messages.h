// The engine's message sink of the benchmarks: only errors reach standard error, so the
// engine's notes stay out of the figures.
#pragma once
#include <cstdio>

#include "runtime/tvk_messages.h"

namespace bench
{

class Quiet_messages : public tvkMessages
{
  public:
    void info(const char*) override {}
    void note(const char*) override {}
    void warning(const char*) override {}
    void vnote(const char*) override {}
    void important(const char*) override {}
    void error(const char* text) override { std::fputs(text, stderr); }
    void critical(const char* text) override { std::fputs(text, stderr); }
    void debug(const char*) override {}
    void print(const char*) override {}
    void flush() override {}
};

} // namespace bench
