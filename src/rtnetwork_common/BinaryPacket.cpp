/*
 * Serialises a tagged block chunk by chunk, from memory or from a device. Both paths share the
 * 12-byte header, a big-endian length that counts the id and then the id itself.
 */
#include "BinaryPacket.h"

#include <QDataStream>
#include <QIODevice>

namespace
{

QByteArray frameHeader(qint64 bodyLength, qint64 id)
{
    QByteArray header;
    QDataStream stream(&header, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_8);
    stream << qint32(bodyLength) << id;
    return header;
}

} // namespace

BinaryPacket::BinaryPacket(qint64 id, const QByteArray& payload) : packetId(id), payload(payload) {}

BinaryPacket::BinaryPacket(qint64 id, std::unique_ptr<QIODevice> source)
    : packetId(id), source(std::move(source))
{
}

BinaryPacket::~BinaryPacket() = default;

QByteArray BinaryPacket::nextChunk(int maxSize)
{
    return source ? nextDeviceFrame(maxSize) : nextMemoryChunk(maxSize);
}

QByteArray BinaryPacket::nextMemoryChunk(int maxSize)
{
    QByteArray chunk;
    // The header goes out once, in the first chunk. With a limit of 32768 and a large payload,
    // that chunk carries 12 + 32756 bytes and later ones up to 32768.
    if (headerPending) {
        headerPending = false;
        chunk = frameHeader(payload.size() + IdBytes, packetId);
    }
    const qsizetype take = qMin(payload.size(), qMax<qsizetype>(0, maxSize - chunk.size()));
    chunk.append(payload.left(take));
    payload.remove(0, take);
    return chunk;
}

QByteArray BinaryPacket::nextDeviceFrame(int maxSize)
{
    if (!source->isOpen() || !source->isReadable())
        return {};
    const qint64 left = source->size() - source->pos();
    // Each device chunk is a complete frame, so its header is deducted every time.
    const qint64 room = qint64(maxSize) - FrameLengthBytes - IdBytes;
    if (left <= 0 || room <= 0)
        return {};
    const qint64 count = qMin(room, left);
    const QByteArray bytes = source->read(count);
    if (bytes.isEmpty())
        return {};
    return frameHeader(bytes.size() + IdBytes, packetId) + bytes;
}
