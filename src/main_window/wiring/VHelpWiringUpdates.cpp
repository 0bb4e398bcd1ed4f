// The update check: a short system summary handed to the updater program "tvk_upd" in the
// application folder, automatically about once every six days and on request.
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VContextServices.h"
#include "VHelpWiring.h"
#include "VMainWindow.h"
#include "VPromptService.h"
#include "VUpdateCheck.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

void VHelpWiring::check_for_updates()
{
    checkForUpdates(false, true);
}

void VHelpWiring::check_for_updates_explicit()
{
    checkForUpdates(true, false);
}

void VHelpWiring::checkForUpdates(bool force, bool automatic)
{
    VConfigurationContext* configuration = context->configuration();
    if (!configuration)
        return;
    const qint64 seconds = QDateTime::currentSecsSinceEpoch();
    const int now = VUpdateCheck::hoursSince2000(seconds);
    if (!force && !(configuration->enableAutoUpdate && configuration->nextUpdateCheck < now))
        return;
    configuration->set(&VConfigurationContext::nextUpdateCheck, VUpdateCheck::nextCheck(now, seconds));

    const VSystemInfo info = VUpdateCheck::summary(configuration->language, automatic);
    VUpdaterProxy proxy;
    proxy.type = configuration->proxyType;
    proxy.host = configuration->proxyHost;
    proxy.port = configuration->proxyPort;
    proxy.authenticate = configuration->enableProxyAuthentication;
    proxy.userName = configuration->proxyUsername;
    proxy.password = configuration->proxyPassword;
    // The per-user runtime folder is the owner's alone; the credentials file is owner-only too.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QString credentials;
    const QStringList arguments =
        VUpdateCheck::arguments(info.toHex(), automatic, proxy, folder, &credentials);
    const QString updater = QDir(context->applicationFolder()).filePath(QStringLiteral("tvk_upd"));
    bool started = false;
    if (automatic) {
        started = VContextServices::current().startDetached(updater, arguments);
    } else {
        // Asked for from the menu: the user waits for an answer, which the updater prints.
        started =
            VContextServices::current().runProgram(updater, arguments, this, [this](const QString& output) {
                const QString answer = output.trimmed();
                VPromptService::information(answer.isEmpty() ? tr("The update check gave no answer.")
                                                             : answer,
                                            &window, tr("Check for Updates"));
            });
        if (!started)
            VPromptService::warning(tr("The update check could not start: %1 did not run.")
                                        .arg(QDir::toNativeSeparators(updater)),
                                    &window, tr("Check for Updates"));
    }
    // Only the updater deletes the credentials file; without it the password must not stay on disk.
    if (!started && !credentials.isEmpty())
        QFile::remove(credentials);
}
