// Raising a linked application's windows on X11: the test plays the window manager on a display
// without one (it publishes the client list and the process ids, and takes the activation
// requests that a manager would get), so the EWMH requests are checked as the server sees them.
#include "VDesktopWindows.h"

#include <QGuiApplication>

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Plays the window manager's part over its own XCB connection, separate from the one Qt uses. The
// constructor claims the root window, makeClient() creates windows carrying a process id, and
// publishClientList() names them on the root, where the code under test reads them. Raising a
// process then sends client messages to the root, which arrive here because of the claimed
// redirect and are collected by activationRequests(). The test must check isUsable() first, as
// none of this works on a display that already has a manager.
class WindowManagerStandIn
{
  public:
    WindowManagerStandIn() : connection(xcb_connect(nullptr, nullptr))
    {
        // xcb_connect() returns an object even when it fails, so the error is asked for here and
        // the destructor disconnects in either case.
        if (xcb_connection_has_error(connection))
            return;
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // Only where no window manager runs: a real one owns these properties and the redirect.
        if (hasProperty(root, atom("_NET_SUPPORTING_WM_CHECK")))
            return;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        // The server lets only one client hold the substructure redirect on a window and answers a
        // second with an error. The checked request therefore claims the role and tells whether it
        // was free.
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask));
        usable = !error;
        free(error);
    }
    ~WindowManagerStandIn()
    {
        // A property on the root stays after its client disconnects, so the list is deleted by
        // hand. Without the claim it may belong to a real manager and must be left alone.
        if (usable) {
            xcb_delete_property(connection, root, atom("_NET_CLIENT_LIST"));
            for (xcb_window_t window : windows)
                xcb_destroy_window(connection, window);
            xcb_flush(connection);
        }
        xcb_disconnect(connection);
    }

    bool isUsable() const { return usable; }

    // The window is never mapped; it needs only to exist and carry its process id. It is
    // remembered so that the destructor can destroy it.
    xcb_window_t makeClient(uint32_t processId)
    {
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                            32, 1, &processId);
        windows.push_back(window);
        return window;
    }
    void publishClientList(const std::vector<xcb_window_t>& list)
    {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom("_NET_CLIENT_LIST"),
                            XCB_ATOM_WINDOW, 32, uint32_t(list.size()), list.data());
        // A round trip: the properties are on the server before the window reads them.
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    // The windows asked to be made active, in order, until none comes within the wait.
    std::vector<std::pair<xcb_window_t, uint32_t>> activationRequests(size_t expected)
    {
        std::vector<std::pair<xcb_window_t, uint32_t>> requests;
        const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        while (requests.size() < expected) {
            // Events XCB has already read are taken first; poll() sees only the socket and would
            // miss them. With nothing queued it waits up to 5 seconds, so if one of two expected
            // requests comes, that one is returned after the wait.
            xcb_generic_event_t* event = xcb_poll_for_event(connection);
            if (!event) {
                if (poll(&descriptor, 1, 5000) <= 0)
                    break;
                continue;
            }
            // The top bit marks an event sent by another client, as activation requests are. A
            // client message is type 33 and arrives as 161 (33 + 128); masking with 0x7f gives 33
            // again.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == active)
                    requests.emplace_back(message->window, message->data.data32[0]);
            }
            free(event);
        }
        return requests;
    }

  private:
    // The 0 asks the server to create the atom if no client has used the name yet. Each call is a
    // round trip, and a failed one gives XCB_ATOM_NONE.
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }
    bool hasProperty(xcb_window_t window, xcb_atom_t name)
    {
        // One unit of data is enough because only the type is looked at; for a property that is
        // not set the server still replies, with type none.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, name, XCB_ATOM_ANY, 0, 1), nullptr);
        const bool present = reply && reply->type != XCB_ATOM_NONE;
        free(reply);
        return present;
    }

    xcb_connection_t* connection;
    xcb_window_t root = 0;
    // Becomes true only once the redirect is granted; every earlier return leaves it false, and
    // the destructor relies on it to know what it may remove.
    bool usable = false;
    std::vector<xcb_window_t> windows;
};

TEST(X11DesktopWindows, ListsTheManagersClientsAndAsksItToActivateEachOfTheProcess)
{
    if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        GTEST_SKIP() << "not on X11";
    WindowManagerStandIn manager;
    if (!manager.isUsable())
        GTEST_SKIP() << "a window manager runs on this display";
    // The foreign window sits between the two of process 4242, so the test sees both the filtering
    // by process and the order of the list.
    const xcb_window_t first = manager.makeClient(4242);
    const xcb_window_t other = manager.makeClient(777);
    const xcb_window_t second = manager.makeClient(4242);
    manager.publishClientList({first, other, second});

    std::unique_ptr<VDesktopWindows> desktop = VDesktopWindows::createDefault();
    const QList<VDesktopWindows::Window> listed = desktop->topLevelWindows();
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].id, first);
    EXPECT_EQ(listed[0].processId, 4242);
    EXPECT_EQ(listed[1].id, other);
    EXPECT_EQ(listed[1].processId, 777);
    EXPECT_EQ(listed[2].id, second);

    // The result is the number of windows asked for, 2 of the 3 listed; a process without a window
    // gives 0.
    EXPECT_EQ(desktop->raiseProcess(4242), 2);
    const auto requests = manager.activationRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].first, first);
    EXPECT_EQ(requests[1].first, second);
    EXPECT_EQ(requests[0].second, 2u); // asked for by the user through a tool
    EXPECT_EQ(desktop->raiseProcess(1), 0);
}

} // namespace

int main(int argc, char** argv)
{
    // The application must exist before any test runs, since the test asks qGuiApp for its
    // platform.
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
