// A tagged block of bytes. In memory it goes out as one frame [int32 N+8][int64 id][N bytes];
// read from a device it goes out as frames of their own, each with the id, so a receiver sees
// one packet per frame.
#pragma once
#include "Packet.h"

#include <memory>

class QIODevice;

class BinaryPacket : public Packet
{
  public:
    // Every binary body starts with the packet's id as an int64.
    static constexpr int IdBytes = 8;

    BinaryPacket(qint64 id, const QByteArray& payload);
    // Takes the device; the packet reads it from its current position to its end.
    BinaryPacket(qint64 id, std::unique_ptr<QIODevice> source);
    ~BinaryPacket() override;

    QByteArray nextChunk(int maxSize) override;
    qint64 id() const override { return packetId; }

    // The payload still held in memory.
    const QByteArray& data() const { return payload; }

  private:
    QByteArray nextMemoryChunk(int maxSize);
    QByteArray nextDeviceFrame(int maxSize);

    qint64 packetId = 0;
    QByteArray payload;
    bool headerPending = true;
    std::unique_ptr<QIODevice> source;
};
