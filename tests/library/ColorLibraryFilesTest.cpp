// The colour library on disk: scanning the colour folders, group files written and read
// back, damaged files skipped with a warning and never overwritten.
#include "ColorTestSupport.h"
#include "VColor.h"
#include "VColorLibrary.h"
#include "VColorLibraryGroup.h"
#include "VColorLibraryItem.h"
#include "fuzz/VFuzzColorLibrary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace
{

// A copy of the fixture: user/ is the default folder, shared/ a read-only second folder.
struct ColorFolders : ::testing::Test {
    ScratchFolder scratch{"vistrel_colors"};
    QString user, shared;

    void SetUp() override
    {
        copyColorFixture(scratch);
        user = qpath(scratch.file("user"));
        shared = qpath(scratch.file("shared"));
    }
    // Both flags are off for user and both on for shared. On a loaded group they show up as
    // read-only and shared, not as locked, because the locked state comes from a byte in the
    // group's own file.
    VColorFolderList folders() const { return {{user, false, false}, {shared, true, true}}; }
    // The caller owns the library, and destroying it saves the writable groups. A test that
    // compares files on disk must therefore reckon with a write when the returned pointer goes out
    // of scope.
    std::unique_ptr<VColorLibrary> scanned() const
    {
        auto library = std::make_unique<VColorLibrary>(folders());
        library->scanFolders();
        return library;
    }
    QString userFile(const QString& name) const { return QDir(user).filePath(name); }
};

// Each entry pairs a file path with its top group, so subgroups do not appear here. The names keep
// the library's own order, which several tests then use as an index.
QStringList topGroupNames(const VColorLibrary& library)
{
    QStringList names;
    for (const auto& file : library.groupFiles())
        names << file.second->name();
    return names;
}

// An empty top group's file, as the format lays it out.
QByteArray emptyGroupFile(const QString& name)
{
    // The parts are the magic (4 bytes), the version (2), the locked byte (1), the name as a byte
    // length (4) plus two bytes per character, then the colour count (4) and the subgroup count
    // (4). For "Colors" that is 4 + 2 + 1 + 4 + 12 + 4 + 4 = 31 bytes.
    return Bytes().u32(0xA0B0F1F1).u16(3).u8(0).text(name).u32(0).u32(0).data;
}

} // namespace

TEST_F(ColorFolders, ScanListsTheGroupFilesOfEachFolderInNameOrderWithTheirFlags)
{
    // The warnings arise during the scan, so the catcher has to exist before scanned() runs.
    CaughtMessages messages;
    auto library = scanned();
    EXPECT_TRUE(library->initialized());
    // Files are sorted by file name, but the names compared here come from inside the files.
    // Paints is stored in Locked.vcl and so stands between Brand.vcl and Old.vcl. The second
    // folder's group follows after those of the first.
    ASSERT_EQ(topGroupNames(*library), (QStringList{"Brand", "Paints", "Old", "Team"}));

    const struct {
        const char* file;
        bool readOnly, locked, shared;
    } expected[] = {
        {"user/Brand.vcl", false, false, false},
        {"user/Locked.vcl", true, true, false}, // the locked byte
        {"user/Old.vcl", false, false, false},  // version 2: no locked byte
        {"shared/Team.vcl", true, false, true}, // the read-only second folder
    };
    // The rows are matched by position, so the table must stay in the order asserted above.
    for (int i = 0; i < 4; ++i) {
        const auto& [path, group] = library->groupFiles()[i];
        EXPECT_EQ(path, qpath(scratch.file(expected[i].file)));
        EXPECT_EQ(group->readOnly(), expected[i].readOnly) << expected[i].file;
        EXPECT_EQ(group->locked(), expected[i].locked) << expected[i].file;
        EXPECT_EQ(group->shared(), expected[i].shared) << expected[i].file;
    }
    // Subgroups carry their top group's flags.
    const VColorLibraryGroup* inner = library->groupFiles()[1].second->groups().value(0);
    // value(0) gives a null pointer when Paints has no subgroup, and the assert stops the test
    // before that pointer is used.
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->locked());
    EXPECT_TRUE(inner->readOnly());

    // The cut-short file is reported; another program's ".vcl" and the text file are not.
    ASSERT_EQ(messages.warnings.size(), 1) << messages.warnings.join('\n').toStdString();
    EXPECT_TRUE(messages.warnings[0].contains("damaged") && messages.warnings[0].contains("Broken.vcl"));
}

