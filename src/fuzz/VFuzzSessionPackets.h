// The body of the realtime session packets' fuzz target, shared with the tests that replay its
// corpus. The input's first byte chooses the reader: a state packet (RTStatePacket) as both
// session ends receive it, or a frame body (RTFramePacket) whose band is then written into a
// frame of the size the header asks (bounded) the way the session master does.
#pragma once
#include "FrameBuffer.h"
#include "RTFramePacket.h"
#include "RTStatePacket.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace VFuzz
{

namespace SessionPacketsDetail
{

inline void statePacket(const QByteArray& body)
{
    RTStatePacket packet(body);
    if (packet.type() == RTStatePacket::Invalid)
        return;
    RTStatePacket copy(packet.type());
    const auto values = packet.values();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        copy[it.key()] = it.value();
    copy.serialize();
    const RTStatePacket again(copy.body());
    if (again.type() != packet.type() || again.values().size() != values.size())
        abort();
}

inline void framePacket(const QByteArray& body)
{
    RTFrameHeader header;
    qsizetype offset = 0;
    if (!RTFramePacket::readHeader(body, &header, &offset))
        return;
    if (offset < 0 || offset > body.size())
        abort();
    // A frame no larger than the test of a band needs: the master's frame is its own size.
    constexpr int kLargest = 512;
    const int width = header.width > 0 && header.width <= kLargest ? header.width : 64;
    const int height = header.endRow > 0 && header.endRow <= kLargest ? header.endRow : 64;
    FrameBuffer frame(nullptr);
    frame.resize(width, height);
    const qint64 pixels = body.size() - offset;
    frame.setRows(body.constData() + offset, pixels, header.frames, header.width, header.firstRow,
                  header.endRow);
}

} // namespace SessionPacketsDetail

inline void readSessionPacket(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] & 1)
        SessionPacketsDetail::framePacket(body);
    else
        SessionPacketsDetail::statePacket(body);
}

} // namespace VFuzz
