/*
 * Builds and reads the byte layout of a rendered band and hands it out in pieces for sending.
 * body() and readHeader() share the offsets below, so both must change together. A packet object
 * keeps a finished body and frames it only when the first chunk is asked for; later chunks
 * continue in that same frame.
 */
#include "RTFramePacket.h"

#include <QtEndian>

namespace
{

constexpr qsizetype LengthField = 4;
// The data type takes one byte, so the generation sits unaligned at 21 to 24 and further header
// bytes begin at 25.
constexpr qsizetype WidthAt = 4, FirstRowAt = 8, EndRowAt = 12, FramesAt = 16, DataTypeAt = 20,
                    GenerationAt = 21;

} // namespace

RTFramePacket::RTFramePacket(const QByteArray& body, qint64 id) : packetId(id), bytes(body) {}

QByteArray RTFramePacket::body(const RTFrameHeader& header, const QByteArray& pixels,
                               const QByteArray& extraHeader)
{
    // Cut so that H never exceeds 277, the most readHeader() accepts.
    const QByteArray extra = extraHeader.left(MaxExtraHeaderBytes);
    QByteArray out(LengthField + BaseHeaderBytes, Qt::Uninitialized);
    char* at = out.data();
    qToBigEndian<qint32>(qint32(BaseHeaderBytes + extra.size()), at);
    qToBigEndian<qint32>(header.width, at + WidthAt);
    qToBigEndian<qint32>(header.firstRow, at + FirstRowAt);
    qToBigEndian<qint32>(header.endRow, at + EndRowAt);
    qToBigEndian<qint32>(header.frames, at + FramesAt);
    at[DataTypeAt] = char(header.dataType);
    qToBigEndian<qint32>(header.generation, at + GenerationAt);
    out.append(extra);
    out.append(pixels);
    return out;
}

bool RTFramePacket::readHeader(const QByteArray& body, RTFrameHeader* header, qsizetype* pixelOffset)
{
    if (body.size() < LengthField + BaseHeaderBytes)
        return false;
    const char* at = body.constData();
    const qint32 headerBytes = qFromBigEndian<qint32>(at);
    // On failure the outputs stay untouched. With H = 24 the pixels start at 28, so a body of 27
    // bytes is refused.
    if (headerBytes < BaseHeaderBytes || headerBytes > BaseHeaderBytes + MaxExtraHeaderBytes ||
        LengthField + headerBytes > body.size())
        return false;
    header->width = qFromBigEndian<qint32>(at + WidthAt);
    header->firstRow = qFromBigEndian<qint32>(at + FirstRowAt);
    header->endRow = qFromBigEndian<qint32>(at + EndRowAt);
    header->frames = qFromBigEndian<qint32>(at + FramesAt);
    header->dataType = qint8(at[DataTypeAt]);
    header->generation = qFromBigEndian<qint32>(at + GenerationAt);
    *pixelOffset = LengthField + headerBytes;
    return true;
}

qint64 RTFramePacket::maxBodyLength(int width, int height)
{
    // Negative sides count as 0, and the 64-bit factor keeps the product from overflowing int.
    return LengthField + BaseHeaderBytes + MaxExtraHeaderBytes + 3 * qint64(qMax(width, 0)) * qMax(height, 0);
}

const char* RTFramePacket::nextChunk(qint64 maxSize, qint64* size)
{
    if (firstChunk) {
        firstChunk = false;
        frame = framed(bytes);
    }
    return handOut(frame, offset, maxSize, size);
}
