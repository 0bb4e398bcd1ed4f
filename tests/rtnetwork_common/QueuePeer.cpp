// A stand-in for the network queue program: listens on the socket path it is given, answers the
// login with protocol 5 and a master, and the cluster request with one cluster "Main" of 12
// cores. Prints "listening" once ready and quits when its client leaves.
#include "LocalServer.h"
#include "LocalStateConnection.h"
#include "QueueMessages.h"
#include "XMLPacket.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace
{

XMLPacket* answerTo(int type)
{
    using namespace QueueMessage;
    if (type == Login) {
        auto* answer = new XMLPacket(LoginAnswer);
        (*answer)[Key::ProtocolVersion] = 5;
        (*answer)[Key::HasMaster] = true;
        return answer;
    }
    if (type == ClusterListRequest) {
        auto* answer = new XMLPacket(ClusterList);
        (*answer)[Key::Clusters] = QStringList{"Main"};
        (*answer)[Key::ClusterCores] = QStringList{"12"};
        return answer;
    }
    return nullptr;
}

void serve(LocalStateConnection* channel)
{
    QObject::connect(channel, &LocalStateConnection::xmlPacket, channel, [channel](const XMLPacket* packet) {
        if (XMLPacket* answer = answerTo(packet->type()))
            channel->sendPacket(answer);
    });
    QObject::connect(channel, &LocalSocket::stateChanged, channel, [](LocalSocket::SocketState state) {
        if (state == LocalSocket::Disconnected)
            QCoreApplication::quit();
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: rtnetwork_queue_peer SOCKET\n");
        return 2;
    }
    LocalServer server;
    if (!server.listen(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s\n", qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
        while (LocalStateConnection* channel = server.nextStateConnection())
            serve(channel);
    });
    std::printf("listening\n");
    std::fflush(stdout);
    return application.exec();
}
