#include "VOutputNaming.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VRender_parm.h"
#include "VRenderContext.h"

#include <QFileInfo>
#include <QRegularExpression>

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

namespace
{

// The frame number of a template: '%', digits, 'd'.
const QRegularExpression& framePlaceholder()
{
    static const QRegularExpression expression(QStringLiteral("%\\d*d"));
    return expression;
}

// Doubles every '%' but the frame number's, so the render API writes them as they stand.
QString escapePercents(const QString& pattern)
{
    const QRegularExpressionMatch frame = framePlaceholder().match(pattern);
    QString result;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (frame.hasMatch() && i == frame.capturedStart()) {
            result += frame.captured();
            i = frame.capturedEnd() - 1;
        } else if (pattern[i] == QLatin1Char('%')) {
            result += QStringLiteral("%%");
        } else {
            result += pattern[i];
        }
    }
    return result;
}

} // namespace

QString framesFileNamePattern(const QString& pattern, int outputType)
{
    QString name = pattern;
    if (!framePlaceholder().match(name).hasMatch())
        name = QFileInfo(name).baseName() + QStringLiteral(".%d");
    const QString extension = outputExtension(outputType);
    if (!name.contains(extension, Qt::CaseInsensitive)) {
        const QString suffix = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
        static const QStringList imageSuffixes{QStringLiteral("jpg"), QStringLiteral("png"),
                                               QStringLiteral("tif"), QStringLiteral("exr")};
        if (name.contains(QLatin1Char('.')) && imageSuffixes.contains(suffix))
            name.remove(QLatin1Char('.') + suffix, Qt::CaseSensitive);
        name += extension;
    }
    return escapePercents(name);
}
