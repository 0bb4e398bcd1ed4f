// tvk_upd: the updater the main window starts, detached, for an update check. This build has
// no update service to ask, so it does not go on the network: it checks its arguments, takes
// the proxy credentials out of their file (deleting it), and reports that no update is
// available. A check the user asked for is answered with a desktop notification as well,
// since nobody sees the output of a detached program.
//
// Exit status: 0 when the check ran, 2 for unusable arguments.
#include "UpdaterRequest.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTextStream>

namespace
{

const char* const kNoUpdate = "No update available.";

void notifyDesktop(const QString& text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    notify << QStringLiteral("Vistrel") << uint(0) << QString() << QStringLiteral("Vistrel update check")
           << text << QStringList() << QVariantMap() << int(-1);
    bus.call(notify, QDBus::Block, 2000);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    UpdaterRequest request;
    QString error;
    if (!request.parse(arguments, error)) {
        err << "tvk_upd: " << error << Qt::endl;
        return 2;
    }
    if (!request.credentialsFile.isEmpty() && !request.takeCredentials(error))
        err << "tvk_upd: " << error << Qt::endl;
    // Nothing is fetched, so the credentials are not needed past this point.
    request.forgetPassword();

    const QString answer = QString::fromLatin1(kNoUpdate) +
                           QStringLiteral(" This installation has no update service to check with.");
    out << answer << Qt::endl;
    if (!request.automatic)
        notifyDesktop(answer);
    return 0;
}
