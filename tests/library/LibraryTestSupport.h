// Helpers the library model's tests share: a library and an entry with fixed drag texts, and
// files written into scratch folders.
#pragma once
#include "VAbstractLibrary.h"
#include "VAbstractLibraryItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// A library entry without pictures or tool tip, whose drag text the test chooses. Its place in the
// tree comes from the base class, which is given the path and the folder.
class TestItem : public VAbstractLibraryItem
{
  public:
    TestItem(const QString& path, VLibraryFolder* folder, QString key = {})
        : VAbstractLibraryItem(path, folder), key(std::move(key))
    {
    }
    QPixmap scaledPixmap(float, float) override { return {}; }
    QPixmap pixmap() override { return {}; }
    QString toolTip() override { return {}; }
    // Worked out from the current path on each call, so it follows renames. It stops at the first
    // dot: "steel.mtl" gives "steel".
    QString name() override { return QFileInfo(filePath()).baseName(); }
    QString dragText() override { return key; }

  private:
    QString key;
};

// Stubs out the operations that would scan, move, rename, import or export, so that tests exercise
// the tree handling and signals of the base class. Since refresh never reports back, a test that
// starts an update must end it itself.
class TestLibrary : public VAbstractLibrary
{
  public:
    using VAbstractLibrary::VAbstractLibrary;
    void refresh(bool) override {}
    void scanFolder(VLibraryFolder*) override {}
    void moveItems(VLibraryFolder*, QStringList) override {}
    bool renameItem(VAbstractLibraryItem*, const QString&) override { return false; }
    bool exportItems(const VLibraryItemList&, QWidget*) override { return false; }
    bool importFiles(QWidget*, const QStringList&, VLibraryFolder*, bool, QStringList*) override
    {
        return false;
    }
};

// Creates missing parent directories, replaces earlier contents and returns the path even if the
// file could not be opened.
inline QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// A missing file and an empty one both give an empty array, so compare against contents that are
// not empty.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A zip archive made by hand, member by member: stored as given, or (declared > 0) claiming to
// unpack to `declared` bytes from an empty deflate stream, as an archive bomb would. The sizes
// a bound refuses from the directory alone need no such file on disk.
struct HandZipMember {
    QByteArray name;
    QByteArray data;
    // Zero means that data is stored as it is. With any other value data is ignored.
    quint32 declared = 0;
};

// Bit by bit CRC-32 as zip uses it: it starts from all ones and is inverted at the end. The text
// "123456789" gives 0xCBF43926.
inline quint32 zipCrc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits.
        crc ^= quint8(c);
        // 0 minus the low bit is a mask, all ones or zero, so the polynomial is applied only when
        // the bit shifted out was 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lowest byte first: 0x21 in 2 bytes gives 21 00. At most 4 bytes, as a shift by 32 or more is
// undefined.
inline QByteArray littleEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
    return out;
}

// Collects local headers with their data in one buffer and the central directory in another, then
// joins them and adds the end record.
inline QByteArray handMadeZip(const QList<HandZipMember>& members)
{
    QByteArray zip, directory;
    for (const HandZipMember& member : members) {
        const bool bomb = member.declared > 0;
        // The explicit length keeps the zero byte, at which a plain C string would end.
        const QByteArray data = bomb ? QByteArray("\x03\x00", 2) : member.data;
        // These 26 bytes are the same in the local header and the directory record, so they are
        // built once. For a bomb only the unpacked size is untrue: the checksum of no data is 0.
        const QByteArray fields = littleEndian(20, 2) + littleEndian(0, 2) + littleEndian(bomb ? 8 : 0, 2) +
                                  littleEndian(0, 2) + littleEndian(0x21, 2) +
                                  littleEndian(bomb ? 0 : zipCrc(data), 4) +
                                  littleEndian(quint32(data.size()), 4) +
                                  littleEndian(bomb ? member.declared : quint32(data.size()), 4) +
                                  littleEndian(quint32(member.name.size()), 2) + littleEndian(0, 2);
        // Must come before the local header is appended, because zip.size() is at this point the
        // offset where that header will start.
        directory += littleEndian(0x02014b50, 4) + littleEndian(20, 2) + fields + littleEndian(0, 2) +
                     littleEndian(0, 2) + littleEndian(0, 2) + littleEndian(0, 4) +
                     littleEndian(quint32(zip.size()), 4) + member.name;
        zip += littleEndian(0x04034b50, 4) + fields + member.name + data;
    }
    // Taken before the directory is appended, since the end record needs the offset at which the
    // directory begins.
    const quint32 start = quint32(zip.size());
    zip += directory;
    const quint16 count = quint16(members.size());
    return zip + littleEndian(0x06054b50, 4) + littleEndian(0, 2) + littleEndian(0, 2) +
           littleEndian(count, 2) + littleEndian(count, 2) + littleEndian(quint32(directory.size()), 4) +
           littleEndian(start, 4) + littleEndian(0, 2);
}
