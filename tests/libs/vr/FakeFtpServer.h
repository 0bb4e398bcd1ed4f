// A small FTP server inside the test, for the answers a real server gives only rarely: replies of
// several lines, a refused MKD, a connection that drops during STOR, and a PASV reply naming a
// host other than its own. It keeps its folders and files in memory and runs on a thread of its
// own (FakeFtpThread), as the client waits for some replies without returning to its loop.
#pragma once
#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>
#include <future>

class FakeFtpServer : public QObject
{
  public:
    bool refuseMkdir = false;
    bool dropDuringStor = false;
    // Sent after the folders' lines in every listing.
    QByteArray extraListing;

    QStringList commands; // every command line received, passwords included
    QSet<QString> folders{QStringLiteral("/")};
    QMap<QString, QByteArray> files;

    FakeFtpServer()
    {
        control.listen(QHostAddress::LocalHost);
        connect(&control, &QTcpServer::newConnection, this, [this] {
            session = control.nextPendingConnection();
            connect(session, &QTcpSocket::readyRead, this, [this] { readCommands(); });
            // Replies of several lines, as some servers greet and welcome.
            reply("220-Welcome to the fake server\r\n220-It speaks in several lines\r\n220 Ready");
        });
    }
    quint16 port() const { return control.serverPort(); }

  private:
    void reply(const QByteArray& text)
    {
        if (session && session->isOpen())
            session->write(text + "\r\n");
    }

    QString path(const QString& name) const
    {
        return name.startsWith(QLatin1Char('/'))
                   ? name
                   : (cwd == QLatin1String("/") ? cwd : cwd + QLatin1Char('/')) + name;
    }

    void readCommands()
    {
        while (session && session->canReadLine()) {
            const QString line = QString::fromUtf8(session->readLine()).trimmed();
            commands.append(line);
            const QString verb = line.section(QLatin1Char(' '), 0, 0).toUpper();
            const QString argument = line.section(QLatin1Char(' '), 1);
            handle(verb, argument);
        }
    }

    void handle(const QString& verb, const QString& argument)
    {
        if (verb == QLatin1String("USER")) {
            reply("331 Password required");
        } else if (verb == QLatin1String("PASS")) {
            reply("230-Welcome back\r\n230 Logged in");
        } else if (verb == QLatin1String("PWD")) {
            reply("257 \"/\" is the current directory");
        } else if (verb == QLatin1String("CWD")) {
            const QString target = argument == QLatin1String("/") ? argument : path(argument);
            if (folders.contains(target)) {
                cwd = target;
                reply("250 Okay");
            } else {
                reply("550 No such folder");
            }
        } else if (verb == QLatin1String("TYPE")) {
            reply("200 Type set");
        } else if (verb == QLatin1String("PASV")) {
            openData();
            // Names a host that is not this one: the client must stay with 127.0.0.1.
            const quint16 p = data.serverPort();
            reply(QStringLiteral("227 Entering Passive Mode (10,255,255,1,%1,%2)")
                      .arg(p >> 8)
                      .arg(p & 0xff)
                      .toUtf8());
        } else if (verb == QLatin1String("LIST")) {
            reply("150 Here comes the listing");
            withData([this] {
                QByteArray listing;
                const QString prefix = cwd == QLatin1String("/") ? cwd : cwd + QLatin1Char('/');
                for (const QString& folder : std::as_const(folders))
                    if (folder.startsWith(prefix) && folder != prefix &&
                        !folder.mid(prefix.size()).contains(QLatin1Char('/')))
                        listing += "drwxr-xr-x 2 o g 4096 Dec 14 13:00 " +
                                   folder.mid(prefix.size()).toUtf8() + "\r\n";
                dataSocket->write(listing + extraListing);
                dataSocket->disconnectFromHost();
                reply("226 Listing sent");
            });
        } else if (verb == QLatin1String("MKD")) {
            if (refuseMkdir) {
                reply("550 Permission denied here");
            } else {
                folders.insert(path(argument));
                reply("257 Created");
            }
        } else if (verb == QLatin1String("STOR")) {
            const QString target = path(argument);
            reply("150 Ok to send data");
            withData([this, target] {
                connect(dataSocket, &QTcpSocket::readyRead, this, [this, target] { takeData(target); });
                connect(dataSocket, &QTcpSocket::disconnected, this, [this, target] { endStor(target); });
                takeData(target);
                if (dataSocket && dataSocket->state() == QAbstractSocket::UnconnectedState)
                    endStor(target);
            });
        } else if (verb == QLatin1String("QUIT")) {
            reply("221 Bye");
            session->disconnectFromHost();
        } else {
            reply("502 Not implemented");
        }
    }

    void takeData(const QString& target)
    {
        if (!dataSocket || !dataSocket->isOpen())
            return;
        files[target] += dataSocket->readAll();
        if (dropDuringStor && !files[target].isEmpty()) {
            dataSocket->abort();
            if (session)
                session->abort();
        }
    }

    void endStor(const QString& target)
    {
        if (storEnded.contains(target) || !session || session->state() != QAbstractSocket::ConnectedState)
            return;
        storEnded.insert(target);
        takeData(target);
        reply("226 Transfer complete");
    }

    void openData()
    {
        data.close();
        dataSocket = nullptr;
        data.listen(QHostAddress::LocalHost);
    }

    // Runs once the client's data connection is there.
    void withData(const std::function<void()>& action)
    {
        if (data.hasPendingConnections() || data.waitForNewConnection(0)) {
            dataSocket = data.nextPendingConnection();
            action();
            return;
        }
        connect(&data, &QTcpServer::newConnection, this, [this, action] {
            disconnect(&data, &QTcpServer::newConnection, this, nullptr);
            dataSocket = data.nextPendingConnection();
            action();
        });
    }

    QTcpServer control;
    QTcpServer data;
    QPointer<QTcpSocket> session;
    QPointer<QTcpSocket> dataSocket;
    QString cwd = QStringLiteral("/");
    QSet<QString> storEnded;
};

// Runs a FakeFtpServer on its own thread; what it received is readable once stop() returned.
class FakeFtpThread : public QThread
{
  public:
    bool refuseMkdir = false;
    bool dropDuringStor = false;
    QByteArray extraListing;
    QStringList commands;
    QMap<QString, QByteArray> files;

    // Starts the server and returns its port.
    quint16 begin()
    {
        start();
        return portReady.get_future().get();
    }
    void stop()
    {
        quit();
        wait();
    }
    ~FakeFtpThread() override { stop(); }

  protected:
    void run() override
    {
        FakeFtpServer server;
        server.refuseMkdir = refuseMkdir;
        server.dropDuringStor = dropDuringStor;
        server.extraListing = extraListing;
        portReady.set_value(server.port());
        exec();
        commands = server.commands;
        files = server.files;
    }

  private:
    std::promise<quint16> portReady;
};
