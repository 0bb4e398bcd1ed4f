// A driver the test feeds: events wait in a queue, and a byte per event on a socket pair makes
// the device's descriptor readable, as a daemon's packet would. Hanging up closes the feeding
// end, so the device's end reads as ended (and stays readable) until the driver is destroyed.
#pragma once
#include "space_navigator_driver.h"

#include <deque>
#include <stdexcept>

#include <sys/socket.h>
#include <unistd.h>

class FeedDriver : public space_navigator_driver
{
  public:
    struct Counts {
        int opens = 0;
        int closes = 0;
        int polls = 0;
    };

    // What the driver answers; the counts outlive the driver (the device owns it).
    FeedDriver(Counts& counts, bool daemonThere = true, bool deviceThere = true)
        : counts(counts), daemonThere(daemonThere), deviceThere(deviceThere)
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            throw std::runtime_error("no socket pair");
    }
    ~FeedDriver() override
    {
        ::close(ends[0]);
        hangUp();
    }

    bool open(const char*) override
    {
        ++counts.opens;
        connected = daemonThere;
        return connected;
    }
    int fd() const override { return connected && deviceThere ? ends[0] : -1; }
    space_navigator_poll poll(space_navigator_event& event) override
    {
        ++counts.polls;
        char byte;
        const ssize_t got = ::recv(ends[0], &byte, 1, MSG_DONTWAIT);
        if (got == 0)
            return space_navigator_poll::Disconnected;
        if (got < 0 || queue.empty())
            return space_navigator_poll::Idle;
        event = queue.front();
        queue.pop_front();
        return space_navigator_poll::Event;
    }
    void close() override
    {
        if (connected)
            ++counts.closes;
        connected = false;
    }

    void feed(const space_navigator_event& event)
    {
        queue.push_back(event);
        const char byte = 1;
        if (ends[1] < 0 || ::send(ends[1], &byte, 1, MSG_NOSIGNAL) != 1)
            throw std::runtime_error("fed after hanging up");
    }
    void hangUp()
    {
        if (ends[1] >= 0)
            ::close(ends[1]);
        ends[1] = -1;
    }

  private:
    Counts& counts;
    bool daemonThere;
    bool deviceThere;
    bool connected = false;
    int ends[2] = {-1, -1};
    std::deque<space_navigator_event> queue;
};

inline space_navigator_event motionEvent(int x, int y, int z, int rx, int ry, int rz)
{
    space_navigator_event event;
    event.type = space_navigator_event::Motion;
    event.x = x;
    event.y = y;
    event.z = z;
    event.rx = rx;
    event.ry = ry;
    event.rz = rz;
    return event;
}

inline space_navigator_event buttonEvent(int button, bool pressed)
{
    space_navigator_event event;
    event.type = space_navigator_event::Button;
    event.button = button;
    event.pressed = pressed;
    return event;
}
