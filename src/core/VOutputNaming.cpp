#include "VOutputNaming.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VRender_parm.h"
#include "VRenderContext.h"

#include <QFileInfo>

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
    return QFileInfo(fileName).baseName() + QLatin1Char('.') + QString::number(counter) +
           outputExtension(outputType);
}

QString nextOutputFileName(bool advance)
{
    VContext* context = VContext::instance();
    VConfigurationContext* configuration = context->configuration();
    VRender_parm* record = context->renderContext() ? context->renderContext()->renderOutput() : nullptr;
    if (!configuration || !record)
        return {};
    if (advance)
        configuration->set(&VConfigurationContext::screenshotNumber, configuration->screenshotNumber + 1);
    return numberedOutputName(QString::fromUtf8(record->file_name.c_str()), record->output_type,
                              configuration->screenshotNumber);
}

QString framesFileNamePattern(const QString& pattern, int outputType)
{
    QString name = QString::fromStdString(tvkRT_frame_template_of(pattern.toStdString()));
    if (!tvkRT_read_frame_template(name.toStdString()).numbered)
        name = QFileInfo(name).baseName() + QStringLiteral(".%d");
    const QString extension = outputExtension(outputType);
    if (!name.contains(extension, Qt::CaseInsensitive)) {
        const QString suffix = QFileInfo(name).suffix();
        static const QStringList imageSuffixes{QStringLiteral("jpg"), QStringLiteral("png"),
                                               QStringLiteral("tif"), QStringLiteral("exr")};
        if (!suffix.isEmpty() && imageSuffixes.contains(suffix))
            name.chop(suffix.size() + 1);
        name += extension;
    }
    return name;
}
