// A loopback peer for the CAD link tests: a plain POSIX socket connected to a link's listening
// socket, and packets framed by hand (int32 LE id, int32 LE length, payload, padding to 64).
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A payload written field by field.
struct PayloadBytes {
    Bytes bytes;
    PayloadBytes& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    PayloadBytes& f32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return i32(int32_t(v));
    }
    PayloadBytes& f64(double d)
    {
        uint8_t raw[8];
        std::memcpy(raw, &d, 8);
        bytes.insert(bytes.end(), raw, raw + 8);
        return *this;
    }
    // Text and its terminator.
    PayloadBytes& text(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
    // Raw characters without a terminator.
    PayloadBytes& raw(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    PayloadBytes& pad4()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
        return *this;
    }
    PayloadBytes& fill(size_t n, uint8_t value)
    {
        bytes.insert(bytes.end(), n, value);
        return *this;
    }
};

// One frame as it travels; lengthField overrides the length written (for malformed frames).
inline Bytes frame(int32_t id, const Bytes& payload, int64_t lengthField = -1)
{
    PayloadBytes out;
    out.i32(id).i32(int32_t(lengthField >= 0 ? lengthField : int64_t(payload.size())));
    out.bytes.insert(out.bytes.end(), payload.begin(), payload.end());
    while (out.bytes.size() < 64)
        out.bytes.push_back(0); // zeros: a text read past its length would look terminated
    return out.bytes;
}

inline Bytes handshakePayload(int32_t version, const char* identifier = "VISTREL-LINK-REQ")
{
    PayloadBytes p;
    p.raw(std::string(identifier, 16)).i32(version).i32(7);
    return p.bytes;
}

class LinkPeer
{
  public:
    // Connects to 127.0.0.1:port; false when it cannot.
    bool connectTo(int port)
    {
        handle = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        return ::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~LinkPeer()
    {
        if (handle >= 0)
            ::close(handle);
    }
    void send(const Bytes& bytes) const
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(handle, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }
    // Bounds every later receive: a link that never answers ends receiveAll after `seconds`.
    void limitWaits(int seconds) const
    {
        timeval limit{seconds, 0};
        ::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    // No more bytes from the peer: the link's reads then end.
    void finishSending() const { ::shutdown(handle, SHUT_WR); }
    // Everything the link sent until it closed its end.
    Bytes receiveAll() const
    {
        Bytes all;
        uint8_t buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(handle, buffer, sizeof buffer, 0);
            if (n <= 0)
                return all;
            all.insert(all.end(), buffer, buffer + n);
        }
    }

    int handle = -1;
};
