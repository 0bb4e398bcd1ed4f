// Anything an RTTcpSocket can queue for sending to or from a render slave: hands out its
// frame ([int32 big-endian length][body]) in chunks no larger than the socket asks for.
#pragma once
#include <QByteArray>
#include <QtGlobal>

class RTPacket
{
  public:
    RTPacket() = default;
    RTPacket& operator=(const RTPacket&) = delete;
    virtual ~RTPacket();

    // The next bytes of the frame, at most maxSize of them; their number goes to *size, 0 once
    // the frame is used up. The pointer stays valid until the next call.
    virtual const char* nextChunk(qint64 maxSize, qint64* size) = 0;
    // Reported by RTTcpSocket::packetSent once the packet is written; never transmitted.
    virtual qint64 id() const = 0;

  protected:
    RTPacket(const RTPacket&) = default;

    // The frame of a body: its length as a big-endian int32, then the body.
    static QByteArray framed(const QByteArray& body);
    // Hands out the next at most maxSize bytes of frame from offset and moves offset past them.
    static const char* handOut(const QByteArray& frame, qint64& offset, qint64 maxSize, qint64* size);
};
