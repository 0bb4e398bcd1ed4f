/*
 * Builds a turntable's output tree from a folder of numbered frames and a set of templates and
 * icons built into the program. writeVRHtml drives the run: it creates the folders, re-saves the
 * frames under their grid position, fills the page template, copies the script and icons, and
 * writes the instructions last. Failures are collected in a flag so that later steps still run,
 * except where a folder or the page template is unavailable. The setters must have been called
 * before, since paths, grid size and quality are read from the object. The function that opens the
 * instructions is shared by all page objects.
 */
#include "VVRWebPage.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QUrl>
#include <QtDebug>

namespace
{

const QLatin1String kResources(":/res/VR/");

// Returns a reference to a function-local static, so the default is set up on first use and
// setUrlOpener can replace it for the whole process.
VVRWebPage::UrlOpener& urlOpener()
{
    static VVRWebPage::UrlOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

QByteArray boolText(bool value)
{
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

QByteArray number(int32_t value)
{
    return QByteArray::number(value);
}

// Fixed notation with six decimals and no exponent, so 0.95 becomes 0.950000.
QByteArray decimals(float value)
{
    return QString::asprintf("%f", double(value)).toLatin1();
}

// Our templates put every text value inside a quoted HTML attribute (the viewer reads it from
// there), so these five characters are all that must change; other text stays as it is.
QByteArray attributeText(const QString& value)
{
    QByteArray out;
    // One pass over the bytes keeps the ampersands it has just written from being escaped again.
    // Working on UTF-8 bytes is fine because multi-byte characters contain no byte in the ASCII
    // range, so they pass through whole.
    for (const char c : value.toUtf8()) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Truncates instead of rounding, so 0.5 gives 127 (7F in the page). Components outside 0..1 are
// clamped, which keeps the colour text at two digits per channel.
int colorByte(float component)
{
    const int value = int(component * 255.0f);
    return value < 0 ? 0 : (value > 255 ? 255 : value);
}

QByteArray readResource(const QString& name)
{
    QFile file(kResources + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves an
    // earlier file intact. A failed write also makes commit return false, which is why the result
    // of write is not checked.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

void warnNotWritten(const QString& path)
{
    qWarning().noquote() << QStringLiteral("Could not write %1").arg(QDir::toNativeSeparators(path));
}

bool writeOrWarn(const QString& path, const QByteArray& bytes)
{
    if (writeFile(path, bytes))
        return true;
    warnNotWritten(path);
    return false;
}

bool isImageFile(const QString& path)
{
    // The suffix is tested first because the last test decodes the whole picture. The suffix jpeg
    // is not accepted, only png and jpg in either case.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool imageSuffix = suffix == QLatin1String("png") || suffix == QLatin1String("jpg");
    return imageSuffix && QFileInfo(path).isFile() && !QImage(path).isNull();
}

} // namespace

VVRWebPage::VVRWebPage() = default;

void VVRWebPage::setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

QString VVRWebPage::frameFolderPath() const
{
    // The folder name appears twice: for output "out" and name "chair" the frames go to
    // out/chair/chair, while the page itself sits in out/chair.
    return outputFolder + QLatin1Char('/') + folderName + QLatin1Char('/') + folderName;
}

bool VVRWebPage::writeVRHtml()
{
    const QString frames = frameFolderPath();
    // This is the deeper of the two folders, so creating it also creates the parent that the page
    // and the instructions are written to.
    if (!QDir().mkpath(frames)) {
        warnNotWritten(frames);
        return false;
    }
    const bool png = imageExtension.toLower() == QLatin1String("png");
    // For PNG the quality drops by one, so 80 becomes 79. The lower bound matters at 0, because Qt
    // reads -1 as a request for its default quality.
    bool written = copyFrames(frames, png ? qMax(quality - 1, 0) : quality);

    QFile pageTemplate(kResources + QLatin1String("HTML_Template.html"));
    if (!pageTemplate.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("The turntable page template is missing; no page was written");
        return false;
    }
    const QString outFolder = outputFolder + QLatin1Char('/') + folderName;
    // The call stands left of the && so that the page is written even when some frame failed; the
    // same holds for copyResources below.
    written = writeOrWarn(outFolder + QLatin1Char('/') + pageName + QLatin1String(".html"),
                          pageText(pageTemplate.readAll())) &&
              written;
    written = copyResources() && written;

    QByteArray instructions = readResource(QStringLiteral("HTML_Instructions.html"));
    instructions.replace("%^FolderName^%", attributeText(folderName));
    instructions.replace("%^ImageWidth^%", number(imageWidth));
    instructions.replace("%^ImageHeight^%", number(imageHeight));
    const QString instructionsPath = outFolder + QLatin1String("/instructions.html");
    if (!writeOrWarn(instructionsPath, instructions))
        return false;
    // An empty function would throw when called, so setting an empty opener simply turns the
    // opening off.
    if (openInstructions && urlOpener())
        urlOpener()(QUrl::fromLocalFile(instructionsPath));
    return written;
}

QByteArray VVRWebPage::pageText(const QByteArray& pageTemplate) const
{
    // copyResources looks the icon up again through the same method, so the file name put in the
    // page matches the file it copies. Without a usable icon the value is empty.
    const QString icon = loadingIconSource();
    const QByteArray color = QString::asprintf("#%.2X%.2X%.2X", colorByte(backgroundColor[0]),
                                               colorByte(backgroundColor[1]), colorByte(backgroundColor[2]))
                                 .toLatin1();
    const std::pair<const char*, QByteArray> values[] = {
        {"%^NameOfDiv^%", attributeText(nameOfDiv)},
        {"%^FolderName^%", attributeText(folderName)},
        {"%^ImageWidth^%", number(imageWidth)},
        {"%^ImageHeight^%", number(imageHeight)},
        {"%^BackgroundColor^%", color},
        {"%^UCount^%", number(uCount)},
        {"%^VCount^%", number(vCount)},
        {"%^UWrap^%", boolText(uWrap)},
        {"%^VWrap^%", boolText(vWrap)},
        {"%^UMouseSensitivity^%", decimals(uMouseSensitivity)},
        {"%^VMouseSensitivity^%", decimals(vMouseSensitivity)},
        {"%^UStartIndex^%", number(uStartIndex)},
        {"%^VStartIndex^%", number(vStartIndex)},
        {"%^MinZoom^%", decimals(minZoom)},
        {"%^MaxZoom^%", decimals(maxZoom)},
        {"%^RotationDamping^%", decimals(rotationDamping)},
        {"%^DownScaleToBrowser^%", boolText(downScaleToBrowser)},
        {"%^AddDownScaleGUIButton^%", boolText(addDownScaleGUIButton)},
        {"%^AddPlayGUIButton^%", boolText(addPlayGUIButton)},
        {"%^ImageExtension^%", attributeText(imageExtension)},
        {"%^ShowLoading^%", boolText(showLoading)},
        {"%^LoadingIcon^%", attributeText(icon.isEmpty() ? QString() : QFileInfo(icon).fileName())},
        {"%^AllowFullscreen^%", boolText(allowFullscreen)},
        {"%^ViewportWidth^%", number(viewportWidth)},
        {"%^ViewportHeight^%", number(viewportHeight)},
    };
    QByteArray page = pageTemplate;
    // Replaces all occurrences of a placeholder; a placeholder in the template that is missing
    // from the table stays in the page as text.
    for (const auto& [placeholder, value] : values)
        page.replace(placeholder, value);
    return page;
}

bool VVRWebPage::copyFrames(const QString& destination, int32_t saveQuality) const
{
    // The column count is the divisor below, so zero has to be refused here.
    if (uCount < 1)
        return false;
    bool saved = true;
    const QDir source(framesFolder);
    for (const QFileInfo& file : source.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        // Frames are named by their number alone; anything else beside them ("0_clown.png") is
        // not a frame.
        bool isFrame = false;
        // The complete base name keeps inner dots, so "12.tmp.jpg" is not taken for frame 12.
        const uint32_t n = file.completeBaseName().toUInt(&isFrame);
        if (!isFrame)
            continue;
        // Frames are numbered row by row: with 36 columns, frame 40 lands in row 1, column 4 and
        // is saved as 1_4.jpg. The position comes from the number, so the listing order does not
        // matter.
        const uint32_t column = n % uint32_t(uCount);
        const uint32_t row = n / uint32_t(uCount);
        const QImage image(file.filePath());
        if (image.isNull())
            continue;
        const QString target =
            QStringLiteral("%1/%2_%3.%4").arg(destination).arg(row).arg(column).arg(file.suffix());
        // With no format given, Qt picks it from the target's suffix, which is the source file's
        // own.
        if (!image.save(target, nullptr, saveQuality)) {
            warnNotWritten(target);
            saved = false;
        }
    }
    return saved;
}

bool VVRWebPage::copyResources()
{
    // The trailing slash is needed because copyResource appends the file name directly.
    const QString files = frameFolderPath() + QLatin1String("/files/");
    if (!QDir().mkpath(files)) {
        warnNotWritten(files);
        return false;
    }
    bool copied = true;
    for (const char* name :
         {"VistrelVR.js", "GoFixedSizeIcon.png", "GoFullScreenIcon.png", "play_arrow.png", "vs_logo.png"})
        copied = copyResource(kResources, QLatin1String(name), files) && copied;
    const QString icon = loadingIconSource();
    // Having no icon is not a failure. The icon is already a full path, hence the empty prefix.
    if (!icon.isEmpty())
        copied = copyResource(QString(), icon, files) && copied;
    return copied;
}

bool VVRWebPage::copyResource(const QString& prefix, const QString& name, const QString& destination)
{
    QFile source(prefix + name);
    if (!source.open(QIODevice::ReadOnly)) {
        qWarning().noquote()
            << QStringLiteral("Could not read %1").arg(QDir::toNativeSeparators(source.fileName()));
        return false;
    }
    // Reads and rewrites the bytes because QFile::copy refuses to overwrite, and a repeated run
    // must replace the earlier files.
    return writeOrWarn(destination + QFileInfo(name).fileName(), source.readAll());
}

QString VVRWebPage::loadingIconSource() const
{
    if (loadingIcon.isEmpty())
        return {};
    // A file that exists but is no readable PNG or JPG ends the search; the folder beside the
    // scene is not tried then.
    if (QFileInfo::exists(loadingIcon))
        return isImageFile(loadingIcon) ? loadingIcon : QString();
    // A scene moved with its icon beside it (a queued job's scene sits two levels above its frames).
    const QDir sceneFolder(QDir(framesFolder).absoluteFilePath(QStringLiteral("../..")));
    // A scene file must be present before the folder is accepted. For frames in /q/job/out/frames
    // the folder examined is /q/job.
    if (sceneFolder.entryList({QStringLiteral("*.bip"), QStringLiteral("*.ext")}, QDir::Files).isEmpty())
        return {};
    const QString beside = sceneFolder.absoluteFilePath(QFileInfo(loadingIcon).fileName());
    // The path still contains the "../.." from above, which cleanPath resolves.
    return isImageFile(beside) ? QDir::cleanPath(beside) : QString();
}
