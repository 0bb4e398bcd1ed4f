// The query server's port and the daemon registration.
#include "VQueryServer.h"

#include "VLinkWire.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamWriter>
#include <QtEndian>

using namespace vistrel_link;

namespace
{

constexpr int kReconnectAfterLossMs = 500;
constexpr int kFirstRetryMs = 100;
constexpr int kLongestRetryMs = 5000;
constexpr int kMaxUnansweredHellos = 10;

// Read anew for each connection attempt, so a changed setting takes effect at the next one.
int daemonPort()
{
    QSettings settings(QStringLiteral("Tarvik"), QStringLiteral("Vistrel Daemon"));
    return settings.value(QStringLiteral("daemon port"), kDefaultDaemonPort).toInt();
}

// 17 bytes of hello and 3 of suffix make the 20 bytes that daemonReadyRead waits for.
QByteArray expectedHelloAnswer()
{
    return QByteArray(kDaemonHello, kDaemonHelloSize) + QByteArray(kDaemonAckSuffix);
}

} // namespace

VQueryServer::VQueryServer() = default;

VQueryServer::~VQueryServer()
{
    stop();
}

qint64 VQueryServer::daemonBufferedBytes() const
{
    return daemon ? daemon->bytesAvailable() : 0;
}

quint16 VQueryServer::queryPort() const
{
    return server ? server->serverPort() : 0;
}

bool VQueryServer::restart()
{
    stopped = false;
    if (server)
        server->deleteLater();
    server = new QTcpServer(this);
    connect(server, &QTcpServer::newConnection, this, &VQueryServer::newConnection);
    // Local clients only: the answers describe the user's scene.
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        // Without a listening server queryPort answers 0 and the daemon is not contacted, as there
        // would be no port to announce.
        qWarning("Query server failed to listen on any port");
        server->deleteLater();
        server = nullptr;
        return false;
    }
    qDebug() << "Query server is listening on port:"
             << server->serverAddress().toString() + QLatin1Char(':') + QString::number(server->serverPort());
    // A restart may launch the daemon program once more, and its retries begin again at the
    // shortest delay.
    daemonStarted = false;
    retryDelayMs = kFirstRetryMs;
    startDaemonConnection();
    return true;
}

void VQueryServer::dropDaemonSocket()
{
    if (daemon) {
        // Disconnected first: abort can emit disconnected, and daemonDisconnected would then
        // schedule another attempt for a socket dropped on purpose.
        daemon->disconnect(this);
        daemon->abort();
        daemon->deleteLater();
        daemon = nullptr;
    }
    handshakeDone = false;
}

void VQueryServer::stop()
{
    // Set before anything is torn down, so that a reconnect timer still pending finds it and
    // startDaemonConnection returns at once.
    stopped = true;
    endPreview();
    dropDaemonSocket();
    if (server) {
        server->deleteLater();
        server = nullptr;
    }
    for (QTcpSocket* client : clients) {
        // No slot of this object may run for a client while the list is being walked, so its
        // signals are cut before it is closed.
        client->disconnect(this);
        client->flush();
        client->close();
        client->deleteLater();
    }
    clients.clear();
    pending.clear();
}

void VQueryServer::startDaemonConnection()
{
    // Each hello sent raises the count; a completed handshake or a disconnection sets it back to
    // 0. Once it reaches 11, no new attempt is made.
    if (stopped || helloCount > kMaxUnansweredHellos)
        return;
    // There is one daemon socket at a time. Dropping the old one also clears handshakeDone, so the
    // new connection begins with a hello.
    dropDaemonSocket();
    const int port = daemonPort();
    qDebug() << "Trying to connect to daemon on port" << port;
    daemon = new QTcpSocket(this);
    // Nothing but the short answer is ever read: the socket takes no more from the system.
    daemon->setReadBufferSize(DaemonReadLimit);
    connect(daemon, &QTcpSocket::connected, this, &VQueryServer::sendInstanceInformation);
    connect(daemon, &QTcpSocket::disconnected, this, &VQueryServer::daemonDisconnected);
    connect(daemon, &QTcpSocket::readyRead, this, &VQueryServer::daemonReadyRead);
    connect(daemon, &QTcpSocket::errorOccurred, this, &VQueryServer::daemonSocketError);
    daemon->connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port), QIODevice::ReadWrite);
}

// Built afresh for each announcement from the current title and ports. The query server must be
// listening by then, or query_port is 0; the link port is loaded atomically because the listener
// thread sets it.
QByteArray VQueryServer::instanceXml() const
{
    QByteArray text;
    QXmlStreamWriter writer(&text);
    writer.writeStartElement(QStringLiteral("vistrel_instance"));
    writer.writeTextElement(QStringLiteral("title"), windowTitle);
    writer.writeTextElement(QStringLiteral("version_major"), QStringLiteral("5"));
    writer.writeTextElement(QStringLiteral("version_minor"), QStringLiteral("0"));
    writer.writeTextElement(QStringLiteral("version_build"), QStringLiteral("80"));
    writer.writeTextElement(QStringLiteral("process_id"),
                            QString::number(QCoreApplication::applicationPid()));
    writer.writeTextElement(QStringLiteral("livelink_port"), QString::number(liveLinkPort.load()));
    writer.writeTextElement(QStringLiteral("query_port"), QString::number(queryPort()));
    writer.writeEndElement();
    return text;
}

