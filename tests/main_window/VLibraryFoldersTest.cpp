// The folders section, the default-folder getters, and creating and repairing the
// library folder tree.
#include "ConfigurationTestSupport.h"

#include "VColorGamma.h"

namespace
{

// One row of the default-folder table. Entries of a VFolderList are written as path, read-only
// flag, default flag, in that order, throughout these tests.
struct DefaultCase {
    const char* name;
    VFolderList folders;
    const char* expected;
};

TEST(VConfigurationDefaultFolder, FirstMarkedElseFirstElseEmpty)
{
    // With two marked entries the first one wins, so /b is chosen over /c. With none marked the
    // first entry serves even though it is read-only: that flag plays no part in the choice.
    const DefaultCase cases[] = {
        {"second marked", {{"/a", false, false}, {"/b", false, true}, {"/c", false, true}}, "/b"},
        {"none marked", {{"/a", true, false}, {"/b", false, false}}, "/a"},
        {"empty list", {}, ""},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VConfigurationContext::defaultFolder(c.folders), QString::fromUtf8(c.expected));
    }
}

// Each list gets a path of its own, so a getter wired to a neighbouring list returns the wrong
// letter. No entry is marked, so each result comes from the rule that falls back to the first
// entry.
TEST_F(ConfigurationTest, GettersReadTheirOwnList)
{
    auto config = make();
    config->materialFolders = {{"/m", false, false}};
    config->environmentFolders = {{"/e", false, false}};
    config->backplateFolders = {{"/b", false, false}};
    config->textureFolders = {{"/t", false, false}};
    config->colorFolders = {{"/c", false, false}};
    config->materialTemplateFolders = {{"/x", false, false}};
    EXPECT_EQ(config->defaultMaterialFolder(), QStringLiteral("/m"));
    EXPECT_EQ(config->defaultEnvironmentFolder(), QStringLiteral("/e"));
    EXPECT_EQ(config->defaultBackplateFolder(), QStringLiteral("/b"));
    EXPECT_EQ(config->defaultTextureFolder(), QStringLiteral("/t"));
    EXPECT_EQ(config->defaultColorFolder(), QStringLiteral("/c"));
    EXPECT_EQ(config->defaultMaterialTemplateFolder(), QStringLiteral("/x"));
}

TEST_F(ConfigurationTest, FoldersSectionIsReadWithItsConversions)
{
    // Puts the odd inputs side by side: a doubled slash, a capitalised "True", and texture entries
    // that are blank, padded or empty. Each of them tests a separate rule of the loader.
    auto config = loadFrom(document("<folders>"
                                    "<screenshot>/r/Renderings</screenshot>"
                                    "<last_open>/some//where/</last_open>"
                                    "<material>/m1</material>"
                                    "<material default=\"true\" readonly=\"true\">/m2</material>"
                                    "<material default=\"True\">/m3</material>"
                                    "<texture>   </texture>"
                                    "<texture readonly=\"true\"> padded </texture>"
                                    "<texture></texture>"
                                    "<masterial_template_folder>/tpl</masterial_template_folder>"
                                    "</folders>"));
    // The screenshot folder is converted to the platform's separators, whereas last_open below is
    // kept character for character, doubled and trailing slashes included.
    EXPECT_EQ(config->screenshotFolder, QDir::toNativeSeparators(QStringLiteral("/r/Renderings")));
    EXPECT_EQ(config->lastOpenFolder, QStringLiteral("/some//where/"));
    // Only the exact text "true" sets a flag, so "True" on /m3 counts as false and a missing
    // attribute does too. The XML names default first, but the entry holds read-only first.
    EXPECT_EQ(config->materialFolders,
              (VFolderList{{"/m1", false, false}, {"/m2", true, true}, {"/m3", false, false}}));
    EXPECT_EQ(config->defaultMaterialFolder(), QStringLiteral("/m2"));
    // Of three texture elements one survives: the blank and the empty one are dropped, while "
    // padded " keeps its spaces, since they could belong to the folder's name.
    EXPECT_EQ(config->textureFolders, (VFolderList{{" padded ", true, false}}));
    // The element name is spelled masterial_template_folder both here and when saving. Existing
    // settings files depend on that exact spelling.
    EXPECT_EQ(config->defaultMaterialTemplateFolder(), QStringLiteral("/tpl"));
    // No resource_root_folder in the file: the root stays at the resource location.
    EXPECT_EQ(config->resourceRootFolder, resources());
}

