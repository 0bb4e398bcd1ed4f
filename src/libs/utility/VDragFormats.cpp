/*
 * Packs strings into drag data and unpacks them again, and keeps the shared list of format names.
 * Writing picks the single or multi format by the number of strings; reading looks for the same
 * pair and decodes the first one present. Both directions pin the stream version to Qt 4.8, so the
 * layout does not follow the Qt release in use. Decoding checks each length itself instead of
 * using QString's stream operator.
 */
#include "VDragFormats.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QString>

namespace VDragFormats
{

const QStringList& names()
{
    static const QStringList table{
        QLatin1String(HdriData),
        QLatin1String(MultiHdriData),
        QLatin1String(BackplateData),
        QLatin1String(MultiBackplateData),
        QLatin1String(TextureData),
        QLatin1String(InternalTextureData),
        QLatin1String(MultiTextureData),
        QLatin1String(MaterialData),
        QLatin1String(MultiMaterialData),
        QLatin1String(InprojectMaterialData),
        QLatin1String(MultiInprojectMaterialData),
    };
    return table;
}

QByteArray encodeStrings(const QStringList& strings)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_8);
    // "AB" becomes the length 4 and then the bytes 00 41 00 42, eight bytes in all.
    for (const QString& text : strings)
        stream << text;
    return bytes;
}

bool readString(QDataStream& stream, QString& text)
{
    QIODevice* device = stream.device();
    quint32 length = 0;
    stream >> length;
    if (stream.status() != QDataStream::Ok || !device)
        return false;
    // All bits set: the null string.
    if (length == 0xffffffffu) {
        text = QString();
        return true;
    }
    // Each UTF-16 unit takes two bytes, so an odd length is corrupt. The comparison with the bytes
    // left comes before the allocation, so a false length cannot request a huge block.
    if (length % 2 != 0 || qint64(length) > device->bytesAvailable()) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    QByteArray raw(qsizetype(length), Qt::Uninitialized);
    if (stream.readRawData(raw.data(), int(length)) != int(length)) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    QString value(qsizetype(length / 2), Qt::Uninitialized);
    // The high byte comes first: 0x20 and 0xAC give 0x20AC, the euro sign. Without the uchar
    // casts, bytes from 0x80 up could be sign-extended and spoil the high half.
    for (qsizetype i = 0; i < value.size(); ++i)
        value[i] = QChar(char16_t((uchar(raw[2 * i]) << 8) | uchar(raw[2 * i + 1])));
    text = value;
    return true;
}

QStringList decodeStrings(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_4_8);
    QStringList strings;
    // The loop ends because each pass either consumes at least the four length bytes or breaks.
    while (!stream.atEnd()) {
        QString text;
        if (!readString(stream, text))
            break;
        strings << text;
    }
    return strings;
}

void writeStrings(QMimeData* data, const QStringList& strings, const char* single, const char* multi)
{
    if (!data || strings.isEmpty())
        return;
    if (strings.size() == 1)
        data->setData(QLatin1String(single), encodeStrings(strings));
    else
        data->setData(QLatin1String(multi), encodeStrings(strings));
}

QStringList readStrings(const QMimeData* data, const char* single, const char* multi)
{
    if (!data)
        return {};
    // Presence decides, not content: if the single format is there but does not decode, the result
    // is empty and the multi format is not tried.
    if (data->hasFormat(QLatin1String(single)))
        return decodeStrings(data->data(QLatin1String(single)));
    if (data->hasFormat(QLatin1String(multi)))
        return decodeStrings(data->data(QLatin1String(multi)));
    return {};
}

bool parseMaterialId(const QString& text, int& id)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // toInt alone would accept " 42" and "+42" as 42, so blanks and the plus sign are refused
    // here. The emptiness test must precede front and back, which need at least one character.
    if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace() || text.front() == u'+')
        return false;
    id = value;
    return true;
}

} // namespace VDragFormats
