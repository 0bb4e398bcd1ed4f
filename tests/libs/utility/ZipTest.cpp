/*
 * Runs the Zip class against real archives in a temporary folder: writing, listing, appending and
 * extracting, then damaged, hostile and oversized input. Archives come either from Zip itself or
 * straight from the library, which stores names and attributes that Zip would have to refuse on
 * extraction. Results are judged by the files on disk, the return values, the progress signals and
 * the messages on stderr. Where a test extracts from an archive it has just written, the writer is
 * closed or goes out of scope first, since the archive is complete only then.
 */
#include "Zip.h"
#include "FileTestSupport.h"

#include "TestPrinting.h"

#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <string>

namespace
{

// Keeps the order of the list, so comparisons check the order of the entries as well as their
// names.
QStringList namesOf(const QList<ZipEntryInfo>& entries)
{
    QStringList names;
    for (const ZipEntryInfo& entry : entries)
        names << entry.name;
    return names;
}

// Each record of the spy holds the arguments of one signal, and the first argument is the
// percentage.
QList<int> percents(const QSignalSpy& spy)
{
    QList<int> values;
    for (const QList<QVariant>& call : spy)
        values << call.at(0).toInt();
    return values;
}

// The rise is strict, so a percentage reported twice fails too. The function returns void because
// the ASSERT macros leave it with a plain return; the calling test goes on after such a failure.
void expectRisingTo100(const QList<int>& values)
{
    ASSERT_FALSE(values.isEmpty());
    for (int i = 1; i < values.size(); ++i)
        EXPECT_GT(values[i], values[i - 1]);
    EXPECT_EQ(values.last(), 100);
}

// Entries written straight through the library, names unchecked, as a hostile archive would be.
struct RawEntry {
    QString name;
    QByteArray data;
    // When set, data holds the path the link points to.
    bool symlink = false;
};

// Stores the entries in the given order. Each one is closed before the next is opened, as the
// library writes one entry at a time.
void writeRawArchive(const QString& path, const QList<RawEntry>& entries)
{
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const RawEntry& raw : entries) {
        QuaZipNewInfo info(raw.name);
        // The upper 16 bits of the external attributes hold the Unix mode: 0120000 marks a
        // symbolic link, 0777 its permissions. The cast comes before the shift because 0xA1FF <<
        // 16 does not fit a signed int.
        if (raw.symlink)
            info.externalAttr = quint32(0120777) << 16;
        QuaZipFile file(&zip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, info));
        file.write(raw.data);
        file.close();
    }
    zip.close();
}

// Every test gets a fresh object and with it an empty folder of its own, which is deleted with its
// contents when the test ends.
class ZipArchive : public testing::Test
{
  protected:
    QString path(const QString& relative) const { return dir.filePath(relative); }

