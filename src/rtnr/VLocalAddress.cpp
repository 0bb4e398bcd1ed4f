/*
 * Turns the machine's network interfaces into one address string. Each QNetworkInterface is first
 * copied into a plain entry, and the choice works on entries alone, so it can also be run over a
 * made-up list. The override from the environment is looked at before that choice, and when it is
 * set the entries are not read at all.
 */
#include "VLocalAddress.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QtDebug>

namespace
{

QString firstIPv4(const VNetworkInterfaceEntry& entry)
{
    for (const QHostAddress& address : entry.addresses)
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    return QString();
}

bool usable(const VNetworkInterfaceEntry& entry)
{
    return entry.valid && entry.up && entry.running;
}

VNetworkInterfaceEntry entryOf(const QNetworkInterface& interface)
{
    VNetworkInterfaceEntry entry;
    const QNetworkInterface::InterfaceFlags flags = interface.flags();
    entry.valid = interface.isValid();
    entry.up = flags.testFlag(QNetworkInterface::IsUp);
    entry.running = flags.testFlag(QNetworkInterface::IsRunning);
    entry.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
    for (const QNetworkAddressEntry& address : interface.addressEntries())
        entry.addresses.append(address.ip());
    return entry;
}

QString chooseIPv4Address(const QList<VNetworkInterfaceEntry>& interfaces)
{
    // Loopback often comes first on Linux; remote slaves cannot reach the master there.
    QString loopback;
    for (const VNetworkInterfaceEntry& entry : interfaces) {
        if (!usable(entry))
            continue;
        const QString address = firstIPv4(entry);
        if (address.isEmpty())
            continue;
        if (!entry.loopback)
            return address;
        if (loopback.isEmpty())
            loopback = address;
    }
    return loopback;
}

} // namespace

QString localIPv4Address(const QList<VNetworkInterfaceEntry>& interfaces)
{
    // Trimming makes a variable of blanks count as unset. Other text is returned without being
    // parsed, so a host name passes through too.
    const QString overridden = qEnvironmentVariable(MasterHostVariable).trimmed();
    if (!overridden.isEmpty())
        return overridden;
    const QString address = chooseIPv4Address(interfaces);
    if (address.isEmpty())
        qDebug() << "No IP detected";
    return address;
}

QString localIPv4Address()
{
    QList<VNetworkInterfaceEntry> entries;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
        entries.append(entryOf(interface));
    return localIPv4Address(entries);
}
