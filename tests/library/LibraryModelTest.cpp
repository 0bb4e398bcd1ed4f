// The library model over scratch folders: folder names and library paths, searches, renames
// and moves on disk, entry lists and removal.
#include "LibraryTestSupport.h"
#include "VLibraryFolder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace
{

// Scope guard that makes directory renames fail while it lives: it swaps the static hook
// VLibraryFolder::directoryRename for one that returns false, and puts the earlier hook back on
// destruction. The hook is shared by the whole process, so a test that needs a working rename must
// do it before declaring one of these.
struct RenameRefused {
    RenameRefused()
    {
        VLibraryFolder::directoryRename = [](const QString&, const QString&) { return false; };
    }
    ~RenameRefused() { VLibraryFolder::directoryRename = saved; }
    // The initialiser runs before the constructor body, so this holds the hook from before the
    // swap. Reading it after the assignment would restore the refusing function and break later
    // tests.
    VLibraryFolder::DirectoryRename saved = VLibraryFolder::directoryRename;
};

// The directory "Metal.old" gets the name "Metal", and library paths are joined from such names,
// not from the directories on disk. The entry's own file name keeps its extension.
TEST(LibraryFolder, NameStopsAtTheFirstDotAndLibraryPathsStartAtTheTopFolder)
{
    QTemporaryDir dir;
    VLibraryFolder top(dir.filePath("Materials"), false, false, false);
    auto* metal = new VLibraryFolder(dir.filePath("Materials/Metal.old"), &top);
    auto* steel = new TestItem(dir.filePath("Materials/Metal.old/steel.mtl"), metal);
    EXPECT_EQ(metal->name(), "Metal");
    EXPECT_EQ(metal->relativePath(), "Materials/Metal");
    EXPECT_EQ(steel->libraryPath(), "Materials/Metal/steel.mtl");
    EXPECT_EQ(steel->displayPath(), "steel.mtl");
    // Lookup goes by the shortened names, so the path as spelled on disk finds nothing.
    EXPECT_EQ(top.findItem("Materials/Metal/steel.mtl"), steel);
    EXPECT_EQ(top.findItem("Materials/Metal.old/steel.mtl"), nullptr);
}

TEST(LibraryFolder, SubFoldersTakeTheParentsFlags)
{
    // Flags of both values are passed, so a child that set them all alike, whatever its parent
    // has, would fail.
    VLibraryFolder top("/lib/Shared", true, true, false);
    VLibraryFolder* child = top.childFolder("Wood");
    EXPECT_TRUE(child->readOnly);
    EXPECT_TRUE(child->extraFolder);
    EXPECT_FALSE(child->downloads);
    EXPECT_EQ(child->path(), "/lib/Shared/Wood");
    EXPECT_EQ(top.childFolder("Wood"), child); // made once
}

// Two folders are named X: one inside A, one directly under Top. A was added first, so the
// recursive search goes down into A and meets its X before it reaches the direct child. Without
// recursion only Top's own children count, and the direct one is found.
TEST(LibraryFolder, RecursiveFindSearchesTheFirstChildsSubtreeBeforeLaterChildren)
{
    VLibraryFolder top("/lib/Top", false, false, false);
    auto* first = new VLibraryFolder("/lib/Top/A", &top);
    auto* grandchild = new VLibraryFolder("/lib/Top/A/X", first);
    auto* direct = new VLibraryFolder("/lib/Top/X", &top);
    const struct {
        bool recursive;
        VLibraryFolder* expected;
    } cases[] = {{true, grandchild}, {false, direct}};
    for (const auto& c : cases)
        EXPECT_EQ(top.findChild("X", c.recursive), c.expected) << c.recursive;
    EXPECT_EQ(top.findChild("/lib/Top/A/X", true), grandchild); // a whole path matches too
    EXPECT_EQ(top.findChild("Y", true), nullptr);
}

TEST(LibraryFolder, RenameMovesTheDirectoryAndRewritesEveryPathBelow)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // The files are put on disk first and the model is then built by hand to match, because the
    // constructors used here take paths and the test needs both sides to agree before the rename.
    writeFile(root + "/Lib/Metal/steel.mtl", "s");
    writeFile(root + "/Lib/Metal/Old/iron.mtl", "i");
    VLibraryFolder top(root + "/Lib", false, false, false);
    auto* metal = new VLibraryFolder(root + "/Lib/Metal", &top);
    auto* old = new VLibraryFolder(root + "/Lib/Metal/Old", metal);
    auto* steel = new TestItem(root + "/Lib/Metal/steel.mtl", metal);
    auto* iron = new TestItem(root + "/Lib/Metal/Old/iron.mtl", old);

    // The argument is a bare name, not a path: the last part changes and the parent directory
    // stays. It is an ASSERT because the checks below make no sense if the move failed.
    ASSERT_TRUE(metal->rename("Alloys"));
    EXPECT_EQ(metal->path(), root + "/Lib/Alloys");
    EXPECT_EQ(old->path(), root + "/Lib/Alloys/Old");
    EXPECT_EQ(steel->filePath(), root + "/Lib/Alloys/steel.mtl");
    EXPECT_EQ(iron->filePath(), root + "/Lib/Alloys/Old/iron.mtl");
    // Reading through the model's new path ties the two sides together: the path in memory must be
    // where the file now lies.
    EXPECT_EQ(readFile(iron->filePath()), "i");
    EXPECT_FALSE(QFileInfo::exists(root + "/Lib/Metal"));

    // A failed rename changes nothing in memory.
    RenameRefused refused;
    // "Metal" is free again on disk after the first rename, so the refusal can only come from the
    // hook.
    EXPECT_FALSE(metal->rename("Metal"));
    EXPECT_EQ(steel->filePath(), root + "/Lib/Alloys/steel.mtl");
}