    // tree/a.txt, tree/sub/b.txt, tree/sub/c.bin (large enough for several progress steps)
    void makeTree()
    {
        writeFile(path("tree/a.txt"), "alpha");
        writeFile(path("tree/sub/b.txt"), "beta");
        writeFile(path("tree/sub/c.bin"), QByteArray(300000, 'c'));
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ZipArchive, PackageWithCommentFolderEntriesAndProgress)
{
    makeTree();
    const QString archive = path("package.vsp");
    {
        Zip zip(archive);
        // Connected before anything is added, since a spy records only the signals sent after its
        // creation.
        QSignalSpy progress(&zip, &Zip::zipProgress);
        zip.setMetaData(QStringLiteral("VISTREL.PACKAGE"));
        EXPECT_TRUE(zip.addFile(path("tree/a.txt"), QString()));
        expectRisingTo100(percents(progress));
        // Forgets the first run, so that the second call has to climb to 100 by itself.
        progress.clear();
        EXPECT_TRUE(zip.addFiles({path("tree/sub/b.txt"), path("tree/sub/c.bin")}, QStringLiteral("sub")));
        // While the archive is being written, a folder is found with or without its trailing
        // slash.
        EXPECT_TRUE(zip.contains(QStringLiteral("sub")));
        EXPECT_TRUE(zip.contains(QStringLiteral("sub/")));
        expectRisingTo100(percents(progress));

        // Listing closes the archive for writing and reads it back.
        EXPECT_EQ(namesOf(zip.entryList()), QStringList({"a.txt", "sub/", "sub/b.txt", "sub/c.bin"}));
        EXPECT_TRUE(zip.contains(QStringLiteral("sub/b.txt")));
        // After reading back, only the stored name "sub/" counts, so the form without a slash is
        // no longer found.
        EXPECT_FALSE(zip.contains(QStringLiteral("sub")));
        zip.close();
    }
    // Reads the comment through the library, so that Zip is not checked against itself.
    QuaZip reader(archive);
    ASSERT_TRUE(reader.open(QuaZip::mdUnzip));
    EXPECT_EQ(reader.getComment(), QStringLiteral("VISTREL.PACKAGE"));

    Zip zip(archive);
    QSignalSpy progress(&zip, &Zip::unzipProgress);
    ASSERT_TRUE(zip.extractAll(path("out"), true, QString()));
    EXPECT_EQ(readFile(path("out/a.txt")), "alpha");
    EXPECT_EQ(readFile(path("out/sub/b.txt")), "beta");
    EXPECT_EQ(readFile(path("out/sub/c.bin")), QByteArray(300000, 'c'));
    expectRisingTo100(percents(progress));
}

TEST_F(ZipArchive, AddingAgainAppendsToTheClosedArchive)
{
    makeTree();
    const QString archive = path("grow.zip");
    Zip zip(archive);
    ASSERT_TRUE(zip.addFile(path("tree/a.txt")));
    zip.close();
    // The same object opens the closed archive again. The listing below shows that the first entry
    // was kept and the new one put after it.
    ASSERT_TRUE(zip.addFile(path("tree/sub/b.txt")));
    EXPECT_EQ(namesOf(zip.entryList()), QStringList({"a.txt", "b.txt"}));
}

TEST_F(ZipArchive, ExcludePatternSkipsMatchingEntriesAndTheirBytes)
{
    makeTree();
    const QString archive = path("p.zip");
    {
        // No explicit close: the end of the block destroys the object, which finishes the archive
        // before it is opened for reading.
        Zip zip(archive);
        zip.addFile(path("tree/a.txt"));
        zip.addFiles({path("tree/sub/b.txt"), path("tree/sub/c.bin")}, QStringLiteral("sub"));
    }
    Zip zip(archive);
    QSignalSpy progress(&zip, &Zip::unzipProgress);
    // The pattern needs to match only a part of the entry name, so it also catches sub/b.txt.
    ASSERT_TRUE(zip.extractAll(path("out"), true, QStringLiteral("\\.txt$")));
    EXPECT_FALSE(QFileInfo::exists(path("out/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("out/sub/b.txt")));
    EXPECT_TRUE(QFileInfo::exists(path("out/sub/c.bin")));
    // Only c.bin counts, so progress still ends at 100.
    expectRisingTo100(percents(progress));
}

TEST_F(ZipArchive, FolderPathAddsOnlyAFolderEntry)
{
    makeTree();
    Zip zip(path("f.zip"));
    // The files below tree/sub are not added. The listing has an entry for the given parent folder
    // and one for the folder itself.
    ASSERT_TRUE(zip.addFile(path("tree/sub"), QStringLiteral("top")));
    EXPECT_EQ(namesOf(zip.entryList()), QStringList({"top/", "top/sub/"}));
}

TEST_F(ZipArchive, UnreadableFileFailsAloneInAddFiles)
{
    makeTree();
    Zip zip(path("u.zip"));
    testing::internal::CaptureStderr();
    // The missing file stands in the middle: the result is false, but b.txt after it must still be
    // added.
    EXPECT_FALSE(
        zip.addFiles({path("tree/a.txt"), path("tree/missing.txt"), path("tree/sub/b.txt")}, QString()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not open file for reading:"),
              std::string::npos);
    EXPECT_EQ(namesOf(zip.entryList()), QStringList({"a.txt", "b.txt"}));
}

TEST_F(ZipArchive, CommentLengthIsLimited)
{
    {
        Zip zip(path("long.zip"));
        testing::internal::CaptureStderr();
        // One character over the limit of 65513.
        zip.setMetaData(QString(65514, QLatin1Char('x')));
        EXPECT_NE(
            testing::internal::GetCapturedStderr().find("Can't store more than 65513 bytes as meta data!"),
            std::string::npos);
        // Many two-byte characters: short enough in characters, too long for the format.
        zip.setMetaData(QString(40000, QChar(0x00e9)));
    }
    // Both comments were refused and no entry was added, so closing must leave no file behind. The
    // 40000 characters above take 80000 bytes, which shows that the limit counts bytes.
    EXPECT_FALSE(QFileInfo::exists(path("long.zip")));

    // The library cannot read back an archive without entries, so add one.
    writeFile(path("entry.txt"), "e");
    // Exactly the limit, which must be accepted and come back unchanged.
    const QString exact(65513, QLatin1Char('y'));
    {
        Zip zip(path("exact.zip"));
        zip.setMetaData(exact);
        ASSERT_TRUE(zip.addFile(path("entry.txt")));
    }
    QuaZip reader(path("exact.zip"));
    ASSERT_TRUE(reader.open(QuaZip::mdUnzip));
    EXPECT_EQ(reader.getComment(), exact);
}

TEST_F(ZipArchive, ExtractFileFindsByExactNameAndCanFlatten)
{
    makeTree();
    const QString archive = path("x.zip");
    {
        Zip zip(archive);
        zip.addFiles({path("tree/sub/b.txt")}, QStringLiteral("sub"));
    }
    Zip zip(archive);
    // The last argument decides whether the entry's folders are dropped: false writes
    // kept/sub/b.txt, true below writes flat/b.txt.
    EXPECT_TRUE(zip.extractFile(QStringLiteral("sub/b.txt"), path("kept"), true, false));
    EXPECT_EQ(readFile(path("kept/sub/b.txt")), "beta");
    EXPECT_TRUE(zip.extractFile(QStringLiteral("sub/b.txt"), path("flat"), true, true));
    EXPECT_EQ(readFile(path("flat/b.txt")), "beta");

    testing::internal::CaptureStderr();
    // The bare file name is not enough, as the entry is called sub/b.txt.
    EXPECT_FALSE(zip.extractFile(QStringLiteral("b.txt"), path("flat"), true, false));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Did not find file in archive:"),
              std::string::npos);
}

TEST_F(ZipArchive, ExistingFileWithoutAUserIsOverwrittenAfterAWarning)
{
    makeTree();
    const QString archive = path("o.zip");
    {
        Zip zip(archive);
        zip.addFile(path("tree/a.txt"));
    }
    writeFile(path("out/a.txt"), "old contents");
    Zip zip(archive);
    testing::internal::CaptureStderr();
    // With false as second argument an existing file calls for a question to the user. The test
    // program has no QApplication, so the code warns and overwrites instead.
    EXPECT_TRUE(zip.extractAll(path("out"), false, QString()));
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("This isn't a GUI application so can't do user interaction!"), std::string::npos);
    EXPECT_NE(output.find("Overwrites file."), std::string::npos);
    EXPECT_EQ(readFile(path("out/a.txt")), "alpha");
}

TEST_F(ZipArchive, HostileEntriesNeverLandOutsideTheTarget)
{
    const QString archive = path("evil.zip");
    // The first six must be refused: two climb out with "..", one does so with a backslash, one
    // path is absolute, one names a drive and one is a link. The last also contains "..", but
    // ok/../fine.txt resolves to fine.txt inside the target and must be extracted.
    writeRawArchive(archive, {
                                 {QStringLiteral("../evil.txt"), "x"},
                                 {QStringLiteral("ok/../../evil2.txt"), "x"},
                                 {QStringLiteral("..\\evil3.txt"), "x"},
                                 {path("absolute.txt"), "x"},
                                 {QStringLiteral("C:/drive.txt"), "x"},
                                 {QStringLiteral("link"), path("outside").toUtf8(), true},
                                 {QStringLiteral("ok/../fine.txt"), "fine"},
                             });
    // Two levels deep, so an entry that climbs one level would land in "target", still inside the
    // temporary folder, where the listings below would show it.
    const QString target = path("target/inner");
    QDir().mkpath(target);

    Zip zip(archive);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(zip.extractAll(target, true, QString())) << "refusals are skips, not failures";
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("../evil.txt"), std::string::npos) << "each refusal is reported";
    EXPECT_NE(output.find("Skipped 6 of 7 zip entries"), std::string::npos) << "and counted";

    EXPECT_EQ(readFile(target + "/fine.txt"), "fine");
    QStringList everything;
    for (const QFileInfo& info :
         QDir(dir.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        everything << info.fileName();
    EXPECT_EQ(everything, QStringList({"evil.zip", "target"}));
    // QDir::System matters here: the link would point to a path that does not exist, and Qt lists
    // such broken links only with this flag.
    const QStringList inside = QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    EXPECT_EQ(inside, QStringList({"fine.txt"}));
    EXPECT_EQ(QDir(path("target")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList({"inner"}));

    testing::internal::CaptureStderr();
    // Asked for by name, a refused entry is a failure, whereas extractAll above only skips it and
    // still returns true.
    EXPECT_FALSE(zip.extractFile(QStringLiteral("../evil.txt"), target, true, false));
    EXPECT_FALSE(zip.extractFile(QStringLiteral("link"), target, true, false));
    EXPECT_TRUE(zip.extractFile(QStringLiteral("ok/../fine.txt"), target, true, false));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(QFileInfo::exists(path("target/evil.txt")));
    // Both checks are needed: exists() follows a link and is false for a broken one, so only
    // isSymLink() would notice that the link was created.
    EXPECT_FALSE(QFileInfo(target + "/link").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(target + "/link"));
}

// Nothing lands beyond a link that is already in the target: no file, and no folder made on
// the way to one (folders below the link, a folder entry of its own). The entries that stay
// inside are extracted.
TEST_F(ZipArchive, LinkAlreadyInTheTargetIsNotFollowed)
{
    const QString archive = path("through.zip");
    // Three entries lead through "escape", which becomes a link below: a file directly behind it,
    // a file in new folders and a bare folder entry.
    writeRawArchive(archive, {{QStringLiteral("escape/file.txt"), "x"},
                              {QStringLiteral("escape/new/deeper/file.txt"), "x"},
                              {QStringLiteral("escape/made/"), ""},
                              {QStringLiteral("inside/new/file.txt"), "kept"}});
    QDir().mkpath(path("target"));
    QDir().mkpath(path("elsewhere"));
    // The link points to a real, writable folder, so anything written through it would succeed and
    // show up there.
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("target/escape")));

    Zip zip(archive);
    testing::internal::CaptureStderr();
    zip.extractAll(path("target"), true, QString());
    testing::internal::GetCapturedStderr();
    // Hidden entries are included, so that no leftover of any name goes unnoticed.
    EXPECT_EQ(QDir(path("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
    QFile inside(path("target/inside/new/file.txt"));
    ASSERT_TRUE(inside.open(QIODevice::ReadOnly));
    EXPECT_EQ(inside.readAll(), QByteArray("kept"));
}

TEST_F(ZipArchive, DamagedArchiveIsAnErrorNotACrash)
{
    // Starts with the signature of a local file header, but no central directory follows. The size
    // passed below leaves out the terminating zero of the literal.
    const char junk[] = "PK\x03\x04 this is not really a zip file";
    writeFile(path("junk.zip"), QByteArray(junk, sizeof junk - 1));
    Zip zip(path("junk.zip"));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(zip.entryList().isEmpty());
    EXPECT_FALSE(zip.extractAll(path("out"), true, QString()));
    EXPECT_FALSE(zip.extractFile(QStringLiteral("a"), path("out"), true, false));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not open zipfile:"), std::string::npos);
    // The archive fails to open before the target is touched, so not even the folder is created.
    EXPECT_FALSE(QFileInfo::exists(path("out")));
}

// An entry whose stored bytes were damaged reads to the end without complaint; only closing it
// compares the check sum. The extraction must fail and leave no file that looks complete.
TEST_F(ZipArchive, DamagedEntryDataFailsAndLeavesNoFile)
{
    const QString archive = path("damaged.zip");
    const QByteArray payload = "a payload that is stored without compression";
    {
        QuaZip zip(archive);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        QuaZipFile file(&zip);
        // The two zeros are the check sum and the method; method 0 stores the data uncompressed,
        // so the payload can be found and changed in the archive's bytes.
        ASSERT_TRUE(
            file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("data.txt")), nullptr, 0, 0));
        file.write(payload);
        file.close();
        zip.close();
    }
    QByteArray bytes = readFile(archive);
    const qsizetype at = bytes.indexOf(payload);
    ASSERT_GE(at, 0);
    // Turns the "p" of "payload" into "X". The length stays the same, so the archive still opens
    // and only the check sum disagrees.
    bytes[at + 2] = 'X';
    writeFile(archive, bytes);

    Zip zip(archive);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zip.extractFile(QStringLiteral("data.txt"), path("one"), true, false));
    EXPECT_FALSE(zip.extractAll(path("all"), true, QString()));
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("Damaged zip entry"), std::string::npos);
    EXPECT_FALSE(QFileInfo::exists(path("one/data.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("all/data.txt")));
}

// A package that would unpack far beyond its own size (300 MB of zeros in a few hundred
// kilobytes, its size declared honestly) is refused before a byte is written; its small entry
// still comes out on its own.
TEST_F(ZipArchive, AnArchiveThatWouldUnpackFarBeyondItsSizeIsRefusedBeforeAnythingIsWritten)
{
    const QString archive = path("bomb.vsp");
    {
        QuaZip zip(archive);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        QuaZipFile small(&zip);
        ASSERT_TRUE(small.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("scene.bip"))));
        small.write("scene");
        small.close();
        QuaZipFile bomb(&zip);
        ASSERT_TRUE(bomb.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("Environments/bomb.hdr"))));
        // Written in 300 pieces of 1 MB, so the test never holds the whole 300 MB in memory.
        const QByteArray zeros(1 << 20, '\0');
        for (int i = 0; i < 300; ++i)
            bomb.write(zeros);
        bomb.close();
        zip.close();
    }
    // Makes sure both limits are passed: 300 MB is more than 256 MB, and with an archive below 2
    // MB the ratio is above 150, more than the 100 allowed.
    ASSERT_LT(QFileInfo(archive).size(), 2 << 20);

    testing::internal::CaptureStderr();
    Zip all(archive);
    EXPECT_FALSE(all.extractAll(path("all"), true, QString()));
    Zip one(archive);
    EXPECT_FALSE(one.extractFile(QStringLiteral("Environments/bomb.hdr"), path("one"), true, false));
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("would unpack to more than 256 MB, more than 100 times its own size"),
              std::string::npos)
        << output;
    // This small entry comes first in the archive, so its absence shows that the sizes were
    // checked before any extraction began.
    EXPECT_FALSE(QFileInfo::exists(path("all/scene.bip"))) << "refused whole";
    EXPECT_FALSE(QFileInfo::exists(path("all/Environments/bomb.hdr")));
    EXPECT_FALSE(QFileInfo::exists(path("one/Environments/bomb.hdr")));

