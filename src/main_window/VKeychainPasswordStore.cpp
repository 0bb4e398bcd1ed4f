#include "VKeychainPasswordStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <qt6keychain/keychain.h>

namespace
{

const QString secretServiceName = QStringLiteral("org.freedesktop.secrets");

// Connecting without any bus address would make the D-Bus library try to launch one.
bool sessionBusConfigured()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeDir.isEmpty() && QFileInfo::exists(QDir(runtimeDir).filePath(QStringLiteral("bus")));
}

bool secretServiceRunning()
{
    if (!sessionBusConfigured())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(secretServiceName).value())
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(secretServiceName);
}

// Keychain jobs report back through the event loop; the configuration needs the answer
// now. True only when the job finished without an error.
bool runToCompletion(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec();
    return finished && job.error() == QKeychain::NoError;
}

} // namespace

bool VKeychainPasswordStore::isAvailable()
{
    // Jobs need a running application to report back (not so while it shuts down).
    if (!QCoreApplication::instance())
        return false;
    if (!m_available)
        m_available = secretServiceRunning();
    return *m_available;
}

std::optional<QString> VKeychainPasswordStore::read(const QString& service, const QString& key)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    if (!runToCompletion(job))
        return std::nullopt;
    return job.textData();
}

bool VKeychainPasswordStore::write(const QString& service, const QString& key, const QString& password)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(key);
    job.setTextData(password);
    return runToCompletion(job);
}

bool VKeychainPasswordStore::remove(const QString& service, const QString& key)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(key);
    return runToCompletion(job) || job.error() == QKeychain::EntryNotFound;
}
