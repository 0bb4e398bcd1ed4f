// Helpers of the session master's tests: waiting on the event loop, and slaves made of the
// render slave's own link in this process, which record every message and send frames by hand.
#pragma once
#include "RTFramePacket.h"
#include "RTSlaveLink.h"
#include "RTStatePacket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QHostAddress>

#include <functional>
#include <memory>
#include <vector>

namespace rtapitest
{

// Runs the event loop until done() holds or a generous limit passes.
inline bool waitUntil(const std::function<bool()>& done, int limitMs = 30000)
{
    QDeadlineTimer limit(limitMs);
    // The tick wakes the loop when nothing else comes. (processEvents with a time limit does
    // not sleep: it would keep a core busy that the slaves render on.)
    QTimer tick;
    tick.start(20);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct Message {
    int type;
    QMap<QString, QVariant> values;
};

// A slave in this process: the link of the render slave program, driven by the test. It proves
// its connections with the session's secret.
class LinkSlave
{
  public:
    LinkSlave(quint16 port, quint64 id, const QByteArray& secret)
        : link(std::make_unique<RTSlaveLink>(QStringLiteral("127.0.0.1"), port, id, secret))
    {
        QObject::connect(link.get(), &RTSlaveLink::ready, link.get(), [this] { ready = true; });
        QObject::connect(link.get(), &RTSlaveLink::message, link.get(), [this](const QByteArray& body) {
            const RTStatePacket packet(body);
            messages.push_back({packet.type(), packet.values()});
        });
        QObject::connect(link.get(), &RTSlaveLink::closed, link.get(),
                         [this](bool, const QString&) { closed = true; });
        link->start();
    }

    void send(int type, const QMap<QString, QVariant>& values = {})
    {
        auto* packet = new RTStatePacket(type);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            (*packet)[it.key()] = it.value();
        link->sendState(packet);
    }

    void sendFrame(const RTFrameHeader& header, const QByteArray& pixels,
                   const QByteArray& extraHeader = QByteArray())
    {
        link->sendFrame(new RTFramePacket(RTFramePacket::body(header, pixels, extraHeader)));
    }

    // Messages of one type, in the order they came.
    std::vector<Message> of(int type) const
    {
        std::vector<Message> found;
        for (const Message& message : messages)
            if (message.type == type)
                found.push_back(message);
        return found;
    }
    int count(int type) const { return int(of(type).size()); }
    bool waitFor(int type, int count = 1)
    {
        return waitUntil([&] { return this->count(type) >= count; });
    }

    std::unique_ptr<RTSlaveLink> link;
    std::vector<Message> messages;
    bool ready = false;
    bool closed = false;
};

} // namespace rtapitest
