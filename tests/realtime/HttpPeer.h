// A small HTTP/1.1 server on 127.0.0.1 for the start-page mirror's tests: answers each request
// path from a table (404 for paths it does not know), one request per connection, and records
// the paths in the order they came. A path can be marked silent: the request is read and never
// answered.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

class HttpPeer
{
  public:
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray location;
        bool silent = false;
    };

    HttpPeer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] { accept(); });
    }

    void serve(const QByteArray& path, const QByteArray& body, int status = 200)
    {
        routes.insert(path, Response{status, body, QByteArray(), false});
    }
    void redirect(const QByteArray& path, const QByteArray& location)
    {
        routes.insert(path, Response{302, QByteArray(), location, false});
    }
    void silence(const QByteArray& path)
    {
        routes.insert(path, Response{200, QByteArray(), QByteArray(), true});
    }
    QUrl url(const QByteArray& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()) +
                    QString::fromLatin1(path));
    }
    quint16 port() const { return server.serverPort(); }

    // Request paths as they came on the wire (still percent-encoded).
    QList<QByteArray> requests;

  private:
    void accept()
    {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket* socket)
    {
        QByteArray& pending = buffers[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        buffers.remove(socket);
        const QByteArray path = requestLine.value(1);
        requests << path;
        const Response response = routes.value(path, Response{404, "not here", QByteArray(), false});
        if (response.silent)
            return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n";
        reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (!response.location.isEmpty())
            reply += "Location: " + response.location + "\r\n";
        reply += "Connection: close\r\n\r\n" + response.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer server;
    QHash<QByteArray, Response> routes;
    QHash<QTcpSocket*, QByteArray> buffers;
};
