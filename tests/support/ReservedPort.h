// A loopback TCP port held for a server a test starts on a port it names (the CAD link, a
// network session). A port merely found free is free only when asked: while the program starts,
// another test's socket or any outgoing connection may take it, and the program's listen then
// fails. This one stays bound (with SO_REUSEADDR, never listening) for the object's life, which
// keeps every other socket off it, while a server that listens with SO_REUSEADDR, as the
// program's do, binds it beside.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class ReservedPort
{
  public:
    ReservedPort()
    {
        handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (handle < 0 || ::setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        number = ntohs(address.sin_port);
    }
    ~ReservedPort()
    {
        if (handle >= 0)
            ::close(handle);
    }
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    // The port, or -1 when none could be bound.
    int port() const { return number; }

  private:
    int handle = -1;
    int number = -1;
};
