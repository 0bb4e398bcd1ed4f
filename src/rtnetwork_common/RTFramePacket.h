// A band of rendered pixels a slave sends on its frame connection.
//
// Body, integers big-endian: H (int32, the header bytes after this field, at least 21), the
// image width, the band's first and end row (exclusive), the slave's running frame count
// (int32 each), the data type (int8: 0 8-bit RGB, 1 float), the generation the pixels were
// rendered for (int32), H - 21 further header bytes, then the pixels: R, G, B a pixel, row
// after row, the whole band or a quarter-resolution preview of it.
#pragma once
#include "RTPacket.h"

#include <QByteArray>

struct RTFrameHeader {
    enum DataType : qint8 { Rgb8 = 0, Float = 1 };

    qint32 width = 0;
    qint32 firstRow = 0;
    qint32 endRow = 0;
    qint32 frames = 0;
    qint8 dataType = Rgb8;
    qint32 generation = 0;
};

class RTFramePacket : public RTPacket
{
  public:
    // The header bytes after the H field when there are no further ones.
    static constexpr qint32 BaseHeaderBytes = 21;
    // The most further header bytes a frame body may carry.
    static constexpr qint32 MaxExtraHeaderBytes = 256;

    explicit RTFramePacket(const QByteArray& body, qint64 id = 0);

    const QByteArray& data() const { return bytes; }

    // A body of the header, further header bytes (at most MaxExtraHeaderBytes) and the pixels.
    static QByteArray body(const RTFrameHeader& header, const QByteArray& pixels,
                           const QByteArray& extraHeader = QByteArray());
    // Reads the header of a body; false when the body is too short for it or H is out of
    // bounds. *pixelOffset is where the pixels start.
    static bool readHeader(const QByteArray& body, RTFrameHeader* header, qsizetype* pixelOffset);
    // The longest frame body an image of width × height pixels can need.
    static qint64 maxBodyLength(int width, int height);

    const char* nextChunk(qint64 maxSize, qint64* size) override;
    qint64 id() const override { return packetId; }

  private:
    qint64 packetId;
    QByteArray bytes;
    QByteArray frame;
    bool firstChunk = true;
    qint64 offset = 0;
};
