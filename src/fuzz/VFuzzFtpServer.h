// A scripted FTP server for the FTP client's fuzz target: on a thread of its own it answers
// each command line of one client with the next reply of a script, whatever the command. Only
// the passive-mode replies are its own (the data connection must reach this server and no
// other), and for a list the listing of the script is sent on the data connection. Once the
// script is used up, or a reply leaves the client waiting for its end, or the client stays
// silent, the server closes the connection.
//
// The listening sockets last for the server's life; each script is served until finish(), which
// wakes every wait at once, so an input costs what its conversation costs and no time-out.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>

#include <cctype>
#include <cerrno>
#include <cstdlib>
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

    ScriptedFtpServer() : control(listenOnLoopback(&controlPort)), dataListener(listenOnLoopback(&dataPort))
    {
        if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            abort();
    }
    ~ScriptedFtpServer()
    {
        finish();
        for (const int handle : {control, dataListener, stopPipe[0], stopPipe[1]})
            ::close(handle);
    }
    ScriptedFtpServer(const ScriptedFtpServer&) = delete;
    ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;
    int port() const { return controlPort; }

    // Serves the next client with the script until finish().
    void serve(Script next)
    {
        finish();
        // Whatever a client of an earlier script left waiting is no client of this one.
        dropWaiting(control);
        dropWaiting(dataListener);
        script = std::move(next);
        worker = std::thread([this] { run(); });
    }
    // Ends the conversation (the client is done or gone) and waits for the thread.
    void finish()
    {
        if (!worker.joinable())
            return;
        const char stop = 1;
        if (::write(stopPipe[1], &stop, 1) != 1)
            abort();
        worker.join();
        char drained[16];
        while (::read(stopPipe[0], drained, sizeof drained) > 0) {
        }
    }

  private:
    // How long the client may stay silent when it owes a command: a reply the client takes as
    // unfinished leaves both sides waiting on each other.
    static constexpr int kSilenceMs = 100;

    enum class Wait { Ready, Silent, Stopped };

    // Not blocking: what waits on a listener is a poll, and taking what waits never blocks.
    static int listenOnLoopback(int* port)
    {
        const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (handle < 0 || ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(handle, 16) != 0 ||
            ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            abort();
        *port = ntohs(address.sin_port);
        return handle;
    }
    // Waits until the handle is readable, finish() is called or ms pass (-1: no limit).
    Wait waitFor(int handle, int ms) const
    {
        pollfd entries[2] = {{handle, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        const int ready = ::poll(entries, 2, ms);
        if (ready > 0 && entries[1].revents)
            return Wait::Stopped;
        return ready > 0 ? Wait::Ready : Wait::Silent;
    }
    // The connection waiting on the listener now, or -1.
    static int acceptWaiting(int listener)
    {
        return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    }
    static void dropWaiting(int listener)
    {
        int handle;
        while ((handle = acceptWaiting(listener)) >= 0)
            ::close(handle);
    }
    // The newest data connection the client made (it connects before it sends the command the
    // connection is for); older ones are dropped.
    int newestDataConnection() const
    {
        int newest = -1;
        int handle;
        while ((handle = acceptWaiting(dataListener)) >= 0) {
            if (newest >= 0)
                ::close(newest);
            newest = handle;
        }
        return newest;
    }
    void sendAll(int handle, const QByteArray& bytes) const
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            pollfd entries[2] = {{handle, POLLOUT, 0}, {stopPipe[0], POLLIN, 0}};
            if (::poll(entries, 2, kSilenceMs) <= 0 || entries[1].revents)
                return;
            const ssize_t n = ::send(handle, bytes.constData() + sent, size_t(bytes.size() - sent),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EAGAIN)
                continue;
            if (n <= 0)
                return;
            sent += n;
        }
    }
    // The next command line; empty when the client closed, fell silent or the server stops.
    QByteArray commandLine(int session, QByteArray& pending) const
    {
        for (;;) {
            const qsizetype end = pending.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = pending.left(end).trimmed();
                pending.remove(0, end + 1);
                return line.isEmpty() ? QByteArray(" ") : line;
            }
            char buffer[512];
            if (waitFor(session, kSilenceMs) != Wait::Ready)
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
    // Whether the text holds the last line of a reply (three digits and a space): without one
    // the client waits for the rest of its reply and sends nothing, so there is nothing to wait
    // for either.
    static bool endsAReply(const QByteArray& text)
    {
        for (const QByteArray& line : text.split('\n'))
            if (line.size() >= 4 && std::isdigit(uchar(line[0])) && std::isdigit(uchar(line[1])) &&
                std::isdigit(uchar(line[2])) && line[3] == ' ')
                return true;
        return false;
    }
    // Sends the next reply of the script; false when the script has none left or the client
    // still waits for the end of its reply.
    bool replyNext(int session, qsizetype& next) const
    {
        if (next >= script.replies.size())
            return false;
        const QByteArray& text = script.replies.at(next++);
        reply(session, text);
        return endsAReply(text);
    }
    // Takes what a put sends until the client closes the data connection.
    void receiveUpload(int data) const
    {
        char sink[4096];
        while (waitFor(data, kSilenceMs) == Wait::Ready &&
               ::recv(data, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
    }
    void run()
    {
        if (waitFor(control, -1) != Wait::Ready)
            return;
        const int session = ::accept4(control, nullptr, nullptr, SOCK_CLOEXEC);
        if (session >= 0) {
            converse(session);
            ::close(session);
        }
        // A client that connects again gets a closed connection at once, not a wait.
        while (waitFor(control, -1) == Wait::Ready)
            dropWaiting(control);
    }
    void converse(int session)
    {
        qsizetype next = 0;
        QByteArray pending;
        if (!replyNext(session, next))
            return;
        for (;;) {
            const QByteArray line = commandLine(session, pending);
            if (line.isEmpty())
                return;
            const QByteArray verb = line.split(' ').first().toUpper();
            if (verb == "EPSV" || verb == "PASV") {
                dropWaiting(dataListener);
                reply(session,
                      verb == "EPSV"
                          ? "229 Entering Extended Passive Mode (|||" + QByteArray::number(dataPort) + "|)"
                          : "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(dataPort / 256) +
                                "," + QByteArray::number(dataPort % 256) + ")");
                continue;
            }
            if (next >= script.replies.size())
                return;
            const QByteArray& answer = script.replies.at(next++);
            reply(session, answer);
            // A transfer's first reply is followed by the data and the next reply unasked.
            if (verb != "LIST" && verb != "NLST" && verb != "STOR") {
                if (!endsAReply(answer))
                    return;
            } else {
                const int data = newestDataConnection();
                if (data >= 0) {
                    if (verb == "STOR")
                        receiveUpload(data);
                    else
                        sendAll(data, script.listing);
                    ::close(data);
                }
                if (!replyNext(session, next))
                    return;
            }
        }
    }

    int controlPort = 0;
    int dataPort = 0;
    int control;
    int dataListener;
    int stopPipe[2] = {-1, -1};
    Script script;
    std::thread worker;
};

} // namespace VFuzz