// With the rename refused, moveFolder has to copy the tree and then remove the source. The move is
// all or nothing: either the whole folder is at the destination and the source is gone, or the
// source is intact and no destination folder is left behind.
TEST(LibraryFolder, CopyFallbackKeepsTheSourceWhenAnyFileCannotBeCopied)
{
    const struct {
        const char* label;
        bool brokenLink;
        bool moved;
    } cases[] = {{"every file copies", false, true}, {"a dangling link", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString root = dir.path();
        writeFile(root + "/From/Wood/oak.mtl", "oak");
        writeFile(root + "/From/Wood/Dark/ebony.mtl", "ebony");
        if (c.brokenLink) {
            // The link's target is never written, so the folder lists an entry that cannot be read
            // and the copy fails part of the way through.
            ASSERT_TRUE(QFile::link(root + "/nowhere.mtl", root + "/From/Wood/gone.mtl"));
        }
        // The destination directory has to exist; without it the good case could fail for a reason
        // the table does not describe.
        QDir().mkpath(root + "/To");
        VLibraryFolder from(root + "/From", false, false, false);
        auto* wood = new VLibraryFolder(root + "/From/Wood", &from);
        VLibraryFolder to(root + "/To", false, false, false);

        // Declared inside the loop, so the real hook is back before the next case sets up its
        // files.
        RenameRefused refused;
        EXPECT_EQ(to.moveFolder(wood), c.moved);
        // The nested file is the one checked, since a copy or removal that stopped at the top
        // level would miss it.
        EXPECT_EQ(QFileInfo::exists(root + "/From/Wood/Dark/ebony.mtl"), !c.moved);
        EXPECT_EQ(QFileInfo::exists(root + "/To/Wood"), c.moved);
        if (c.moved) {
            EXPECT_EQ(readFile(root + "/To/Wood/oak.mtl"), "oak");
            EXPECT_EQ(readFile(root + "/To/Wood/Dark/ebony.mtl"), "ebony");
        }
    }
}

// The move falls back to copying here too, but now the destination cannot be created at all. A
// file in the directory's place fails whatever rights the test runs with, which a directory
// without write permission would not do for an administrator.
TEST(LibraryFolder, ReadOnlyDestinationRefusesTheCopy)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + "/From/Wood/oak.mtl", "oak");
    // A plain file where the destination directory should be: nothing can be made inside it.
    writeFile(root + "/To", "not a folder");
    VLibraryFolder from(root + "/From", false, false, false);
    auto* wood = new VLibraryFolder(root + "/From/Wood", &from);
    VLibraryFolder to(root + "/To", false, false, false);
    RenameRefused refused;
    EXPECT_FALSE(to.moveFolder(wood));
    EXPECT_EQ(readFile(root + "/From/Wood/oak.mtl"), "oak");
}

// Covers the move within one library with the real rename: the folder changes parent, and the
// paths of its entries follow.
TEST(LibraryFolder, DroppedFolderIsReparentedWithItsPaths)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + "/Lib/Wood/oak.mtl", "oak");
    // This folder holds no file, so writeFile does not create its directory as it does for Wood.
    QDir().mkpath(root + "/Lib/Natural");
    VLibraryFolder top(root + "/Lib", false, false, false);
    auto* wood = new VLibraryFolder(root + "/Lib/Wood", &top);
    auto* natural = new VLibraryFolder(root + "/Lib/Natural", &top);
    auto* oak = new TestItem(root + "/Lib/Wood/oak.mtl", wood);
    // The destination comes first and the moved folder second; swapping them would try to put
    // Natural inside Wood.
    ASSERT_TRUE(VLibraryFolder::moveFolderTo(natural, wood));
    EXPECT_EQ(wood->parentFolder(), natural);
    // The old parent must let go of the folder, or it would be listed under two parents.
    EXPECT_EQ(top.children(), QList<VLibraryFolder*>{natural});
    EXPECT_EQ(oak->filePath(), root + "/Lib/Natural/Wood/oak.mtl");
    EXPECT_EQ(readFile(oak->filePath()), "oak");
    EXPECT_EQ(oak->libraryPath(), "Lib/Natural/Wood/oak.mtl");
}

