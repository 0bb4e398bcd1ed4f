// The screen-saver inhibit over a private session bus of the test's own, with a stand-in of
// the desktop's screen-saver service on it: a hold asks once for a cookie, the release hands
// that cookie back, and without the service nothing is asked.
#include "VScreenSaverInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

// What the desktop's service is asked.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

  public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        calls << QStringLiteral("Inhibit %1 %2").arg(application, reason);
        return 4711;
    }
    void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }

  public:
    QStringList calls;
};

namespace
{

class ScreenSaverInhibitorTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "inhibit_test";
            static char* argv[] = {name, nullptr};
            static QCoreApplication application(argc, argv);
            QCoreApplication::setApplicationName(QStringLiteral("Vistrel 5"));
        }
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon.waitForReadyRead(30000));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        service = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("screensaver-service")));
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("screensaver-client")));
        ASSERT_TRUE(service->isConnected());
        ASSERT_TRUE(client->isConnected());
    }
    void TearDown() override
    {
        serviceThread.quit();
        serviceThread.wait();
        service.reset();
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("screensaver-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("screensaver-client"));
        if (daemon.state() != QProcess::NotRunning) {
            daemon.kill();
            daemon.waitForFinished();
        }
    }

    // The stand-in answers from a thread of its own: the client's call blocks this one.
    bool offerService()
    {
        serviceThread.start();
        fake.moveToThread(&serviceThread);
        return service->registerObject(QLatin1String(VScreenSaverInhibitor::kPath), &fake,
                                       QDBusConnection::ExportAllSlots) &&
               service->registerService(QLatin1String(VScreenSaverInhibitor::kService));
    }

    QProcess daemon;
    QThread serviceThread;
    std::unique_ptr<QDBusConnection> service;
    std::unique_ptr<QDBusConnection> client;
    FakeScreenSaver fake;
};

} // namespace

TEST_F(ScreenSaverInhibitorTest, HoldAsksOnceAndReleaseHandsTheCookieBack)
{
    ASSERT_TRUE(offerService());
    VScreenSaverInhibitor inhibitor(*client);
    inhibitor.hold();
    inhibitor.hold();
    EXPECT_TRUE(inhibitor.held());
    inhibitor.release();
    inhibitor.release();
    EXPECT_FALSE(inhibitor.held());
    // UnInhibit is answered after it ran: the calls are complete here.
    EXPECT_EQ(fake.calls,
              (QStringList{QStringLiteral("Inhibit Vistrel 5 Rendering"), QStringLiteral("UnInhibit 4711")}));
}

TEST_F(ScreenSaverInhibitorTest, WithoutTheServiceNothingIsHeld)
{
    VScreenSaverInhibitor inhibitor(*client);
    inhibitor.hold();
    EXPECT_FALSE(inhibitor.held());
    inhibitor.release();
}

#include "ScreenSaverInhibitorTest.moc"
