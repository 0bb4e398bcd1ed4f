/*
 * Builds the widget bundle next to the output folder by filling placeholders in a property list
 * kept in the resources, adding a preview image and copying the output in. The settings are only
 * read. The name is checked before any path is built from it, because an old bundle at that path
 * is deleted. When the property list cannot be read or created, the new bundle folder is removed
 * again.
 */
#include "VVRIBooksWidget.h"

#include "VFileHelpers.h"
#include "VPromptService.h"
#include "VVRSettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QtDebug>

namespace
{

QString xmlText(const QString& value)
{
    return value.toHtmlEscaped(); // & < > " for the property list's element text
}

// Without a QApplication there is no window to ask in, so the replacement goes ahead.
bool mayReplace()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    VPromptService::Question question;
    question.title = QStringLiteral("Replace iBooks Widget");
    question.text = QStringLiteral("Do you want to replace the iBooks widget?");
    question.buttons = VPromptService::Yes | VPromptService::No;
    return VPromptService::current().ask(question, QApplication::activeWindow()) == VPromptService::Yes;
}

} // namespace

QString VVRIBooksWidget::widgetId(const QString& name)
{
    // Blanks are collapsed first and characters that are not letters or dashes go last: "Red  Car
    // 27" becomes "Red-Car-27" and then "Red-Car-".
    QString id = name.simplified();
    id.replace(QLatin1Char(' '), QLatin1Char('-'));
    id.replace(QLatin1String("--"), QLatin1String("-"));
    id.remove(QRegularExpression(QStringLiteral("[^A-Za-z-]")));
    return id.isEmpty() ? QStringLiteral("VistrelVRIBookWidget") : id;
}

QString VVRIBooksWidget::findFirstImage(const QString& folder) const
{
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    // QDir sorts by name unless told otherwise, so the first file is the first by name.
    const QStringList files = dir.entryList({QLatin1String("*.") + settings->imageExtension}, QDir::Files);
    if (!files.isEmpty())
        return dir.filePath(files.first());
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString found = findFirstImage(dir.filePath(sub));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool VVRIBooksWidget::create()
{
    // A name like "../x" would place the bundle, and the deletion of an old one, outside the
    // chosen folder.
    if (!settings->hasSafeName())
        return false;
    const QString out = settings->outputFolder();
    const QString bundle = out + QLatin1String(".wdgt");
    if (!QDir(out).exists()) {
        qWarning().noquote() << "Input is not present at" << out;
        return false;
    }
    if (QDir(bundle).exists()) {
        if (!mayReplace())
            return false;
        removeDirectory(bundle);
    }
    QDir().mkpath(bundle);
    QFile plistTemplate(QStringLiteral(":/res/VR/IBooksWidget/Info.plist"));
    if (!plistTemplate.open(QIODevice::ReadOnly)) {
        qWarning() << "iBooksWidget: Could not read internal Info.plist";
        removeDirectory(bundle);
        return false;
    }
    const QString id = widgetId(settings->name);
    QString plist = QString::fromUtf8(plistTemplate.readAll());
    // The name may hold characters such as "&" that would break the XML. The id needs no escaping,
    // as it has only letters and dashes.
    plist.replace(QLatin1String("%%DISPLAY_NAME%%"), xmlText(settings->name));
    plist.replace(QLatin1String("%%IDENTIFIER%%"), id);
    plist.replace(QLatin1String("%%BUNDLE_NAME%%"), id);
    plist.replace(QLatin1String("%%HTML_FILE%%"), xmlText(settings->name + QLatin1String(".html")));
    plist.replace(QLatin1String("%%WIDTH%%"), QString::number(settings->viewport_width));
    plist.replace(QLatin1String("%%HEIGHT%%"), QString::number(settings->viewport_height));
    QFile written(bundle + QLatin1String("/Info.plist"));
    if (!written.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "iBooksWidget: Could not create Info.plist";
        removeDirectory(bundle);
        return false;
    }
    written.write(plist.toUtf8());
    written.close();

    const QString first = findFirstImage(out);
    const QString preview = bundle + QLatin1String("/Default.png");
    if (!first.isEmpty()) {
        // The preview has to be a PNG whatever the frames are, so other formats are decoded and
        // saved anew. An output without images simply gets no preview.
        if (settings->imageExtension == QLatin1String("png"))
            QFile::copy(first, preview);
        else
            QImage(first).save(preview, "PNG");
    }
    copyDirectory(out, bundle);
    return true;
}
