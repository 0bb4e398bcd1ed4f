/*
 * Works out where to reach the queue, looking at the environment afresh on each call.
 */
#include "QueueMessages.h"

#include <QDir>
#include <QStandardPaths>

namespace QueueMessage
{

QString serverPath()
{
    const QString overridden = qEnvironmentVariable(ServerPathVariable);
    // A variable that is set but empty counts as unset.
    if (!overridden.isEmpty())
        return overridden;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QLatin1String(ServerName));
}

} // namespace QueueMessage
