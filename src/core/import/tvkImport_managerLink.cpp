// The import manager's CAD link: listening switched on and off, a waiting connection handed to an
// import run, and the run's read of the packet stream.
#include "tvkImport_manager.h"

#include "VImportHost.h"
#include "VLiveLinkListenerThread.h"
#include "VQueryServer.h"
#include "runtime/tvk_messages.h"
#include "tvkLive_link.h"

void tvkImport_manager::set_live_link_any_interface(bool on)
{
    liveLink->bindAddress = on ? "0.0.0.0" : "127.0.0.1";
}

void tvkImport_manager::set_live_link(bool enabled, int port)
{
    liveLinkPort = port;
    liveLinkEnabled = enabled;
    if (enabled) {
        start_live_link_listener();
    } else {
        // After the join: a listener just starting would otherwise announce its port again.
        stop_live_link_listener();
        if (queryServer)
            queryServer->setLiveLinkPort(-1);
    }
    if (queryServer)
        queryServer->restart();
}

void tvkImport_manager::start_live_link_listener()
{
    // One listener at a time works on the link.
    stop_live_link_listener();
    liveLink->stop = 0;
    const int port = liveLinkPort == -1 ? stored_live_link_port() : liveLinkPort;
    // Listening before the port is announced (and before the thread runs, so the daemon's first
    // description already holds it): a plug-in that connects as soon as it reads the port is
    // taken in, not refused.
    const bool listening = open_live_link_listener(*liveLink, port);
    if (queryServer)
        queryServer->setLiveLinkPort(port);
    // A port that cannot be had was reported; no thread waits on it.
    if (listening)
        resume_live_link_listener();
}

void tvkImport_manager::stop_live_link_listener()
{
    close_live_link(*liveLink);
    if (listener) {
        listener->wait();
        delete listener;
        listener = nullptr;
    }
    release_live_link_socket(*liveLink);
}

void tvkImport_manager::incomingLiveLinkData()
{
    if (!host || !host->liveLinkImport())
        tvk_warning("Cannot receive live linking data\n");
    // The listener's run ended with its accept.
    if (listener) {
        listener->wait();
        delete listener;
        listener = nullptr;
    }
    // A connection no import read is closed; the listening socket stays for the next client.
    end_live_link_stream(*liveLink);
    if (!liveLinkEnabled) {
        stop_live_link_listener();
        return;
    }
    // A cancelled import woke the socket, which then accepts nothing more: it is made anew.
    if (liveLink->stop)
        start_live_link_listener();
    else
        resume_live_link_listener();
}

void tvkImport_manager::resume_live_link_listener()
{
    listener = new VLiveLinkListenerThread(liveLink.get(), liveLinkPort, queryServer);
    connect(listener, &VLiveLinkListenerThread::incomingLiveLinkData, this,
            &tvkImport_manager::incomingLiveLinkData);
    listener->start(QThread::InheritPriority);
}

bool tvkImport_manager::receive_live_link(tvkScene_api* builder)
{
    if (!liveLinkEnabled) {
        liveLink->stop = 0;
        if (!listen_for_live_link(*liveLink, stored_live_link_port()))
            return false;
    } else if (!listener || !listener->accepted()) {
        // The listener still waits (or gave up): there is no stream to read.
        tvk_warning("No live linking connection is waiting\n");
        return false;
    }
    const char* text = nullptr;
    // The builder names a value it refused (a camera that is not finite, say): the stream is
    // then refused whole, as a scene file with such a value is.
    tvk_error_set(nullptr);
    const bool received = dispatch_live_link_packet(*liveLink, builder, &text);
    // A link listened on for this one read only keeps no socket.
    if (!liveLinkEnabled)
        release_live_link_socket(*liveLink);
    if (!received && text)
        set_error(QString::fromUtf8(text));
    if (received && tvk_error_get())
        return false;
    return received;
}

void tvkImport_manager::cancel_live_link()
{
    close_live_link(*liveLink);
}
