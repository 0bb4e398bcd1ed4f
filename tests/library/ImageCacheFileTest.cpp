// The image cache file against bytes laid out by hand: magic, CRC-16/X-25 low byte first,
// big-endian payload with doubles for float pixels; and the damaged files a reader meets.
#include "LibraryTestSupport.h"
#include "VImageLibrary.h"
#include "VImageLibraryData.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtMessageHandler>

#include <bit>
#include <cstring>

namespace
{

// CRC-16/X-25 written out bit by bit: reflected polynomial 0x1021 (0x8408), start 0xFFFF,
// final exclusive-or 0xFFFF.
quint16 crcX25(const QByteArray& bytes)
{
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        // The cast keeps a negative char from being sign-extended: 0xFF would otherwise become
        // 0xFFFF and disturb the upper half of the checksum.
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
    }
    return quint16(crc ^ 0xFFFF);
}

// Appends the highest byte first, so 0x01020304 becomes 01 02 03 04.
void be32(QByteArray& out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

void be64(QByteArray& out, quint64 value)
{
    be32(out, quint32(value >> 32));
    be32(out, quint32(value & 0xffffffffu));
}

// The length counts bytes, not characters: "rgb" gives 00 00 00 06, then 00 72 00 67 00 62.
void qtString(QByteArray& out, const QString& text)
{
    be32(out, quint32(text.size() * 2));
    for (QChar c : text) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xff));
    }
}

// One cache entry as plain values. The tests fill it by position, so the order of the members must
// match their initialisers.
struct HandEntry {
    QString name, path;
    qint64 milliseconds;
    qint32 fileSize, thumbW, thumbH, imageW, imageH, kind;
    QByteArray bytes;          // kinds 0 and 2
    std::vector<float> floats; // kind 1
    qint32 claimedCount = -1;  // -1: the real count
};

// Lays out the entry count, then for each entry two strings, an 8-byte time, six 4-byte numbers, a
// pixel count and the pixels. The pixel count is in elements: three floats are written as 3 but
// take 24 bytes.
QByteArray handPayload(const QList<HandEntry>& entries)
{
    QByteArray out;
    be32(out, quint32(entries.size()));
    for (const HandEntry& e : entries) {
        qtString(out, e.name);
        qtString(out, e.path);
        be64(out, quint64(e.milliseconds));
        for (qint32 v : {e.fileSize, e.thumbW, e.thumbH, e.imageW, e.imageH, e.kind})
            be32(out, quint32(v));
        if (e.kind == 1) {
            // claimedCount changes only the number written, not the data after it, which lets a
            // test build a file that lies about its length.
            be32(out, quint32(e.claimedCount >= 0 ? e.claimedCount : qint32(e.floats.size())));
            // Widening a float to double is exact, so narrowing it again gives back the same float
            // and the reader can be compared without a tolerance.
            for (float f : e.floats)
                be64(out, std::bit_cast<quint64>(double(f)));
        } else {
            be32(out, quint32(e.claimedCount >= 0 ? e.claimedCount : qint32(e.bytes.size())));
            out.append(e.bytes);
        }
    }
    return out;
}

// The checksum covers the payload only. It follows the five magic bytes, so the payload starts at
// offset 7; a checksum of 0x906E would be stored as 6E 90.
QByteArray handFile(const QByteArray& payload)
{
    const quint16 crc = crcX25(payload);
    return QByteArray("QSCF5") + char(crc & 0xff) + char(crc >> 8) + payload;
}

// The three kinds, each a 1 x 1 thumbnail (the float one with 0.1, which a double cannot hold
// exactly as the float does).
QList<HandEntry> threeKinds()
{
    // The hdr time needs more than 32 bits, so losing the upper half would show. The image sizes
    // differ from the thumbnail sizes, which exposes fields that were mixed up.
    return {
        {"rgb", "/lib/Textures/rgb.jpg", 1000, 11, 1, 1, 4, 2, 0, QByteArray("\x01\x02\x03", 3), {}},
        {"hdr", "/lib/Textures/hdr.hdr", 1700000000000, 22, 1, 1, 8, 4, 1, {}, {0.1f, 2.5f, 0.0f}},
        {"bgra", "/lib/Textures/bgra.png", 2000, 33, 1, 1, 3, 3, 2, QByteArray("\x0a\x0b\x0c\xff", 4), {}},
    };
}

// Qt takes a plain function as message handler, which cannot capture anything, so the log has to
// live outside it.
QStringList loggedWarnings;

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        loggedWarnings.append(text);
}

// Starts with an empty log and puts the previous handler back when it goes out of scope. It must
// exist before the call whose warnings are wanted.
struct WarningLog {
    WarningLog()
    {
        loggedWarnings.clear();
        previous = qInstallMessageHandler(recordWarning);
    }
    ~WarningLog() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

} // namespace

TEST(ImageCacheFile, ChecksumIsCrc16X25)
{
    // 0x906E is the algorithm's well-known check value for these nine digits. The helper is held
    // to it because the hand-built files rest on its result.
    EXPECT_EQ(crcX25("123456789"), 0x906E);
    EXPECT_EQ(qChecksum(QByteArrayView("123456789")), 0x906E);
}