TEST_F(ColorFolders, FindItemLooksColoursUpByTheirPathAcrossTheGroups)
{
    auto library = scanned();
    const struct {
        const char* path;
        bool found;
        VColor color;
    } cases[] = {
        {"Brand/Red", true, VColor(1, 0, 0)},
        {"Brand/Greys/Dark/Black", true, VColor(0, 0, 0)},
        {"Paints/Inner/Cream", true, VColor(1.0f, 0.95f, 0.8f)},
        {"Old/Olive", true, VColor(0.5f, 0.5f, 0)},
        {"Team/Orange", true, VColor(1, 0.5f, 0)},
        {"brand/red", false, {}},   // paths compare case-sensitively
        {"Broken/One", false, {}},  // the damaged file is skipped whole
        {"Brand/Greys", false, {}}, // a group
    };
    for (const auto& c : cases) {
        const VColorLibraryItem* item = library->findItem(c.path);
        // This asserts rather than expects, because a missing colour would leave nothing to
        // compare and an unexpected one would contradict the row.
        ASSERT_EQ(item != nullptr, c.found) << c.path;
        if (item) {
            EXPECT_EQ(item->path(), c.path);
            EXPECT_EQ(item->color(), c.color) << c.path;
        }
    }
    // Group names are matched without regard to case here, unlike the colour paths above: "paints"
    // finds Paints although "brand/red" finds nothing.
    EXPECT_TRUE(library->hasGroup("paints"));
    EXPECT_FALSE(library->hasGroup("Inner")); // only top groups
}

TEST_F(ColorFolders, ASavedColourIsReadBackByTheNextScan)
{
    {
        auto library = scanned();
        // findItem returns colours only, so the subgroup is reached through a colour already in
        // it.
        VColorLibraryGroup* greys = library->findItem("Brand/Greys/Mid")->group();
        greys->addColor("Teal", VColor(0, 0.5f, 0.5f));
        // Index 2 is Old, whose file is still in version 2. The new subgroup must survive the
        // change to version 3 on saving.
        library->groupFiles()[2].second->addGroup("New")->addColor("Sky", VColor(0.4f, 0.7f, 1));
        // No explicit save: the library saves when it is destroyed.
    }
    // The first library is gone by now, and its groups and colours with it. Whatever is found from
    // here on was read from the files.
    auto again = scanned();
    ASSERT_EQ(topGroupNames(*again), (QStringList{"Brand", "Paints", "Old", "Team"}));
    const VColorLibraryItem* teal = again->findItem("Brand/Greys/Teal");
    ASSERT_NE(teal, nullptr);
    EXPECT_EQ(teal->color(), VColor(0, 0.5f, 0.5f));
    const VColorLibraryItem* sky = again->findItem("Old/New/Sky");
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->color(), VColor(0.4f, 0.7f, 1));
    const VColorLibraryGroup* greys = again->findItem("Brand/Greys/Mid")->group();
    // Mid was there before and Teal was added, so there are two, and the new colour keeps its
    // place at the end after the round trip.
    EXPECT_EQ(greys->items().size(), 2);
    EXPECT_EQ(greys->items().last(), teal);
}

TEST_F(ColorFolders, SavingRewritesWritableGroupsOnlyAndLeavesOtherFilesAlone)
{
    // Four of these must not be written at all: one is damaged, one locked, one foreign, one in
    // the read-only folder. Brand.vcl is writable and already in version 3, so writing it again
    // has to give the same bytes.
    const QStringList untouched{userFile("Broken.vcl"), userFile("Locked.vcl"), userFile("notes.vcl"),
                                userFile("Brand.vcl"), QDir(shared).filePath("Team.vcl")};
    QList<QByteArray> before;
    for (const QString& path : untouched)
        before << readBytes(path);
    {
        auto library = scanned();
        // The files are compared only after this block ends, so the check covers both this save
        // and the one made when the library is destroyed.
        library->saveAll();
    }
    for (qsizetype i = 0; i < untouched.size(); ++i)
        EXPECT_EQ(readBytes(untouched[i]), before[i]) << untouched[i].toStdString();
    // The version 2 file is written as version 3 with the locked byte.
    const QByteArray oldAsVersion3 =
        Bytes().u32(0xA0B0F1F1).u16(3).u8(0).text("Old").u32(1).color("Olive", 0.5f, 0.5f, 0).u32(0).data;
    EXPECT_EQ(readBytes(userFile("Old.vcl")), oldAsVersion3);
    EXPECT_FALSE(QFileInfo::exists(userFile("Colors.vcl"))); // groups were found: no new one
}

