/*
 * Builds length-prefixed frames and deals them out in pieces; the caller keeps frame and offset
 * between calls.
 */
#include "RTPacket.h"

#include <QtEndian>

RTPacket::~RTPacket() = default;

QByteArray RTPacket::framed(const QByteArray& body)
{
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<qint32>(qint32(body.size()), frame.data());
    frame.append(body);
    return frame;
}

const char* RTPacket::handOut(const QByteArray& frame, qint64& offset, qint64 maxSize, qint64* size)
{
    // An offset at the end leaves 0, so *size becomes 0 and the offset stays put.
    const qint64 left = qMax<qint64>(0, frame.size() - offset);
    const qint64 take = qBound<qint64>(0, maxSize, left);
    const char* chunk = frame.constData() + qMin<qint64>(offset, frame.size());
    offset += take;
    *size = take;
    return chunk;
}