    Zip again(archive);
    EXPECT_TRUE(again.extractFile(QStringLiteral("scene.bip"), path("small"), true, false));
    EXPECT_EQ(readFile(path("small/scene.bip")), QByteArray("scene"));
}

TEST_F(ZipArchive, ExtractingOntoSomethingUnwritableIsAFailure)
{
    writeFile(path("a.txt"), "alpha");
    Zip zip(path("pack.zip"));
    ASSERT_TRUE(zip.addFile(path("a.txt")));
    ASSERT_TRUE(zip.close());
    QDir().mkpath(path("out/a.txt")); // a folder where the file should go
    testing::internal::CaptureStderr();
    // Permission to overwrite covers files only: the folder in the way makes both calls fail and
    // must still be there at the end.
    EXPECT_FALSE(zip.extractFile(QStringLiteral("a.txt"), path("out"), true, false));
    EXPECT_FALSE(zip.extractAll(path("out"), true, QString()));
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("Could not unzip to:"), std::string::npos);
    EXPECT_TRUE(QFileInfo(path("out/a.txt")).isDir());
}

TEST_F(ZipArchive, ASourceThatFailsToReadIsNotReportedAsAdded)
{
    // Opens for reading, then every read fails (there is nothing mapped at offset 0).
    const QString unreadable = QStringLiteral("/proc/self/mem");
    // Proves that opening works here, so the failure below has to come from reading.
    ASSERT_TRUE(QFile(unreadable).open(QIODevice::ReadOnly));
    Zip zip(path("pack.zip"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(zip.addFile(unreadable));
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("Could not read file while zipping"), std::string::npos);
}
