// Scene packages without the window: what goes in, how the archive is written and kept,
// and how a package from outside is unpacked (entry names, conflicts, content folders).
#include "VImageCompareDialog.h"
#include "VScenePackage.h"
#include "VScriptedPromptService.h"
#include "fuzz/VFuzzScenePackage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <gtest/gtest.h>

namespace
{

// The two lists overlap: dds, hdr, hdz and exr are in both. A file with one of these endings goes
// to the environment folder, so the environment list has to win.
const QString kEnvironmentPatterns = QStringLiteral("*.hdr;*.hdz;*.exr;*.dds");
const QString kTexturePatterns =
    QStringLiteral("*.jpg;*.jpeg;*.tif;*.tiff;*.dds;*.bmp;*.png;*.gif;*.dds;*.hdr;*.hdz;*.exr;*.tga;*.ppm;");

// A missing file and an empty one both read as empty bytes, so comparing with non-empty text also
// proves that the file exists.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Entries written straight through the library, names unchecked, as a hostile package would be.
void writeRawArchive(const QString& path, const QList<QPair<QString, QByteArray>>& entries)
{
    QuaZip zip(path);
    // A failed ASSERT here leaves only this helper; the test itself continues and fails on what it
    // checks next.
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const auto& [name, data] : entries) {
        QuaZipFile file(&zip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        file.write(data);
        file.close();
    }
    // The library writes the comment when the archive closes, so it has to be set before that.
    zip.setComment(QStringLiteral("VISTREL.PACKAGE"));
    zip.close();
}

// All paths lie under one scratch folder. The content folders are only named here, not made, so a
// test can tell from their existence whether unpacking touched them. The target folder stays
// unset; tests in single-folder mode choose their own.
class ScenePackage : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folders.scene = path("content/Scenes");
        folders.environment = path("content/Environments");
        folders.texture = path("content/Textures");
        folders.environmentPatterns = kEnvironmentPatterns;
        folders.texturePatterns = kTexturePatterns;
    }

    QString path(const QString& relative) const { return root.filePath(relative); }

    QString write(const QString& relative, const QByteArray& content) const
    {
        const QString file = path(relative);
        // Parent folders are made as needed, so a test can lay out a tree just by writing its
        // files.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
        return file;
    }

    // A package opener whose conflict questions are answered from `answers` and recorded.
    VScenePackage opener()
    {
        // The callback holds the fixture's pointer, so the opener must not outlive the test.
        return VScenePackage(nullptr, [this](const QString& existing, const QString& incoming) {
            asked << QFileInfo(existing).fileName();
            // The incoming file must already be on disk when the question is asked, because the
            // user compares two real files.
            EXPECT_TRUE(QFileInfo::exists(incoming));
            // An unexpected question gets the default decision, but its name is still recorded in
            // asked, where the test can notice it.
            if (answers.isEmpty())
                return VScenePackage::Decision{};
            return answers.takeFirst();
        });
    }

    // Reading the entries comes first, and unpacking runs only if that succeeds. "<unread>" marks
    // a refusal at the first step, as opposed to the empty string that open() gives when unpacking
    // fails.
    QString openPackage(const QString& package, VScenePackage::Mode mode)
    {
        VScenePackage package_ = opener();
        if (!package_.readEntries(package))
            return QStringLiteral("<unread>");
        return package_.open(package, mode, folders, nullptr);
    }

    QTemporaryDir root;
    VScenePackage::Folders folders;
    VScriptedPromptService prompts;
    VPromptServiceGuard guard{&prompts};
    QStringList asked;
    QList<VScenePackage::Decision> answers;
};

TEST_F(ScenePackage, TheSceneComesFirstAndEachFileOnce)
{
    const QString scene = write("work/car.bip", "scene");
    const QString wood = write("maps/wood.tga", "wood");
    const QString sky = write("maps/sky.exr", "sky");
    const QString otherWood = write("other/wood.tga", "other wood");
    const QString sameWood = write("copy/wood.tga", "wood");
    // Of the eight references, three spell the same wood.tga and two the same missing file. That
    // leaves four files after the scene and one missing name.
    const VScenePackage::Contents contents = VScenePackage::collect(
        scene, {wood, sky, wood, path("maps/../maps/wood.tga"), "gone.png", "gone.png", otherWood, sameWood});
    // Files are told apart by path, not by content or bare name, so all three wood.tga files stay
    // in the list.
    EXPECT_EQ(contents.files, (QStringList{scene, wood, sky, otherWood, sameWood}));
    EXPECT_EQ(contents.missing, QStringList{"gone.png"});
    // Only files that differ clash; a copy with the same bytes does not.
    EXPECT_EQ(contents.clashes, (QStringList{wood, otherWood}));
}

