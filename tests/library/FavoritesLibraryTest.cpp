// Favourite groups: their files written and read, keys kept when items are missing, names
// compared without case, and keys resolved against libraries over scratch folders.
#include "fuzz/VFuzzFavorites.h"
#include "LibraryTestSupport.h"
#include "VFavoriteLibrary.h"
#include "VFavoritesLibrary.h"
#include "VImageLibraryData.h"
#include "VLibraryFolder.h"
#include "VMaterialLibraryItem.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace
{

// Runs favourite groups against real files in a scratch folder. A group holds text keys for each
// kind of item, and resolveItems turns those keys into pointers to the items of the given
// libraries. Tests of what survives a restart build a second VFavoritesLibrary over the same
// folder, so whatever it knows after load() has come from the files. Saved files are compared as
// exact text or searched for a key, which ties the tests to the file format as well as to the
// classes.
class FavoritesLibraryTest : public ::testing::Test
{
  protected:
    QString favorites() const { return dir.path() + "/Favorites"; }
    void SetUp() override { QDir().mkpath(favorites()); }

    // Googletest builds a new fixture object for each test, so no test sees another's group files,
    // and the folder is deleted with the fixture.
    QTemporaryDir dir;
};

// Compared byte for byte: a kind without keys still gets its empty element, and the order of the
// five sections and the four-space indent are part of the expectation.
const QByteArray kEmptyGroup = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<vistrel_favorite>\n"
                               "    <materials/>\n"
                               "    <colors/>\n"
                               "    <textures/>\n"
                               "    <environments/>\n"
                               "    <backplates/>\n"
                               "</vistrel_favorite>\n";

TEST_F(FavoritesLibraryTest, ANewGroupIsAnEmptyFileThatLoadsBack)
{
    VFavoritesLibrary library(favorites());
    QList<VFavoriteLibrary*> announced;
    // Connected before addFavorite, since the signal is expected during that call and a later
    // connection would miss it.
    QObject::connect(&library, &VFavoritesLibrary::newFavoriteLibrary,
                     [&](VFavoriteLibrary* group) { announced << group; });
    VFavoriteLibrary* group = library.addFavorite("Red things", true);
    ASSERT_NE(group, nullptr);
    // No save() comes before this, so addFavorite itself has to write the file.
    EXPECT_EQ(readFile(favorites() + "/Red things.xml"), kEmptyGroup);
    EXPECT_EQ(announced, QList<VFavoriteLibrary*>{group});

    // Names collide in any letter case; nothing is written for a refused name.
    EXPECT_TRUE(library.exists("RED THINGS"));
    // A name given with its .xml ending counts as taken too.
    EXPECT_TRUE(library.exists("red things.xml"));
    EXPECT_EQ(library.addFavorite("red Things", true), nullptr);
    // The refused name must leave no trace: no second signal here and no second group below.
    EXPECT_EQ(announced.size(), 1);
    EXPECT_EQ(library.favorites().size(), 1);

    VFavoritesLibrary again(favorites());
    again.load();
    ASSERT_EQ(again.favorites().size(), 1);
    EXPECT_EQ(again.favorites().front()->name(), "Red things");
    for (int kind = 0; kind < VFavoriteLibrary::KindCount; ++kind)
        EXPECT_TRUE(again.favorites().front()->keys(VFavoriteLibrary::Kind(kind)).isEmpty());
}

TEST_F(FavoritesLibraryTest, FilesAreReadInAnyOrderAndWrittenBackTidy)
{
    // One file with several oddities: backplates come first, materials are split over two
    // sections, M/a.mtl is listed twice, an unknown element sits among the materials, and colors
    // is nested in a wrapper.
    writeFile(favorites() + "/Mixed.xml",
              "<?xml version=\"1.0\"?>\n<vistrel_favorite>\n"
              "<backplates><backplate>B/b.png</backplate></backplates>\n"
              "<materials><material>M/a.mtl</material><material>M/a.mtl</material>"
              "<other>x</other></materials>\n"
              "<wrapper><colors><color>Reds/Dark red</color></colors></wrapper>\n"
              "<materials><material>M/b.mtl</material></materials>\n"
              "</vistrel_favorite>\n");
    // Three files that load() must pass over: XML with another root element, text that is not XML,
    // and the right root element in a file not named .xml. That leaves one group out of four
    // files.
    writeFile(favorites() + "/Foreign.xml", "<colour_groups><group/></colour_groups>\n");
    writeFile(favorites() + "/Broken.xml", "this is no xml");
    writeFile(favorites() + "/notes.txt", "<vistrel_favorite/>");

    VFavoritesLibrary library(favorites());
    library.load();
    ASSERT_EQ(library.favorites().size(), 1);
    VFavoriteLibrary* group = library.favorites().front();
    EXPECT_EQ(group->name(), "Mixed");
    // Both sections are merged in file order and the repeat is dropped: a, a, b gives a, b.
    EXPECT_EQ(group->keys(VFavoriteLibrary::Materials), (QStringList{"M/a.mtl", "M/b.mtl"}));
    EXPECT_EQ(group->keys(VFavoriteLibrary::Colors), QStringList{"Reds/Dark red"});
    EXPECT_EQ(group->keys(VFavoriteLibrary::Backplates), QStringList{"B/b.png"});
    ASSERT_TRUE(group->save());
    // The rewritten file has one section per kind in the fixed order, without the wrapper, the
    // unknown element or the duplicate.
    EXPECT_EQ(readFile(favorites() + "/Mixed.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                    "<vistrel_favorite>\n"
                                                    "    <materials>\n"
                                                    "        <material>M/a.mtl</material>\n"
                                                    "        <material>M/b.mtl</material>\n"
                                                    "    </materials>\n"
                                                    "    <colors>\n"
                                                    "        <color>Reds/Dark red</color>\n"
                                                    "    </colors>\n"
                                                    "    <textures/>\n"
                                                    "    <environments/>\n"
                                                    "    <backplates>\n"
                                                    "        <backplate>B/b.png</backplate>\n"
                                                    "    </backplates>\n"
                                                    "</vistrel_favorite>\n");
}

TEST_F(FavoritesLibraryTest, KeysResolveToLiveItemsAndMissingOnesSurvive)
{
    const QString root = dir.path();
    auto* materials = new VLibraryFolder(root + "/Materials", false, false, false);
    auto* metal = new VLibraryFolder(root + "/Materials/Metal", materials);
    // No file is written for this item; it exists only in the folder tree built here.
    auto* steel = new VMaterialLibraryItem(root + "/Materials/Metal/steel.mtl", metal);
    auto* environments = new VLibraryFolder(root + "/Environments", false, false, false);
    auto* studio = new VLibraryFolder(root + "/Environments/Studio", environments);
    auto* softbox = new VImageLibraryData(root + "/Environments/Studio/Softbox.hdr", studio);
    TestLibrary materialLibrary({materials});
    TestLibrary environmentLibrary({environments});

    VFavoritesLibrary library(favorites());
    VFavoriteLibrary* group = library.addFavorite("Mine", false);
    ASSERT_NE(group, nullptr);
    // The same item twice in one call, and below in two separate calls, must give a single key
    // either way.
    group->addMaterials({steel, steel});
    group->addEnvironments({softbox});
    group->addEnvironments({softbox});
    // The key begins with the name of the library's top folder, so
    // <scratch>/Materials/Metal/steel.mtl becomes Materials/Metal/steel.mtl and the scratch path
    // stays out of the file.
    EXPECT_EQ(group->keys(VFavoriteLibrary::Materials), QStringList{"Materials/Metal/steel.mtl"});
    EXPECT_EQ(group->keys(VFavoriteLibrary::Environments), QStringList{"Environments/Studio/Softbox.hdr"});
    EXPECT_EQ(group->materials().size(), 1);
    ASSERT_TRUE(group->save());

    // A second start: the steel file is gone, the environment is still there.
    VFavoritesLibrary restarted(favorites());
    restarted.load();
    ASSERT_EQ(restarted.favorites().size(), 1);
    VFavoriteLibrary* loaded = restarted.favorites().front();
    // Has to happen before resolveItems, or the steel key would still find its item.
    metal->removeItem(steel);
    VFavoritesLibrary::Sources sources;
    sources.materials = &materialLibrary;
    sources.environments = &environmentLibrary;
    // A key of the wrong kind never resolves: the environment is not a material.
    sources.backplates = &materialLibrary;
    // True is expected even though the steel key finds nothing, so the result does not mean that
    // every key was resolved.
    ASSERT_TRUE(restarted.resolveItems(sources));
    EXPECT_TRUE(loaded->materials().isEmpty());
    EXPECT_EQ(loaded->environments(), QList<VImageLibraryData*>{softbox});
    // Saving while steel is unresolved must write the keys, not just the items found, or one
    // missing file would erase the favourite.
    ASSERT_TRUE(loaded->save());
    EXPECT_TRUE(readFile(loaded->path()).contains("<material>Materials/Metal/steel.mtl</material>"));

    // The item returns: the next resolution finds it.
    auto* back = new VMaterialLibraryItem(root + "/Materials/Metal/steel.mtl", metal);
    // This is a new object under the old path, so the match has to go by key and not by the
    // earlier pointer.
    restarted.resolveItems(sources);
    EXPECT_EQ(loaded->materials(), QList<VMaterialLibraryItem*>{back});

    // Removing an item that is not resolved still removes its key.
    loaded->removeEnvironment(softbox);
    loaded->addEnvironments({softbox});
    // Empties the resolved environments, so the removal below cannot rely on finding softbox among
    // them.
    loaded->setImages(VFavoriteLibrary::Environments, {});
    loaded->removeEnvironment(softbox);
    EXPECT_TRUE(loaded->keys(VFavoriteLibrary::Environments).isEmpty());
    // Only the two top folders are listed, as the others were built with a parent. The loaded
    // group still refers to an item in these trees, so its items must not be used after this.
    qDeleteAll(QList<VLibraryFolder*>{materials, environments});
}

TEST_F(FavoritesLibraryTest, GroupsAreRenamedAndRemovedWithTheirFiles)
{
    VFavoritesLibrary library(favorites());
    VFavoriteLibrary* first = library.addFavorite("First", false);
    VFavoriteLibrary* second = library.addFavorite("Second", false);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->rename("Second")); // the file exists
    ASSERT_TRUE(first->rename("Renamed"));
    EXPECT_EQ(first->name(), "Renamed");
    // Checked together with the old name below: the file must move, not be copied.
    EXPECT_TRUE(QFileInfo::exists(favorites() + "/Renamed.xml"));
    EXPECT_FALSE(QFileInfo::exists(favorites() + "/First.xml"));

    ASSERT_TRUE(library.removeFavorite(second));
    EXPECT_FALSE(QFileInfo::exists(favorites() + "/Second.xml"));
    // The renamed group is still the same object, so pointers to it held elsewhere stay valid.
    EXPECT_EQ(library.favorites(), QList<VFavoriteLibrary*>{first});
    // A file that is already gone keeps its group.
    QFile::remove(first->path());
    // With the file gone the removal reports failure, and the group has to stay listed.
    EXPECT_FALSE(library.removeFavorite(first));
    EXPECT_EQ(library.favorites().size(), 1);
}

// Every group file the favourites' fuzz target starts from or once found is loaded with its
// folder, and what a group read saves loads again with the same keys (the body checks).
TEST_F(FavoritesLibraryTest, FuzzCorpusReplays)
{
    // Requiring at least 1 makes the test fail when the replay returns 0, instead of passing
    // without having checked anything.
    EXPECT_GE(VFuzz::replayCorpus(
                  QStringLiteral(VISTREL_TEST_DATA "/fuzz/favorites"),
                  [this](const uint8_t* data, size_t size) { VFuzz::readFavorites(data, size, dir.path()); }),
              1);
}

} // namespace
