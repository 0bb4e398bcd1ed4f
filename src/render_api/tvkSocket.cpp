/*
 * Carries a byte stream over TCP on IPv4, with one listening socket and one data socket per
 * object. The data socket comes either from listening and accepting or from connecting outwards,
 * and the transfer calls then loop until the requested number of bytes has passed, the time-out
 * ends or the link fails. While a reader waits, further clients at the listener can be sent a busy
 * answer and dropped. Waking sets a flag and shuts the sockets down so that blocked calls return.
 * Copies of an object share handles and lock, and handles are released by explicit closing, not by
 * destruction.
 */
#include "render_api/tvkSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/tvk_lock.h"
#include "runtime/tvk_messages.h"

namespace
{

bool set_blocking(int handle, bool blocking)
{
    // Reads the current flags first so that only the blocking bit changes.
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0)
        return false;
    return fcntl(handle, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

// Waits for `events` on the handle; > 0 ready, 0 timed out, < 0 failed.
int wait_for(int handle, short events, int timeout_ms, short& revents)
{
    pollfd entry{handle, events, 0};
    int result;
    // A signal can interrupt the poll without anything having happened on the socket, so that case
    // is retried and not reported as a failure.
    do
        result = ::poll(&entry, 1, timeout_ms);
    while (result < 0 && errno == EINTR);
    revents = entry.revents;
    return result;
}

// Uses the steady clock, so a change of the system time neither shortens nor stretches a running
// deadline.
long long now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The poll time-out that ends at the deadline: -1 without one, 0 once it passed.
int wait_until(long long deadline_ms)
{
    if (deadline_ms < 0)
        return -1;
    const long long left = deadline_ms - now_ms();
    // Capped so the result fits poll's int. A deadline 2,500,000 ms away is waited for in steps of
    // 1,000,000, 1,000,000 and 500,000, because the callers loop and ask again after a poll that
    // ran out.
    return left <= 0 ? 0 : int(left < 1000000 ? left : 1000000);
}

} // namespace

tvkSocket::tvkSocket() : shared_lock(std::make_shared<tvkLock>()) {}

// Closes nothing: another copy may still be using the same handles. The last user has to call
// close.
tvkSocket::~tvkSocket() = default;

// A copy works on the same connection and lock, but has its own woken flag, taken over with its
// present value. Waking one copy later shuts the shared sockets down without setting the flag in
// the other.
tvkSocket::tvkSocket(const tvkSocket& other)
    : data_socket(other.data_socket), port(other.port), listen_socket(other.listen_socket),
      address_length(other.address_length), address(other.address), shared_lock(other.shared_lock),
      woken(other.woken.load()), timeout(other.timeout), busy_answer(other.busy_answer)
{
}

// Handles held before the assignment are overwritten, not closed; close them first unless another
// copy still uses them.
tvkSocket& tvkSocket::operator=(const tvkSocket& other)
{
    if (this == &other)
        return *this;
    data_socket = other.data_socket;
    port = other.port;
    listen_socket = other.listen_socket;
    address_length = other.address_length;
    address = other.address;
    shared_lock = other.shared_lock;
    woken = other.woken.load();
    timeout = other.timeout;
    busy_answer = other.busy_answer;
    return *this;
}

// Since copies share the lock, it orders threads that each hold their own copy. The transfer
// methods do not take it themselves, so a caller brackets a whole exchange with lock and unlock.
void tvkSocket::lock()
{
    shared_lock->lock();
}
void tvkSocket::unlock()
{
    shared_lock->unlock();
}

void tvkSocket::close_socket(int& handle)
{
    if (handle >= 0)
        ::close(handle);
    // With the handle at -1 a repeated call does nothing; the system may already have given the
    // old number to another file.
    handle = -1;
}

// Turns text such as "host:7000" or "host[7000]" into an address. The port in the text wins over
// default_port, and false means the name, address or port could not be used.
bool tvkSocket::getraddr(sockaddr_in& out, const char* host, int default_port)
{
    while (*host == ' ' || *host == '\t')
        ++host;
    // The name ends at the first colon or bracket. For "node:7000" the length is 4, and the port
    // digits start at position 5.
    const size_t length = std::strcspn(host, ":[");
    const std::string name(host, length < 255 ? length : 255);
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    in_addr resolved{};
    // Numeric addresses are taken directly; only other names cost a lookup, which is limited to
    // IPv4 and whose first result is used.
    if (inet_pton(AF_INET, name.c_str(), &resolved) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
            return false;
        resolved = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    if (resolved.s_addr == 0 || resolved.s_addr == 0xffffffffu)
        return false;
    out.sin_addr = resolved;
    int chosen = default_port;
    // A separator with no digit behind it, as in "host:", keeps the default port.
    if (host[length] != '\0' && std::isdigit(static_cast<unsigned char>(host[length + 1]))) {
        chosen = 0;
        // Stopping once the value passes 65535 keeps the int from overflowing on long digit
        // strings: "123456789" stops at 123456, which the check below refuses.
        for (const char* digit = host + length + 1;
             std::isdigit(static_cast<unsigned char>(*digit)) && chosen <= 65535; ++digit)
            chosen = chosen * 10 + (*digit - '0');
    }
    // A port the 16 bits cannot hold would otherwise wrap round to some other port.
    if (chosen < 0 || chosen > 65535) {
        tvk_warning("Port out of range for \"%s\"\n", host);
        return false;
    }
    out.sin_port = htons(static_cast<uint16_t>(chosen));
    return true;
}

// The message must take the host as %s and then the port as %d. Returning false lets callers clean
// up, warn and leave in one statement.
bool tvkSocket::fail_connect(bool quiet, const char* message, const char* host)
{
    close_socket(data_socket);
    if (!quiet)
        tvk_warning(message, host, port);
    return false;
}

// Opens an outgoing connection. A positive timeout_ms bounds the connect but not the name lookup;
// otherwise the system's own connect limit applies.
bool tvkSocket::bind_to(const char* host, int port_, bool quiet, int timeout_ms)
{
    port = port_;
    data_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (data_socket < 0) {
        if (!quiet) {
            if (errno == EMFILE || errno == ENOMEM)
                tvk_warning("Cannot create socket due to lack of resources\n");
            else if (errno == ENFILE)
                tvk_warning("Cannot create socket since the system table is full\n");
            else
                tvk_warning("Cannot create socket?\n");
        }
        return false;
    }
    sockaddr_in peer{};
    if (!getraddr(peer, host, port)) {
        close_socket(data_socket);
        if (!quiet)
            tvk_warning("Cannot resolve \"%s\"\n", host);
        return false;
    }
    // The host text may have named another port than port_, and later messages should show the one
    // really used.
    port = ntohs(peer.sin_port);
    if (timeout_ms > 0 && !set_blocking(data_socket, false))
        tvk_warning("Failed making the socket non blocking\n");
    bool under_way = false;
    if (::connect(data_socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        // On a non-blocking socket EINPROGRESS is the normal answer and means that the connect
        // goes on in the background.
        if (errno != EINPROGRESS && errno != EALREADY && errno != EAGAIN && errno != EINTR) {
            // Saved before closing, since close may change errno.
            const int error = errno;
            close_socket(data_socket);
            if (!quiet)
                tvk_warning("Cannot connect to \"%s:%d\" [%d]\n", host, port, error);
            return false;
        }
        under_way = true;
    }
    if (timeout_ms > 0 && under_way) {
        short revents = 0;
        // The socket becomes writable when the connect has ended, whether it succeeded or not.
        const int ready = wait_for(data_socket, POLLOUT, timeout_ms, revents);
        if (ready == 0)
            return fail_connect(quiet, "Cannot connect to \"%s:%d\"\n", host);
        if (ready < 0 || !(revents & POLLOUT))
            return fail_connect(quiet, "Failed connecting to socket on \"%s:%d\"\n", host);
    }
    // Writability alone does not prove success; the outcome of the background connect is in
    // SO_ERROR, with 0 for connected.
    int pending = 0;
    socklen_t length = sizeof pending;
    if (getsockopt(data_socket, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0)
        return fail_connect(quiet, "Failed connecting to socket on \"%s:%d\"\n", host);
    // Reads without a deadline rely on a blocking recv. On a non-blocking handle, receive_n would
    // spin on EAGAIN.
    if (timeout_ms > 0)
        set_blocking(data_socket, true);
    return true;
}

bool tvkSocket::connect_to(const char* host, int port_)
{
    // Quiet and limited to half a second, which suits probing whether a peer is there.
    return bind_to(host, port_, true, 500);
}

bool tvkSocket::listen_to(int port_, bool reuse, const char* bind_address)
{
    if (port_ < 0 || port_ > 65535) {
        tvk_warning("Port %d is out of range\n", port_);
        return false;
    }
    port = port_;
    // Frees the old listener first, so the same object can listen on the same port again.
    close_socket(listen_socket);
    listen_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_socket < 0) {
        tvk_warning("Could not create socket\n");
        return false;
    }
    const int on = 1;
    // Lets the bind succeed while old connections on this port are still in TIME_WAIT. A failure
    // here is only warned about, since the bind may work anyway.
    if (reuse && setsockopt(listen_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        tvk_warning("Could not set options on socket\n");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind_address && inet_pton(AF_INET, bind_address, &local.sin_addr) != 1) {
        tvk_warning("Cannot use \"%s\" as a listening address\n", bind_address);
        close_socket(listen_socket);
        return false;
    }
    if (::bind(listen_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        // Without reuse, a failed bind is reported by the return value alone.
        if (reuse) {
            if (error == EINVAL)
                tvk_warning("Port %d is not free\n", port);
            else if (error == EBADF)
                tvk_warning("Port %d is a bad descriptor\n", port);
            else if (error == EACCES)
                tvk_warning("Port %d cannot be accessed\n", port);
            else {
                tvk_warning("Cannot get port %d\n", port);
                tvk_warning("Since: %s\n", std::strerror(error));
            }
        }
        close_socket(listen_socket);
        return false;
    }
    // Port 0 asks the system for any free port; the number it picked is read back so the caller
    // can pass it on.
    if (port == 0) {
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        if (getsockname(listen_socket, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
            port = ntohs(bound.sin_port);
    }
    if (::listen(listen_socket, 3) != 0) {
        close_socket(listen_socket);
        return false;
    }
    return true;
}

// Waits for one client and makes it the data connection. A timeout_ms of 0 or less waits without
// limit, and without keep_listening the listener is closed on failure as well as on success.
bool tvkSocket::accept_connection(bool keep_listening, int timeout_ms)
{
    if (listen_socket < 0)
        return false;
    if (timeout_ms > 0) {
        short revents = 0;
        const int ready = wait_for(listen_socket, POLLIN, timeout_ms, revents);
        // A woken listener also reports as ready, so the flag is checked before the result is
        // believed.
        if (woken || ready <= 0 || !(revents & POLLIN)) {
            if (ready > 0 && !woken)
                tvk_warning("Failed getting incoming connection\n");
            if (!keep_listening)
                close_socket(listen_socket);
            return false;
        }
    }
    for (;;) {
        address_length = sizeof address;
        const int accepted =
            ::accept4(listen_socket, reinterpret_cast<sockaddr*>(&address), &address_length, SOCK_CLOEXEC);
        // Kept at once, because closing the listener on the next lines may overwrite errno.
        const int error = errno;
        if (!keep_listening)
            close_socket(listen_socket);
        // A client may have been accepted just as another thread called wake; it is closed here
        // instead of becoming a connection nobody serves.
        if (woken) {
            if (accepted >= 0)
                ::close(accepted);
            return false;
        }
        if (accepted >= 0) {
            // One data socket: a connection still open from before would leak and stay
            // open towards its peer.
            close_socket(data_socket);
            data_socket = accepted;
            tvk_vnote("Connected\n");
            return true;
        }
        tvk_warning("Accept failed: %s\n", std::strerror(error));
        // Only interruptions are worth another try, and only while the listener is open: without
        // keep_listening it was closed above.
        if ((error != EAGAIN && error != EINTR) || listen_socket < 0)
            return false;
        tvk_warning("Retrying\n");
    }
}

// Returns n when everything was sent, kTimedOut at the deadline, -2 when the peer has closed the
// connection, and -1 for other errors. After a failure part of the data may already be on its way.
int tvkSocket::write_n(const void* data, int n)
{
    const char* bytes = static_cast<const char*>(data);
    int sent = 0;
    // One deadline covers the whole transfer, so a peer that takes a few bytes now and then cannot
    // extend it.
    const long long deadline = timeout > 0 ? now_ms() + timeout : -1;
    while (sent < n) {
        // A peer that takes nothing (its buffers full) cannot hold the writer longer than that.
        if (deadline >= 0) {
            const int wait = wait_until(deadline);
            if (wait == 0) {
                tvk_warning("Timed out writing to socket (wrote %d of %d bytes)\n", sent, n);
                return kTimedOut;
            }
            short revents = 0;
            // Back to the top, where the remaining time is worked out anew. A failed poll goes on
            // to the send instead, whose error code tells the reason.
            if (wait_for(data_socket, POLLOUT, wait, revents) == 0)
                continue;
        }
        // MSG_NOSIGNAL: a vanished peer is an error code, not a SIGPIPE that ends the process.
        // Not blocking under a deadline: the poll above waits, never the send.
        const ssize_t result = ::send(data_socket, bytes + sent, size_t(n - sent),
                                      MSG_NOSIGNAL | (deadline >= 0 ? MSG_DONTWAIT : 0));
        // A send may take only part: with 10000 bytes to go and 4096 accepted, the next round
        // offers the remaining 5904.
        if (result >= 0) {
            sent += static_cast<int>(result);
            continue;
        }
        const int error = errno;
        if (error == EINTR || error == EAGAIN)
            continue;
        switch (error) {
        case EPIPE:
            tvk_warning("Failed writing to socket: remote end is down\n");
            return -2;
        case EBADF:
            tvk_warning("Failed writing to socket: bad file descriptor\n");
            break;
        case EFAULT:
            tvk_warning("Failed writing to socket: bad address %p (%d of %d bytes)\n", data, sent, n);
            break;
        case EINVAL:
            tvk_warning("Failed writing to socket: unsuitable for writing\n");
            break;
        case ECONNRESET:
            tvk_warning("Remote connection is lost (reset)? (wrote %d of %d bytes)\n", sent, n);
            break;
        default:
            tvk_warning("Error writing data to socket (errno = %d)\n", error);
            break;
        }
        return -1;
    }
    return n;
}

// Empties the queue of waiting clients, giving each the busy answer, and returns how many there
// were. Without a listener or an answer, or after wake, it does nothing.
int tvkSocket::refuse_waiting_clients()
{
    if (listen_socket < 0 || busy_answer.empty() || woken)
        return 0;
    // Non-blocking: a client that gave up between the poll and the accept must not leave the
    // accept waiting for the next one.
    const int flags = fcntl(listen_socket, F_GETFL, 0);
    if (flags < 0 || fcntl(listen_socket, F_SETFL, flags | O_NONBLOCK) != 0)
        return 0;
    int refused = 0;
    for (;;) {
        const int client = ::accept4(listen_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            break;
        // The answer fits any fresh socket's buffer; a peer that does not read loses nothing else.
        (void)::send(client, busy_answer.data(), busy_answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(client);
        ++refused;
    }
    // The former flags must come back: accept_connection without a time-out expects an accept that
    // blocks.
    fcntl(listen_socket, F_SETFL, flags);
    if (refused > 0)
        tvk_vnote("Refused %d further connection(s) while busy\n", refused);
    return refused;
}

// Returns 1 when the data socket has something to report, including a hang-up, 0 at the deadline
// and -1 when poll fails. A negative deadline waits without limit.
int tvkSocket::wait_readable(long long deadline_ms)
{
    bool refusing = listen_socket >= 0 && !busy_answer.empty();
    for (;;) {
        const int wait = wait_until(deadline_ms);
        if (wait == 0)
            return 0;
        pollfd entries[2] = {{data_socket, POLLIN | POLLRDHUP, 0}, {listen_socket, POLLIN, 0}};
        // The listener is the second entry, so a count of 1 leaves it out once refusing is off.
        const int result = ::poll(entries, refusing ? 2 : 1, wait);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (result == 0)
            continue; // the deadline decides (poll may wake a little early)
        // The peer has finished: what it sent is read, and a client that came after it is left
        // waiting to be served next, not told that the link is busy.
        if (entries[0].revents & (POLLRDHUP | POLLHUP | POLLERR))
            return 1;
        if (refusing && entries[1].revents) {
            // A listener that fails (or was woken) is left alone; the data socket still counts.
            if (refuse_waiting_clients() == 0 &&
                (woken || (entries[1].revents & (POLLERR | POLLHUP | POLLNVAL))))
                refusing = false;
        }
        if (entries[0].revents)
            return 1;
    }
}

// A timeout_ms of 0 or less waits until data or a hang-up arrives.
int tvkSocket::wait_for_data(int timeout_ms)
{
    if (data_socket < 0)
        return -1;
    return wait_readable(timeout_ms > 0 ? now_ms() + timeout_ms : -1);
}

// Returns n when the buffer is filled, fewer when the peer closes midway, kTimedOut at the
// deadline, and -1 on errors or when the peer closes before the first byte. With n = 100 and a
// close after 60 bytes, the result is 60.
int tvkSocket::receive_n(void* buffer, int n, bool debug)
{
    if (data_socket < 0)
        return -1;
    char* bytes = static_cast<char*>(buffer);
    int received = 0;
    // Polling is needed even without a time-out if clients are to be refused, since that happens
    // inside wait_readable; otherwise recv does the blocking.
    const bool waits = timeout > 0 || (listen_socket >= 0 && !busy_answer.empty());
    const long long deadline = timeout > 0 ? now_ms() + timeout : -1;
    while (received < n) {
        if (waits) {
            const int ready = wait_readable(deadline);
            if (ready == 0)
                return kTimedOut;
            if (ready < 0) {
                tvk_warning("Error waiting for data on socket (%d)\n", errno);
                return -1;
            }
        }
        const ssize_t result = ::recv(data_socket, bytes + received, size_t(n - received), 0);
        if (debug)
            tvk_note("Got %d bytes of %d\n", static_cast<int>(result), n - received);
        if (result > 0) {
            received += static_cast<int>(result);
            continue;
        }
        if (result == 0)
            return received > 0 ? received : -1;
        const int error = errno;
        if (error == EINTR || error == EAGAIN)
            continue;
        // A lost peer is left to the return value, without a warning.
        if (error != EPIPE && error != ECONNRESET)
            tvk_warning("Error reading data from socket (%d)\n", error);
        return -1;
    }
    return n;
}

int tvkSocket::read_n(void* buffer, int n)
{
    return receive_n(buffer, n, false);
}

int tvkSocket::read_n_debug(void* buffer, int n)
{
    return receive_n(buffer, n, true);
}

void tvkSocket::wake()
{
    // The flag is set before the shutdowns, so a thread they release already finds it. Shutting
    // down instead of closing keeps the handle numbers reserved while that thread still uses them;
    // close releases them afterwards.
    woken = true;
    if (data_socket >= 0)
        ::shutdown(data_socket, SHUT_RDWR);
    if (listen_socket >= 0)
        ::shutdown(listen_socket, SHUT_RDWR);
}

void tvkSocket::close(bool keep_listening)
{
    close_socket(data_socket);
    if (!keep_listening) {
        // On Linux the shutdown ends an accept that another thread is blocked in, which closing
        // the handle alone would not do.
        if (listen_socket >= 0)
            ::shutdown(listen_socket, SHUT_RD);
        close_socket(listen_socket);
    }
}
