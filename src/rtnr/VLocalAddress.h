// The IPv4 address this machine gives the render slaves to reach the session master.
#pragma once
#include <QList>
#include <QString>

class QHostAddress;

// What the choice needs of one network interface.
struct VNetworkInterfaceEntry {
    bool valid = true;
    bool up = false;
    bool running = false;
    bool loopback = false;
    QList<QHostAddress> addresses;
};

// The VISTREL_RT_MASTER_HOST variable when set (tests, machines with several networks);
// otherwise the first IPv4 address of an interface that is valid, up, running and not
// loopback, and a loopback interface's only when no other has one. Empty, logging
// "No IP detected", when there is none.
QString localIPv4Address(const QList<VNetworkInterfaceEntry>& interfaces);
// The same over this machine's interfaces.
QString localIPv4Address();

inline constexpr char MasterHostVariable[] = "VISTREL_RT_MASTER_HOST";
