/*
 * Chooses how to make a preview from the path's extension, ignoring case, and gives a null pixmap
 * when nothing can be decoded. loadPreviewPixmap goes through three extension lists: ordinary
 * pictures are read by QImage, the thumbnail types by readEmbeddedThumbnail from hex text near the
 * top of the file, and high-dynamic-range files by the engine's reader. That last route reduces
 * the pixels to three floats each and leaves the conversion for display to rgb32fToPixmap.
 */
#include "VImagePreview.h"

#include "VImageScale.h"
#include "VToneTable.h"

#include "image/tvk_image.h"
#include "image/tvk_image_read.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include <vector>

namespace
{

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

const QStringList& highDynamicRangeExtensions()
{
    static const QStringList list{".hdr", ".hdz", ".exr"};
    return list;
}

// A thumbnail line: "icon bX", two decimal digits, then the hex data.
bool isThumbnailLine(const QString& line)
{
    // Ten characters leave at least one after the nine-character prefix: in "icon bX24ffd8" the
    // number is "24" and the data starts at index 9.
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

// Float and RGBE images through the tone table; 8-bit ones (and failures) give nothing so
// that the caller can go on looking.
QPixmap highDynamicRangeFile(const QString& path)
{
    const std::unique_ptr<tvkImage> image = tvk_image_read(path.toUtf8().constData());
    // Fewer than three channels are refused because the float loop below reads three values from
    // each pixel.
    if (!image || image->width <= 0 || image->height <= 0 || image->channels < 3)
        return QPixmap();
    const size_t count = size_t(image->width) * size_t(image->height);
    std::vector<float> rgb(count * 3);
    if (image->pixel_type == tvkPIXEL_FLOAT) {
        const auto* source = static_cast<const float*>(image->pixels());
        const size_t stride = size_t(image->channels);
        // Further channels are stepped over: with four, pixel 2 is read from floats 8, 9 and 10
        // and lands in 6, 7 and 8.
        for (size_t i = 0; i < count; ++i) {
            for (size_t c = 0; c < 3; ++c)
                rgb[i * 3 + c] = source[i * stride + c];
        }
    } else if (image->pixel_type == tvkPIXEL_RGBE) {
        // Decoded one for one: resampling to the same size would blur and darken it.
        image_decode_rgbe_to_rgb32f(static_cast<const unsigned char*>(image->pixels()), rgb.data(), count);
    } else {
        return QPixmap();
    }
    return rgb32fToPixmap(rgb.data(), image->width, image->height);
}

} // namespace

QPixmap readEmbeddedThumbnail(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QPixmap();

    QString data;
    bool found = false;
    // The loop does not stop at a match, so when several of these lines qualify the last one is
    // used.
    for (int i = 0; i < 10 && !file.atEnd(); ++i) {
        const QString line = QString::fromLatin1(file.readLine(kMaxLineBytes));
        if (isThumbnailLine(line)) {
            data = line.mid(9);
            found = true;
        }
    }
    if (!found)
        return QPixmap();
    // fromHex skips characters that are not hex digits, so the line break that readLine keeps does
    // no harm.
    const QImage image = QImage::fromData(QByteArray::fromHex(data.toLatin1()));
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QPixmap loadPreviewPixmap(const QString& path)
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
    for (const QString& extension : highDynamicRangeExtensions()) {
        if (lower.endsWith(extension)) {
            const QPixmap preview = highDynamicRangeFile(path);
            if (!preview.isNull())
                return preview;
        }
    }
    return QPixmap();
}