TEST_F(ColorFolders, ReloadSavesAndScansAgainWithoutListingAnyGroupTwice)
{
    auto library = scanned();
    // The new name exists only in memory at this point. reload() has to save before it reads the
    // folders again, or the old name would come back from the file.
    library->findItem("Brand/Red")->setName("Crimson");
    library->scanFolders(); // a second scan changes nothing
    EXPECT_EQ(library->groupFiles().size(), 4);
    library->reload();
    EXPECT_EQ(topGroupNames(*library), (QStringList{"Brand", "Paints", "Old", "Team"}));
    // The colour is looked up afresh because the groups have been read again. A pointer taken
    // before reload() should not be relied on.
    EXPECT_NE(library->findItem("Brand/Crimson"), nullptr);
    EXPECT_EQ(library->findItem("Brand/Red"), nullptr);
}

TEST(ColorLibraryFiles, WithoutGroupFilesTheGroupColorsIsCreatedAsA31ByteFile)
{
    ScratchFolder scratch("vistrel_colors");
    scratch.write("notes.vcl", "another program's file");
    VColorLibrary library({{qpath(scratch.folder()), false, false}});
    CaughtMessages messages;
    library.scanFolders();
    EXPECT_TRUE(messages.warnings.isEmpty()) << messages.warnings.join('\n').toStdString();
    ASSERT_EQ(topGroupNames(library), QStringList{"Colors"});
    const QString file = qpath(scratch.file("Colors.vcl"));
    EXPECT_EQ(library.groupFiles()[0].first, file);
    // The file is read while the library is still alive, so it was written when the group was
    // created and not by the save on destruction.
    const QByteArray bytes = readBytes(file);
    EXPECT_EQ(bytes.size(), 31);
    EXPECT_EQ(bytes, emptyGroupFile("Colors"));
}

TEST(ColorLibraryFiles, AFileInTheWayOfANewGroupIsNeverEmptied)
{
    ScratchFolder scratch("vistrel_colors");
    // This file lacks the group magic, so the scan finds no group in the folder and falls back to
    // creating Colors. The obvious file name for it is already taken.
    const QString theirs = qpath(scratch.write("Colors.vcl", "another program's file"));
    VColorLibrary library({{qpath(scratch.folder()), false, false}});
    library.scanFolders();
    ASSERT_EQ(topGroupNames(library), QStringList{"Colors"});
    // Only the file name gets the number; the group itself is still called Colors.
    EXPECT_EQ(library.groupFiles()[0].first, qpath(scratch.file("Colors 2.vcl")));
    EXPECT_EQ(readBytes(theirs), "another program's file");
}

