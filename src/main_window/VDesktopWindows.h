// The desktop's top-level windows as the window manager lists them, and bringing one of them
// to the front. Used to return to the CAD application a scene is linked to. The X11 form asks
// the window manager (EWMH client list and process ids); elsewhere (Wayland, no display) the
// list is empty, so nothing is raised.
#pragma once
#include <QList>

#include <cstdint>
#include <memory>

class VDesktopWindows
{
  public:
    struct Window {
        uint32_t id;
        int64_t processId; // 0 when the window does not say
    };

    virtual ~VDesktopWindows() = default;
    // In the order the window manager lists them.
    virtual QList<Window> topLevelWindows() = 0;
    virtual void bringToFront(uint32_t window) = 0;

    // Brings every window of the process to the front in list order, so the last one ends
    // in front; returns how many there were.
    int raiseProcess(int64_t processId);

    // The X11 implementation when the application runs on X11, else one that lists nothing.
    static std::unique_ptr<VDesktopWindows> createDefault();
};
