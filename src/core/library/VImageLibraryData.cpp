/*
 * Turns the stored pixels of one thumbnail into pixmaps and moves them to and from cache records.
 * flippedPixmap draws from bytePixels for every kind; for Float entries toneBytes first fills that
 * buffer from floatPixels. writeTo and readFrom must agree field by field. A Float record just
 * read has no toned bytes, so they are made when a picture is first asked for or when copyFrom
 * takes the entry over.
 */
#include "VImageLibraryData.h"

#include "VToneTable.h"

#include <QDataStream>
#include <QIODevice>
#include <QImage>

namespace
{

bool hasThumbnail(const QSize& size)
{
    return size.width() > 0 && size.height() > 0;
}

// Pixel values one thumbnail of that size and kind holds; -1 for an unknown kind.
qint64 expectedValues(const QSize& size, int kind)
{
    if (!hasThumbnail(size))
        return 0;
    // The product is taken in 64 bits because a size read from a damaged cache could overflow an
    // int. A 256 x 128 thumbnail has 32768 pixels, so 98304 values as RGB8 or Float and 131072 as
    // BGRA8.
    const qint64 pixels = qint64(size.width()) * size.height();
    switch (kind) {
    case VImageLibraryData::RGB8:
    case VImageLibraryData::Float:
        return pixels * 3;
    case VImageLibraryData::BGRA8:
        return pixels * 4;
    default:
        return -1;
    }
}

} // namespace

VImageLibraryData::VImageLibraryData(const QString& path, VLibraryFolder* folder)
    : VAbstractLibraryItem(path, folder)
{
}

QString VImageLibraryData::toolTip()
{
    QString text = filePath();
    if (imageSize.width() != -1 && imageSize.height() != -1)
        text += QStringLiteral("\n") + tr("Size: %1 x %2").arg(imageSize.width()).arg(imageSize.height());
    return text;
}

bool VImageLibraryData::pixelsConsistent() const
{
    // Without a thumbnail the expected count is 0 whatever the kind, so leftover pixels make the
    // entry inconsistent. For Float the toned bytes are ignored, as they can be made again.
    const qint64 expected = expectedValues(thumbnailSize, pixelKind);
    if (expected < 0)
        return false;
    if (pixelKind == Float)
        return qint64(floatPixels.size()) == expected;
    return qint64(bytePixels.size()) == expected;
}

QPixmap VImageLibraryData::flippedPixmap()
{
    if (!hasThumbnail(thumbnailSize))
        return {};
    const bool rgba = pixelKind == BGRA8;
    const qint64 needed = qint64(thumbnailSize.width()) * thumbnailSize.height() * (rgba ? 4 : 3);
    if (qint64(bytePixels.size()) < needed)
        return {};
    // The image reads bytePixels in place, hence the length check above. The row length is given
    // because QImage otherwise assumes rows padded to four bytes: a 170-pixel RGB row is 510 bytes
    // here, not 512.
    const QImage view(bytePixels.data(), thumbnailSize.width(), thumbnailSize.height(),
                      thumbnailSize.width() * (rgba ? 4 : 3),
                      rgba ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    return QPixmap::fromImage(view.mirrored(false, true));
}

QPixmap VImageLibraryData::pixmap()
{
    // Bytes left by an earlier toning are shown as they are, whatever curve made them.
    if (pixelKind == Float && bytePixels.empty())
        return scaledPixmap(1.0f, 1.0f);
    return flippedPixmap();
}

QPixmap VImageLibraryData::scaledPixmap(float gamma, float exposure)
{
    // The two values change places here, since toneBytes takes the exposure first.
    if (pixelKind == Float)
        toneBytes(exposure, gamma);
    return flippedPixmap();
}

void VImageLibraryData::toneBytes(float exposure, float gamma)
{
    if (!hasThumbnail(thumbnailSize))
        return;
    const size_t pixels = size_t(thumbnailSize.width()) * size_t(thumbnailSize.height());
    // The loop below reads three floats per pixel, so a buffer of another length is left untoned
    // and bytePixels stays as it was.
    if (floatPixels.size() != pixels * 3)
        return;
    // A table of its own: the realtime view's program-wide curve stays as that view set it,
    // and thumbnails made on the pages' update threads share nothing.
    const VToneTable tone(exposure, gamma);
    bytePixels.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i)
        tone.mapPixel(&floatPixels[i * 3], &bytePixels[i * 3]);
}

