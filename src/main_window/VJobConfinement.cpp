#include "VJobConfinement.h"

#include "VRender_parm.h"

#include <QDir>

namespace
{

// Relative, and never climbing out with "..".
bool staysBelow(const QString& path)
{
    if (path.isEmpty())
        return true;
    if (QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char('~')))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

bool inFolder(const QString& path, const QString& folder)
{
    const QString clean = QDir::cleanPath(path);
    return folder == QLatin1String(".") || clean.startsWith(folder + QLatin1Char('/'));
}

QString refusedText(const QString& what, const QString& path)
{
    return QStringLiteral("The job's %1 \"%2\" is refused: a job may only write inside its render folder "
                          "(no absolute path, no \"..\").")
        .arg(what, path);
}

} // namespace

QString job_confinement_problem(const VRender_parm& parm, const QStringList& fileOutputs)
{
    const QString folder = QString::fromStdString(parm.render_folder);
    if (!staysBelow(folder))
        return refusedText(QStringLiteral("render folder"), folder);
    const QString cleanFolder = QDir::cleanPath(folder.isEmpty() ? QStringLiteral(".") : folder);
    for (const std::string& name : {parm.file_name, parm.frame_files}) {
        const QString file = QString::fromStdString(name);
        if (!staysBelow(file))
            return refusedText(QStringLiteral("output file"), file);
    }
    for (const QString& output : fileOutputs)
        if (!staysBelow(output) || !inFolder(output, cleanFolder))
            return refusedText(QStringLiteral("output"), output);
    return QString();
}

QString turntable_confinement_problem(const QString& folder)
{
    return staysBelow(folder) ? QString() : refusedText(QStringLiteral("turntable folder"), folder);
}