TEST_F(ScenePackage, TheArchiveHoldsBareNamesUnderItsComment)
{
    const QString scene = write("work/car.bip", "scene text");
    const QString wood = write("maps/wood.tga", "wood");
    const QString package = path("out/car.vsp");
    QDir().mkpath(path("out"));
    QString error;
    ASSERT_TRUE(VScenePackage::write(package, {scene, wood}, nullptr, &error)) << error.toStdString();

    QuaZip zip(package);
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    EXPECT_EQ(zip.getComment(), QStringLiteral("VISTREL.PACKAGE"));
    // The entries keep the order of the list passed in, with folders stripped: work/car.bip
    // becomes car.bip.
    EXPECT_EQ(zip.getFileNameList(), (QStringList{"car.bip", "wood.tga"}));
    zip.close();
    // Nothing is left beside it.
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"car.vsp"});
}

TEST_F(ScenePackage, AFailedWriteKeepsTheOldPackage)
{
    const QString package = write("out/car.vsp", "old package");
    const QString scene = write("work/car.bip", "scene");
    QString error;
    // The first file is readable and the second is not, so the failure comes with a valid file
    // already in the list. The old package must not be replaced before the new one is complete.
    EXPECT_FALSE(VScenePackage::write(package, {scene, path("work/vanished.png")}, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contentOf(package), QByteArray("old package"));
    // Hidden files are listed too, so a leftover temporary archive would be noticed.
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"car.vsp"});
}

// Both kinds of slash are refused on every platform, even in a/b.txt, which would stay inside the
// folder. Since no entry can name a folder, none can climb out of one. A leading dot alone is an
// ordinary name.
TEST_F(ScenePackage, EntryNamesMustBeBareFileNames)
{
    const struct {
        const char* name;
        bool safe;
    } cases[] = {{"car.bip", true},
                 {"wood.tga", true},
                 {"../evil.txt", false},
                 {"/abs.txt", false},
                 {"a/../../b.txt", false},
                 {"a/b.txt", false},
                 {"a\\b.txt", false},
                 {"..", false},
                 {"", false},
                 {".hidden", true}};
    for (const auto& test : cases)
        EXPECT_EQ(VScenePackage::isSafeEntryName(QString::fromLatin1(test.name)), test.safe) << test.name;
}

TEST_F(ScenePackage, FilesGoToTheContentFolderOfTheirKind)
{
    // Case does not matter, as sky.HDR and wood.PNG show. The ending must match whole: x.g is not
    // taken for a gif. An ies file goes with the textures although no pattern names it. An empty
    // folder means that the file has no place among the content folders.
    const struct {
        const char* name;
        QString folder;
    } cases[] = {
        {"sky.exr", folders.environment},
        {"sky.HDR", folders.environment},
        {"map.dds", folders.environment},
        {"wood.tga", folders.texture},
        {"lamp.ies", folders.texture},
        {"wood.PNG", folders.texture},
        {"car.bip", folders.scene},
        {"lib.mtl", QString()},
        {"README", QString()},
        {"x.g", QString()},
    };
    for (const auto& test : cases)
        EXPECT_EQ(VScenePackage::contentFolderFor(QString::fromLatin1(test.name), folders), test.folder)
            << test.name;
}

