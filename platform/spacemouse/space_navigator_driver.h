// What the 3D-mouse device needs of a driver: open a connection, its descriptor to watch, one
// event at a time, close. The real driver is libspnav (space_navigator_libspnav); tests feed
// events through a driver of their own.
#pragma once

#include <memory>

// One event of the driver, as the driver reports it.
struct space_navigator_event {
    enum Type {
        Motion, // the six axes below
        Button, // a button went down or up
        Other   // anything else the driver passes on (device or configuration news)
    };
    Type type = Other;
    // Motion: libspnav's axes, unscaled: translation x, y, z and rotation about x, y, z.
    int x = 0, y = 0, z = 0;
    int rx = 0, ry = 0, rz = 0;
    // Button: the button's number as the driver counts them, and whether it went down.
    int button = -1;
    bool pressed = false;
};

enum class space_navigator_poll {
    Event,       // the event was filled in
    Idle,        // nothing waiting
    Disconnected // the connection is gone (or broken); the driver must be closed
};

class space_navigator_driver
{
  public:
    virtual ~space_navigator_driver();

    // Connects to the driver's daemon for the named application; false when there is none.
    virtual bool open(const char* applicationName) = 0;
    // The descriptor that becomes readable when events wait (-1 when not open).
    virtual int fd() const = 0;
    // Takes the next waiting event without blocking.
    virtual space_navigator_poll poll(space_navigator_event& event) = 0;
    // Ends the connection; harmless when not open.
    virtual void close() = 0;
};

// The libspnav driver.
std::unique_ptr<space_navigator_driver> make_libspnav_driver();
