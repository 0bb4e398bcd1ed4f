#include "VKeychainPasswordStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QSemaphore>

#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>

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

// How long a keyring call may take before the caller gives up on it (an unlock prompt of the
// desktop's keyring is answered well within it).
constexpr int kJobTimeoutMs = 30000;

// The keychain's jobs report back through an event loop, and the library's job queue stays
// with the thread it was first used on. So every job runs on one worker thread with a loop
// of its own, for the life of the process; the caller only waits for the job's answer, so
// nothing of the caller's (a modal dialog, a scene edit, a timer) can run inside a password
// read or write.
QObject* keychainWorker()
{
    static QObject* worker = [] {
        // Never ended: the queue lives on it for as long as the process does.
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("keychain"));
        auto* anchor = new QObject;
        anchor->moveToThread(thread);
        thread->start();
        return anchor;
    }();
    return worker;
}

struct JobAnswer {
    QSemaphore done;
    bool succeeded = false;
    QString text;
};

struct JobResult {
    bool succeeded = false;
    QString text;
};

// Runs the job `make` builds (on the worker) and waits, bounded, for its answer. Succeeded
// when the job finished without an error or with `accepted` as its error; `text` is what a
// read job read.
JobResult runOnWorker(std::function<QKeychain::Job*()> make, QKeychain::Error accepted = QKeychain::NoError)
{
    auto answer = std::make_shared<JobAnswer>();
    QMetaObject::invokeMethod(keychainWorker(), [make = std::move(make), answer, accepted] {
        QKeychain::Job* job = make();
        QObject::connect(job, &QKeychain::Job::finished, job, [answer, accepted](QKeychain::Job* finished) {
            answer->succeeded = finished->error() == QKeychain::NoError || finished->error() == accepted;
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                answer->text = read->textData();
            answer->done.release();
        });
        job->start(); // deletes itself once finished
    });
    // A job that does not answer in time is given up; its answer, if it comes, goes nowhere.
    if (!answer->done.tryAcquire(1, kJobTimeoutMs))
        return {};
    return {answer->succeeded, answer->text};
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
    const JobResult result = runOnWorker([service, key] {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setKey(key);
        return job;
    });
    if (!result.succeeded)
        return std::nullopt;
    return result.text;
}

bool VKeychainPasswordStore::write(const QString& service, const QString& key, const QString& password)
{
    return runOnWorker([service, key, password] {
               auto* job = new QKeychain::WritePasswordJob(service);
               job->setKey(key);
               job->setTextData(password);
               return job;
           })
        .succeeded;
}

bool VKeychainPasswordStore::remove(const QString& service, const QString& key)
{
    return runOnWorker(
               [service, key] {
                   auto* job = new QKeychain::DeletePasswordJob(service);
                   job->setKey(key);
                   return job;
               },
               QKeychain::EntryNotFound)
        .succeeded;
}
