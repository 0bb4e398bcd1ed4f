/*
 * Lists the desktop's windows with their process ids and asks the window manager to bring some of
 * them forward. raiseProcess() is written once on top of the two virtual methods, and
 * createDefault() picks the implementation behind them: one that talks X11, or one with an empty
 * list. The X11 form looks up its atoms once in the constructor; an atom that is missing turns the
 * feature that needs it into a no-op. Each property read waits for the server's answer.
 */
#include "VDesktopWindows.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstring>

// Needs a real process id: 0 stands for windows that do not report one, so passing 0 would match
// all of those.
int VDesktopWindows::raiseProcess(int64_t processId)
{
    int raised = 0;
    for (const Window& window : topLevelWindows()) {
        if (window.processId == processId) {
            bringToFront(window.id);
            ++raised;
        }
    }
    return raised;
}

namespace
{

class NoDesktopWindows : public VDesktopWindows
{
  public:
    QList<Window> topLevelWindows() override { return {}; }
    void bringToFront(uint32_t) override {}
};

// EWMH through the application's own X connection: _NET_CLIENT_LIST on the root window,
// _NET_WM_PID on each client, and a _NET_ACTIVE_WINDOW request to the window manager.
class X11DesktopWindows : public VDesktopWindows
{
  public:
    // The connection belongs to the application and is not closed here, so this object must not be
    // used after the application is gone.
    explicit X11DesktopWindows(xcb_connection_t* connection) : connection(connection)
    {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        // The iterator starts at the first screen, and its root window is the one used throughout.
        root = xcb_setup_roots_iterator(setup).data->root;
        clientList = atom("_NET_CLIENT_LIST");
        processIdAtom = atom("_NET_WM_PID");
        activeWindow = atom("_NET_ACTIVE_WINDOW");
    }

    QList<Window> topLevelWindows() override
    {
        QList<Window> windows;
        if (clientList == XCB_ATOM_NONE)
            return windows;
        // Up to 4096 windows are read; a desktop with more is not expected.
        xcb_get_property_reply_t* reply = property(root, clientList, XCB_ATOM_WINDOW, 4096);
        if (!reply)
            return windows;
        // A property that does not exist comes back as a reply with format 0, not as null, so the
        // format is checked before the data is read as 32-bit ids.
        if (reply->format == 32) {
            // The length is in bytes: 12 bytes are 3 window ids.
            const int count = xcb_get_property_value_length(reply) / 4;
            const auto* ids = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            for (int i = 0; i < count; ++i)
                windows.append({ids[i], processOf(ids[i])});
        }
        free(reply);
        return windows;
    }

    void bringToFront(uint32_t window) override
    {
        if (activeWindow == XCB_ATOM_NONE)
            return;
        xcb_client_message_event_t message;
        // The event is sent as raw bytes, so the fields not set below must be zero and not
        // leftovers from the stack.
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = activeWindow;
        message.data.data32[0] = 2; // asked for by the user through a tool of their own
        message.data.data32[1] = XCB_CURRENT_TIME;
        // Goes to the root window with the substructure masks, because that is where the window
        // manager listens for such requests. It is a request only, and the window manager decides
        // what becomes of it.
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        // xcb buffers requests; without the flush this one could wait until something else is
        // sent.
        xcb_flush(connection);
    }

  private:
    // The 1 means only if it exists: a name unknown to the server gives XCB_ATOM_NONE and is not
    // created.
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }

    // The length is counted in 32-bit units, not bytes. Returns null on an error; otherwise the
    // caller must free the reply.
    xcb_get_property_reply_t* property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t longs)
    {
        return xcb_get_property_reply(connection,
                                      xcb_get_property(connection, 0, window, name, type, 0, longs), nullptr);
    }

    // Gives 0 when the window has no usable process id. That includes a window closed since the
    // list was read, for which the request fails and the reply is null.
    int64_t processOf(xcb_window_t window)
    {
        if (processIdAtom == XCB_ATOM_NONE)
            return 0;
        int64_t id = 0;
        if (xcb_get_property_reply_t* reply = property(window, processIdAtom, XCB_ATOM_CARDINAL, 1)) {
            if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
                id = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
            free(reply);
        }
        return id;
    }

    xcb_connection_t* connection;
    xcb_window_t root = 0;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t processIdAtom = XCB_ATOM_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
};

} // namespace

// The choice is made once, so this must be called after the application object exists. The native
// interface is null when Qt runs on another platform.
std::unique_ptr<VDesktopWindows> VDesktopWindows::createDefault()
{
    auto* application = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (application && application->connection())
        return std::make_unique<X11DesktopWindows>(application->connection());
    return std::make_unique<NoDesktopWindows>();
}
