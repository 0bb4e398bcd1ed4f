// Archives whose central directory lies about its records are refused before the zip library
// walks them, and the refusal costs no more reading than a sound archive's extraction.
#include "Zip.h"
#include "FileTestSupport.h"

#include "TestPrinting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <string>

namespace
{

// A file that counts the reads that reach it.
class CountingFile : public QFile
{
  public:
    using QFile::QFile;
    int reads = 0;

  protected:
    qint64 readData(char* data, qint64 size) override
    {
        ++reads;
        return QFile::readData(data, size);
    }
};

void put16(QByteArray& bytes, qsizetype at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    put32(bytes, 0, value);
    return bytes;
}

QByteArray le64(quint64 value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

const QByteArray kRecord("PK\x01\x02", 4);
const QByteArray kEnd("PK\x05\x06", 4);

// Offset of the archive's central directory record number index (from 0).
qsizetype recordAt(const QByteArray& archive, int index)
{
    qsizetype at = archive.indexOf(kRecord);
    for (int i = 0; i < index && at >= 0; ++i)
        at = archive.indexOf(kRecord, at + 1);
    return at;
}

// Gives a record name, extra-field and comment lengths of 0xffff, as the fuzzer did.
void inflateLengths(QByteArray& archive, int index)
{
    const qsizetype at = recordAt(archive, index);
    ASSERT_GE(at, 0);
    for (int field = 28; field <= 32; field += 2)
        put16(archive, at + field, 0xffff);
}

// Lets a record's extra field run just past the end of the directory (into the end record).
void extraIntoEndRecord(QByteArray& archive, int index)
{
    const qsizetype at = recordAt(archive, index);
    const qsizetype next =
        recordAt(archive, index + 1) >= 0 ? recordAt(archive, index + 1) : archive.lastIndexOf(kEnd);
    const quint16 extra = qFromLittleEndian<quint16>(archive.constData() + at + 30);
    put16(archive, at + 30, quint16(extra + (archive.lastIndexOf(kEnd) - next) + 1));
}

// The end record's entry count set to 0: the library then walks until a record fails.
void uncounted(QByteArray& archive)
{
    const qsizetype end = archive.lastIndexOf(kEnd);
    put16(archive, end + 8, 0);
    put16(archive, end + 10, 0);
}

// Bytes before the archive (as a self-extracting one has) and a comment after it.
void wrapped(QByteArray& archive)
{
    const QByteArray comment = "made by a test, PK and all";
    put16(archive, archive.lastIndexOf(kEnd) + 20, quint16(comment.size()));
    archive = QByteArray(300, 'x') + archive + comment;
}

// The end records of an archive too large for the classic one: a zip64 end record and its
// locator, and a classic end record whose fields say "see zip64".
void zip64(QByteArray& archive)
{
    const qsizetype endAt = archive.lastIndexOf(kEnd);
    const QByteArray classic = archive.mid(endAt);
    const quint16 entries = qFromLittleEndian<quint16>(classic.constData() + 8);
    const quint32 size = qFromLittleEndian<quint32>(classic.constData() + 12);
    const quint32 offset = qFromLittleEndian<quint32>(classic.constData() + 16);
    QByteArray end64 = QByteArray("PK\x06\x06", 4) + le64(44) + QByteArray("\x2d\0\x2d\0", 4) + le32(0) +
                       le32(0) + le64(entries) + le64(entries) + le64(size) + le64(offset);
    QByteArray locator = QByteArray("PK\x06\x07", 4) + le32(0) + le64(quint64(endAt)) + le32(1);
    QByteArray end = classic.left(22);
    put16(end, 8, 0xffff);
    put16(end, 10, 0xffff);
    put32(end, 12, 0xffffffff);
    put32(end, 16, 0xffffffff);
    archive = archive.left(endAt) + end64 + locator + end;
}

class ZipDirectoryCheck : public testing::Test
{
  protected:
    QString path(const QString& relative) const { return dir.filePath(relative); }

    // Three entries written by our own writer.
    QByteArray soundArchive()
    {
        writeFile(path("in/a.mtl"), "material a");
        writeFile(path("in/b.mtl"), "material b");
        writeFile(path("in/Configuration.xml"), "<Bundle/>");
        const QString archive = path("sound.zip");
        QFile::remove(archive);
        Zip zip(archive);
        EXPECT_TRUE(zip.addFiles({path("in/a.mtl"), path("in/b.mtl"), path("in/Configuration.xml")}));
        EXPECT_TRUE(zip.close());
        return readFile(archive);
    }

    // Lists and extracts the archive through a counting file; the reads it took.
    int readThrough(const QByteArray& bytes, bool* extracted, QString* b)
    {
        const QString archive = path("case.zip");
        writeFile(archive, bytes);
        QDir(path("out")).removeRecursively();
        CountingFile file(archive);
        {
            Zip zip(&file);
            const bool listed = zip.entryList().size() == 3;
            *extracted = zip.extractAll(path("out"), true) && listed;
        }
        *b = QString::fromUtf8(readFile(path("out/b.mtl")));
        return file.reads;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ZipDirectoryCheck, ArchivesWhoseRecordsRunPastTheirDirectoryAreRefusedAfterAFewReads)
{
    bool soundExtracted = false;
    QString b;
    const int soundReads = readThrough(soundArchive(), &soundExtracted, &b);
    ASSERT_TRUE(soundExtracted);
    ASSERT_EQ(b, "material b");

    const struct {
        const char* what;
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        {"lengths past the end of the file", [](QByteArray& a) { inflateLengths(a, 1); }},
        {"an extra field into the end record", [](QByteArray& a) { extraIntoEndRecord(a, 2); }},
        {"no entry count", [](QByteArray& a) { uncounted(a), inflateLengths(a, 1); }},
        {"bytes around it", [](QByteArray& a) { wrapped(a), inflateLengths(a, 0); }},
        {"zip64 end records", [](QByteArray& a) { zip64(a), inflateLengths(a, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = soundArchive();
        c.damage(bytes);
        bool extracted = true;
        testing::internal::CaptureStderr();
        const int reads = readThrough(bytes, &extracted, &b);
        const std::string output = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(extracted);
        EXPECT_TRUE(b.isEmpty());
        EXPECT_NE(output.find("Could not open zipfile: damaged central directory"), std::string::npos)
            << output;
        EXPECT_LE(reads, soundReads);
    }
}

// What the check must still let through: the archive's own writer, bytes before the archive
// and a comment after it, and the zip64 end records of very large archives.
TEST_F(ZipDirectoryCheck, SoundArchivesInEveryLayoutStillOpen)
{
    const struct {
        const char* what;
        std::function<void(QByteArray&)> layout;
    } cases[] = {
        {"as written", [](QByteArray&) {}},
        {"bytes around it", wrapped},
        {"zip64 end records", zip64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = soundArchive();
        c.layout(bytes);
        bool extracted = false;
        QString b;
        readThrough(bytes, &extracted, &b);
        EXPECT_TRUE(extracted);
        EXPECT_EQ(b, "material b");
    }
}
