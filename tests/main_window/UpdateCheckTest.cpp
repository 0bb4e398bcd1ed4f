// The update check's pieces: hours, the proxy and language codes, plug-in versions and the
// updater's arguments, which never carry the proxy credentials.
#include "VUpdateCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace
{

TEST(UpdateCheck, HoursCountFrom2000AndTheNextCheckComesSixDaysLater)
{
    // 946684800 is the Unix time of 1 January 2000, 00:00 UTC, so it counts as hour 0.
    EXPECT_EQ(VUpdateCheck::hoursSince2000(946684800), 0);
    // 5 * 3600 + 3599 is one second short of six hours and still gives 5: hours are rounded down.
    EXPECT_EQ(VUpdateCheck::hoursSince2000(946684800 + 5 * 3600 + 3599), 5);
    // Six days are 144 hours, and the second argument adds its remainder modulo 16: 100 + 144 + 0
    // = 244.
    EXPECT_EQ(VUpdateCheck::nextCheck(100, 32), 244); // 32 % 16 = 0
    // 16 * 9 + 15 = 159 leaves the remainder 15, so the result is 100 + 144 + 15 = 259.
    EXPECT_EQ(VUpdateCheck::nextCheck(100, 16 * 9 + 15), 259);
}

TEST(UpdateCheck, ProxyTypesAndLanguagesMapToTheirCodes)
{
    // The codes are not the configured numbers: 0 becomes "2" and 2 becomes "3". Values outside
    // the known range, such as -1 and 9, share "0" with type 1.
    const std::pair<int, const char*> proxies[] = {{-1, "0"}, {0, "2"}, {1, "0"},
                                                   {2, "3"},  {3, "1"}, {9, "0"}};
    for (const auto& [configured, argument] : proxies)
        EXPECT_EQ(VUpdateCheck::proxyTypeArgument(configured), QLatin1String(argument)) << configured;
    // A language that is not known, such as "klingon", gets the code of English.
    const std::pair<const char*, int> languages[] = {{"english", 0}, {"chinese", 1},
                                                     {"czech", 2},   {"german", 3},
                                                     {"spanish", 9}, {"traditional_chinese", 10},
                                                     {"klingon", 0}, {"", 0}};
    for (const auto& [language, code] : languages)
        EXPECT_EQ(VUpdateCheck::languageCode(QLatin1String(language)), code) << language;
}

TEST(UpdateCheck, PluginVersionsWithoutAPointAreLeftOut)
{
    const QMap<QString, QString> versions{{"A", "2.1.7"}, {"B", "7"}, {"C", "3.x"}};
    const auto map = VUpdateCheck::pluginVersionMap(versions);
    // QMap returns its keys sorted, so the order in this comparison is fixed. "B" is gone because
    // "7" has no point.
    EXPECT_EQ(map.keys(), (QStringList{"A", "C"}));
    EXPECT_EQ(map["A"].a, 2);
    EXPECT_EQ(map["A"].b, 1);
    // Only the first two numbers are taken: the 7 of "2.1.7" does not show up here.
    EXPECT_EQ(map["A"].c, 0);
    EXPECT_EQ(map["C"].a, 3);
    // The "x" of "3.x" is no number and counts as 0, but the point alone is enough to keep the
    // plug-in.
    EXPECT_EQ(map["C"].b, 0);
}

TEST(UpdateCheck, TheAddressIsTheLastRunningNonLoopbackInterfacesOrEmpty)
{
    using Facts = VUpdateCheck::InterfaceFacts;
    // The usable entries below have the flags true, true, true, false. Every other entry departs
    // from that pattern in at least one flag, so each gives a reason to pass an interface over.
    const Facts loopback{true, true, true, true, QStringLiteral("00:00:00:00:00:00")};
    const Facts down{true, false, false, false, QStringLiteral("AA:BB:CC:00:00:01")};
    const Facts notRunning{true, true, false, false, QStringLiteral("AA:BB:CC:00:00:02")};
    const Facts invalid{false, true, true, false, QStringLiteral("AA:BB:CC:00:00:03")};
    const Facts first{true, true, true, false, QStringLiteral("AA:BB:CC:00:00:04")};
    const Facts second{true, true, true, false, QStringLiteral("0A:1B:2C:3D:4E:5F")};
    // No running interface other than loopback: the summary gets an empty address.
    EXPECT_EQ(VUpdateCheck::hardwareAddress({}), QString());
    EXPECT_EQ(VUpdateCheck::hardwareAddress({loopback, down, notRunning, invalid}), QString());
    // Unusable interfaces after a usable one do not displace it. The address is returned in lower
    // case without its colons.
    EXPECT_EQ(VUpdateCheck::hardwareAddress({first, loopback, down}), QStringLiteral("aabbcc000004"));
    // With two usable interfaces the later one wins.
    EXPECT_EQ(VUpdateCheck::hardwareAddress({first, second, loopback}), QStringLiteral("0a1b2c3d4e5f"));
}

TEST(UpdateCheck, CredentialsGoToAnOwnerOnlyFileNeverToTheArguments)
{
    QTemporaryDir dir;
    VUpdaterProxy proxy{2, "proxy.example", 8080, false, "alice", "s3cret"};
    QString file;
    QStringList args = VUpdateCheck::arguments("abcd", true, proxy, dir.path(), &file);
    // Proxy type 2 is passed as "3", as in the table of codes above, and the true flag as "1".
    EXPECT_EQ(args, (QStringList{"abcd", "1", "3", "proxy.example", "8080", "", ""}));
    // Without authentication no credentials file is made, even though the proxy holds a user name
    // and password.
    EXPECT_TRUE(file.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    proxy.authenticate = true;
    args = VUpdateCheck::arguments("abcd", false, proxy, dir.path(), &file);
    // The size is asserted before args[7] is read below.
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args.mid(0, 7), (QStringList{"abcd", "0", "3", "proxy.example", "8080", "", ""}));
    // The eighth argument names the file, and the checks below make sure that its contents appear
    // in none of the arguments.
    EXPECT_EQ(args[7], QStringLiteral("--credentials=") + file);
    for (const QString& a : args)
        EXPECT_FALSE(a.contains(QLatin1String("s3cret")) || a.contains(QLatin1String("alice")))
            << a.toStdString();
    QFile credentials(file);
    ASSERT_TRUE(credentials.open(QIODevice::ReadOnly));
    EXPECT_EQ(credentials.readAll(), QByteArray("alice\ns3cret\n"));
    // Masks out the read and write bits of group and others; all four must be off.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST(UpdateCheck, TheSummaryNamesTheProductVersionAndTheCheckKind)
{
    const VSystemInfo info = VUpdateCheck::summary(QStringLiteral("german"), true);
    EXPECT_EQ(info.text1, QStringLiteral("TARVIK"));
    EXPECT_TRUE(info.text3.isEmpty());
    EXPECT_EQ(info.byte1, 5);
    EXPECT_EQ(info.byte3, 'P');
    // The code of "german" in the language table tested above.
    EXPECT_EQ(info.language, 3);
    EXPECT_EQ(info.byte6, 1);
    EXPECT_TRUE(info.flag2);
    // The core count depends on the machine the test runs on, so the expected text is built from
    // the same Qt call.
    EXPECT_TRUE(info.text6.contains(QStringLiteral(" %1 cores OGL").arg(QThread::idealThreadCount())));
    EXPECT_FALSE(info.text2.contains(QLatin1Char(':')));
}

} // namespace