TEST(AbstractLibrary, ItemsListConfiguredFoldersBeforeTheDownloadsFolderDepthFirst)
{
    VLibraryFolder a("/lib/A", false, false, false);
    VLibraryFolder b("/lib/B", false, true, false);
    auto* a1 = new TestItem("/lib/A/1.mtl", &a);
    auto* sub = new VLibraryFolder("/lib/A/Sub", &a);
    auto* a2 = new TestItem("/lib/A/Sub/2.mtl", sub);
    auto* a3 = new TestItem("/lib/A/3.mtl", &a); // own entries come before the sub-folder's
    auto* b1 = new TestItem("/lib/B/1.mtl", &b);
    // The configured folders are locals declared before the library, so they outlive it.
    TestLibrary library({&a, &b});
    auto* downloads = new VLibraryFolder("/dl/Materials", false, false, true);
    auto* d1 = new TestItem("/dl/Materials/d.mtl", downloads);
    library.setRootFolder(downloads);

    EXPECT_EQ(library.folders(), (QList<VLibraryFolder*>{&a, &b, downloads}));
    // Traced: A gives its own 1 and 3, then Sub's 2; B gives its 1; the downloads folder's entry
    // comes last.
    EXPECT_EQ(library.items(), (VLibraryItemList{a1, a3, a2, b1, d1}));
    EXPECT_EQ(library.items(&a), (VLibraryItemList{a1, a3, a2}));
    // The library path starts at the last part of the root's directory, so "/dl/Materials"
    // contributes "Materials".
    EXPECT_EQ(library.findItem("Materials/d.mtl"), d1);
}

TEST(AbstractLibrary, RemoveFolderAnnouncesOnlyItsOwnEntries)
{
    VLibraryFolder top("/lib/Top", false, false, false);
    auto* metal = new VLibraryFolder("/lib/Top/Metal", &top);
    auto* steel = new TestItem("/lib/Top/Metal/steel.mtl", metal);
    auto* iron = new TestItem("/lib/Top/Metal/iron.mtl", metal);
    auto* rusty = new VLibraryFolder("/lib/Top/Metal/Rusty", metal);
    new TestItem("/lib/Top/Metal/Rusty/old.mtl", rusty);
    TestLibrary library({&top});
    // A list of lists, so that the number of announcements is checked along with their contents.
    QList<VLibraryItemList> announced;
    QObject::connect(&library, &VAbstractLibrary::removeImages,
                     [&](const VLibraryItemList& items) { announced.append(items); });

    EXPECT_TRUE(library.removeFolder(metal));
    // One announcement with steel and iron in the order they were added. The entry in Rusty is
    // left out, although that folder goes away together with its parent.
    EXPECT_EQ(announced, QList<VLibraryItemList>{(VLibraryItemList{steel, iron})});
    EXPECT_TRUE(top.children().isEmpty());
    EXPECT_FALSE(library.removeFolder(metal)); // nowhere in the tree any more
    // Removal only detaches the folder, so the caller has to delete it.
    delete metal;
}

// Name order ignores case: A, b, C. Plain character order would put C before b. The model has no
// sub-folders here, so the list must come from the directories on disk.
TEST(AbstractLibrary, FolderPathsListEachDirectoryBeforeItsOwnInNameOrder)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* sub : {"b", "A/z", "A/y", "C"})
        QDir().mkpath(root + "/" + sub);
    writeFile(root + "/A/file.mtl", "x"); // files are not listed
    VLibraryFolder top(root, false, false, false);
    TestLibrary library({&top});
    EXPECT_EQ(library.folderPaths(),
              (QStringList{root, root + "/A", root + "/A/y", root + "/A/z", root + "/b", root + "/C"}));
}

TEST(AbstractLibrary, PruneDeletesSubFoldersWhoseDirectoryIsGone)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir().mkpath(root + "/Top/Kept");
    VLibraryFolder top(root + "/Top", false, false, false);
    auto* kept = new VLibraryFolder(root + "/Top/Kept", &top);
    // This folder exists in the model only. No pointer to it is kept, because pruning deletes the
    // object.
    new VLibraryFolder(root + "/Top/Gone", &top);
    TestLibrary library({&top});
    library.pruneMissingFolders(library.folders());
    EXPECT_EQ(top.children(), QList<VLibraryFolder*>{kept});
}

} // namespace