TEST_F(ConfigurationTest, FolderEntriesAreWrittenWithBothAttributes)
{
    auto config = make();
    // An empty root is left out of the file altogether, as checked below, instead of being written
    // as an empty element.
    config->resourceRootFolder.clear();
    config->backplateFolders = {{"/bp", true, false}};
    config->materialTemplateFolders = {{"/tpl", false, true}};
    ASSERT_TRUE(config->save());
    const QByteArray xml = readFile(configFile());
    // Compared as raw text, so this fixes the attribute order, readonly before default, and
    // requires both attributes even when they are false.
    EXPECT_TRUE(xml.contains("<backplate readonly=\"true\" default=\"false\">/bp</backplate>"));
    EXPECT_TRUE(xml.contains(
        "<masterial_template_folder readonly=\"false\" default=\"true\">/tpl</masterial_template_folder>"));
    EXPECT_FALSE(xml.contains("resource_root_folder"));

    // The saving context had no root, but a new one starts at the resource location, and a file
    // without the element leaves it there.
    auto loaded = make();
    ASSERT_TRUE(loaded->load());
    EXPECT_EQ(loaded->resourceRootFolder, resources());
}

TEST_F(ConfigurationTest, FirstStartCreatesTheLibraryFolders)
{
    // The gamma switch lives outside the configuration object. It starts as the opposite of the
    // configured value, so the last check can pass only if createLibraryFolders() applies the
    // setting.
    VCOLOR::setEnableGammaCorrection(true);
    auto config = make();
    config->colorGammaCorrection = false;
    config->createLibraryFolders();

    const QString root = resources();
    // An empty list receives a single entry for the folder just made, writable and marked as the
    // default.
    EXPECT_EQ(config->materialTemplateFolders, (VFolderList{{root + "/MaterialTemplates", false, true}}));
    EXPECT_EQ(config->colorFolders, (VFolderList{{root + "/Colors", false, true}}));
    EXPECT_EQ(config->animationFolder, root + "/Animations");
    EXPECT_EQ(config->downloadsFolder, root + "/Downloads");
    // The four folders below Downloads are created on disk, but only Downloads itself is kept in
    // the configuration.
    for (const char* folder : {"MaterialTemplates", "Colors", "Animations", "Downloads/Materials",
                               "Downloads/Environments", "Downloads/Textures", "Downloads/Backplates"})
        EXPECT_TRUE(QFileInfo(root + '/' + folder).isDir()) << folder;
    // A start that succeeds must not bother the user; the failing counterpart further down expects
    // exactly one message.
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_FALSE(VCOLOR::isGammaCorrectionEnabled());
}

TEST_F(ConfigurationTest, ExistingListsAreLeftAsTheyAre)
{
    auto config = make();
    // The path does not exist, yet a list that has any entry counts as the user's choice. It is
    // neither replaced nor used as a reason to create a folder.
    config->colorFolders = {{"/nowhere/colors", true, false}};
    // Moving the root separates the two base paths: library folders follow resourceRootFolder,
    // while downloads follow resourceLocation.
    config->resourceRootFolder = path(QStringLiteral("moved"));
    QDir().mkpath(config->resourceRootFolder);
    config->createLibraryFolders();
    EXPECT_EQ(config->colorFolders, (VFolderList{{"/nowhere/colors", true, false}}));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("moved/Colors"))));
    // Downloads stay with the configuration, whatever the root says.
    EXPECT_EQ(config->downloadsFolder, resources() + "/Downloads");
    // The material template list was still empty, so its folder is made under the moved root. The
    // same call therefore skips Colors and creates this one, deciding list by list.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("moved/MaterialTemplates"))).isDir());
}

TEST_F(ConfigurationTest, DownloadsFolderThatCannotBeMadeIsReported)
{
    auto config = make();
    // A file where the folder should go: no permission trick needed, even for root.
    writeFile(path(QStringLiteral("plain-file")), "x");
    // Only the resource location changes. The resource root keeps its usable value, so the
    // downloads folder is the only thing that can fail.
    config->resourceLocation = path(QStringLiteral("plain-file"));
    config->createLibraryFolders();
    // Several subfolders belong under Downloads, but the failure is reported once, not once for
    // each of them.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].severity, VPromptService::Severity::Warning);
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral(
                  "Could not create internal downloads folder: %1\n\nInsufficient permissions to complete "
                  "operation. This will yield problems during runtime until it is fixed.")
                  .arg(path(QStringLiteral("plain-file/Downloads"))));
    // The path is recorded even though the folder could not be made, so the configuration names
    // the same place as the warning.
    EXPECT_EQ(config->downloadsFolder, path(QStringLiteral("plain-file/Downloads")));
}

