// A stand-in for the spacenavd daemon: a Unix socket in a scratch folder that libspnav finds
// through SPNAV_SOCKET while the object lives. It takes one client, answers the client's
// protocol request with protocol 0 (events only, so the client asks nothing more), and then
// writes the packets the test asks for: eight 32-bit integers each, the event type first
// (0 motion, 1 press, 2 release).
#pragma once
#include "ScratchFolder.h"

#include <cstddef>
#include <string>
#include <thread>

class FakeSpacenavd
{
  public:
    enum class Greeting {
        Answer, // answers the protocol request
        HangUp  // reads the request and hangs up
    };
    enum PacketType { Motion = 0, Press = 1, Release = 2 };

    FakeSpacenavd();
    ~FakeSpacenavd();
    FakeSpacenavd(const FakeSpacenavd&) = delete;
    FakeSpacenavd& operator=(const FakeSpacenavd&) = delete;

    // Serves the next client on a thread of its own: the client's connect waits for the
    // greeting. Call before the client connects.
    void expectClient(Greeting greeting = Greeting::Answer);
    // Ends the wait for a client; true when one connected before the call and was answered
    // (a client's connect is complete when it returns, so no waiting is needed).
    bool clientArrived();

    void sendMotion(int x, int y, int z, int rx, int ry, int rz);
    void sendButton(int button, bool pressed);
    // A whole packet of the given type and data.
    void sendPacket(int type, const int (&data)[7]);
    // Any bytes, whole packets or not.
    void sendBytes(const void* bytes, std::size_t size);
    // Closes the connection to the client.
    void hangUp();

    std::string socketPath() const { return path; }

  private:
    void serve(Greeting greeting);

    ScratchFolder folder{"fake_spacenavd"};
    std::string path;
    std::string previousSocket;
    bool hadPreviousSocket = false;
    int listener = -1;
    int stopPipe[2] = {-1, -1};
    int client = -1;
    std::thread server;
};
