// The body of the queue packets' fuzz target, shared with the tests that replay its corpus:
// the input is the body of an XMLPacket as the queue program and both ends of a realtime
// session receive it, read in both body forms, and a stream of values as PacketVariant reads
// them. What a packet accepted is written again and must read back as the same type with as
// many values.
#pragma once
#include "PacketVariant.h"
#include "XMLPacket.h"

#include <QByteArray>
#include <QDataStream>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace VFuzz
{

inline void readQueuePacket(const uint8_t* data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    for (int protocol : {int(XMLPacket::TextProtocol), int(XMLPacket::CompressedProtocol)}) {
        const XMLPacket packet(raw, protocol);
        if (!packet.isValid())
            continue;
        XMLPacket copy(packet.type(), protocol);
        for (auto it = packet.values().constBegin(); it != packet.values().constEnd(); ++it)
            copy[it.key()] = it.value();
        copy.serialize();
        const XMLPacket again(copy.body(), protocol);
        if (again.type() != packet.type() || again.values().size() != packet.values().size())
            abort();
    }
    QDataStream stream(raw);
    stream.setVersion(QDataStream::Qt_4_8);
    while (stream.status() == QDataStream::Ok && !stream.atEnd())
        PacketVariant::read(stream);
}

} // namespace VFuzz
