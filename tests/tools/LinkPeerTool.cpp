// vistrel-link-peer: a stand-in CAD plug-in. Connects to the program's CAD link on 127.0.0.1,
// shakes hands, streams one group holding a box of triangles with its own material (and, when
// named, a second part: a small box standing on it), and closes. With "nan-camera" it first
// sends the camera "active" with a position that is not a number, with "zero-direction-camera"
// that camera with the direction (0, 0, 0); with "inf-vertex" the box's top far right corner
// has an infinite y.
//   vistrel-link-peer <port> [half edge length] [second part's name or "-"]
//                     [nan-camera | zero-direction-camera | inf-vertex]
// Exit code 0 when the program answered the handshake as expected.
#include "VLinkWire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace vistrel_link;

namespace
{

struct Payload {
    std::vector<uint8_t> bytes;
    Payload& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    Payload& f32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return i32(int32_t(v));
    }
    Payload& text(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
    Payload& pad4()
    {
        while (bytes.size() % 4)
            bytes.push_back(0);
        return *this;
    }
};

bool sendAll(int socket, const std::vector<uint8_t>& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

bool sendPacket(int socket, int32_t id, const Payload& payload = {})
{
    Payload frame;
    frame.i32(id).i32(int32_t(payload.bytes.size()));
    frame.bytes.insert(frame.bytes.end(), payload.bytes.begin(), payload.bytes.end());
    while (frame.bytes.size() < size_t(kFirstBlockSize))
        frame.bytes.push_back(0);
    return sendAll(socket, frame.bytes);
}

Payload named(const char* name)
{
    return Payload().text(name);
}

bool receiveAll(int socket, uint8_t* buffer, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(socket, buffer + got, n - got, 0);
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

// One object of triangles: an axis-aligned box from lo to hi, with the link's material.
bool streamObject(int socket, const char* name, const float lo[3], const float hi[3],
                  bool infiniteCorner = false)
{
    Payload vertices;
    vertices.i32(kArrayBit | 1).i32(8).text("vertices").pad4();
    const float top = infiniteCorner ? INFINITY : hi[1];
    const float corners[8][3] = {{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]},
                                 {lo[0], hi[1], lo[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]},
                                 {hi[0], top, hi[2]},   {lo[0], hi[1], hi[2]}};
    for (const auto& c : corners)
        vertices.f32(c[0]).f32(c[1]).f32(c[2]);
    Payload triangles;
    const int32_t indices[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    triangles.i32(kArrayBit | 6).i32(36).text("triangles").pad4();
    for (int32_t i : indices)
        triangles.i32(i);
    Payload diffuse;
    diffuse.i32(1).text("diffuse").pad4().f32(0.8f).f32(0.1f).f32(0.05f);
    return sendPacket(socket, BeginObject, named(name)) &&
           sendPacket(socket, BeginGeometry, named("triangles")) && sendPacket(socket, Parameter, vertices) &&
           sendPacket(socket, Parameter, triangles) && sendPacket(socket, EndGeometry) &&
           sendPacket(socket, BeginMaterial, named("LinkedRed")) &&
           sendPacket(socket, BeginShader, named("tvk_plastic")) && sendPacket(socket, Parameter, diffuse) &&
           sendPacket(socket, EndShader) && sendPacket(socket, MaterialShader) &&
           sendPacket(socket, EndMaterial) && sendPacket(socket, EndObject);
}

// The camera "active" with one vector parameter of three doubles.
bool streamCamera(int socket, const char* parameter, const double value[3])
{
    Payload vector;
    vector.i32(5).text(parameter).pad4(); // 5: a vector of three doubles
    for (int i = 0; i < 3; ++i) {
        uint8_t raw[8];
        std::memcpy(raw, &value[i], 8);
        vector.bytes.insert(vector.bytes.end(), raw, raw + 8);
    }
    return sendPacket(socket, BeginCamera, named("active")) && sendPacket(socket, Parameter, vector) &&
           sendPacket(socket, EndCamera);
}

bool streamAssembly(int socket, float h, const char* secondPart, bool infiniteCorner)
{
    const float boxLo[3] = {-h, 0, -h}, boxHi[3] = {h, 2 * h, h};
    const float partLo[3] = {-0.1f, 2 * h, -0.1f}, partHi[3] = {0.1f, 2 * h + 0.2f, 0.1f};
    return sendPacket(socket, BeginGroup, named("LinkedAssembly")) &&
           streamObject(socket, "LinkedBox", boxLo, boxHi, infiniteCorner) &&
           (!secondPart || streamObject(socket, secondPart, partLo, partHi)) && sendPacket(socket, EndGroup);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <port> [half edge length]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const float half = argc > 2 ? float(std::atof(argv[2])) : 0.5f;
    const char* secondPart = argc > 3 && std::strcmp(argv[3], "-") != 0 ? argv[3] : nullptr;
    const std::string spoiled = argc > 4 ? argv[4] : "";
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("connect");
        return 1;
    }
    Payload hello;
    hello.bytes.assign(kLinkRequest, kLinkRequest + kLinkIdentifierSize);
    hello.i32(kLinkRequestVersion).i32(1);
    uint8_t reply[kFirstBlockSize];
    if (!sendPacket(socket, Handshake, hello) || !receiveAll(socket, reply, sizeof reply)) {
        std::fprintf(stderr, "no handshake answer\n");
        return 1;
    }
    const bool answered = reply[0] == Handshake && reply[4] == 24 &&
                          std::memcmp(reply + 8, kLinkAnswer, kLinkIdentifierSize) == 0;
    if (!answered) {
        std::fprintf(stderr, "unexpected handshake answer\n");
        return 1;
    }
    const double notANumber[3] = {std::nan(""), 1.0, -5.0}, zero[3] = {0.0, 0.0, 0.0};
    const bool cameraSent = spoiled == "nan-camera" ? streamCamera(socket, "position", notANumber)
                            : spoiled == "zero-direction-camera" ? streamCamera(socket, "direction", zero)
                                                                 : true;
    const bool streamed = cameraSent && streamAssembly(socket, half, secondPart, spoiled == "inf-vertex");
    ::shutdown(socket, SHUT_WR);
    // The program closes its end once it has read the whole stream.
    uint8_t rest[64];
    while (::recv(socket, rest, sizeof rest, 0) > 0) {
    }
    ::close(socket);
    return streamed ? 0 : 1;
}
