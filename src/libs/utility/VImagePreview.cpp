#include "VImagePreview.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

namespace {

// Thumbnails are small; this only keeps a file without line breaks from being read whole.
constexpr qint64 kMaxLineBytes = 64 * 1024 * 1024;

const QStringList& pictureExtensions()
{
    static const QStringList list{".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff"};
    return list;
}

const QStringList& thumbnailExtensions()
{
    static const QStringList list{".mtl", ".bip"};
    return list;
}

// A thumbnail line: "icon bX", two decimal digits, then the hex data.
bool isThumbnailLine(const QString& line)
{
    if (line.size() < 10 || !line.startsWith(QLatin1String("icon bX")))
        return false;
    bool number = false;
    line.mid(7, 2).toInt(&number, 10);
    return number;
}

QPixmap pictureFile(const QString& path)
{
    const QImage image(path);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

} // namespace

QPixmap readEmbeddedThumbnail(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QPixmap();

    QString data;
    bool found = false;
    for (int i = 0; i < 10 && !file.atEnd(); ++i) {
        const QString line = QString::fromLatin1(file.readLine(kMaxLineBytes));
        if (isThumbnailLine(line)) {
            data = line.mid(9);
            found = true;
        }
    }
    if (!found)
        return QPixmap();
    const QImage image = QImage::fromData(QByteArray::fromHex(data.toLatin1()));
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QPixmap loadPreviewPixmap(const QString& path, tvkScene* scene)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isReadable())
        return QPixmap();
    const QString lower = path.toLower();

    for (const QString& extension : pictureExtensions()) {
        if (lower.endsWith(extension))
            return pictureFile(path);
    }
    for (const QString& extension : thumbnailExtensions()) {
        if (lower.endsWith(extension)) {
            const QPixmap thumbnail = readEmbeddedThumbnail(path);
            if (!thumbnail.isNull())
                return thumbnail;
        }
    }
    (void)scene;
    return QPixmap();
}
