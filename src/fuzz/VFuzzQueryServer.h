// The body of the query server's fuzz target, shared with the tests that replay its corpus.
// The input is what a local client sends on the query port (length-framed XML requests); a
// client of this process connects, sends it all and leaves, and the server answers from its
// host (SmallSceneHost in the target). The caller runs a QCoreApplication and keeps the daemon
// away (its port setting names a closed port).
#pragma once
#include "VImportHost.h"
#include "VQueryServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamWriter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>

namespace VFuzz
{

// A scene of a group with two objects, material 7 with a preview.
class SmallSceneHost : public VImportHost
{
  public:
    tvkRT_api* importApi() override { return nullptr; }
    void activateCamera(const char*) override {}
    void fitCameraToBox(const double*, const double*) override {}
    tvkGroup* activeSceneSetGroup() override { return nullptr; }
    bool queryCamera(double* position, double* direction, double* up) override
    {
        for (int i = 0; i < 3; ++i) {
            position[i] = i;
            direction[i] = i == 2 ? -1 : 0;
            up[i] = i == 1 ? 1 : 0;
        }
        return true;
    }
    std::vector<VQueryNode> querySceneNodes() override
    {
        VQueryNode group;
        group.name = "Assembly";
        group.type = 1;
        for (const char* name : {"Box", "Lid"}) {
            VQueryNode object;
            object.name = name;
            object.type = 2;
            object.materialId = 7;
            group.children.push_back(object);
        }
        return {group};
    }
    bool writeMaterialInfo(qint64 id, QXmlStreamWriter& writer) override
    {
        if (id != 7)
            return false;
        writer.writeTextElement(QStringLiteral("name"), QStringLiteral("Paint"));
        return true;
    }
    bool renderMaterialPreview(qint64 id, int size, QByteArray& rgba) override
    {
        if (id != 7)
            return false;
        rgba = QByteArray(qsizetype(size) * size * 4, '\x7f');
        return true;
    }
};

namespace QueryServerDetail
{

inline bool waitFor(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return condition();
}

// The server's end of the client's connection, once the server took it.
inline QTcpSocket* serverEnd(const VQueryServer& server, quint16 clientPort)
{
    for (QTcpSocket* socket : server.findChildren<QTcpSocket*>())
        if (socket->peerPort() == clientPort && socket->state() == QAbstractSocket::ConnectedState)
            return socket;
    return nullptr;
}

} // namespace QueryServerDetail

// server: a running server of the caller's (restarted, with its host).
inline void askQueryServer(VQueryServer& server, const uint8_t* data, size_t size)
{
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), server.queryPort());
    if (!client.waitForConnected(5000))
        abort();
    QPointer<QTcpSocket> end;
    if (!QueryServerDetail::waitFor(
            [&] { return (end = QueryServerDetail::serverEnd(server, client.localPort())); }))
        abort();
    client.write(reinterpret_cast<const char*>(data), qint64(size));
    client.disconnectFromHost();
    // The server has read and answered everything once it saw the client leave.
    QueryServerDetail::waitFor([&] {
        client.readAll();
        return !end || end->state() == QAbstractSocket::UnconnectedState;
    });
}

} // namespace VFuzz
