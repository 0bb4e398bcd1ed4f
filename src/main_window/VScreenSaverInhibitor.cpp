/*
 * Asks the desktop's screen-saver service over D-Bus to stay inactive, and withdraws the request
 * later. The cookie from the service links the two calls: non-zero means a request is held, so a
 * repeated hold or release does nothing. The destructor releases what is still held.
 */
#include "VScreenSaverInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

const char* const VScreenSaverInhibitor::kService = "org.freedesktop.ScreenSaver";
const char* const VScreenSaverInhibitor::kPath = "/org/freedesktop/ScreenSaver";
const char* const VScreenSaverInhibitor::kInterface = "org.freedesktop.ScreenSaver";

namespace
{

// A hung service must not hold the render's start for long.
constexpr int kCallTimeoutMs = 2000;

} // namespace

VScreenSaverInhibitor::VScreenSaverInhibitor(const QDBusConnection& bus) : bus(bus) {}

VScreenSaverInhibitor::~VScreenSaverInhibitor()
{
    release();
}

void VScreenSaverInhibitor::hold()
{
    if (cookie != 0 || !bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(QLatin1String(kService)))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Inhibit"));
    call << QCoreApplication::applicationName() << QStringLiteral("Rendering");
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    // On an error or timeout the cookie stays 0, so held() is false and a later hold() asks again.
    if (reply.isValid())
        cookie = reply.value();
}

void VScreenSaverInhibitor::release()
{
    if (cookie == 0)
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                       QLatin1String(kInterface), QStringLiteral("UnInhibit"));
    call << cookie;
    // Cleared once the message has its copy, so a failed call is not repeated by the destructor.
    cookie = 0;
    bus.call(call, QDBus::Block, kCallTimeoutMs);
}
