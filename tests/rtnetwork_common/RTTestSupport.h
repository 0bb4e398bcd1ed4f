// Helpers of the slave-connection tests: a server on 127.0.0.1 with raw peers, waiting on
// signals, and bytes written by hand.
#pragma once
#include "RTServer.h"
#include "RTTcpSocket.h"

#include <QByteArray>
#include <QSignalSpy>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace rttest
{

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Runs the event loop until the spy holds count signals (or a generous limit passes).
inline bool waitFor(QSignalSpy& spy, int count)
{
    while (spy.count() < count) {
        if (!spy.wait(10000))
            return false;
    }
    return true;
}

// A listening RTServer and the sockets it accepted.
struct Listener {
    RTServer server;
    QList<RTTcpSocket*> accepted;

    Listener()
    {
        qRegisterMetaType<RTTcpSocket*>();
        QObject::connect(&server, &RTServer::newConnection, &server,
                         [this](RTTcpSocket* socket) { accepted.append(socket); });
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    }
    ~Listener() { qDeleteAll(accepted); }

    // The next accepted socket, once a peer has connected.
    RTTcpSocket* next()
    {
        const int before = int(accepted.size());
        QSignalSpy spy(&server, &RTServer::newConnection);
        if (accepted.size() == before && !waitFor(spy, 1))
            return nullptr;
        return accepted.value(before);
    }
};

// A raw peer connected to the listener, and the server side of its connection.
struct RawPair {
    std::unique_ptr<QTcpSocket> peer = std::make_unique<QTcpSocket>();
    RTTcpSocket* server = nullptr;

    explicit RawPair(Listener& listener)
    {
        peer->connectToHost(QHostAddress::LocalHost, listener.server.serverPort());
        server = listener.next();
        if (peer->state() != QAbstractSocket::ConnectedState)
            peer->waitForConnected(10000);
    }

    // Writes bytes from the peer and waits until the held server side has them all waiting.
    bool deliver(const QByteArray& bytes)
    {
        const qint64 before = server->bytesAvailable();
        peer->write(bytes);
        peer->flush();
        QSignalSpy spy(server, &QIODevice::readyRead);
        while (server->bytesAvailable() < before + bytes.size()) {
            if (!spy.wait(10000))
                return false;
        }
        return true;
    }

    // Writes a few bytes from the peer and waits until the server side has read them once.
    bool push(const QByteArray& bytes)
    {
        QSignalSpy spy(server, &QIODevice::readyRead);
        peer->write(bytes);
        peer->flush();
        return waitFor(spy, 1);
    }

    // Everything the peer receives until the server side closes the connection.
    QByteArray receivedUntilClosed()
    {
        QSignalSpy closed(peer.get(), &QTcpSocket::disconnected);
        if (peer->state() == QAbstractSocket::ConnectedState && !waitFor(closed, 1))
            return "(still open)";
        return peer->readAll();
    }
};

} // namespace rttest
