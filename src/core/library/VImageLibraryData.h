// One image file of an image library (environments, backplates, textures) with its thumbnail:
// 8-bit pixels, or float pixels for high-dynamic-range images, which are toned for display on
// demand. Rows are stored bottom row first, as the engine's images hold them.
#pragma once
#include "VAbstractLibraryItem.h"

#include <QDateTime>
#include <QSize>
#include <QString>

#include <vector>

class QDataStream;

class VImageLibraryData : public VAbstractLibraryItem
{
    Q_OBJECT

  public:
    // Layouts of the thumbnail pixels.
    enum PixelKind { RGB8 = 0, Float = 1, BGRA8 = 2 };

    VImageLibraryData(const QString& path, VLibraryFolder* folder);

    // Float thumbnails through a tone curve of these values; 8-bit ones as they are.
    QPixmap scaledPixmap(float gamma, float exposure) override;
    QPixmap pixmap() override;
    // The file path and, once known, the image's size.
    QString toolTip() override;
    QString name() override { return baseName; }
    QString dragText() override { return filePath(); }

    // One entry of the image cache file.
    void writeTo(QDataStream& stream) const;
    // False when the stream ended or the pixels do not fit the thumbnail size and kind.
    bool readFrom(QDataStream& stream, qint64 bytesLeft);
    // Takes everything but the path; swapPixels exchanges the pixel buffers instead of copying.
    void copyFrom(VImageLibraryData& other, bool swapPixels);
    // True when the pixel buffer matches the thumbnail size and kind (no thumbnail: no pixels).
    bool pixelsConsistent() const;

    QString baseName;
    QDateTime modified;
    qint32 fileSize = 0;
    qint32 pixelKind = RGB8;
    std::vector<float> floatPixels;
    std::vector<unsigned char> bytePixels;
    QSize thumbnailSize{-1, -1};
    QSize imageSize{-1, -1};

  private:
    // bytePixels as 8-bit RGB through a tone curve of these values.
    void toneBytes(float exposure, float gamma);
    QPixmap flippedPixmap();
};
