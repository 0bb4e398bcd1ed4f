/*
 * Serialises the system record field by field into a binary stream and turns the result into hex
 * text. Both lists are preceded by their length.
 */
#include "VSystemInfo.h"

#include <QDataStream>
#include <QIODevice>

static void writeTriple(QDataStream& stream, const VSystemInfoTriple& triple)
{
    stream << triple.a << triple.b << triple.c;
}

QDataStream& operator<<(QDataStream& stream, const VSystemInfo& info)
{
    stream << info.version;
    stream << info.text1 << info.text2 << info.text3 << info.text4 << info.text5 << info.text6;
    stream << info.byte1 << info.byte2 << info.byte3 << info.byte4 << info.language << info.byte6
           << info.byte7;
    stream << info.flag1 << info.flag2;

    // The reader expects the map from the last key back to the first.
    stream << qint32(info.pluginVersions.size());
    // Keys a, b, c go out as c, b, a. The iterator steps back before it is read because constEnd()
    // holds no element.
    for (auto it = info.pluginVersions.constEnd(); it != info.pluginVersions.constBegin();) {
        --it;
        stream << it.key();
        writeTriple(stream, it.value());
    }

    stream << info.count1;
    // The cast fixes the length at four bytes, whatever width size() has.
    stream << qint32(info.entries.size());
    for (const VSystemInfoTriple& entry : info.entries)
        writeTriple(stream, entry);
    stream << info.count2 << info.count3;
    return stream;
}

QByteArray VSystemInfo::toHex() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Pins the encoding across Qt releases, so it must precede the first write.
    stream.setVersion(QDataStream::Qt_4_8);
    stream << *this;
    return bytes.toHex();
}