TEST_F(ScenePackage, AHostilePackageWritesNothingOutsideTheChosenFolder)
{
    const QString package = path("in/evil.vsp");
    QDir().mkpath(path("in"));
    writeRawArchive(package, {{"car.bip", "scene"},
                              {"../evil.txt", "evil"},
                              {"/abs.txt", "abs"},
                              {"a/../../b.txt", "b"},
                              {"sub/deep.txt", "deep"}});
    // The target lies two levels down so that an escape would still land in the scratch folder,
    // where it can be seen: chosen/inner/../evil.txt is chosen/evil.txt, and a/../../b.txt would
    // end as chosen/b.txt.
    folders.target = path("chosen/inner");
    QDir().mkpath(folders.target);
    // Bad entries are skipped rather than failing the whole package; the scene is still unpacked
    // and its path returned.
    EXPECT_EQ(openPackage(package, VScenePackage::Mode::SingleFolder), path("chosen/inner/car.bip"));
    // sub/deep.txt must not turn up either, neither in a subfolder nor flattened to deep.txt.
    EXPECT_EQ(QDir(folders.target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"car.bip"});
    for (const char* outside : {"chosen/evil.txt", "evil.txt", "chosen/b.txt", "b.txt", "chosen/abs.txt"})
        EXPECT_FALSE(QFileInfo::exists(path(QLatin1String(outside)))) << outside;
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/abs.txt")));
}

TEST_F(ScenePackage, APackageWithoutASceneIsRefused)
{
    const QString package = path("in/none.vsp");
    QDir().mkpath(path("in"));
    // The second entry ends in .bip, but its name is unsafe, so it does not count as the package's
    // scene.
    writeRawArchive(package, {{"wood.tga", "wood"}, {"../x.bip", "outside"}});
    EXPECT_EQ(openPackage(package, VScenePackage::Mode::CopyToContentFolders), QStringLiteral("<unread>"));
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_EQ(prompts.log.first(),
              QStringLiteral("warning: Open Package: There is no scene in package %1.").arg(package));
    // The refusal comes before anything is written, so not even the folder for the texture was
    // made.
    EXPECT_FALSE(QFileInfo::exists(folders.texture));

    // Cleared so that the next count covers the unreadable archive alone.
    prompts.log.clear();
    const QString garbage = write("in/garbage.vsp", "not a zip");
    EXPECT_EQ(openPackage(garbage, VScenePackage::Mode::SingleFolder), QStringLiteral("<unread>"));
    EXPECT_EQ(prompts.log.size(), 1);
}

