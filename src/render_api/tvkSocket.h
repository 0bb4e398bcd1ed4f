// Small blocking IPv4 TCP socket: one listening socket and one data socket, client connection
// with an optional time-out, exact-length reads and writes, and a lock for callers that share
// the object between threads (the class takes no lock by itself). Exported for modules that
// link against the program.
//
// Copies share the data and listening handles and one reference-counted lock; handles are
// closed only by close(), never by the destructor.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <vector>

class tvkLock;

class tvkSocket
{
  public:
    tvkSocket();
    ~tvkSocket();
    tvkSocket(const tvkSocket& other);
    tvkSocket& operator=(const tvkSocket& other);

    // Connects the data socket to "host", "host:port" or "host[port" (a port in the text wins
    // over `port`). quiet suppresses the messages; timeout_ms > 0 bounds the wait.
    bool bind_to(const char* host, int port, bool quiet, int timeout_ms);
    // bind_to, quiet, with a 500 ms time-out.
    bool connect_to(const char* host, int port);
    // Opens the listening socket on `port` (0: a free port, see get_port). reuse allows address
    // reuse and gives the detailed bind messages. bind_address: a dotted IPv4 address; null
    // listens on every local address.
    bool listen_to(int port, bool reuse, const char* bind_address = nullptr);
    // Accepts one connection into the data socket; timeout_ms > 0 bounds the wait. Unless
    // keep_listening is set the listening socket is closed afterwards, whatever happened.
    bool accept_connection(bool keep_listening, int timeout_ms);
    // n on success; on a connection the peer closed, the bytes received so far (-1 when none);
    // -1 on an error; kTimedOut when the receive time-out passed before all n bytes came.
    int read_n(void* buffer, int n);
    static constexpr int kTimedOut = -3;
    // Bounds each read_n and write_n as a whole: a peer that sends less, or takes less, within
    // timeout_ms ends the call with kTimedOut. 0 (the start) waits without limit.
    void set_timeout(int timeout_ms) { timeout = timeout_ms; }
    int get_timeout() const { return timeout; }
    // While this socket serves one connection and keeps listening, further clients that connect
    // get `answer` and are closed, during every read_n and at refuse_waiting_clients; empty (the
    // start) leaves them waiting in the listening socket's backlog.
    void set_busy_answer(std::vector<unsigned char> answer) { busy_answer = std::move(answer); }
    // Answers and closes every client waiting on the listening socket now; how many there were.
    int refuse_waiting_clients();
    // Waits until the data socket has bytes to read or was closed by the peer, answering other
    // clients as read_n does meanwhile: > 0 then, 0 when timeout_ms (> 0) passed first, < 0 on
    // an error.
    int wait_for_data(int timeout_ms);
    // read_n that also notes every receive.
    int read_n_debug(void* buffer, int n);
    // n on success, -2 when the peer is gone, -1 on other errors, kTimedOut (see set_timeout).
    // Never raises SIGPIPE.
    int write_n(const void* data, int n);
    void close(bool keep_listening);
    // Called from another thread: makes a blocked accept_connection or read_n on this object
    // return (the handles are shut down, not closed: their owner closes them). A woken socket
    // accepts nothing more and says nothing about it.
    void wake();
    void lock();
    void unlock();

    // The port kept in the object (the one the system chose after listen_to(0)).
    int get_port() const { return port; }
    bool is_connected() const { return data_socket >= 0; }
    bool is_listening() const { return listen_socket >= 0; }

  private:
    bool getraddr(sockaddr_in& out, const char* host, int default_port);
    static void close_socket(int& handle);
    int receive_n(void* buffer, int n, bool debug);
    // Waits until the data socket has bytes (or closed) before the deadline, refusing clients on
    // the listening socket meanwhile: > 0 ready, 0 timed out, < 0 failed.
    int wait_readable(long long deadline_ms);
    bool fail_connect(bool quiet, const char* message, const char* host);

    int data_socket = -1;
    int port = 0;
    int listen_socket = -1;
    socklen_t address_length = 0;
    sockaddr_in address{};
    std::shared_ptr<tvkLock> shared_lock; // one lock for every copy; the last copy frees it
    std::atomic<bool> woken{false};
    int timeout = 0;
    std::vector<unsigned char> busy_answer;
};
