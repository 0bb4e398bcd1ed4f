#include "XMLPacket.h"

#include "PacketVariant.h"

#include <QDataStream>
#include <QXmlStreamReader>
#include <QtEndian>

#include <zlib.h>

namespace
{

// Packets live on the GUI thread only; the id is never transmitted.
qint64 lastPacketId = 0;

constexpr char ElementName[] = "packet";
constexpr char TypeAttribute[] = "type";

QByteArray encodeValue(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_8);
    PacketVariant::write(stream, value);
    return bytes.toBase64();
}

QVariant decodeValue(QStringView text)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QDataStream stream(*decoded);
    stream.setVersion(QDataStream::Qt_4_8);
    return PacketVariant::read(stream);
}

// The names the text form carries: plain ASCII XML names without a prefix, as the writer can
// write them back. Our keys are such names; any other name (a letter outside ASCII, "a:b") is
// refused, not read into a key the packet could not send again.
bool isPlainName(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool other = (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
        if (!letter && (i == 0 || !other))
            return false;
    }
    return true;
}

// Uncompresses a qCompress body: a big-endian count of the uncompressed bytes, then a zlib
// stream. The count is outside input: above the largest frame nothing is set aside, and a stream
// that would yield more than it declares is refused rather than followed.
bool uncompressBounded(const QByteArray& body, QByteArray& plain)
{
    if (body.size() < 4)
        return false;
    const quint32 declared = qFromBigEndian<quint32>(body.constData());
    if (declared > quint32(Packet::MaxFrameLength))
        return false;
    plain = QByteArray(qsizetype(declared), Qt::Uninitialized);
    uLongf produced = declared;
    const int result =
        ::uncompress(reinterpret_cast<Bytef*>(plain.data()), &produced,
                     reinterpret_cast<const Bytef*>(body.constData() + 4), uLong(body.size() - 4));
    if (result != Z_OK)
        return false;
    plain.truncate(qsizetype(produced));
    return true;
}

} // namespace

XMLPacket::XMLPacket(int type, int protocol)
    : bodyProtocol(protocol), packetType(type), packetId(++lastPacketId)
{
}

XMLPacket::XMLPacket(const QByteArray& raw, int protocol)
    : bodyProtocol(protocol), raw(raw), packetId(++lastPacketId)
{
    parse();
}

QByteArray XMLPacket::nextChunk(int maxSize)
{
    if (!serialized)
        serialize();
    QByteArray chunk;
    if (firstChunk) {
        firstChunk = false;
        QDataStream stream(&chunk, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_8);
        stream << qint32(raw.size());
    }
    const qsizetype take = qMin(raw.size(), qMax<qsizetype>(0, maxSize - chunk.size()));
    chunk.append(raw.left(take));
    raw.remove(0, take);
    return chunk;
}

void XMLPacket::serialize()
{
    if (bodyProtocol == CompressedProtocol)
        serializeCompressed();
    else
        serializeText();
    serialized = true;
}

void XMLPacket::serializeText()
{
    raw = "<packet type='" + QByteArray::number(packetType) + "' ";
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
        raw += it.key().toLatin1() + "='" + encodeValue(it.value()) + "' ";
    raw += "/>";
}

void XMLPacket::serializeCompressed()
{
    QByteArray plain;
    QDataStream stream(&plain, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_8);
    stream << qint32(packetType) << quint32(attributes.size());
    // The map's stream order: from the last key to the first.
    for (auto it = attributes.constEnd(); it != attributes.constBegin();) {
        --it;
        stream << it.key();
        PacketVariant::write(stream, it.value());
    }
    raw = qCompress(plain);
}

void XMLPacket::parse()
{
    packetType = 0;
    if (bodyProtocol == CompressedProtocol)
        parseCompressed();
    else
        parseText();
}

void XMLPacket::parseText()
{
    QXmlStreamReader reader(raw);
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() != QLatin1String(ElementName))
            return;
        const QXmlStreamAttributes elementAttributes = reader.attributes();
        if (!elementAttributes.hasAttribute(QLatin1String(TypeAttribute)))
            return;
        packetType = elementAttributes.value(QLatin1String(TypeAttribute)).toInt();
        if (packetType == 0)
            return;
        for (const QXmlStreamAttribute& attribute : elementAttributes) {
            if (!isPlainName(attribute.qualifiedName())) {
                packetType = 0;
                attributes.clear();
                return;
            }
            if (attribute.name() != QLatin1String(TypeAttribute))
                attributes.insert(attribute.name().toString(), decodeValue(attribute.value()));
        }
    }
    // A body that breaks off or is not well-formed XML is no packet.
    if (reader.hasError())
        packetType = 0;
}

void XMLPacket::parseCompressed()
{
    attributes.clear();
    QByteArray plain;
    if (!uncompressBounded(raw, plain))
        return;
    QDataStream stream(plain);
    stream.setVersion(QDataStream::Qt_4_8);
    qint32 type = 0;
    quint32 count = 0;
    stream >> type >> count;
    if (stream.status() != QDataStream::Ok || type == 0)
        return;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString key;
        if (!PacketVariant::readString(stream, key))
            break;
        attributes.insert(key, PacketVariant::read(stream));
    }
    // A stream that breaks off part-way is no packet.
    if (stream.status() != QDataStream::Ok) {
        attributes.clear();
        return;
    }
    packetType = type;
}
