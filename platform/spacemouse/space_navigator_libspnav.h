// The 3D-mouse driver over libspnav: a connection to the spacenavd daemon on its Unix socket
// (the socket libspnav finds: $SPNAV_SOCKET, the "socket" line of /etc/spnavrc, else
// /var/run/spnav.sock). libspnav holds one connection per process; the driver object that
// opened it owns it until it closes it.
#pragma once
#include "space_navigator_driver.h"

class space_navigator_libspnav final : public space_navigator_driver
{
  public:
    ~space_navigator_libspnav() override;

    bool open(const char* applicationName) override;
    int fd() const override;
    space_navigator_poll poll(space_navigator_event& event) override;
    void close() override;
};
