// A unit of the local link to the network queue program: hands out its serialised form in
// chunks no larger than the sender asks for, so a link can write a large packet piece by piece
// and interleave nothing else with it.
#pragma once
#include <QByteArray>
#include <QtGlobal>

class Packet
{
  public:
    // The largest chunk a link writes at once.
    static constexpr int LinkChunkSize = 0x8000;
    // The largest frame body a link accepts, and the largest body a compressed packet may
    // claim once uncompressed: anything larger is refused before memory is set aside for it.
    static constexpr qint32 MaxFrameLength = 16 * 1024 * 1024;
    // Every frame starts with its body's length as an int32.
    static constexpr int FrameLengthBytes = 4;

    Packet() = default;
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;
    virtual ~Packet();

    // The next chunk of at most maxSize bytes; empty once the packet is exhausted.
    virtual QByteArray nextChunk(int maxSize) = 0;
    virtual qint64 id() const = 0;
};
