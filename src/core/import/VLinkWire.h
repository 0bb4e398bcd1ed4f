// The wire constants of the CAD link, the daemon registration and the query server, shared
// with peers that talk to the program (plug-ins, the daemon, test peers). Header only.
//
// CAD link frame (integers little-endian): int32 id, int32 payload length L, L payload bytes,
// padded to 64 bytes when L < 56 (L + 8 bytes otherwise). Daemon: the 17-byte hello, the
// 20-byte answer (hello + suffix), then "VISD1" | int32 N | N bytes of XML. Query: int32 N |
// N bytes, both ways.
#pragma once
#include <cstdint>

namespace vistrel_link
{

// The 16-byte identifiers of the link handshake (no terminator on the wire).
inline constexpr char kLinkRequest[] = "VISTREL-LINK-REQ";
inline constexpr char kLinkAnswer[] = "VISTREL-LINK-ACK";
// The answer a client gets while another one's stream is read: packet 34 with this identifier,
// int32 0 (refused), the program's version and a NUL-terminated text; the connection is closed.
inline constexpr char kLinkBusy[] = "VISTREL-LINK-BSY";
inline constexpr char kLinkBusyText[] = "Another CAD link import is under way; try again when it is done";
inline constexpr int kLinkIdentifierSize = 16;
inline constexpr int32_t kLinkRequestVersion = 1;
// The program's version in the handshake answer: 5.0.80.
inline constexpr int32_t kProgramVersion = 0x05000050;

// Frame layout.
inline constexpr int kFrameHeaderSize = 8;
inline constexpr int kFirstBlockSize = 64;
inline constexpr int kInlinePayload = kFirstBlockSize - kFrameHeaderSize; // 56
// A length above this ends the stream.
inline constexpr int32_t kMaxPayload = 256 * 1024 * 1024;
inline constexpr int32_t kArrayBit = 0x8000;

// Packet ids.
enum Packet : int32_t {
    BeginObject = 1,
    EndObject = 2,
    BeginGroup = 3,
    UseGroup = 4,
    EndGroup = 5,
    BeginGeometry = 6,
    EndGeometry = 7,
    BeginModule = 8,
    EndModule = 9,
    BeginCamera = 10,
    EndCamera = 11,
    BeginImageOptions = 12,
    EndImageOptions = 13,
    BeginLight = 14,
    EndLight = 15,
    BeginRaytraceOptions = 16,
    EndRaytraceOptions = 17,
    BeginMaterial = 18,
    UseMaterial = 19,
    EndMaterial = 20,
    NamedMaterial = 21,
    BeginShader = 22,
    EndShader = 23,
    BeginNestedShader = 24,
    EndNestedShader = 25,
    NamedShader = 26,
    BeginList = 27,
    EndList = 28,
    ListValue = 29,
    MaterialShader = 30,
    Parameter = 31,
    Transform = 32,
    SetId = 33,
    Handshake = 34,
    SetFlags = 35,
    ArrayChunk = 36,
    LastArrayChunk = 37,
    BeginAnimation = 38,
    EndAnimation = 39,
    Attribute = 40,
    BeginObjectReuse = 41,
};

// Daemon registration.
inline constexpr char kDaemonHello[] = "VISTREL-DAEMON-01";
inline constexpr int kDaemonHelloSize = 17;
inline constexpr char kDaemonAckSuffix[] = "ACK";
inline constexpr int kDaemonAnswerSize = 20;
inline constexpr char kDaemonMarker[] = "VISD1";
inline constexpr int kDaemonMarkerSize = 5;
inline constexpr int kDefaultDaemonPort = 3241;

// Query requests larger than this are refused.
inline constexpr int32_t kMaxQueryRequest = 1024 * 1024;

} // namespace vistrel_link
