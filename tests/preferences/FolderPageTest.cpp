/*
 * Tests the folder preferences page, which has two modes: all folders below one root, or each
 * folder set on its own. Building the page already works on the configuration: it derives the root
 * from the stored folders, picks the mode and fills in empty folders. Later edits stay on the page
 * until apply, which stores them, creates the output folders and asks about a restart. The tests
 * lay out folders in the configuration, build the page, then check its widgets, the configuration,
 * the prompts and the disk.
 */
#include "PreferencesTestSupport.h"
#include "VFolderPage.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace
{

class FolderPage : public PreferencesTest
{
  protected:
    // Every folder of the configuration under `parent`, each list with its one default entry.
    void placeEverythingUnder(const QString& parent)
    {
        // Uses native separators, as the page's root detection is tested with paths in the form
        // the platform shows.
        auto under = [&](const char* name) { return QDir::toNativeSeparators(QDir(parent).filePath(name)); };
        config->screenshotFolder = under("Renderings");
        config->sceneFolder = under("Scenes");
        config->animationFolder = under("Animations");
        // The entry fields are path, read-only and default, so this is a writable default folder.
        config->textureFolders = {{under("Textures"), false, true}};
        config->backplateFolders = {{under("Backplates"), false, true}};
        config->environmentFolders = {{under("Environments"), false, true}};
        config->materialFolders = {{under("Materials"), false, true}};
        config->materialTemplateFolders = {{under("MaterialTemplates"), false, true}};
        config->colorFolders = {{under("Colors"), false, true}};
    }
    static QLineEdit* edit(VFolderPage& page, const char* name) { return page.findChild<QLineEdit*>(name); }
};

TEST_F(FolderPage, EverythingUnderOneParentOpensInAllFoldersModeWithThatRoot)
{
    const QString parent = folder("P");
    placeEverythingUnder(parent);
    VFolderPage page(context);
    EXPECT_TRUE(page.allFoldersRadio()->isChecked());
    // The root was never set by the test; the page found it as the common parent while it was
    // being built.
    EXPECT_EQ(config->resourceRootFolder, parent);
    EXPECT_EQ(edit(page, "Resources")->text(), parent);
    EXPECT_TRUE(edit(page, "Resources")->isEnabled());
    EXPECT_FALSE(edit(page, "Materials")->isEnabled());
    EXPECT_EQ(edit(page, "Materials")->text(), parent + "/Materials");
}

// Any one of these departures from the root layout opens the page customised.
TEST_F(FolderPage, ListsThatLeaveTheRootOpenInCustomizeMode)
{
    const QString parent = folder("P");
    // The first departure adds a second entry, which counts even though it lies under the same
    // parent. The second moves the default entry of a list elsewhere. The third keeps the expected
    // name Scenes but puts it under another parent.
    const std::vector<std::function<void(VConfigurationContext&)>> departures = {
        [&](VConfigurationContext& c) {
            c.materialFolders.append({parent + "/More", true, false});
        },
        [&](VConfigurationContext& c) {
            c.colorFolders = {{folder("elsewhere"), false, true}};
        },
        [&](VConfigurationContext& c) { c.sceneFolder = folder("elsewhere/Scenes"); },
    };
    for (size_t i = 0; i < departures.size(); ++i) {
        SCOPED_TRACE(i);
        // The configuration is shared by all rounds, so the full layout is restored first and each
        // round tests one departure alone.
        placeEverythingUnder(parent);
        departures[i](*config);
        VFolderPage page(context);
        EXPECT_TRUE(page.customizeFoldersRadio()->isChecked());
        EXPECT_FALSE(edit(page, "Resources")->isEnabled());
        EXPECT_TRUE(edit(page, "Materials")->isEnabled());
    }
}

TEST_F(FolderPage, TheLastOutputFolderDecidesTheRoot)
{
    placeEverythingUnder(folder("P"));
    // The three output folders name three different parents, A, B and C. The animation folder
    // wins, so the root is C.
    config->screenshotFolder = folder("A/Renderings");
    config->sceneFolder = folder("B/Scenes");
    config->animationFolder = folder("C/Animations");
    VFolderPage page(context);
    EXPECT_EQ(config->resourceRootFolder, path("C"));
}

TEST_F(FolderPage, EmptyFoldersAreFilledInUnderTheRootEvenWhenCancelled)
{
    // Only the screenshot folder is set among the output folders, so its parent R becomes the
    // root; the empty ones after it do not override that. The scene folder is then filled in as
    // R/Scenes.
    config->screenshotFolder = folder("R/Renderings");
    config->sceneFolder.clear();
    config->animationFolder.clear();
    config->materialFolders.clear();
    {
        VFolderPage page(context);
        // Filling in happens while the page is built, so cancelling does not undo it.
        page.cancel();
    }
    EXPECT_EQ(config->sceneFolder, path("R/Scenes"));
    ASSERT_EQ(config->materialFolders.size(), 1);
    EXPECT_EQ(config->materialFolders[0].path, path("R/Materials"));
    EXPECT_FALSE(config->materialFolders[0].readOnly);
    // An empty list receives one writable entry marked as default, which keeps the rule that a
    // list has one default folder.
    EXPECT_TRUE(config->materialFolders[0].isDefault);
}

TEST_F(FolderPage, ApplyingWithoutChangeAsksNothing)
{
    config->screenshotFolder = folder("R/Renderings");
    // Leaves a list for the page to fill in. That filling must not count as a change by the user,
    // or apply would ask about a restart.
    config->materialFolders.clear();
    VFolderPage page(context);
    page.apply();
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join('\n').toStdString();
    EXPECT_FALSE(page.restartRequired());
}

TEST_F(FolderPage, ANewRootRewritesEveryFolderCreatesThemAndAsksToRestart)
{
    placeEverythingUnder(folder("P"));
    VFolderPage page(context);
    const QString root = path("Q");
    prompts.files = {QStringList{root}};
    page.findChild<QPushButton*>("ResourcesButton")->click();
    // Choosing a root rewrites the folder edits at once, while the configuration still holds the
    // old paths under P.
    EXPECT_EQ(edit(page, "Scenes")->text(), root + "/Scenes");
    EXPECT_EQ(edit(page, "Colors")->text(), root + "/Colors");
    EXPECT_EQ(config->sceneFolder, path("P/Scenes")); // nothing stored before apply

    prompts.answers = {VPromptService::Yes};
    page.apply();
    EXPECT_TRUE(page.restartRequired());
    // The log also holds other prompts such as the folder chooser, so it is filtered for the
    // restart question, which must be asked exactly once.
    EXPECT_EQ(prompts.log.filter("question: Folder changes").size(), 1);
    EXPECT_EQ(config->resourceRootFolder, root);
    EXPECT_EQ(config->sceneFolder, root + "/Scenes");
    EXPECT_TRUE(QDir(root + "/Scenes").exists());
    EXPECT_TRUE(QDir(root + "/Animations").exists());
    ASSERT_EQ(config->colorFolders.size(), 1);
    EXPECT_EQ(config->colorFolders[0], (VFolderEntry{root + "/Colors", false, true}));
    EXPECT_FALSE(QDir(root + "/Colors").exists()); // list folders are not made here
}

TEST_F(FolderPage, AFolderThatCannotBeMadeIsReportedAndStored)
{
    placeEverythingUnder(folder("P"));
    // A plain file takes the place of the parent folder, so creating file/Scenes below it has to
    // fail.
    QFile blocker(path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    VFolderPage page(context);
    // Switches to customise mode first, so that one folder can be changed apart from the root.
    page.customizeFoldersRadio()->click();
    prompts.files = {QStringList{path("file/Scenes")}};
    page.findChild<QPushButton*>("ScenesButton")->click();
    prompts.answers = {VPromptService::No};
    page.apply();
    // The failure is reported, but the chosen path is stored all the same.
    EXPECT_EQ(config->sceneFolder, path("file/Scenes"));
    EXPECT_TRUE(prompts.log.contains("warning: Folder: Failed to create new folder: " + path("file/Scenes")))
        << prompts.log.join('\n').toStdString();
    // Answering No leaves the restart flag unset although the folder did change.
    EXPECT_FALSE(page.restartRequired());
}

} // namespace
