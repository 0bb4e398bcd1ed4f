/*
 * Converts between a type with named values and a compressed XMLPacket body, and streams the
 * framed body in chunks. The first nextChunk serializes unless serialize() already ran, so values
 * must be set before that; later changes are not sent.
 */
#include "RTStatePacket.h"

#include "XMLPacket.h"

namespace
{

// State packets live on the GUI thread; the id is never transmitted.
qint64 lastStatePacketId = 0;

} // namespace

RTStatePacket::RTStatePacket(int type) : messageType(type), packetId(++lastStatePacketId) {}

RTStatePacket::RTStatePacket(const QByteArray& body) : raw(body), packetId(++lastStatePacketId)
{
    parse();
}

void RTStatePacket::serialize()
{
    XMLPacket packet(messageType, XMLPacket::CompressedProtocol);
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        packet[it.key()] = it.value();
    packet.serialize();
    raw = packet.body();
    serialized = true;
}

void RTStatePacket::parse()
{
    const XMLPacket packet(raw, XMLPacket::CompressedProtocol);
    messageType = packet.type();
    entries = packet.isValid() ? packet.values() : QMap<QString, QVariant>();
}

const char* RTStatePacket::nextChunk(qint64 maxSize, qint64* size)
{
    if (!serialized)
        serialize();
    // The frame is built once and offset carries on between calls. Copies take the offset along,
    // so copy before the first chunk.
    if (firstChunk) {
        firstChunk = false;
        frame = framed(raw);
    }
    return handOut(frame, offset, maxSize, size);
}
