/*
 * Writes and reads variants in the Qt 4 stream layout: a type id, a null flag and the value.
 * Writing recurses through lists and maps and leaves most core types to Qt. Reading dispatches on
 * the id and treats the input as unreliable: counts and lengths are held against the bytes left,
 * nesting is limited, and unknown types are refused. Errors travel in the stream's status, so
 * callers must check it after a call, because an invalid variant can also be a legitimate value.
 */
#include "PacketVariant.h"

#include <QDataStream>
#include <QIODevice>
#include <QMetaType>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtEndian>

namespace
{

// Qt 4's type ids where they differ from today's.
constexpr quint32 Qt4InvalidId = 0;
constexpr quint32 Qt4UserTypeId = 127;
constexpr quint32 Qt4FloatId = 135;
// A length that marks a null string or byte array, as distinct from an empty one with length 0.
constexpr quint32 NullLength = 0xffffffffu;

// Lists nest; outside bytes must not be able to exhaust the stack.
constexpr int MaxNesting = 32;
// The smallest stream forms, to bound element counts by the bytes that remain.
constexpr qint64 MinVariantBytes = 6; // id, null flag, a bool
constexpr qint64 MinStringBytes = 4;  // the length of an empty or null string
constexpr qint64 MaxTypeNameBytes = 1024;

qint64 bytesLeft(const QDataStream& stream)
{
    return stream.device() ? stream.device()->bytesAvailable() : 0;
}

void markCorrupt(QDataStream& stream)
{
    // Keeps the first error: a stream that already failed retains its status.
    if (stream.status() == QDataStream::Ok)
        stream.setStatus(QDataStream::ReadCorruptData);
}

// A count that promises more elements than the remaining bytes could hold is refused.
bool readCount(QDataStream& stream, qint64 minElementBytes, quint32& count)
{
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return false;
    // With 60 bytes left and 6 per element at least 10 can follow, so a count of 1000 fails here,
    // before any list reserves memory for it.
    if (qint64(count) > bytesLeft(stream) / minElementBytes) {
        markCorrupt(stream);
        return false;
    }
    return true;
}

// The bytes that follow a length already read; a length beyond the bytes left is refused.
bool readRaw(QDataStream& stream, quint32 length, QByteArray& bytes)
{
    if (length == NullLength) {
        bytes = QByteArray();
        return true;
    }
    // Tested before the allocation, so a huge claimed length cannot claim memory.
    if (qint64(length) > bytesLeft(stream)) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    bytes = QByteArray(qsizetype(length), Qt::Uninitialized);
    return stream.readRawData(bytes.data(), int(length)) == int(length);
}

bool readBytes(QDataStream& stream, QByteArray& bytes)
{
    quint32 length = 0;
    stream >> length;
    return stream.status() == QDataStream::Ok && readRaw(stream, length, bytes);
}

void writeName(QDataStream& stream, const char* name)
{
    // Qt 4 wrote the name as a C string: its length and the bytes with the terminating zero.
    const QByteArray bytes(name);
    // "Foo" is written as length 4 and four bytes, the last one zero; readUserType removes that
    // zero again.
    stream << quint32(bytes.size() + 1);
    stream.writeRawData(bytes.constData(), int(bytes.size() + 1));
}

void writeValue(QDataStream& stream, const QVariant& value);

void writeList(QDataStream& stream, const QVariantList& list)
{
    stream << quint32(list.size());
    for (const QVariant& element : list)
        writeValue(stream, element);
}

void writeMap(QDataStream& stream, const QVariantMap& map)
{
    stream << quint32(map.size());
    // Walks backwards, so keys a, b, c go out as c, b, a. readMap inserts by key and does not
    // depend on the order.
    for (auto it = map.constEnd(); it != map.constBegin();) {
        --it;
        stream << it.key();
        writeValue(stream, it.value());
    }
}

void writeUserType(QDataStream& stream, const QVariant& value)
{
    stream << Qt4UserTypeId << qint8(value.isNull());
    writeName(stream, value.metaType().name());
    // save() fails for a type without stream operators; the failure is put into the status, the
    // only way the caller learns of it.
    if (!value.metaType().save(stream, value.constData()))
        stream.setStatus(QDataStream::WriteFailed);
}

void writeValue(QDataStream& stream, const QVariant& value)
{
    const int id = value.metaType().id();
    if (!value.isValid()) {
        // Qt 4 wrote an invalid value as a null string.
        stream << Qt4InvalidId << qint8(1) << QString();
        return;
    }
    // Must precede the switch, whose default would otherwise stream a user type with its present
    // id instead of the Qt 4 one.
    if (id >= QMetaType::User) {
        writeUserType(stream, value);
        return;
    }
    const qint8 null = value.isNull() ? 1 : 0;
    switch (id) {
    case QMetaType::Float:
        // A float travels as a double, the stream's default precision.
        stream << Qt4FloatId << null << double(value.toFloat());
        return;
    case QMetaType::QVariantList:
        stream << quint32(id) << null;
        writeList(stream, value.toList());
        return;
    case QMetaType::QVariantMap:
        stream << quint32(id) << null;
        writeMap(stream, value.toMap());
        return;
    default:
        // The remaining core types keep their ids and forms, which Qt writes as Qt 4 did.
        stream << value;
        return;
    }
}

QVariant readValue(QDataStream& stream, int depth);

QVariant readList(QDataStream& stream, int depth)
{
    quint32 count = 0;
    if (!readCount(stream, MinVariantBytes, count))
        return {};
    QVariantList list;
    list.reserve(qsizetype(count));
    // Stops at the first error. The partial list is still returned, but readValue discards it
    // because of the status.
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i)
        list.append(readValue(stream, depth + 1));
    return list;
}

