// tvkSocket against real peers on 127.0.0.1. Waits are the sockets' own blocking calls with
// short time-outs; nothing sleeps.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "ReservedPort.h"
#include "capture_sink.h"
#include "render_api/tvkSocket.h"

namespace
{

constexpr const char* loopback = "127.0.0.1";

// A listener on a free loopback port.
tvkSocket listening_socket()
{
    tvkSocket server;
    EXPECT_TRUE(server.listen_to(0, true, loopback));
    EXPECT_GT(server.get_port(), 0);
    return server;
}

// Connects a client to the server; the server side is accepted on another thread.
void connect_pair(tvkSocket& server, tvkSocket& client, bool keep_listening = false)
{
    bool accepted = false;
    std::thread acceptor([&] { accepted = server.accept_connection(keep_listening, 5000); });
    const bool connected = client.connect_to(loopback, server.get_port());
    acceptor.join();
    ASSERT_TRUE(connected);
    ASSERT_TRUE(accepted);
}

TEST(Socket, ExchangesBytesBothWays)
{
    tvkSocket server = listening_socket();
    tvkSocket client;
    connect_pair(server, client);
    EXPECT_FALSE(server.is_listening()) << "accept without keep-listening closes the listener";

    const char message[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    std::thread writer([&] { EXPECT_EQ(client.write_n(message, 10), 10); });
    char received[10] = {};
    EXPECT_EQ(server.read_n(received, 10), 10);
    writer.join();
    EXPECT_EQ(std::string(received, 10), "0123456789");

    EXPECT_EQ(server.write_n("ok", 2), 2);
    char reply[2];
    EXPECT_EQ(client.read_n_debug(reply, 2), 2);
    EXPECT_EQ(std::string(reply, 2), "ok");
    client.close(false);
    server.close(false);
}

TEST(Socket, ConnectToClosedPortFailsQuietly)
{
    // Bound but never listening: a connection is refused, and no other socket can take it.
    const ReservedPort closed;
    const int port = closed.port();
    CaptureSink sink;
    tvkSocket client;
    EXPECT_FALSE(client.connect_to(loopback, port));
    EXPECT_FALSE(client.is_connected());
    EXPECT_TRUE(sink.entries().empty());
}

TEST(Socket, FailuresAreReportedUnlessQuiet)
{
    // Bound but never listening: a connection is refused, and no other socket can take it.
    const ReservedPort closed;
    const int port = closed.port();
    CaptureSink sink;
    tvkSocket client;
    EXPECT_FALSE(client.bind_to(loopback, port, false, 0));
    EXPECT_NE(sink.texts("warning").find("Cannot connect to \"127.0.0.1:" + std::to_string(port) + "\""),
              std::string::npos);
    EXPECT_FALSE(client.bind_to("0.0.0.0", port, false, 200)) << "address 0 is refused";
    EXPECT_NE(sink.texts("warning").find("Cannot resolve \"0.0.0.0\""), std::string::npos);
}

TEST(Socket, PortInTheHostTextWins)
{
    tvkSocket server = listening_socket();
    const std::string host = std::string(loopback) + ":" + std::to_string(server.get_port());
    tvkSocket client;
    bool accepted = false;
    std::thread acceptor([&] { accepted = server.accept_connection(false, 5000); });
    EXPECT_TRUE(client.connect_to(host.c_str(), 1));
    acceptor.join();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(client.get_port(), server.get_port());
    client.close(false);
    server.close(false);
}

TEST(Socket, ReadReturnsWhatArrivedBeforeThePeerClosed)
{
    tvkSocket server = listening_socket();
    tvkSocket client;
    connect_pair(server, client);
    ASSERT_EQ(client.write_n("abc", 3), 3);
    client.close(false);
    char buffer[10];
    EXPECT_EQ(server.read_n(buffer, 10), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(server.read_n(buffer, 10), -1) << "nothing at all after the close";
    server.close(false);
}

TEST(Socket, WriteToClosedPeerReturnsMinusTwoWithoutSignal)
{
    tvkSocket server = listening_socket();
    tvkSocket client;
    connect_pair(server, client);
    server.close(false);
    CaptureSink sink;
    const std::string block(1024, 'x');
    int result = 0;
    // The first writes may still be accepted by the local stack; the peer's reset turns a
    // later one into a broken pipe, which must come back as -2 rather than kill the process.
    for (int i = 0; i < 10000 && result >= 0; ++i)
        result = client.write_n(block.data(), int(block.size()));
    EXPECT_EQ(result, -2);
    EXPECT_NE(sink.texts("warning").find("remote end is down"), std::string::npos);
    client.close(false);
}

TEST(Socket, AcceptTimeOutClosesListenerUnlessKept)
{
    for (bool keep : {false, true}) {
        tvkSocket server = listening_socket();
        EXPECT_FALSE(server.accept_connection(keep, 20));
        EXPECT_EQ(server.is_listening(), keep);
        server.close(false);
        EXPECT_FALSE(server.is_listening());
    }
}

TEST(Socket, KeepListeningServesASecondClient)
{
    tvkSocket server = listening_socket();
    tvkSocket first, second;
    connect_pair(server, first, true);
    EXPECT_TRUE(server.is_listening());
    server.close(true);
    connect_pair(server, second, true);
    EXPECT_EQ(second.write_n("z", 1), 1);
    char c = 0;
    EXPECT_EQ(server.read_n(&c, 1), 1);
    EXPECT_EQ(c, 'z');
    first.close(false);
    second.close(false);
    server.close(false);
}

// A lock taken through one copy keeps a thread locking through another copy waiting, also
// after the original is gone.
TEST(Socket, CopiesShareOneLock)
{
    auto* original = new tvkSocket;
    tvkSocket copy(*original);
    tvkSocket assigned;
    assigned = *original;
    const auto waits_for = [](tvkSocket& holder, tvkSocket& other) {
        holder.lock();
        std::atomic<bool> started{false}, locked{false};
        std::thread second([&] {
            started = true;
            other.lock();
            locked = true;
            other.unlock();
        });
        while (!started)
            std::this_thread::yield();
        for (int i = 0; i < 20000 && !locked; ++i)
            std::this_thread::yield();
        const bool waited = !locked;
        holder.unlock();
        second.join();
        return waited && locked;
    };
    EXPECT_TRUE(waits_for(*original, copy));
    EXPECT_TRUE(waits_for(copy, assigned));
    delete original;
    EXPECT_TRUE(waits_for(assigned, copy));
}

TEST(Socket, PortsBeyondSixteenBitsAreRefused)
{
    CaptureSink sink;
    tvkSocket socket;
    EXPECT_FALSE(socket.listen_to(65536, true, loopback));
    EXPECT_FALSE(socket.listen_to(-1, true, loopback));
    EXPECT_NE(sink.texts("warning").find("Port 65536 is out of range"), std::string::npos);
    // 65536 + the port of a listener would otherwise wrap round onto that listener.
    tvkSocket server = listening_socket();
    tvkSocket client;
    const std::string wrapped = std::string(loopback) + ":" + std::to_string(65536 + server.get_port());
    EXPECT_FALSE(client.bind_to(wrapped.c_str(), 0, false, 500));
    EXPECT_FALSE(client.bind_to(loopback, 70000, false, 500));
    EXPECT_NE(sink.texts("warning").find("Port out of range"), std::string::npos);
    server.close(false);
}

// Accepting a second connection closes the first one instead of leaking it (its peer sees the
// end of the stream).
TEST(Socket, AcceptingAgainClosesTheEarlierConnection)
{
    tvkSocket server = listening_socket();
    const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(raw, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(server.get_port()));
    inet_pton(AF_INET, loopback, &peer.sin_addr);
    bool accepted = false;
    std::thread acceptor([&] { accepted = server.accept_connection(true, 5000); });
    ASSERT_EQ(::connect(raw, reinterpret_cast<const sockaddr*>(&peer), sizeof peer), 0);
    acceptor.join();
    ASSERT_TRUE(accepted);

    tvkSocket second;
    connect_pair(server, second, true);
    // Bounded by poll: without the close the first peer would never see the end.
    pollfd wait{raw, POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 5000), 1);
    char c = 0;
    EXPECT_EQ(::recv(raw, &c, 1, 0), 0) << "the first connection was closed";
    ::close(raw);
    second.close(false);
    server.close(false);
}

TEST(Socket, ListenOnAnUnusableAddressFails)
{
    CaptureSink sink;
    tvkSocket server;
    EXPECT_FALSE(server.listen_to(0, true, "not-an-address"));
    EXPECT_FALSE(server.is_listening());
    EXPECT_FALSE(sink.texts("warning").empty());
}

} // namespace
