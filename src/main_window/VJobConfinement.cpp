/*
 * Decides from path text alone whether a job's outputs stay inside an allowed folder.
 * confinement_problem checks the render folder first, because its kind sets the rule for the
 * outputs: relative paths for a relative folder, absolute ones for a folder inside the Renderings
 * folder. The first path that breaks the rule yields a message from refusedText; an empty text
 * means acceptance. job_confinement_problem may repeat the check with the folder the user chose.
 */
#include "VJobConfinement.h"

#include "VRender_parm.h"

#include <QDir>

namespace
{

// Relative, and never climbing out with "..".
bool staysBelow(const QString& path)
{
    // An empty path names no other place, so it counts as staying below.
    if (path.isEmpty())
        return true;
    if (QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char('~')))
        return false;
    // Whole path parts are compared: "a..b/c" passes, while "a/../b" is refused even though it
    // would resolve to "b".
    const QStringList parts = path.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

// The folder must already be cleaned. The added slash keeps "out" from matching "output/a.png",
// and "." accepts everything because the caller has run staysBelow on the path first.
bool inFolder(const QString& path, const QString& folder)
{
    const QString clean = QDir::cleanPath(path);
    return folder == QLatin1String(".") || clean.startsWith(folder + QLatin1Char('/'));
}

// Below (or at) the folder, after "." and ".." are resolved.
bool atOrBelow(const QString& path, const QString& folder)
{
    const QString clean = QDir::cleanPath(path);
    const QString root = QDir::cleanPath(folder);
    // A root that already ends in a slash, such as "/", must not get a second one, or nothing
    // would match below it.
    return clean == root ||
           clean.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// The program's own scenes keep the Renderings folder it offers by default, an absolute path:
// that one, and folders below it, are as much the user's choice as a relative folder.
bool isOwnRenderFolder(const QString& folder, const QString& renderingsFolder)
{
    return !renderingsFolder.isEmpty() && QDir::isAbsolutePath(folder) &&
           QDir::isAbsolutePath(renderingsFolder) && atOrBelow(folder, renderingsFolder);
}

QString refusedText(const QString& what, const QString& path, const QString& renderingsFolder)
{
    QString text =
        QStringLiteral("The job's %1 \"%2\" is refused: a job may only write inside its render folder "
                       "(no absolute path, no \"..\").")
            .arg(what, path);
    if (!renderingsFolder.isEmpty())
        text +=
            QStringLiteral(" Choose a render folder relative to the folder the render runs in, or one inside "
                           "the Renderings folder \"%1\".")
                .arg(renderingsFolder);
    return text;
}

} // namespace

namespace
{

QString confinement_problem(const VRender_parm& parm, const QStringList& fileOutputs,
                            const QString& renderingsFolder)
{
    const QString folder = QString::fromStdString(parm.render_folder);
    const bool ownFolder = isOwnRenderFolder(folder, renderingsFolder);
    if (!ownFolder && !staysBelow(folder))
        return refusedText(QStringLiteral("render folder"), folder, renderingsFolder);
    // cleanPath() leaves an empty path empty, so "." is put in for it, the form inFolder expects
    // for the current folder.
    const QString cleanFolder = QDir::cleanPath(folder.isEmpty() ? QStringLiteral(".") : folder);
    for (const std::string& name : {parm.file_name, parm.frame_files}) {
        const QString file = QString::fromStdString(name);
        if (!staysBelow(file))
            return refusedText(QStringLiteral("output file"), file, renderingsFolder);
    }
    for (const QString& output : fileOutputs) {
        // Output names must include the render folder: for the folder "out", "out/a.png" passes
        // and "a.png" is refused.
        const bool inside = ownFolder ? QDir::isAbsolutePath(output) && atOrBelow(output, cleanFolder)
                                      : staysBelow(output) && inFolder(output, cleanFolder);
        if (!inside)
            return refusedText(QStringLiteral("output"), output, renderingsFolder);
    }
    return QString();
}

} // namespace

QString job_confinement_problem(const VRender_parm& parm, const QStringList& fileOutputs,
                                const QString& renderingsFolder, const QString& chosenFolder)
{
    // The first message is kept even when the second check fails too, so the user is told about
    // the configured Renderings folder. A relative chosen folder is ignored.
    const QString problem = confinement_problem(parm, fileOutputs, renderingsFolder);
    // The folder the user chose holds the job as the Renderings folder does.
    if (!problem.isEmpty() && QDir::isAbsolutePath(chosenFolder) &&
        confinement_problem(parm, fileOutputs, chosenFolder).isEmpty())
        return QString();
    return problem;
}

QString turntable_confinement_problem(const QString& folder)
{
    return staysBelow(folder) ? QString()
                              : refusedText(QStringLiteral("turntable folder"), folder, QString());
}
