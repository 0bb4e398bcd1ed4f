// Binary packets as frames: one frame from memory, a frame per chunk from a device.
#include "BinaryPacket.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>

#include <memory>

namespace
{

// Cuts payloads into frames and compares them with bytes worked out by hand. The frame has a
// four-byte big-endian length, an eight-byte id and then the payload, and the length counts the id
// but not itself. The byte pattern shifts by one every 251 bytes, so it does not simply repeat
// every 256 and misplaced data shows up in the comparison.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

TEST(BinaryPacket, InMemoryPayloadIsOneFrameWithItsId)
{
    const QByteArray payload = pattern(100);
    BinaryPacket packet(7, payload);
    const QByteArray chunk = packet.nextChunk(Packet::LinkChunkSize);
    EXPECT_EQ(chunk.size(), 112);
    EXPECT_EQ(chunk, QByteArray::fromHex("0000006c 0000000000000007") + payload);
    EXPECT_TRUE(packet.nextChunk(Packet::LinkChunkSize).isEmpty());
}

TEST(BinaryPacket, DeviceIsReadAsFramesOfTheirOwn)
{
    const QByteArray content = pattern(70000);
    auto device = std::make_unique<QBuffer>();
    device->setData(content);
    device->open(QIODevice::ReadOnly);
    BinaryPacket packet(-3, std::move(device));

    QByteArray joined;
    QList<int> payloadSizes;
    for (QByteArray frame = packet.nextChunk(0x8000); !frame.isEmpty(); frame = packet.nextChunk(0x8000)) {
        ASSERT_LE(frame.size(), 0x8000);
        const qint32 length = qFromBigEndian<qint32>(frame.constData());
        EXPECT_EQ(length, frame.size() - 4);
        EXPECT_EQ(qFromBigEndian<qint64>(frame.constData() + 4), -3);
        payloadSizes.append(frame.size() - 12);
        joined += frame.mid(12);
    }
    // The chunk limit covers the 12 header bytes too: 32768 - 12 = 32756 payload bytes fit, and
    // 70000 - 2 * 32756 leaves 4488 for the last frame.
    EXPECT_EQ(payloadSizes, (QList<int>{32756, 32756, 4488}));
    EXPECT_EQ(joined, content);
}

TEST(BinaryPacket, ClosedDeviceGivesNothing)
{
    auto device = std::make_unique<QBuffer>();
    device->setData(pattern(10));
    BinaryPacket packet(1, std::move(device));
    EXPECT_TRUE(packet.nextChunk(0x8000).isEmpty());
}

} // namespace