void VImageLibraryData::copyFrom(VImageLibraryData& other, bool swapPixels)
{
    baseName = other.baseName;
    modified = other.modified;
    fileSize = other.fileSize;
    pixelKind = other.pixelKind;
    // After a swap the other entry holds this one's former pixels under its own unchanged size and
    // kind, so its pixels must not be used any more.
    if (swapPixels) {
        floatPixels.swap(other.floatPixels);
        bytePixels.swap(other.bytePixels);
    } else {
        floatPixels = other.floatPixels;
        bytePixels = other.bytePixels;
    }
    thumbnailSize = other.thumbnailSize;
    imageSize = other.imageSize;
    if (!floatPixels.empty() && bytePixels.empty())
        toneBytes(1.0f, 1.0f);
}

void VImageLibraryData::writeTo(QDataStream& stream) const
{
    // UTC milliseconds keep the stored time independent of the time zone; readFrom turns them back
    // into local time.
    stream << baseName << filePath() << qint64(modified.toUTC().toMSecsSinceEpoch()) << fileSize;
    stream << qint32(thumbnailSize.width()) << qint32(thumbnailSize.height());
    stream << qint32(imageSize.width()) << qint32(imageSize.height()) << pixelKind;
    if (pixelKind == Float) {
        stream << qint32(floatPixels.size());
        for (float value : floatPixels)
            stream << double(value);
    } else {
        stream << qint32(bytePixels.size());
        stream.writeRawData(reinterpret_cast<const char*>(bytePixels.data()), int(bytePixels.size()));
    }
}

bool VImageLibraryData::readFrom(QDataStream& stream, qint64 bytesLeft)
{
    const qint64 start = stream.device() ? stream.device()->pos() : 0;
    QString path;
    qint64 milliseconds = 0;
    qint32 thumbWidth = 0, thumbHeight = 0, imageWidth = 0, imageHeight = 0, count = 0;
    stream >> baseName >> path >> milliseconds >> fileSize >> thumbWidth >> thumbHeight >> imageWidth >>
        imageHeight >> pixelKind >> count;
    // A negative count must be refused before it is converted to size_t, where it would become
    // huge. Fields read straight into members are already overwritten when this fails.
    if (stream.status() != QDataStream::Ok || count < 0)
        return false;
    setFilePath(path);
    modified = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC).toLocalTime();
    thumbnailSize = QSize(thumbWidth, thumbHeight);
    imageSize = QSize(imageWidth, imageHeight);
    // The count is bounded by what the file still holds, so a damaged count cannot make us
    // allocate more than the file's size.
    const qint64 left = bytesLeft - (stream.device() ? stream.device()->pos() - start : 0);
    floatPixels.clear();
    bytePixels.clear();
    if (pixelKind == Float) {
        // Each float was written as a double of 8 bytes, so 98304 values need 786432 bytes.
        if (qint64(count) * 8 > left)
            return false;
        floatPixels.resize(size_t(count));
        for (float& value : floatPixels) {
            double wide = 0.0;
            stream >> wide;
            value = float(wide);
        }
    } else {
        if (count > left)
            return false;
        bytePixels.resize(size_t(count));
        if (count > 0 && stream.readRawData(reinterpret_cast<char*>(bytePixels.data()), count) != count)
            return false;
    }
    return stream.status() == QDataStream::Ok;
}
