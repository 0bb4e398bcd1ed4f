#include "ZipDirectory.h"

#include <QIODevice>
#include <QtEndian>

#include <optional>

namespace
{

constexpr quint32 kRecordSignature = 0x02014b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kEnd64Signature = 0x06064b50;
constexpr quint32 kLocator64Signature = 0x07064b50;
constexpr qint64 kRecordSize = 46;
constexpr qint64 kEndSize = 22;
constexpr qint64 kLocator64Size = 20;
constexpr qint64 kEnd64Size = 56;
// How far before the end of the file the end records are searched (the longest archive
// comment), as the zip library searches them.
constexpr qint64 kSearchedTail = 0xffff;
// An entry count the library does not stop at: it walks until a record fails to read.
constexpr quint64 kUncountedEntries = 0xffff;

quint16 u16(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 u32(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint64 u64(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint64>(bytes.constData() + at);
}

// size bytes at offset at; empty when the file is shorter.
QByteArray readAt(QIODevice& device, qint64 at, qint64 size)
{
    if (at < 0 || !device.seek(at))
        return {};
    QByteArray bytes = device.read(size);
    return bytes.size() == size ? bytes : QByteArray();
}

// Where the directory lies in the file (it ends where its end record starts) and how many
// records the library walks through.
struct Directory {
    qint64 start = 0;
    qint64 end = 0;
    quint64 entries = 0;
};

// The last offset of signature in the searched tail (tailStart is the tail's offset in the
// file); offset 0 counts as none, as it does for the library.
std::optional<qint64> lastSignature(const QByteArray& tail, qint64 tailStart, quint32 signature)
{
    for (qint64 at = tail.size() - 4; at >= 0; --at) {
        if (u32(tail, at) == signature)
            return tailStart + at > 0 ? std::optional<qint64>(tailStart + at) : std::nullopt;
    }
    return std::nullopt;
}

// The directory a zip64 end record (found through its locator) describes.
std::optional<Directory> zip64Directory(QIODevice& device, const QByteArray& tail, qint64 tailStart)
{
    const std::optional<qint64> locatorAt = lastSignature(tail, tailStart, kLocator64Signature);
    if (!locatorAt)
        return std::nullopt;
    const QByteArray locator = readAt(device, *locatorAt, kLocator64Size);
    if (locator.isEmpty() || u32(locator, 16) != 1)
        return std::nullopt;
    const quint64 endAt = u64(locator, 8);
    if (endAt == 0 || endAt > quint64(device.size()))
        return std::nullopt;
    const QByteArray end = readAt(device, qint64(endAt), kEnd64Size);
    if (end.isEmpty() || u32(end, 0) != kEnd64Signature)
        return std::nullopt;
    // A directory larger than what comes before it starts before the file (negative).
    const quint64 size = u64(end, 40);
    const qint64 start = size > endAt ? -1 : qint64(endAt - size);
    return Directory{start, qint64(endAt), u64(end, 24)};
}

// The directory the classic end record describes.
std::optional<Directory> classicDirectory(QIODevice& device, const QByteArray& tail, qint64 tailStart)
{
    const std::optional<qint64> endAt = lastSignature(tail, tailStart, kEndSignature);
    if (!endAt)
        return std::nullopt;
    const QByteArray end = readAt(device, *endAt, kEndSize);
    if (end.isEmpty())
        return std::nullopt;
    return Directory{*endAt - qint64(u32(end, 12)), *endAt, u16(end, 8)};
}

// Walks the records as the library does; the first one that does not lie inside the directory
// is the problem. A record without its signature ends the library's walk at once, and so ours.
QString walk(QIODevice& device, const Directory& directory)
{
    const bool counted = directory.entries != 0 && directory.entries != kUncountedEntries;
    qint64 at = directory.start;
    for (quint64 index = 0; !counted || index < directory.entries; ++index) {
        const QByteArray record = readAt(device, at, kRecordSize);
        if (record.isEmpty() || u32(record, 0) != kRecordSignature)
            return {};
        const qint64 next = at + kRecordSize + u16(record, 28) + u16(record, 30) + u16(record, 32);
        if (next > directory.end)
            return QStringLiteral("damaged central directory (entry %1 runs past its end)").arg(index + 1);
        at = next;
    }
    return {};
}

} // namespace

namespace ZipDirectory
{

QString problem(QIODevice& device)
{
    const qint64 fileSize = device.size();
    const qint64 tailStart = qMax<qint64>(0, fileSize - kSearchedTail);
    const QByteArray tail = readAt(device, tailStart, fileSize - tailStart);
    std::optional<Directory> directory = zip64Directory(device, tail, tailStart);
    if (!directory)
        directory = classicDirectory(device, tail, tailStart);
    if (!directory)
        return QStringLiteral("no central directory");
    if (directory->start < 0)
        return QStringLiteral("damaged central directory (larger than the file before it)");
    return walk(device, *directory);
}

} // namespace ZipDirectory
