// Helpers of the link tests: a scratch socket path, waiting on signals and conditions, recorded
// warnings, and logs of delivered packets.
#pragma once
#include "LocalServer.h"
#include "LocalStateConnection.h"
#include "XMLPacket.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QSignalSpy>
#include <QVariantMap>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

// Runs the event loop until the spy holds count signals (or a generous limit passes).
inline bool waitForSignals(QSignalSpy& spy, int count)
{
    while (spy.count() < count) {
        if (!spy.wait(10000))
            return false;
    }
    return true;
}

// Records the warnings issued while it lives.
class WarningRecorder
{
  public:
    WarningRecorder()
    {
        current = this;
        previous = qInstallMessageHandler(&WarningRecorder::handle);
    }
    ~WarningRecorder()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    WarningRecorder(const WarningRecorder&) = delete;
    WarningRecorder& operator=(const WarningRecorder&) = delete;

    QStringList warnings;

  private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (current && type == QtWarningMsg)
            current->warnings.append(message);
    }

    static inline WarningRecorder* current = nullptr;
    QtMessageHandler previous = nullptr;
};

// A socket path in a scratch folder of the test's own.
class ScratchSocket
{
  public:
    ScratchSocket() { EXPECT_TRUE(folder.isValid()); }
    QString path(const QString& name = QStringLiteral("link")) const { return folder.filePath(name); }

  private:
    QTemporaryDir folder;
};

// Runs the event loop until the condition holds (or a generous limit passes).
inline bool waitUntil(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return true;
}

// Copies of the packets a channel delivered (a delivered packet dies with its signal).
struct PacketLog {
    QList<int> types;
    QList<QVariantMap> values;

    void record(const XMLPacket* packet)
    {
        types.append(packet->type());
        values.append(QVariantMap(packet->values()));
    }
    void listenTo(LocalStateConnection* channel)
    {
        QObject::connect(channel, &LocalStateConnection::xmlPacket, channel,
                         [this](const XMLPacket* packet) { record(packet); });
    }
};

// Keeps the server's accepted channels and logs their packets from the moment they exist.
struct AcceptedChannels {
    QList<LocalStateConnection*> channels;
    PacketLog log;

    explicit AcceptedChannels(LocalServer& server)
    {
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this, &server] {
            while (LocalStateConnection* channel = server.nextStateConnection()) {
                channels.append(channel);
                log.listenTo(channel);
            }
        });
    }
};

// The frame of a text body.
inline QByteArray frameOf(const QByteArray& body)
{
    QByteArray frame;
    QDataStream stream(&frame, QIODevice::WriteOnly);
    stream << qint32(body.size());
    return frame + body;
}