TEST(ImageCacheFile, WriterProducesTheHandBuiltBytes)
{
    QTemporaryDir dir;
    QList<VAbstractLibraryItem*> entries;
    for (const HandEntry& e : threeKinds()) {
        auto* entry = new VImageLibraryData(e.path, nullptr);
        entry->baseName = e.name;
        // The local form names the same instant, so the writer has to store the milliseconds since
        // the epoch whatever the time zone.
        entry->modified = QDateTime::fromMSecsSinceEpoch(e.milliseconds, Qt::UTC).toLocalTime();
        entry->fileSize = e.fileSize;
        entry->thumbnailSize = QSize(e.thumbW, e.thumbH);
        entry->imageSize = QSize(e.imageW, e.imageH);
        entry->pixelKind = e.kind;
        entry->bytePixels.assign(e.bytes.begin(), e.bytes.end());
        entry->floatPixels = e.floats;
        entries.append(entry);
    }
    const QString path = dir.filePath("cache");
    ASSERT_TRUE(VImageLibrary::writeCacheFile(path, entries));
    // The whole file is compared, so a change to the order or width of a field needs the same
    // change in handPayload().
    EXPECT_EQ(readFile(path), handFile(handPayload(threeKinds())));
    // Readable by others, writable by the owner alone.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    qDeleteAll(entries);
}

TEST(ImageCacheFile, ReaderTakesEveryFieldFromHandBuiltBytes)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath("cache"), handFile(handPayload(threeKinds())));
    const QList<VImageLibraryData*> read = VImageLibrary::readCacheFile(path);
    // An assertion, because the loop below indexes three entries.
    ASSERT_EQ(read.size(), 3);
    const QList<HandEntry> expected = threeKinds();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const VImageLibraryData* entry = read[i];
        EXPECT_EQ(entry->baseName, expected[i].name);
        // The file holds forward slashes; the entry gives the path back with the platform's
        // separators.
        EXPECT_EQ(entry->filePath(), QDir::toNativeSeparators(expected[i].path));
        EXPECT_EQ(entry->modified.toMSecsSinceEpoch(), expected[i].milliseconds);
        EXPECT_EQ(entry->fileSize, expected[i].fileSize);
        EXPECT_EQ(entry->imageSize, QSize(expected[i].imageW, expected[i].imageH));
        EXPECT_EQ(entry->pixelKind, expected[i].kind);
        // Not a field of the file: the reader sets it itself.
        EXPECT_TRUE(entry->loaded);
        if (expected[i].kind == 1) {
            EXPECT_EQ(entry->floatPixels, expected[i].floats);
            EXPECT_TRUE(entry->bytePixels.empty());
        } else {
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(entry->bytePixels.data()),
                                 qsizetype(entry->bytePixels.size())),
                      expected[i].bytes);
        }
    }
    qDeleteAll(read);
}

TEST(ImageCacheFile, DamagedFilesGiveAnEmptyCacheWithOneWarning)
{
    const QByteArray good = handFile(handPayload(threeKinds()));
    QByteArray flipped = good;
    // Offset 40 is byte 33 of the payload, inside the first path, where it turns the x of
    // "Textures" into a y. All lengths stay valid, so only the checksum can tell.
    flipped[40] = char(flipped[40] ^ 0x01);
    // Each case trips a different check: four bytes are fewer than the magic has, the other magic
    // keeps a valid checksum, and the changed byte keeps the magic.
    struct Case {
        const char* label;
        QByteArray bytes;
        const char* warning;
    } cases[] = {
        {"four bytes", good.left(4), "(file truncated)"},
        {"other magic", QByteArray("QSCF4") + good.mid(5), "(invalid version)"},
        {"one changed byte", flipped, "Invalid crc checksum"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = writeFile(dir.filePath("cache"), c.bytes);
        WarningLog log;
        const QList<VImageLibraryData*> read = VImageLibrary::readCacheFile(path);
        EXPECT_TRUE(read.isEmpty());
        // Asserted so that front() is not called on an empty list.
        ASSERT_EQ(loggedWarnings.size(), 1);
        EXPECT_TRUE(loggedWarnings.front().contains(c.warning)) << loggedWarnings.front().toStdString();
        qDeleteAll(read);
    }
}

TEST(ImageCacheFile, EntriesWhosePixelsDoNotFitAreDropped)
{
    QList<HandEntry> entries = threeKinds();
    // Claims a 100 x 100 thumbnail but carries 12 bytes: showing it would read past its data.
    entries.insert(1, {"short", "/lib/short.png", 0, 1, 100, 100, 100, 100, 2, QByteArray(12, '\x7f'), {}});
    // A count far beyond the file: the reader stops there instead of allocating it.
    HandEntry huge = {"huge", "/lib/huge.png", 0, 1, 1, 1, 1, 1, 0, QByteArray(3, '\x01'), {}};
    // The largest positive qint32, with three bytes behind it. The entry comes last because such a
    // count hides where a following one would begin.
    huge.claimedCount = 0x7fffffff;
    entries.append(huge);
    QTemporaryDir dir;
    // The checksum is taken over the faulty payload and therefore matches, so the reader gets as
    // far as the entries.
    const QString path = writeFile(dir.filePath("cache"), handFile(handPayload(entries)));
    WarningLog log;
    const QList<VImageLibraryData*> read = VImageLibrary::readCacheFile(path);
    QStringList names;
    for (VImageLibraryData* entry : read)
        names.append(entry->baseName);
    // The short entry's own count is true, so the reader can step over its 12 bytes, far fewer
    // than the 40,000 its size calls for, and still find hdr and bgra.
    EXPECT_EQ(names, QStringList({"rgb", "hdr", "bgra"}));
    qDeleteAll(read);
}