QVariant readMap(QDataStream& stream, int depth)
{
    quint32 count = 0;
    // An entry takes at least 4 bytes for its key and 6 for its value, so 10 bytes are needed per
    // promised entry.
    if (!readCount(stream, MinStringBytes + MinVariantBytes, count))
        return {};
    QVariantMap map;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString key;
        if (!PacketVariant::readString(stream, key))
            break;
        map.insert(key, readValue(stream, depth + 1));
    }
    return map;
}

QVariant readStringList(QDataStream& stream)
{
    quint32 count = 0;
    if (!readCount(stream, MinStringBytes, count))
        return {};
    QStringList list;
    list.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        QString text;
        if (!PacketVariant::readString(stream, text))
            break;
        list.append(text);
    }
    return list;
}

QVariant readUserType(QDataStream& stream)
{
    QByteArray name;
    quint32 length = 0;
    stream >> length;
    // The length is bounded before the name is read; a null name is refused too, as no type can be
    // looked up from it.
    if (stream.status() != QDataStream::Ok || length == NullLength || qint64(length) > MaxTypeNameBytes) {
        markCorrupt(stream);
        return {};
    }
    if (!readRaw(stream, length, name))
        return {};
    if (name.endsWith('\0'))
        name.chop(1);
    const QMetaType type = QMetaType::fromName(name);
    // Only registered user types with stream operators are accepted. A core type's name is refused
    // here, since those travel under their own ids.
    if (!type.isValid() || type.id() < QMetaType::User || !type.hasRegisteredDataStreamOperators()) {
        markCorrupt(stream);
        return {};
    }
    // Holds a default-constructed value, which load() then fills in place.
    QVariant value(type);
    if (!type.load(stream, value.data())) {
        markCorrupt(stream);
        return {};
    }
    return value;
}

template <typename T> QVariant readPlain(QDataStream& stream)
{
    // Zero-initialised, so a failed read never yields an indeterminate value.
    T value{};
    stream >> value;
    return QVariant::fromValue(value);
}

QVariant readTyped(QDataStream& stream, quint32 id, int depth)
{
    switch (id) {
    case QMetaType::Bool:
        return readPlain<bool>(stream);
    case QMetaType::Int:
        return readPlain<qint32>(stream);
    case QMetaType::UInt:
        return readPlain<quint32>(stream);
    case QMetaType::LongLong:
        return readPlain<qint64>(stream);
    case QMetaType::ULongLong:
        return readPlain<quint64>(stream);
    case QMetaType::Double:
        return readPlain<double>(stream);
    case Qt4FloatId: {
        double value = 0;
        // Reads back the double that writeValue wrote; narrowing restores the original float.
        stream >> value;
        return QVariant(float(value));
    }
    case QMetaType::QVariantMap:
        return readMap(stream, depth);
    case QMetaType::QVariantList:
        return readList(stream, depth);
    case QMetaType::QString: {
        QString text;
        PacketVariant::readString(stream, text);
        return text;
    }
    case QMetaType::QStringList:
        return readStringList(stream);
    case QMetaType::QByteArray: {
        QByteArray bytes;
        readBytes(stream, bytes);
        return bytes;
    }
    case Qt4UserTypeId:
        return readUserType(stream);
    default:
        // No packet carries other types.
        markCorrupt(stream);
        return {};
    }
}

QVariant readValue(QDataStream& stream, int depth)
{
    // The outermost value has depth 0 and each list or map adds one, so depth 32 is still read and
    // 33 marks the stream corrupt.
    if (depth > MaxNesting) {
        markCorrupt(stream);
        return {};
    }
    quint32 id = 0;
    qint8 null = 0;
    // The null flag is read to keep the position right but is not applied to the result; null
    // strings are recognised by their length instead.
    stream >> id >> null;
    if (stream.status() != QDataStream::Ok)
        return {};
    if (id == Qt4InvalidId) {
        QString ignored;
        // The string written after an invalid id has to be consumed, or the next value would start
        // at the wrong byte.
        PacketVariant::readString(stream, ignored);
        return {};
    }
    QVariant value = readTyped(stream, id, depth);
    // Drops whatever was built before an error, so a damaged value never surfaces half filled.
    return stream.status() == QDataStream::Ok ? value : QVariant();
}

} // namespace

namespace PacketVariant
{

void write(QDataStream& stream, const QVariant& value)
{
    writeValue(stream, value);
}

QVariant read(QDataStream& stream)
{
    return readValue(stream, 0);
}

bool readString(QDataStream& stream, QString& text)
{
    QByteArray bytes;
    if (!readBytes(stream, bytes))
        return false;
    if (bytes.isNull()) {
        text = QString();
        return true;
    }
    // Characters are 16-bit units, so an odd byte count cannot be a string.
    if (bytes.size() % 2 != 0) {
        markCorrupt(stream);
        return false;
    }
    // Two bytes make one character, high byte first: 00 41 becomes "A", and a length of 6 gives
    // three characters.
    text = QString(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(qFromBigEndian<quint16>(bytes.constData() + 2 * i));
    return true;
}

} // namespace PacketVariant