// The program's own content beside it stocks the resource root on a first start: each shipped
// folder the root lacks is copied whole (empty ones too), and a folder the user already has is
// left exactly as it is, however little it holds.
TEST_F(ConfigurationTest, ShippedContentStocksOnlyTheFoldersTheResourceRootLacks)
{
    // The shipped tree has to be complete before createLibraryFolders() runs, because the copying
    // happens inside that call.
    const QString content = path(QStringLiteral("app/content"));
    writeFile(content + "/Materials/Plastics/Red.mtl", "red plastic");
    writeFile(content + "/Environments/Sky.hdr", "sky");
    QDir().mkpath(content + "/Renderings");
    const QString root = resources();
    // Gives the user an Environments folder with a file of their own. Sky.hdr must not be merged
    // into it, so the listing below expects Mine.hdr alone.
    writeFile(root + "/Environments/Mine.hdr", "mine");

    auto config = make();
    EXPECT_EQ(config->shippedContentFolder(), content);
    config->createLibraryFolders();
    EXPECT_EQ(readFile(root + "/Materials/Plastics/Red.mtl"), "red plastic");
    EXPECT_TRUE(QFileInfo(root + "/Renderings").isDir());
    EXPECT_EQ(QDir(root + "/Environments").entryList(QDir::Files), QStringList{"Mine.hdr"});

    // A later start finds the user's changes and adds nothing back.
    QFile::remove(root + "/Materials/Plastics/Red.mtl");
    // Only the file was deleted, so the Materials folder still exists and is passed over as a
    // whole. The decision is made on the top folder, not on the files within it.
    config->createLibraryFolders();
    EXPECT_FALSE(QFileInfo::exists(root + "/Materials/Plastics/Red.mtl"));
}

TEST_F(ConfigurationTest, RepairLeavesPresentFoldersAlone)
{
    auto config = make();
    const QString root = resources();
    // Short names that differ from the standard ones, so repair cannot succeed by finding a
    // default folder such as Scenes under the root.
    for (const char* folder : {"R", "S", "A", "F", "B", "T", "E", "M", "C", "X"})
        QDir().mkpath(root + '/' + folder);
    config->screenshotFolder = root + "/R";
    config->sceneFolder = root + "/S";
    config->animationFolder = root + "/A";
    config->favoritesFolder = root + "/F";
    // One entry is missing and one is present. A single folder that exists is enough for the whole
    // list to be left alone, so the missing entry must still be there afterwards.
    config->backplateFolders = {{root + "/gone", false, false}, {root + "/B", false, true}};
    config->textureFolders = {{root + "/T", false, false}};
    config->environmentFolders = {{root + "/E", false, false}};
    config->materialFolders = {{root + "/M", false, false}};
    config->colorFolders = {{root + "/C", false, false}};
    config->materialTemplateFolders = {{root + "/X", false, false}};
    const auto backplatesBefore = config->backplateFolders;

    // The result lists the kinds the user still has to locate, so an empty list means nothing is
    // left to ask for.
    EXPECT_TRUE(config->repairMissingFolders().isEmpty());
    EXPECT_EQ(config->sceneFolder, root + "/S");
    EXPECT_EQ(config->backplateFolders, backplatesBefore);
}

TEST_F(ConfigurationTest, RepairFallsBackToTheResourceRoot)
{
    auto config = make();
    const QString root = resources();
    // Backplates is the only standard folder under the root, so it is the only list that can be
    // repaired by falling back.
    QDir().mkpath(root + "/Backplates");
    // A relative "." does exist as a directory, but it is not accepted as a scene folder and is
    // treated like a missing one.
    config->sceneFolder = QStringLiteral(".");
    config->backplateFolders = {{"/a", false, false}, {"/gone", true, true}, {"/c", false, false}};

    const QList<int> missing = config->repairMissingFolders();

    // The fallback path is set even though root/Scenes does not exist, which is why the scene kind
    // also appears among the missing ones below.
    EXPECT_EQ(config->sceneFolder, root + "/Scenes");
    // All three entries are gone, so one new entry replaces the list, writable and default. The
    // read-only flag of the old default /gone is not carried over.
    EXPECT_EQ(config->backplateFolders, (VFolderList{{root + "/Backplates", false, true}}));
    // Favourites are made on the spot; the others must be located by the user.
    EXPECT_TRUE(QFileInfo(root + "/Favorites").isDir());
    // Backplates and favourites are absent from the result: the first was found under the root,
    // the second was created there.
    EXPECT_EQ(
        missing,
        (QList<int>{VConfigurationContext::ScreenshotFolderKind, VConfigurationContext::SceneFolderKind,
                    VConfigurationContext::AnimationFolderKind, VConfigurationContext::TextureFolderKind,
                    VConfigurationContext::EnvironmentFolderKind, VConfigurationContext::MaterialFolderKind,
                    VConfigurationContext::ColorFolderKind,
                    VConfigurationContext::MaterialTemplateFolderKind}));
}

TEST_F(ConfigurationTest, RepairWithoutAResourceRootReportsEveryKindInOrder)
{
    auto config = make();
    // With the root itself missing there is nothing to fall back on and nowhere to create
    // favourites, so those two kinds are reported as well.
    config->resourceRootFolder = path(QStringLiteral("no/such/root"));
    // Plain numbers fix both the values of the folder kinds and the order of the report, which is
    // not ascending. Renumbering the enum or reordering the checks in repairMissingFolders() makes
    // this fail.
    EXPECT_EQ(config->repairMissingFolders(), (QList<int>{0, 4, 6, 9, 1, 2, 3, 5, 7, 8}));
}

} // namespace
