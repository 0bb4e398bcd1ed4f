/*
 * Plays the daemon's end of a Unix socket for one client at a time. The constructor listens and
 * points the environment variable at the socket; expectClient then starts a thread that accepts a
 * client and answers its request. That thread sets client, so call clientArrived, which joins it,
 * before sending motion or buttons.
 */
#include "FakeSpacenavd.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

constexpr char kSocketVariable[] = "SPNAV_SOCKET";

// A stream socket may deliver the request in pieces, so this loops until all of it is there; an
// early end of stream or an error gives false.
bool readFully(int fd, void* buffer, std::size_t size)
{
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= std::size_t(got);
    }
    return true;
}

} // namespace

FakeSpacenavd::FakeSpacenavd() : path(folder.file("spnav.sock"))
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that just fills sun_path is refused too, because the copy below includes the
    // terminating null.
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 || ::pipe(stopPipe) != 0)
        throw std::runtime_error("cannot start the fake daemon");
    // Copied before setenv replaces the value; the flag tells a variable that was unset from one
    // that was empty.
    if (const char* previous = std::getenv(kSocketVariable)) {
        previousSocket = previous;
        hadPreviousSocket = true;
    }
    ::setenv(kSocketVariable, path.c_str(), 1);
}

FakeSpacenavd::~FakeSpacenavd()
{
    // The thread must be joined before the descriptors it polls are closed, and a std::thread
    // destroyed while joinable ends the process.
    clientArrived();
    hangUp();
    ::close(listener);
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
    if (hadPreviousSocket)
        ::setenv(kSocketVariable, previousSocket.c_str(), 1);
    else
        ::unsetenv(kSocketVariable);
}

void FakeSpacenavd::expectClient(Greeting greeting)
{
    // Assigning to a thread that is still joinable would terminate the program, so an earlier wait
    // is ended first.
    clientArrived();
    hangUp();
    server = std::thread([this, greeting] { serve(greeting); });
}

void FakeSpacenavd::serve(Greeting greeting)
{
    pollfd watched[2] = {{listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    // Waits without a time limit for a client or the stop byte; a signal only restarts the wait.
    while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
    }
    // A client that connected before the stop counts, whichever came first.
    if (!(watched[0].revents & POLLIN))
        return;
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0)
        return;
    std::int32_t request = 0;
    // HangUp still reads the request first, then closes without an answer, leaving client at -1.
    if (!readFully(accepted, &request, sizeof request) || greeting == Greeting::HangUp) {
        ::close(accepted);
        return;
    }
    // The answer repeats the request with the protocol number (the low byte) 0.
    const std::int32_t answer = request & ~0xff;
    ::send(accepted, &answer, sizeof answer, MSG_NOSIGNAL);
    client = accepted;
}

// Ends the wait instead of prolonging it: a client that has not connected by now is not waited
// for. Later calls repeat the result until hangUp.
bool FakeSpacenavd::clientArrived()
{
    if (server.joinable()) {
        const char stop = 1;
        if (::write(stopPipe[1], &stop, 1) != 1)
            throw std::runtime_error("cannot stop the fake daemon's wait");
        server.join();
        // serve only polls the pipe, so the byte is still there and would stop the next
        // expectClient at once.
        char drained;
        while (::read(stopPipe[0], &drained, 1) != 1 && errno == EINTR) {
        }
    }
    return client >= 0;
}

void FakeSpacenavd::sendMotion(int x, int y, int z, int rx, int ry, int rz)
{
    sendPacket(Motion, {x, y, z, rx, ry, rz, 16});
}

void FakeSpacenavd::sendButton(int button, bool pressed)
{
    sendPacket(pressed ? Press : Release, {button, 0, 0, 0, 0, 0, 0});
}

void FakeSpacenavd::sendPacket(int type, const int (&data)[7])
{
    std::int32_t packet[8] = {type};
    for (int i = 0; i < 7; ++i)
        packet[i + 1] = data[i];
    sendBytes(packet, sizeof packet);
}

void FakeSpacenavd::sendBytes(const void* bytes, std::size_t size)
{
    // MSG_NOSIGNAL turns a closed peer into an error here instead of a SIGPIPE that kills the
    // test; a partial write also throws.
    if (client < 0 || ::send(client, bytes, size, MSG_NOSIGNAL) != ssize_t(size))
        throw std::runtime_error("the fake daemon has no client to write to");
}

void FakeSpacenavd::hangUp()
{
    if (client >= 0)
        ::close(client);
    // Makes a second call harmless and keeps a reused descriptor number from being closed.
    client = -1;
}