// Called in two stages: on connecting it sends only the hello, and after the answer
// daemonReadyRead calls it again to send the description. Without a connection it does nothing.
void VQueryServer::sendInstanceInformation()
{
    if (!daemon || daemon->state() != QAbstractSocket::ConnectedState)
        return;
    if (!handshakeDone) {
        ++helloCount;
        daemon->write(kDaemonHello, kDaemonHelloSize);
        daemon->flush();
        return;
    }
    helloCount = 0;
    const QByteArray text = instanceXml();
    QByteArray frame(kDaemonMarker, kDaemonMarkerSize);
    // The length counts bytes of the encoded XML, not characters. A text of 300 bytes gives the
    // length bytes 2C 01 00 00 and a frame of 5 + 4 + 300 = 309 bytes.
    const qint32 length = qToLittleEndian(qint32(text.size()));
    frame.append(reinterpret_cast<const char*>(&length), sizeof length);
    frame.append(text);
    daemon->write(frame);
    daemon->flush();
}

void VQueryServer::setTitle(const QString& text)
{
    if (text == windowTitle)
        return;
    // Stored even when no daemon is connected: the next completed handshake sends it, since
    // instanceXml reads it then.
    windowTitle = text;
    sendInstanceInformation();
}

void VQueryServer::daemonReadyRead()
{
    if (!daemon)
        return;
    if (!handshakeDone) {
        // The answer may arrive in pieces: it is judged once whole.
        if (daemon->bytesAvailable() < kDaemonAnswerSize)
            return;
        if (daemon->read(kDaemonAnswerSize) != expectedHelloAnswer()) {
            qWarning("Handshake with Vistrel Daemon failed!");
            handshakeDone = false;
            // Closing leads to daemonDisconnected, which schedules a new attempt after 500 ms.
            daemon->close();
            return;
        }
        // Must be set before the call below, which would otherwise send another hello instead of
        // the description.
        handshakeDone = true;
        retryDelayMs = kFirstRetryMs;
        sendInstanceInformation();
    }
    // The daemon says nothing after its answer: anything else is read and dropped, so it is
    // never kept (the socket reads no more than DaemonReadLimit ahead).
    const qint64 unexpected = daemon->bytesAvailable();
    // Bytes that came together with the answer are handled here too: of 25 bytes, 20 are the
    // answer and 5 are dropped.
    if (unexpected <= 0)
        return;
    if (ignoredDaemonBytes == 0)
        qWarning("Vistrel Daemon sent data it was not asked for; it is ignored");
    ignoredDaemonBytes += daemon->skip(unexpected);
}

void VQueryServer::daemonDisconnected()
{
    helloCount = 0;
    handshakeDone = false;
    if (!stopped)
        QTimer::singleShot(kReconnectAfterLossMs, this, &VQueryServer::startDaemonConnection);
}

void VQueryServer::daemonSocketError(QAbstractSocket::SocketError error)
{
    // A refusal means that nothing listens on the port, the one case where launching the daemon
    // can help. A connection that was made and then lost is retried by daemonDisconnected instead.
    if (error != QAbstractSocket::ConnectionRefusedError || stopped)
        return;
    const QString folder = daemonFolder.isEmpty() ? QCoreApplication::applicationDirPath() : daemonFolder;
    const QString path = folder + QStringLiteral("/vistrel_daemon");
    const QFileInfo program(path);
    // The daemon is an optional program of its own; an installation without it simply has no
    // registry of running instances. Nothing is started and nothing is missing.
    if (!program.isFile() || !program.isExecutable()) {
        if (!daemonMissingNoted)
            qDebug("No local daemon is running: this instance is not announced to other programs");
        daemonMissingNoted = true;
        // No timer is set on this path, so the refusal ends the attempts instead of repeating
        // them.
        return;
    }
    qDebug("Connection refused. Try to start Vistrel Daemon process.");
    // Started once per restart; after that the daemon is only waited for, less and less often.
    if (!daemonStarted) {
        qDebug() << "Trying to start" << path;
        // The daemon runs detached and outlives this instance. If the launch fails the flag stays
        // false, and the next refusal tries it again.
        daemonStarted = QProcess::startDetached(path, {});
    }
    qDebug("try reconnecting to daemon...");
    QTimer::singleShot(retryDelayMs, this, &VQueryServer::startDaemonConnection);
    // The delays run 100, 200, 400, 800, 1600, 3200 and then 5000 ms, where they stay until a
    // handshake succeeds or the server is restarted.
    retryDelayMs = std::min(retryDelayMs * 2, kLongestRetryMs);
}
