// A scripted FTP server for the FTP client's fuzz target: on a thread of its own it answers
// each command line of one client with the next reply of a script, whatever the command. Only
// the passive-mode replies are its own (the data connection must reach this server and no
// other), and for a list the listing of the script is sent on the data connection. Once the
// script is used up, or the client stays silent, the server closes the connection.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>

#include <string>
#include <thread>

namespace VFuzz
{

class ScriptedFtpServer
{
  public:
    // The script: the replies in order (the greeting first) and the listing.
    struct Script {
        QList<QByteArray> replies;
        QByteArray listing;
    };

    ScriptedFtpServer() : control(listenOnLoopback(&controlPort)) {}
    ~ScriptedFtpServer()
    {
        finish();
        ::close(control);
    }
    int port() const { return controlPort; }

    // Serves one client with the script; finish() waits for the end.
    void serve(Script next)
    {
        finish();
        script = std::move(next);
        worker = std::thread([this] { run(); });
    }
    void finish()
    {
        if (worker.joinable())
            worker.join();
    }

  private:
    static int listenOnLoopback(int* port)
    {
        const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (handle < 0 || ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(handle, 4) != 0 ||
            ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            abort();
        *port = ntohs(address.sin_port);
        return handle;
    }
    // Waits up to ms for the handle to become readable.
    static bool readable(int handle, int ms)
    {
        pollfd entry{handle, POLLIN, 0};
        return ::poll(&entry, 1, ms) > 0;
    }
    static int acceptWithin(int listener, int ms)
    {
        return readable(listener, ms) ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    }
    static void sendAll(int handle, const QByteArray& bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(handle, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
    }
    // The next command line; empty when the client closed or said nothing for a while.
    static QByteArray commandLine(int session, QByteArray& pending)
    {
        for (;;) {
            const qsizetype end = pending.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = pending.left(end).trimmed();
                pending.remove(0, end + 1);
                return line.isEmpty() ? QByteArray(" ") : line;
            }
            char buffer[512];
            if (!readable(session, 100))
                return {};
            const ssize_t n = ::recv(session, buffer, sizeof buffer, 0);
            if (n <= 0)
                return {};
            pending.append(buffer, n);
        }
    }
    void reply(int session, const QByteArray& text) const
    {
        sendAll(session, text.endsWith('\n') ? text : text + "\r\n");
    }
    void run()
    {
        const int session = acceptWithin(control, 3000);
        if (session < 0)
            return;
        int dataPort = 0;
        const int dataListener = listenOnLoopback(&dataPort);
        qsizetype next = 0;
        QByteArray pending;
        if (next < script.replies.size())
            reply(session, script.replies.at(next++));
        for (;;) {
            const QByteArray line = commandLine(session, pending);
            if (line.isEmpty())
                break;
            const QByteArray verb = line.split(' ').first().toUpper();
            if (verb == "EPSV") {
                reply(session,
                      "229 Entering Extended Passive Mode (|||" + QByteArray::number(dataPort) + "|)");
                continue;
            }
            if (verb == "PASV") {
                reply(session, "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(dataPort / 256) +
                                   "," + QByteArray::number(dataPort % 256) + ")");
                continue;
            }
            if (next >= script.replies.size())
                break;
            reply(session, script.replies.at(next++));
            if (verb == "LIST" || verb == "NLST" || verb == "STOR") {
                const int data = acceptWithin(dataListener, 100);
                if (data >= 0) {
                    if (verb == "STOR") {
                        char sink[4096];
                        while (readable(data, 100) && ::recv(data, sink, sizeof sink, 0) > 0) {
                        }
                    } else {
                        sendAll(data, script.listing);
                    }
                    ::close(data);
                }
                if (next >= script.replies.size())
                    break;
                reply(session, script.replies.at(next++));
            }
        }
        ::close(dataListener);
        ::close(session);
    }

    int controlPort = 0;
    int control;
    Script script;
    std::thread worker;
};

} // namespace VFuzz
