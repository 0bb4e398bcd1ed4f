// tvk_upd: the updater the main window starts for an update check (detached for the
// automatic one). This build has no update service to ask, so it does not go on the network:
// it checks its arguments, takes the proxy credentials out of their file (deleting it), and
// reports that no update is available on its standard output, which the program shows for a
// check the user asked for.
//
// Exit status: 0 when the check ran, 2 for unusable arguments.
#include "UpdaterRequest.h"

#include <QCoreApplication>
#include <QTextStream>

namespace
{

const char* const kNoUpdate = "No update available.";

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
    return 0;
}
