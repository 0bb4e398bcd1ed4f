// The CAD link's transport: listening for one connection, and reading and writing packets.
#include "tvkLive_link.h"

#include "render_api/tvkSocket.h"
#include "runtime/tvk_messages.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vistrel_link;

namespace
{

// A long packet's buffer starts at most this large and doubles as its bytes arrive.
constexpr size_t kLongPacketStep = 1024 * 1024;

int32_t read_int32(const unsigned char* bytes)
{
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24);
}

void write_int32(unsigned char* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

tvkLive_link::tvkLive_link() : longPacket(nullptr, std::free) {}

tvkLive_link::~tvkLive_link()
{
    release_live_link_socket(*this);
}

void tvkLive_link::reset_stream_state()
{
    arrayUnderWay = false;
    std::vector<unsigned char>().swap(arrayData);
    arrayTotal = arrayFilled = arrayElementSize = 0;
    keptShader = nullptr;
    handshakeDone = false;
}

bool open_live_link_listener(tvkLive_link& link, int port)
{
    // The link keeps one listening socket for its life: the one that served the last stream
    // goes on listening, so a client that comes as a stream ends waits and is served next.
    {
        std::lock_guard<std::mutex> guard(link.socketMutex);
        if (link.socket && link.socket->is_listening())
            return !link.stop;
    }
    release_live_link_socket(link);
    auto* socket = new tvkSocket;
    bool listening = false;
    {
        std::lock_guard<std::mutex> guard(link.socketMutex);
        link.socket = socket;
        // A stop asked for before the socket existed still counts.
        listening = !link.stop && socket->listen_to(port, true, link.bindAddress.c_str());
    }
    if (!listening) {
        if (!link.stop)
            tvk_warning("Port %d is not available (use -p to change the port number)\n", port);
        release_live_link_socket(link);
    }
    return listening;
}

bool listen_for_live_link(tvkLive_link& link, int port)
{
    if (!open_live_link_listener(link, port)) {
        // Also a listening socket when a stop was asked for.
        release_live_link_socket(link);
        return false;
    }
    tvkSocket* socket = nullptr;
    {
        std::lock_guard<std::mutex> guard(link.socketMutex);
        socket = link.socket;
    }
    // Clients that come while a connection waits for its first bytes are told the link is busy.
    socket->set_busy_answer(live_link_busy_answer());
    for (;;) {
        if (socket->accept_connection(true, 2000) && !link.stop) {
            // A connection is handed on only once its peer has said something: one that stays
            // silent must not hold the import (and its dialog) open meanwhile. It has the
            // handshake's time to begin.
            const int ready = socket->wait_for_data(link.handshakeTimeoutMs);
            if (ready > 0 && !link.stop)
                return true;
            if (ready == 0)
                tvk_warning("Live linking. The peer sent nothing for too long; the connection is closed\n");
            end_live_link_stream(link);
        }
        tvk_vnote("No connection on port %d (%d)\n", port, link.stop.load());
        if (link.stop) {
            release_live_link_socket(link);
            return false;
        }
    }
}

void end_live_link_stream(tvkLive_link& link)
{
    std::lock_guard<std::mutex> guard(link.socketMutex);
    if (link.socket)
        link.socket->close(true);
}

bool write_live_link_packet(tvkLive_link& link, uint32_t id, const void* payload, int length)
{
    if (!link.socket || length < 0)
        return false;
    const int size = length < kInlinePayload ? kFirstBlockSize : length + kFrameHeaderSize;
    std::vector<unsigned char> block(size_t(size), 0);
    write_int32(block.data(), id);
    write_int32(block.data() + 4, uint32_t(length));
    if (length > 0)
        std::memcpy(block.data() + kFrameHeaderSize, payload, size_t(length));
    if (link.socket->write_n(block.data(), size) > 0)
        return true;
    tvk_warning("Failed writing %d bytes (id = %d)\n", size, int(id));
    return false;
}

std::vector<unsigned char> live_link_busy_answer()
{
    unsigned char payload[kLinkIdentifierSize + 8 + sizeof kLinkBusyText] = {};
    std::memcpy(payload, kLinkBusy, kLinkIdentifierSize);
    write_int32(payload + kLinkIdentifierSize, 0);
    write_int32(payload + kLinkIdentifierSize + 4, uint32_t(kProgramVersion));
    std::memcpy(payload + kLinkIdentifierSize + 8, kLinkBusyText, sizeof kLinkBusyText);
    const int length = int(sizeof payload);
    std::vector<unsigned char> packet(size_t(std::max(length + kFrameHeaderSize, kFirstBlockSize)), 0);
    write_int32(packet.data(), uint32_t(Handshake));
    write_int32(packet.data() + 4, uint32_t(length));
    std::memcpy(packet.data() + kFrameHeaderSize, payload, sizeof payload);
    return packet;
}

namespace
{

// A read that ended because the peer stayed silent: noted on the link, said once.
bool silent(tvkLive_link& link, int got)
{
    if (got != tvkSocket::kTimedOut)
        return false;
    link.timedOut = true;
    tvk_warning("Live linking. The peer sent nothing for too long; the connection is closed\n");
    return true;
}

} // namespace

bool read_live_link_packet(tvkLive_link& link, tvkLive_packet& out)
{
    link.longPacket.reset();
    link.timedOut = false;
    if (!link.socket)
        return false;
    const int got = link.socket->read_n(link.firstBlock, kFirstBlockSize);
    if (silent(link, got))
        return false;
    if (got < kFirstBlockSize) {
        // -1 is the peer closing the connection: the normal end of a stream.
        if (got != -1)
            tvk_warning("Failed receiving %d bytes\n", kFirstBlockSize);
        return false;
    }
    out.id = read_int32(link.firstBlock);
    out.length = read_int32(link.firstBlock + 4);
    if (out.length < 0 || out.length > kMaxPayload) {
        tvk_warning("Live linking. Packet %d announces %d bytes; the stream ends\n", out.id, out.length);
        return false;
    }
    if (out.length <= kInlinePayload) {
        out.payload = link.firstBlock + kFrameHeaderSize;
        return true;
    }
    // The buffer grows with the bytes that came, never to what the header merely claims; the
    // time-out still bounds the packet as a whole.
    const size_t total = size_t(out.length) + kFrameHeaderSize;
    size_t capacity = std::min(total, kLongPacketStep);
    auto* whole = static_cast<unsigned char*>(std::malloc(capacity));
    if (!whole) {
        tvk_critical("Out of memory allocating %lu MB\n", (unsigned long)(capacity >> 20));
        return false;
    }
    link.longPacket.reset(whole);
    std::memcpy(whole, link.firstBlock, kFirstBlockSize);
    const int timeout = link.socket->get_timeout();
    const auto start = std::chrono::steady_clock::now();
    size_t filled = kFirstBlockSize;
    int part = 0;
    while (filled < total) {
        if (filled == capacity) {
            capacity = std::min(total, capacity * 2);
            auto* grown = static_cast<unsigned char*>(std::realloc(whole, capacity));
            if (!grown) {
                tvk_critical("Out of memory allocating %lu MB\n", (unsigned long)(capacity >> 20));
                link.longPacket.reset();
                return false;
            }
            link.longPacket.release();
            link.longPacket.reset(grown);
            whole = grown;
        }
        if (timeout > 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            link.socket->set_timeout(int(std::max<long long>(1, timeout - spent)));
        }
        // read_n waits for every byte until the peer closes, fails or falls silent: whatever
        // it did not bring will not come, and the stream ends at once.
        const int wanted = int(capacity - filled);
        part = link.socket->read_n(whole + filled, wanted);
        if (part != wanted)
            break;
        filled += size_t(wanted);
    }
    link.socket->set_timeout(timeout);
    if (filled < total) {
        if (!silent(link, part))
            tvk_critical("Live linking. Failed receiving %u remaining bytes for packet %u\n",
                         unsigned(total - filled - size_t(std::max(part, 0))), unsigned(out.id));
        link.longPacket.reset();
        return false;
    }
    out.payload = whole + kFrameHeaderSize;
    return true;
}

void close_live_link(tvkLive_link& link)
{
    link.stop = 1;
    std::lock_guard<std::mutex> guard(link.socketMutex);
    if (link.socket)
        link.socket->wake();
}

void release_live_link_socket(tvkLive_link& link)
{
    tvkSocket* socket = nullptr;
    {
        std::lock_guard<std::mutex> guard(link.socketMutex);
        socket = link.socket;
        link.socket = nullptr;
    }
    if (!socket)
        return;
    socket->close(false);
    delete socket;
}
