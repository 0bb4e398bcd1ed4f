// The one CAD link connection of the process: the listening socket and, once a CAD plug-in
// connected, its data connection; the framing of its packets; and the state the packet
// dispatch keeps from one packet to the next (the chunked array under way, the kept shader).
//
// Threads: the listener thread listens and accepts, the import thread reads and dispatches, the
// GUI thread stops and cancels. The socket object belongs to the thread that works on it; other
// threads only wake it (close_live_link), and it is released by its owner, or after the owner
// was joined.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VLinkWire.h"

class tvkSocket;
class tvkScene_api;
class tvkShader;

class tvkLive_link
{
  public:
    tvkLive_link();
    ~tvkLive_link();
    tvkLive_link(const tvkLive_link&) = delete;
    tvkLive_link& operator=(const tvkLive_link&) = delete;

    // The listening socket and then the data connection; null when none. Changed only under
    // socketMutex.
    tvkSocket* socket = nullptr;
    std::mutex socketMutex;
    // The address listened on: the loopback unless every interface was asked for.
    std::string bindAddress = "127.0.0.1";

    // Dispatch state.
    tvkScene_api* builder = nullptr;
    // The chunked array under way: the elements received so far (the buffer grows with them,
    // never to what a header merely claims), the count its first chunk announced, element size.
    bool arrayUnderWay = false;
    std::vector<unsigned char> arrayData;
    int32_t arrayTotal = 0;
    int32_t arrayFilled = 0;
    int32_t arrayElementSize = 0;
    tvkShader* keptShader = nullptr;
    bool handshakeDone = false;

    // Set to end the accept loop; cleared by whoever starts a new listening.
    std::atomic<int> stop{0};
    // A connection must complete the handshake within handshakeTimeoutMs of the stream's start,
    // and then take no longer than idleTimeoutMs to send a packet or to take an answer;
    // otherwise it is closed.
    int handshakeTimeoutMs = 10000;
    int idleTimeoutMs = 60000;
    // Set by a read that ended because the peer stayed silent past its time-out.
    bool timedOut = false;

    // The first 64 bytes of every packet; a short packet is handed out from here.
    alignas(8) unsigned char firstBlock[vistrel_link::kFirstBlockSize] = {};
    // The whole of the last long packet (L + 8 bytes), until the next read.
    std::unique_ptr<unsigned char, void (*)(void*)> longPacket;

    // Drops the chunked array under way and the kept shader.
    void reset_stream_state();
};

// A packet as read: its id, payload length and payload (in the link's first block or long
// packet buffer, valid until the next read).
struct tvkLive_packet {
    int32_t id = 0;
    int32_t length = 0;
    const unsigned char* payload = nullptr;
};

// Makes the link's listening socket on the port unless it listens already: true once it listens;
// false when the port cannot be had (with a warning; the socket is released) or a stop was
// asked for.
bool open_live_link_listener(tvkLive_link& link, int port);
// Waits, in 2-second steps, for one connection on the link's listening socket (made on the port
// when the link has none) whose peer sends something: true once one is accepted and its first
// bytes came; false when the port cannot be had or the stop flag ends the wait (the socket is then
// released). A peer silent for the handshake's time is closed and the wait goes on; clients that
// come meanwhile get the busy answer.
bool listen_for_live_link(tvkLive_link& link, int port);
// Closes the data connection of the stream that ended; the link goes on listening.
void end_live_link_stream(tvkLive_link& link);
// Reads the next packet into out; false at the end of the stream (closed, broken, silent past
// the socket's receive time-out, a length out of range, the rest of a long packet missing).
bool read_live_link_packet(tvkLive_link& link, tvkLive_packet& out);
// Sends one packet (64 bytes when length < 56, length + 8 otherwise).
bool write_live_link_packet(tvkLive_link& link, uint32_t id, const void* payload, int length);
// Sets the stop flag and wakes whatever blocks on the socket; the socket object stays.
void close_live_link(tvkLive_link& link);
// Closes and deletes the socket object; only its owner (or after its owner was joined).
void release_live_link_socket(tvkLive_link& link);
// Reads packets and hands them to the builder until the stream ends: true at the end of the
// stream, false when the handshake fails or does not come in time (error set to a text for a
// wrong version, else null). Meanwhile other clients get the busy answer at once; one that
// comes once the peer has finished waits to be served next. The data connection is closed
// either way; the link goes on listening.
bool dispatch_live_link_packet(tvkLive_link& link, tvkScene_api* builder, const char** error);
// The packet a client gets while another one is served (see kLinkBusy).
std::vector<unsigned char> live_link_busy_answer();