TEST(ColorLibraryFiles, DamagedGroupFilesAreReportedSkippedAndKept)
{
    // These 7 bytes (magic, version 3, not locked) are valid, so each case built on them fails
    // because of what follows the header.
    const QByteArray head = Bytes().u32(0xA0B0F1F1).u16(3).u8(0).data;
    // Levels 0 to 298 announce one subgroup each and level 299 announces none. The data therefore
    // ends exactly where it should, and only the depth is left as a reason to refuse it.
    Bytes deep;
    deep.data = head;
    // Well formed, but each group holds one subgroup, 300 levels deep: far deeper than allowed.
    for (int level = 0; level < 300; ++level)
        deep.text("g").u32(0).u32(level < 299 ? 1 : 0);
    // The counts and lengths are wrong in different ways. A name length of 3 cannot hold 16-bit
    // characters; 0xFFFFFFF0 colours are announced where a single one follows; the cut record has
    // one component instead of three; and two subgroups are announced where only S is present.
    // Each must be noticed without reading past the end of the data.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut in the magic", QByteArray("\xA0\xB0", 2)},
        {"cut after the header", head},
        {"cut in the name", head + Bytes().u32(12).u16('C').data},
        {"odd name length", head + Bytes().u32(3).data + "abc" + Bytes().u32(0).u32(0).data},
        {"a colour count beyond the file", head + Bytes().text("G").u32(0xFFFFFFF0).color("a", 0, 0, 0).data},
        {"a colour record cut short", head + Bytes().text("G").u32(1).text("a").f32(1).data},
        {"subgroups missing", head + Bytes().text("G").u32(0).u32(2).text("S").u32(0).u32(0).data},
        {"nesting too deep", deep.data},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps the Colors.vcl created by one case from being found by
        // the next, which would then need no fallback group.
        ScratchFolder scratch("vistrel_colors");
        const QString bad = qpath(scratch.file("Bad.vcl"));
        writeBytes(bad, c.bytes);
        CaughtMessages messages;
        {
            // The library lives in its own block so that its save on destruction is over before
            // the warnings are counted and Bad.vcl is compared.
            VColorLibrary library({{qpath(scratch.folder()), false, false}});
            library.scanFolders();
            // Only the fallback group; the damaged file is not among the groups.
            EXPECT_EQ(topGroupNames(library), QStringList{"Colors"}) << c.what;
            EXPECT_EQ(library.groupFiles().value(0).first, qpath(scratch.file("Colors.vcl"))) << c.what;
        }
        // Exactly one warning is allowed: the file is reported by the scan and not again by the
        // save.
        ASSERT_EQ(messages.warnings.size(), 1) << c.what;
        EXPECT_TRUE(messages.warnings[0].contains("damaged") && messages.warnings[0].contains("Bad.vcl"))
            << c.what;
        EXPECT_EQ(readBytes(bad), c.bytes) << c.what;
    }
}

TEST(ColorLibraryFiles, ANewGroupsFileStaysInItsFolderAndIsNotHidden)
{
    ScratchFolder scratch("vistrel_colors");
    VColorLibrary library({{qpath(scratch.folder()), false, false}});
    const struct {
        const char* name;
        const char* file;
    } cases[] = {{"Reds", "Reds.vcl"}, {"../Escaped", "_._Escaped.vcl"}, {".hidden", "_hidden.vcl"}};
    for (const auto& c : cases) {
        // No scan comes first; createGroup works on a library that was only constructed.
        VColorLibraryGroup* group = library.createGroup(c.name);
        ASSERT_NE(group, nullptr) << c.name;
        // The group keeps the name as given and only the file name is changed. In "../Escaped" the
        // leading dot and the slash become underscores, which gives "_._Escaped"; the second dot
        // may stay because it no longer leads out of the folder or hides the file.
        EXPECT_EQ(group->name(), c.name);
        EXPECT_EQ(library.groupFiles().last().first, qpath(scratch.file(c.file)));
        EXPECT_EQ(readBytes(qpath(scratch.file(c.file))), emptyGroupFile(c.name));
    }
    // Every new group is found again by the next scan under its own name.
    VColorLibrary again({{qpath(scratch.folder()), false, false}});
    again.scanFolders();
    // The scan lists the groups sorted, not in the order they were made: Reds was created first
    // and comes last.
    EXPECT_EQ(topGroupNames(again), (QStringList{"../Escaped", ".hidden", "Reds"}));
}

TEST(ColorLibraryFiles, RemovingATopGroupDeletesItsFileAtOnce)
{
    ScratchFolder scratch("vistrel_colors");
    VColorLibrary library({{qpath(scratch.folder()), false, false}});
    VColorLibraryGroup* reds = library.createGroup("Reds");
    VColorLibraryGroup* blues = library.createGroup("Blues");
    // This group lives on the stack and does not belong to the library, so removeGroup must refuse
    // it instead of deleting it.
    VColorLibraryGroup stranger("Stranger");
    EXPECT_FALSE(library.removeGroup(&stranger));
    EXPECT_FALSE(library.removeGroup(reds->addGroup("Sub"))); // not a top group
    EXPECT_TRUE(library.removeGroup(reds));
    // The library still exists here, so the file was deleted by removeGroup itself and not at a
    // later save.
    EXPECT_FALSE(QFileInfo::exists(qpath(scratch.file("Reds.vcl"))));
    EXPECT_EQ(topGroupNames(library), QStringList{"Blues"});
    // Removing one group leaves the others where they are in memory; the pointer to Blues taken
    // earlier is still valid.
    EXPECT_EQ(library.groupFiles()[0].second, blues);
}

