/*
 * Waits on its own thread for one CAD link connection and emits a signal if one came. A requested
 * port of -1 is looked up in the user's settings.
 */
#include "VLiveLinkListenerThread.h"

#include "VQueryServer.h"
#include "tvkLive_link.h"

#include <QSettings>

namespace
{

constexpr int kDefaultLiveLinkPort = 3141;

QSettings liveLinkSettings()
{
    return QSettings(QSettings::UserScope, QStringLiteral("Tarvik"), QStringLiteral("Vistrel 5"));
}

} // namespace

int stored_live_link_port()
{
    return liveLinkSettings().value(QStringLiteral("LiveLinkPort"), kDefaultLiveLinkPort).toInt();
}

void store_live_link_port(int port)
{
    QSettings settings = liveLinkSettings();
    settings.setValue(QStringLiteral("LiveLinkPort"), port);
}

VLiveLinkListenerThread::VLiveLinkListenerThread(tvkLive_link* l, int port, VQueryServer* s)
    : link(l), requestedPort(port), server(s)
{
}

int VLiveLinkListenerThread::port() const
{
    return requestedPort == -1 ? stored_live_link_port() : requestedPort;
}

void VLiveLinkListenerThread::run()
{
    // Read once, so the query server is told the same port that is listened on, even if the
    // setting changes meanwhile.
    const int listened = port();
    if (server)
        server->setLiveLinkPort(listened);
    // Stored before the signal goes out, so a receiver asking accepted gets the result.
    connected = listen_for_live_link(*link, listened);
    if (connected)
        emit incomingLiveLinkData();
}
