#include "space_navigator_libspnav.h"

#include <spnav.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include <pthread.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace
{

// The driver object that holds libspnav's one connection (null when none does).
const space_navigator_libspnav* owner = nullptr;

// spacenavd writes every event as one packet of eight 32-bit integers, and libspnav reads
// them one packet per read.
constexpr int kPacketBytes = 8 * 4;

// libspnav writes to the daemon while it connects (its protocol request, and a sensitivity
// for an old daemon). A daemon that hangs up meanwhile must not end the program with SIGPIPE:
// the signal is held on this thread while the object lives and a SIGPIPE raised meanwhile
// is taken off.
class SigpipeHeld
{
  public:
    SigpipeHeld()
    {
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    }
    ~SigpipeHeld()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!wasPending && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            while (sigtimedwait(&pipe, nullptr, &now) == -1 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

  private:
    sigset_t pipe;
    sigset_t previous;
    bool wasPending = false;
};

enum class Waiting { Packet, Nothing, Broken };

// What waits on the connection, without taking it.
Waiting waitingOn(int fd)
{
    char packet[kPacketBytes];
    ssize_t got;
    do {
        got = ::recv(fd, packet, sizeof packet, MSG_PEEK | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got == kPacketBytes)
        return Waiting::Packet;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return Waiting::Nothing;
    // The end of the stream, an error, or part of a packet: the daemon writes whole packets,
    // so the rest would never come.
    return Waiting::Broken;
}

space_navigator_event translated(int type, const spnav_event& raw)
{
    space_navigator_event event;
    if (type == SPNAV_EVENT_MOTION) {
        event.type = space_navigator_event::Motion;
        event.x = raw.motion.x;
        event.y = raw.motion.y;
        event.z = raw.motion.z;
        event.rx = raw.motion.rx;
        event.ry = raw.motion.ry;
        event.rz = raw.motion.rz;
    } else if (type == SPNAV_EVENT_BUTTON) {
        event.type = space_navigator_event::Button;
        event.button = raw.button.bnum;
        event.pressed = raw.button.press != 0;
    }
    return event;
}

} // namespace

std::unique_ptr<space_navigator_driver> make_libspnav_driver()
{
    return std::make_unique<space_navigator_libspnav>();
}

space_navigator_libspnav::~space_navigator_libspnav()
{
    close();
}

bool space_navigator_libspnav::open(const char* applicationName)
{
    if (owner)
        return owner == this;
    SigpipeHeld held;
    // libspnav's wait for the daemon's answer takes a failed read with a stale EINTR for an
    // interrupted one and would read an ended stream for ever.
    errno = 0;
    if (spnav_open() == -1)
        return false;
    owner = this;
    // Only daemons of protocol 1 or later know client names; older ones are not asked.
    spnav_client_name(applicationName);
    return true;
}

int space_navigator_libspnav::fd() const
{
    return owner == this ? spnav_fd() : -1;
}

space_navigator_poll space_navigator_libspnav::poll(space_navigator_event& event)
{
    // libspnav must not be asked when it has no connection: it reads its freed queue then.
    if (owner != this)
        return space_navigator_poll::Disconnected;
    switch (waitingOn(spnav_fd())) {
    case Waiting::Nothing:
        return space_navigator_poll::Idle;
    case Waiting::Broken:
        return space_navigator_poll::Disconnected;
    case Waiting::Packet:
        break;
    }
    spnav_event raw{};
    event = translated(spnav_poll_event(&raw), raw);
    return space_navigator_poll::Event;
}

void space_navigator_libspnav::close()
{
    if (owner != this)
        return;
    spnav_close();
    owner = nullptr;
}
