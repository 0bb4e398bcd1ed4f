// Keeps the desktop from blanking the screen or suspending while a final render runs, through
// the session bus's screen-saver service where the desktop offers one; elsewhere it holds
// nothing.
#pragma once
#include "VKeepAwake.h"

#include <QDBusConnection>
#include <QString>

class VScreenSaverInhibitor : public VKeepAwake
{
  public:
    // The session bus by default; tests hand in a bus of their own.
    explicit VScreenSaverInhibitor(const QDBusConnection& bus = QDBusConnection::sessionBus());
    ~VScreenSaverInhibitor() override;

    void hold() override;
    void release() override;

    bool held() const { return cookie != 0; }

    static const char* const kService;
    static const char* const kPath;
    static const char* const kInterface;

  private:
    QDBusConnection bus;
    uint cookie = 0;
};
