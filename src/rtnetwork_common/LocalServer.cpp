/*
 * Accepts local clients, compares their user id with the expected one and queues those that match
 * as state channels. Callers fetch them after newConnection, through either the typed or the Qt
 * accessor, which share one queue.
 */
#include "LocalServer.h"

#include "LocalPeer.h"
#include "LocalStateConnection.h"

#include <algorithm>
#include <unistd.h>

LocalServer::LocalServer(QObject* parent) : QLocalServer(parent), expectedPeerUid(LocalPeer::ownUserId())
{
    setSocketOptions(QLocalServer::UserAccessOption);
}

LocalStateConnection* LocalServer::nextStateConnection()
{
    // A queued channel may have been destroyed meanwhile; its QPointer is then null and is
    // skipped.
    while (!pending.isEmpty()) {
        if (LocalStateConnection* channel = pending.takeFirst())
            return channel;
    }
    return nullptr;
}

bool LocalServer::hasPendingConnections() const
{
    return std::any_of(pending.begin(), pending.end(), [](const auto& channel) { return !channel.isNull(); });
}

QLocalSocket* LocalServer::nextPendingConnection()
{
    return nextStateConnection();
}

void LocalServer::incomingConnection(quintptr descriptor)
{
    const auto peer = LocalPeer::userId(qintptr(descriptor));
    if (!peer || *peer != expectedPeerUid) {
        ::close(int(descriptor));
        emit clientRefused(QStringLiteral("Connection error: a client of another user was refused"));
        return;
    }
    auto* channel = new LocalStateConnection(this);
    if (!channel->adoptDescriptor(qintptr(descriptor))) {
        delete channel;
        return;
    }
    // Queued before the signal, so a slot can fetch the channel at once.
    pending.append(channel);
    emit newConnection();
}