TEST_F(ColorFolders, ReadOnlyTopGroupsAreNeitherRemovedNorDeletedFromDisk)
{
    auto library = scanned();
    const struct {
        const char* file;
        const char* group;
    } cases[] = {{"user/Locked.vcl", "Paints"}, {"shared/Team.vcl", "Team"}};
    for (const auto& c : cases) {
        const QString path = qpath(scratch.file(c.file));
        const QByteArray before = readBytes(path);
        VColorLibraryGroup* group = nullptr;
        // The group is searched by its path because the file name does not tell the group's name,
        // as Locked.vcl with Paints shows.
        for (const auto& file : library->groupFiles())
            if (file.first == path)
                group = file.second;
        ASSERT_NE(group, nullptr) << c.file;
        ASSERT_TRUE(group->readOnly());
        EXPECT_FALSE(library->removeGroup(group)) << c.file;
        EXPECT_EQ(readBytes(path), before) << c.file;
        EXPECT_EQ(group->name(), c.group); // still the library's, not deleted
    }
    EXPECT_EQ(topGroupNames(*library), (QStringList{"Brand", "Paints", "Old", "Team"}));
}

TEST(ColorLibraryFiles, NoFolderMeansAWarningAndNoGroups)
{
    // An empty folder list is accepted by the constructor; the warning comes from the scan.
    VColorLibrary library({});
    CaughtMessages messages;
    library.scanFolders();
    EXPECT_EQ(messages.warnings, QStringList{"No color library folder defined."});
    EXPECT_TRUE(library.groupFiles().isEmpty());
    // A top group needs a file, and without a folder there is no place for one, so the result is
    // null and callers have to check it.
    EXPECT_EQ(library.createGroup("Colors"), nullptr);
}

TEST(ColorLibraryFiles, AGroupThatCannotBeWrittenIsReportedAndKeptInMemory)
{
    ScratchFolder scratch("vistrel_colors");
    const QString folder = qpath(scratch.file("gone"));
    // The folder must exist during the scan so that the Colors group is created with its file. It
    // is removed only afterwards, which makes the next save fail.
    QDir().mkpath(folder);
    VColorLibrary library({{folder, false, false}});
    library.scanFolders();
    // On an empty list value(0) gives a pair with a null group, which the assert below catches.
    VColorLibraryGroup* colors = library.groupFiles().value(0).second;
    ASSERT_NE(colors, nullptr);
    colors->addColor("Kept", VColor(0.2f, 0.3f, 0.4f));
    QDir(folder).removeRecursively();
    CaughtMessages messages;
    library.saveAll();
    ASSERT_EQ(messages.warnings.size(), 1);
    EXPECT_EQ(messages.warnings[0],
              "Failed to open \"" + QDir(folder).filePath("Colors.vcl") + "\" for writing.");
    // A failed save must not drop the group: its colours are still in memory and can be saved
    // later.
    EXPECT_NE(library.findItem("Colors/Kept"), nullptr);
}

// Every group file and package the colour library's fuzz target starts from or once found is
// read, and what was read is written back and reads again as large (the body checks).
TEST(ColorLibraryFiles, FuzzCorpusReplays)
{
    // Corpus files may be damaged and cause warnings, which this test does not examine.
    CaughtMessages quiet;
    ScratchFolder scratch{"vistrel_color_fuzz"};
    const QString folder = qpath(scratch.folder());
    // The result must reach 6, so a run that finds no corpus fails instead of passing without
    // having read anything.
    EXPECT_GE(VFuzz::replayCorpus(
                  QStringLiteral(VISTREL_TEST_DATA "/fuzz/color_library"),
                  [&folder](const uint8_t* data, size_t size) { VFuzz::readColorFiles(data, size, folder); }),
              6);
}
