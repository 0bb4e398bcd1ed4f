/*
 * Builds output names from a format code, a scene path and the image counter held in the
 * configuration. nextOutputFileName makes a single name from the render context's record, and
 * freeOutputFileName calls it repeatedly, moving the stored counter on, until the folder holds no
 * such file. Names the user typed bypass the numbering and at most have their extension swapped.
 * framesFileNamePattern needs no context: it works on the pattern it is given.
 */
#include "VOutputNaming.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VFinalRenderContext.h"
#include "VRender_parm.h"
#include "VRenderContext.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "render_api/tvkRT_output_naming.h"

QString outputExtension(int outputType)
{
    switch (outputType) {
    case VRENDER_TIFF8:
    case VRENDER_TIFF32:
        return QStringLiteral(".tif");
    case VRENDER_EXR:
        return QStringLiteral(".exr");
    case VRENDER_PNG:
        return QStringLiteral(".png");
    default:
        return QStringLiteral(".jpg");
    }
}

QString videoExtension(int videoFormat)
{
    switch (videoFormat) {
    case 2:
        return QStringLiteral(".mp4");
    case 3:
        return QStringLiteral(".mov");
    case 4:
        return QStringLiteral(".flv");
    default:
        return QStringLiteral(".avi");
    }
}

QString numberedOutputName(const QString& fileName, int outputType, int counter)
{
    // baseName() also drops the folder, so "/work/chair.v2.x" with counter 7 and PNG gives
    // "chair.7.png".
    return QFileInfo(fileName).baseName() + QLatin1Char('.') + QString::number(counter) +
           outputExtension(outputType);
}

int outputTypeOfName(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return VRENDER_JPEG;
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return VRENDER_TIFF8;
    if (suffix == QLatin1String("png"))
        return VRENDER_PNG;
    if (suffix == QLatin1String("exr"))
        return VRENDER_EXR;
    return -1;
}

QString typedOutputName(const QString& fileName, int outputType)
{
    const int named = outputTypeOfName(fileName);
    // Extensions are compared, not codes: "shot.tif" reads as TIFF 8 bit but must stay as it is
    // for TIFF 32 bit, and "shot.jpeg" stays for JPEG.
    if (named < 0 || outputExtension(named) == outputExtension(outputType))
        return fileName;
    // Only the suffix's length matters here, plus one for the dot: "shot.jpeg" for PNG keeps 9 - 4
    // - 1 = 4 characters and becomes "shot.png".
    const QString suffix = QFileInfo(fileName).suffix();
    return fileName.left(fileName.size() - suffix.size() - 1) + outputExtension(outputType);
}

QString nextOutputFileName(bool advance)
{
    VContext* context = VContext::instance();
    VConfigurationContext* configuration = context->configuration();
    VRenderContext* render = context->renderContext();
    VRender_parm* record = render ? render->renderOutput() : nullptr;
    if (!configuration || !record)
        return {};
    if (render->finalRender()->fileNameTyped())
        return typedOutputName(QString::fromUtf8(record->file_name.c_str()), record->output_type);
    // The counter is stored before the name is built, so the name carries the new number and later
    // calls without advance repeat it.
    if (advance)
        configuration->set(&VConfigurationContext::screenshotNumber, configuration->screenshotNumber + 1);
    return numberedOutputName(QString::fromUtf8(record->file_name.c_str()), record->output_type,
                              configuration->screenshotNumber);
}

namespace
{

// More numbers than a folder holds names: the search for a free one ends.
constexpr int kMaxNameTries = 100000;

bool isNumberedNameOf(const QString& name, const QString& scene, int outputType)
{
    // Both parts are escaped so that dots and brackets in them match literally. For scene "chair"
    // in PNG, "chair.12.png" matches and "chair.12.jpg" does not.
    const QRegularExpression form(QStringLiteral("^%1\\.\\d+%2$")
                                      .arg(QRegularExpression::escape(QFileInfo(scene).baseName()),
                                           QRegularExpression::escape(outputExtension(outputType))));
    return form.match(name).hasMatch();
}

bool isTaken(const QString& folder, const QString& name)
{
    // Without a folder no name counts as taken, so the search stops at the current number.
    return !folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(name));
}

} // namespace

QString freeOutputFileName(const QString& kept, const QString& folder)
{
    VRenderContext* render = VContext::instance()->renderContext();
    const VRender_parm* record = render ? render->renderOutput() : nullptr;
    if (!record || render->finalRender()->fileNameTyped())
        return nextOutputFileName(false);
    const QString scene = QString::fromUtf8(record->file_name.c_str());
    if (isNumberedNameOf(kept, scene, record->output_type) && !isTaken(folder, kept))
        return kept;
    QString name = nextOutputFileName(false);
    // With the counter at 3 and numbers 3 and 4 on disk, this returns number 5 and leaves the
    // counter at 5.
    for (int tries = 0; tries < kMaxNameTries && isTaken(folder, name); ++tries)
        name = nextOutputFileName(true);
    return name;
}

QString framesFileNamePattern(const QString& pattern, int outputType)
{
    QString name = QString::fromStdString(tvkRT_frame_template_of(pattern.toStdString()));
    // A name without a frame number is cut at its first dot before ".%d" is added: "shot.png"
    // becomes "shot.%d" and gets its extension back below.
    if (!tvkRT_read_frame_template(name.toStdString()).numbered)
        name = QFileInfo(name).baseName() + QStringLiteral(".%d");
    const QString extension = outputExtension(outputType);
    if (!name.contains(extension, Qt::CaseInsensitive)) {
        const QString suffix = QFileInfo(name).suffix();
        static const QStringList imageSuffixes{QStringLiteral("jpg"), QStringLiteral("png"),
                                               QStringLiteral("tif"), QStringLiteral("exr")};
        // For PNG, "shot.%d.jpg" loses ".jpg" first. The "%d" of a name without an extension also
        // reads as a suffix, and the list keeps it from being cut off.
        if (!suffix.isEmpty() && imageSuffixes.contains(suffix))
            name.chop(suffix.size() + 1);
        name += extension;
    }
    return name;
}
