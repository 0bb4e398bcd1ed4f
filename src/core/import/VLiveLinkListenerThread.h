// The thread that waits for one CAD link connection and tells the GUI thread when one came.
#pragma once
#include <QThread>

#include <atomic>

class tvkLive_link;
class VQueryServer;

class VLiveLinkListenerThread : public QThread
{
    Q_OBJECT

  public:
    // port -1: the stored "LiveLinkPort" setting. The query server (may be null) learns the port.
    VLiveLinkListenerThread(tvkLive_link* link, int port, VQueryServer* server);
    // The port listened on.
    int port() const;
    // Whether the run ended with a connection waiting.
    bool accepted() const { return connected; }

  signals:
    void incomingLiveLinkData();

  protected:
    void run() override;

  private:
    tvkLive_link* link;
    int requestedPort;
    VQueryServer* server;
    std::atomic<bool> connected{false};
};

// The stored port of the CAD link (Qt setting "LiveLinkPort", 3141 when absent).
int stored_live_link_port();
void store_live_link_port(int port);
