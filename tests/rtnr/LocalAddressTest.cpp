// The master's address for the slaves over made-up interface lists.
#include "VLocalAddress.h"

#include <QHostAddress>

#include <gtest/gtest.h>

namespace
{

// The defaults describe a usable interface, so a test passes only the flags that differ, in the
// order loopback, up, running. The entry's valid flag is not a parameter; a test that needs it
// false clears it afterwards.
VNetworkInterfaceEntry interfaceWith(std::initializer_list<const char*> addresses, bool loopback = false,
                                     bool up = true, bool running = true)
{
    VNetworkInterfaceEntry entry;
    entry.up = up;
    entry.running = running;
    entry.loopback = loopback;
    // Keeps the given order, which matters because the first IPv4 address is the one expected.
    for (const char* address : addresses)
        entry.addresses.append(QHostAddress(QString::fromLatin1(address)));
    return entry;
}

class LocalAddressTest : public ::testing::Test
{
  protected:
    // The variable belongs to the whole process and overrides the interface list. It is removed
    // before each test, in case the environment sets it, and again afterwards so no value leaks
    // into the next test.
    void SetUp() override { qunsetenv(MasterHostVariable); }
    void TearDown() override { qunsetenv(MasterHostVariable); }
};

TEST_F(LocalAddressTest, TakesTheFirstIPv4AddressOfAnInterfaceOtherThanLoopback)
{
    const VNetworkInterfaceEntry lo = interfaceWith({"127.0.0.1", "::1"}, true);
    const VNetworkInterfaceEntry eth0 = interfaceWith({"fe80::1", "192.168.7.20", "10.0.0.5"});
    const VNetworkInterfaceEntry down = interfaceWith({"10.1.1.1"}, false, false, false);
    const VNetworkInterfaceEntry notRunning = interfaceWith({"10.2.2.2"}, false, true, false);
    VNetworkInterfaceEntry invalid = interfaceWith({"10.3.3.3"});
    invalid.valid = false;
    const VNetworkInterfaceEntry ipv6Only = interfaceWith({"2001:db8::7"});
    struct Case {
        const char* name;
        QList<VNetworkInterfaceEntry> interfaces;
        QString expected;
    };
    const Case cases[] = {
        {"lo then eth0", {lo, eth0}, "192.168.7.20"},
        {"eth0 then lo", {eth0, lo}, "192.168.7.20"},
        {"lo only", {lo}, "127.0.0.1"},
        {"interfaces down, not running or invalid are passed over",
         {down, notRunning, invalid, lo, eth0},
         "192.168.7.20"},
        {"an interface without IPv4 is passed over", {ipv6Only, lo}, "127.0.0.1"},
        {"none", {}, QString()},
        {"none usable", {down, ipv6Only}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(localIPv4Address(c.interfaces), c.expected);
    }
}

TEST_F(LocalAddressTest, TheVariableWinsOverTheInterfaces)
{
    qputenv(MasterHostVariable, "10.9.8.7");
    EXPECT_EQ(localIPv4Address({interfaceWith({"192.168.7.20"})}), QStringLiteral("10.9.8.7"));
    EXPECT_EQ(localIPv4Address({}), QStringLiteral("10.9.8.7"));
    // The call without a list has a predictable result only because the variable is set.
    EXPECT_EQ(localIPv4Address(), QStringLiteral("10.9.8.7"));
}

TEST_F(LocalAddressTest, NoAddressIsLogged)
{
    // Static because a message handler is a plain function pointer, so its lambda cannot capture a
    // local. The list outlives the test body and is cleared for repeated runs.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { logged << message; });
    const QString address = localIPv4Address({});
    qInstallMessageHandler(previous);
    EXPECT_TRUE(address.isEmpty());
    EXPECT_TRUE(logged.contains(QStringLiteral("No IP detected")));
}

} // namespace
