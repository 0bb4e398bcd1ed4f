// The stream form of a QVariant as a Qt 4.8 data stream holds it: Qt 4's type ids (user types
// as 127 followed by the type name with its terminating zero) and map entries from the last key
// to the first. Reading takes outside bytes: every count and length is checked against the bytes
// left in the stream's device before anything is allocated.
#pragma once
#include <QVariant>

class QDataStream;

namespace PacketVariant
{
// Writes value; a user type without stream operators marks the stream WriteFailed.
void write(QDataStream& stream, const QVariant& value);

// Reads one value from a stream over a device (a QByteArray or a buffer). Values of types the
// packets do not carry, and bytes that do not fit, give an invalid QVariant and leave the
// stream's status other than Ok.
QVariant read(QDataStream& stream);

// A QString in data-stream form (byte length, then UTF-16), read only when its length fits the
// bytes left; otherwise the stream is marked and false returned.
bool readString(QDataStream& stream, QString& text);
} // namespace PacketVariant
