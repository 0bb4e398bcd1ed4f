/*
 * Finds the queue program by trying sources in a fixed order and taking the first that yields a
 * path. findQueueExecutable supplies the real settings and paths to find, which takes both as
 * arguments and so also works on others. isInstalled then tests the result on disk, since not
 * every source is checked during the lookup.
 */
#include "VQueueProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace VQueueProgram
{

namespace
{

QString newestVersionedExecutable(QSettings& system)
{
    static const QRegularExpression key(
        QStringLiteral("^Vistrel (\\d+)(.(\\d+))? Network Rendering/Executable$"));
    // Versions compare as numbers, so 10 beats 9, and a missing minor counts as 0, so 5.2 beats 5.
    // Of equal versions the first key met wins.
    int bestMajor = 0;
    int bestMinor = 0;
    QString best;
    const QStringList keys = system.allKeys();
    for (const QString& name : keys) {
        const QRegularExpressionMatch match = key.match(name);
        if (!match.hasMatch())
            continue;
        const int major = match.captured(1).toInt();
        const int minor = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
        if (major > bestMajor || (major == bestMajor && minor > bestMinor)) {
            bestMajor = major;
            bestMinor = minor;
            best = system.value(name).toString();
        }
    }
    return best;
}

} // namespace

QStringList defaultInstallPaths()
{
    QStringList paths{QStringLiteral("/opt/Vistrel5 Network Rendering/vistrel5_network_queue"),
                      QStringLiteral("/opt/Vistrel Network Rendering/vistrel_network_queue")};
    // Our own queue program is installed beside the application.
    if (QCoreApplication::instance())
        paths << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vistrel-queued"));
    return paths;
}

QString find(QSettings& system, const QStringList& installPaths, const QString& configuredLocation)
{
    const QString versioned = newestVersionedExecutable(system);
    // Returned without a look at the disk, unlike the two sources after it: a stale entry here
    // hides them.
    if (!versioned.isEmpty())
        return versioned;
    const QString node = system.value(QStringLiteral("Vistrel Render Node/queue/Executable")).toString();
    if (!node.isEmpty() && QFileInfo::exists(node))
        return node;
    for (const QString& path : installPaths)
        if (QFileInfo::exists(path))
            return path;
    // Also unchecked, and possibly empty.
    return configuredLocation;
}

QString findQueueExecutable(const QString& configuredLocation)
{
    QSettings system(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Tarvik"));
    return find(system, defaultInstallPaths(), configuredLocation);
}

bool isInstalled(const QString& configuredLocation)
{
    const QString path = findQueueExecutable(configuredLocation);
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString formatVersionText(int major, int minor, int patch, bool withDate)
{
    // Numbers are joined without padding: 5, 0, 16 give "5.0.16". The date is fixed text, whatever
    // version is passed.
    QString text = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
    if (withDate)
        text += QStringLiteral(" [May 29, 2014]");
    return text;
}

QString programVersionText(bool withDate)
{
    return formatVersionText(5, 0, 16, withDate);
}

} // namespace VQueueProgram