TEST_F(ScenePackage, CopyingSortsFilesAndLeavesIdenticalOnesAlone)
{
    const QString package = path("in/car.vsp");
    QDir().mkpath(path("in"));
    writeRawArchive(package, {{"car.bip", "scene"},
                              {"sky.exr", "sky"},
                              {"wood.tga", "wood"},
                              {"lamp.ies", "lamp"},
                              {"lib.mtl", "material"}});
    // The same bytes as the package's entry, so this file is no conflict and needs no copy.
    const QString wood = write("content/Textures/wood.tga", "wood");
    {
        QFile file(wood);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // An old date serves as a marker: rewriting the file, even with equal bytes, would move
        // its time to now.
        ASSERT_TRUE(
            file.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4)), QFileDevice::FileModificationTime));
    }
    // A folder of the package's name that the user keeps.
    const QString userFolder = write("content/Scenes/car/notes.txt", "mine");

    EXPECT_EQ(openPackage(package, VScenePackage::Mode::CopyToContentFolders),
              path("content/Scenes/car.bip"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(contentOf(path("content/Environments/sky.exr")), QByteArray("sky"));
    EXPECT_EQ(contentOf(path("content/Textures/lamp.ies")), QByteArray("lamp"));
    EXPECT_EQ(contentOf(path("content/Scenes/car.bip")), QByteArray("scene"));
    EXPECT_EQ(QFileInfo(wood).lastModified(), QDateTime(QDate(2020, 1, 2), QTime(3, 4)));
    // lib.mtl has no content folder of its own, so it is left out instead of landing in one of the
    // others.
    for (const char* folder : {"content/Scenes", "content/Textures", "content/Environments"})
        EXPECT_FALSE(QDir(path(QLatin1String(folder))).entryList().contains(QStringLiteral("lib.mtl")))
            << folder;
    // The user's folder shares the package's base name, car; unpacking must neither reuse nor
    // clear it.
    EXPECT_EQ(contentOf(userFolder), QByteArray("mine"));
}

TEST_F(ScenePackage, ConflictsAskAndADecisionForAllStands)
{
    const QString package = path("in/car.vsp");
    QDir().mkpath(path("in"));
    writeRawArchive(package,
                    {{"car.bip", "new scene"}, {"a.tga", "new a"}, {"b.tga", "new b"}, {"c.tga", "new c"}});
    write("content/Scenes/car.bip", "old scene");
    for (const char* name : {"a.tga", "b.tga", "c.tga"})
        write(QStringLiteral("content/Textures/") + QLatin1String(name), "old");

    // The scene is a conflict like any other: overwritten once; then Skip for all.
    answers = {{VImageCompareDialog::Overwrite, false}, {VImageCompareDialog::Skip, true}};
    EXPECT_EQ(openPackage(package, VScenePackage::Mode::CopyToContentFolders),
              path("content/Scenes/car.bip"));
    // Four files conflict but only two questions are asked: the Skip given for a.tga covers b.tga
    // and c.tga as well.
    EXPECT_EQ(asked, (QStringList{"car.bip", "a.tga"}));
    EXPECT_EQ(contentOf(path("content/Scenes/car.bip")), QByteArray("new scene"));
    for (const char* name : {"a.tga", "b.tga", "c.tga"})
        EXPECT_EQ(contentOf(path(QStringLiteral("content/Textures/") + QLatin1String(name))),
                  QByteArray("old"));
}

TEST_F(ScenePackage, SingleFolderConflictsAskUnlessIdentical)
{
    const QString package = path("in/car.vsp");
    QDir().mkpath(path("in"));
    writeRawArchive(package, {{"car.bip", "new scene"}, {"a.tga", "same"}, {"b.tga", "new b"}});
    folders.target = path("chosen");
    write("chosen/car.bip", "old scene");
    write("chosen/a.tga", "same");
    write("chosen/b.tga", "old b");
    // Answers are used in the order of the questions. The identical a.tga asks nothing, so the
    // second answer goes to b.tga.
    answers = {{VImageCompareDialog::Skip, false}, {VImageCompareDialog::Overwrite, false}};
    // The scene's path is returned even though its copy was skipped; the caller then opens the
    // file that was already there.
    EXPECT_EQ(openPackage(package, VScenePackage::Mode::SingleFolder), path("chosen/car.bip"));
    EXPECT_EQ(asked, (QStringList{"car.bip", "b.tga"}));
    EXPECT_EQ(contentOf(path("chosen/car.bip")), QByteArray("old scene"));
    EXPECT_EQ(contentOf(path("chosen/b.tga")), QByteArray("new b"));
    // Single-folder mode does not create the content folders.
    EXPECT_FALSE(QFileInfo::exists(folders.texture));
    EXPECT_FALSE(QFileInfo::exists(folders.scene));
}

TEST_F(ScenePackage, AFailedReplacementEndsTheOperation)
{
    const QString package = path("in/car.vsp");
    QDir().mkpath(path("in"));
    writeRawArchive(package, {{"car.bip", "scene"}, {"a.tga", "new a"}});
    folders.target = path("chosen");
    QDir().mkpath(path("chosen/a.tga")); // a folder where the file should go
    // The folder in the way counts as a conflict, so the replacement is attempted only after this
    // Overwrite.
    answers = {{VImageCompareDialog::Overwrite, false}};
    // An empty path tells the caller that there is no scene to open.
    EXPECT_EQ(openPackage(package, VScenePackage::Mode::SingleFolder), QString());
    ASSERT_FALSE(prompts.log.isEmpty());
    // The log puts the kind, the title and the text in a row; the title is empty here, hence the
    // two colons.
    EXPECT_TRUE(prompts.log.last().startsWith(QStringLiteral("warning: : Could not copy ")))
        << prompts.log.last().toStdString();
    // A failed replacement must leave what stood there in place.
    EXPECT_TRUE(QFileInfo(path("chosen/a.tga")).isDir());
}

} // namespace

// Every package the fuzz target starts from or once found is read and unpacked into folders
// that already hold files of its names, and nothing lands outside them (the body checks).
TEST_F(ScenePackage, FuzzCorpusReplays)
{
    const QString work = path("fuzz");
    const int files = VFuzz::replayCorpus(
        QStringLiteral(VISTREL_TEST_DATA "/fuzz/scene_package"),
        [&work](const uint8_t* data, size_t size) { VFuzz::openScenePackage(data, size, work); });
    // A minimum count, so that a missing or empty corpus folder fails the test instead of passing
    // with nothing replayed.
    EXPECT_GE(files, 5);
}
