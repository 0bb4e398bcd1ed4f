// Where the network queue program is installed: the newest "Vistrel <major>[.<minor>] Network
// Rendering/Executable" of the system-wide "Tarvik" settings, then the render node's
// "Vistrel Render Node/queue/Executable", then the usual install folders under /opt and the
// program "vistrel-queued" beside the application, then the location the user chose in the
// configuration.
#pragma once
#include <QString>
#include <QStringList>

class QSettings;

namespace VQueueProgram
{
// The install paths looked at after the settings, in order.
QStringList defaultInstallPaths();
// The lookup over given settings and install paths; empty when no rule gives a path.
QString find(QSettings& system, const QStringList& installPaths, const QString& configuredLocation);
// The lookup over the system-wide settings and the default install paths.
QString findQueueExecutable(const QString& configuredLocation);
// Whether the program found exists.
bool isInstalled(const QString& configuredLocation);
// The version text the queue must be newer than: "5.0.16", with " [May 29, 2014]" when asked.
QString formatVersionText(int major, int minor, int patch, bool withDate);
QString programVersionText(bool withDate);
} // namespace VQueueProgram
