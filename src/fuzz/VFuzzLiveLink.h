// The body of the CAD link's fuzz target, shared with the tests that replay its corpus. The
// input is what a CAD plug-in sends on the link's port: a peer of this process connects, sends
// it all and stops sending, and the link's dispatch feeds the engine's real scene builder, whose
// scene is then brought up to date and cleared for the next input. The engine and the link's
// listening socket are made once and serve every input.
#pragma once
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "render_api/tvkSocket.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_builder.h"
#include "tvkLive_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace VFuzz
{

namespace LiveLinkDetail
{

inline int connectTo(int port)
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (handle >= 0 && ::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return handle;
    if (handle >= 0)
        ::close(handle);
    return -1;
}

// Sends everything, then ends the peer's side, and all along takes (and drops) what the link
// answers until the link closes: a link whose answers nobody reads would wait on its writes
// until its time-out, seconds for one input.
inline void talk(int handle, const uint8_t* data, size_t size)
{
    size_t sent = 0;
    bool finished = false;
    for (;;) {
        if (!finished && sent == size) {
            ::shutdown(handle, SHUT_WR);
            finished = true;
        }
        pollfd entry{handle, short(POLLIN | (finished ? 0 : POLLOUT)), 0};
        if (::poll(&entry, 1, 10000) <= 0)
            return;
        if (entry.revents & POLLIN) {
            char sink[16384];
            const ssize_t n = ::recv(handle, sink, sizeof sink, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return;
        } else if (entry.revents & (POLLERR | POLLHUP)) {
            return;
        }
        if (!finished && (entry.revents & POLLOUT)) {
            const ssize_t n = ::send(handle, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += size_t(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                sent = size; // the link closed: nothing more goes out
        }
    }
}

// The harness itself could not make a stream (no input's fault): it says why before it stops,
// so the stop is not taken for a finding in the link.
[[noreturn]] inline void harnessFailure(const char* what)
{
    std::fprintf(stderr, "live link fuzz harness: %s (%s)\n", what, std::strerror(errno));
    abort();
}

} // namespace LiveLinkDetail

// The link of every input: it listens for its whole life, as the program's link does, and each
// input is one stream on it.
inline tvkLive_link& fuzzedLink()
{
    static tvkLive_link* link = [] {
        auto* made = new tvkLive_link;
        made->handshakeTimeoutMs = 2000;
        made->idleTimeoutMs = 2000;
        auto* socket = new tvkSocket;
        made->socket = socket;
        if (!socket->listen_to(0, true, "127.0.0.1"))
            abort();
        return made;
    }();
    return *link;
}

inline void streamLiveLink(const uint8_t* data, size_t size)
{
    static tvkEngine* engine = tvk_init(0);
    tvkLive_link& link = fuzzedLink();
    const int peer = LiveLinkDetail::connectTo(link.socket->get_port());
    if (peer < 0)
        LiveLinkDetail::harnessFailure("could not connect to the link's port");
    // The peer is waiting in the listener's queue already: only a machine too busy to run this
    // process for a while makes the accept wait.
    if (!link.socket->accept_connection(true, 60000))
        LiveLinkDetail::harnessFailure("the link took no connection within a minute");
    std::thread writer(LiveLinkDetail::talk, peer, data, size);
    tvkScene_builder& builder = *tvk_get_render(engine)->scene_builder();
    builder.begin_read(nullptr);
    const char* error = nullptr;
    dispatch_live_link_packet(link, &builder, &error);
    builder.close();
    writer.join();
    ::close(peer);
    engine->scene()->update_locations();
    tvk_clear_scene(engine->scene(), 1);
}

} // namespace VFuzz
