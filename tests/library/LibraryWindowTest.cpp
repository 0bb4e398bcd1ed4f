// The tabbed library window offscreen over real libraries of scratch folders: its tabs, the
// default size, toggling, and each page's view settings going to its own configuration keys.
#include "LibraryTestSupport.h"
#include "VConfigurationContext.h"
#include "VLibraryContext.h"
#include "VLibraryPage.h"
#include "VLibraryWindow.h"
#include "VTextIconTabWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace
{

// Prepares libraries over scratch folders and a configuration, but no window: each test builds its
// own, so it can change the configuration first. The scratch folder is declared first and so is
// removed last, after the libraries that use it.
class LibraryWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName("vistrel-library-window-test");
        // Each case's settings live in its own scratch folder: cases run in parallel processes.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
        // Comes after the name and the path are set, so that it clears this case's storage and not
        // some other.
        QSettings().clear();
        // Only the three configured folders are created here; the downloads and cache paths are
        // just handed over.
        for (const char* folder : {"env", "back", "tex"})
            QDir().mkpath(dir.filePath(folder));
        libraries.addEnvironmentFolder(dir.filePath("env"), false, true);
        libraries.addBackplateFolder(dir.filePath("back"), false, true);
        libraries.addTextureFolder(dir.filePath("tex"), false, true);
        libraries.setDownloadsFolder(dir.filePath("downloads"));
        libraries.init(dir.filePath("hdri_image_cache"), dir.filePath("backplate_image_cache"),
                       dir.filePath("texture_image_cache"), dir.filePath("rendering_image_cache"));
    }
    void TearDown() override { QSettings().clear(); }

    QTemporaryDir dir;
    VLibraryContext libraries;
    VConfigurationContext configuration{5};
};

} // namespace

// Keys count from 1 and tabs from 0, so the page with key k sits at tab k - 1. Reordering the tabs
// means reordering the keys as well.
TEST_F(LibraryWindowTest, SixTabsInKeyOrder)
{
    VLibraryWindow window(nullptr, &libraries, &configuration);
    QTabWidget* tabs = window.tabWidget();
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles.append(tabs->tabText(i));
    EXPECT_EQ(titles,
              QStringList({"Materials", "Colors", "Environments", "Backplates", "Textures", "Favorites"}));
    // Relies on the keys being consecutive from Materials to Favorites.
    for (int key = VLibraryWindow::Materials; key <= VLibraryWindow::Favorites; ++key)
        EXPECT_EQ(tabs->indexOf(window.page(key)), key - 1) << key;
    for (int key : {VLibraryWindow::Materials, VLibraryWindow::Environments, VLibraryWindow::Backplates,
                    VLibraryWindow::Textures})
        EXPECT_NE(window.libraryPage(key), nullptr) << key;
    // Colors has a tab and a page but no library page, so callers must be ready for null.
    EXPECT_EQ(window.libraryPage(VLibraryWindow::Colors), nullptr);
}

TEST_F(LibraryWindowTest, WithoutStoredGeometryTheWindowIs391By700)
{
    VLibraryWindow window(nullptr, &libraries, &configuration);
    // SetUp has cleared the settings, so there is nothing to restore and the default size applies.
    window.loadGeometry();
    EXPECT_EQ(window.size(), QSize(391, 700));
}

// From another tab, the first toggle(true) only turns to Materials and the window stays open; the
// second finds Materials in front and hides it.
TEST_F(LibraryWindowTest, ToggleTurnsToMaterialsBeforeHiding)
{
    VLibraryWindow window(nullptr, &libraries, &configuration);
    window.showPage(VLibraryWindow::Textures);
    ASSERT_EQ(window.currentPageKey(), VLibraryWindow::Textures);
    window.toggle(true);
    EXPECT_EQ(window.currentPageKey(), VLibraryWindow::Materials);
    EXPECT_FALSE(window.isHidden());
    window.toggle(true);
    EXPECT_TRUE(window.isHidden());
    // Leaves Backplates in front before hiding, so that the Materials tab seen afterwards must
    // come from toggle and not from the earlier state.
    window.showPage(VLibraryWindow::Backplates);
    window.hide();
    window.toggle(false);
    EXPECT_FALSE(window.isHidden());
    EXPECT_EQ(window.currentPageKey(), VLibraryWindow::Materials);
}

TEST_F(LibraryWindowTest, ViewSettingsAreRestoredAndStoredUnderEachPagesKeys)
{
    // Set before the window is built, because the pages take their settings over during
    // construction.
    configuration.textureListMode = true;
    configuration.textureIconSize = 32;
    configuration.backplateIconSize = 96;
    VLibraryWindow window(nullptr, &libraries, &configuration);
    EXPECT_EQ(window.libraryPage(VLibraryWindow::Textures)->iconSize(), 32);
    EXPECT_EQ(window.libraryPage(VLibraryWindow::Backplates)->iconSize(), 96);

    // Points at the configuration's own fields, so the checks read what the page has just stored
    // and not a copy.
    struct Case {
        int key;
        int* iconSize;
        bool* listMode;
        QList<int>* splitter;
    } cases[] = {
        {VLibraryWindow::Materials, &configuration.materialIconSize, &configuration.materialListMode,
         &configuration.materialLibrarySizes},
        {VLibraryWindow::Environments, &configuration.environmentIconSize, &configuration.environmentListMode,
         &configuration.environmentLibrarySizes},
        {VLibraryWindow::Backplates, &configuration.backplateIconSize, &configuration.backplateListMode,
         &configuration.backplateLibrarySizes},
        {VLibraryWindow::Textures, &configuration.textureIconSize, &configuration.textureListMode,
         &configuration.textureLibrarySizes},
    };
    // Each page gets its own size, 40, 48, 56 and 64, so a value that lands under the wrong key
    // can be told apart. All four lie within the 32..128 of icon view.
    int size = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        VLibraryPage* page = window.libraryPage(c.key);
        // Copied before the switch, since the page writes its new mode into the very field that
        // c.listMode points at. Each page is switched to the opposite of its present mode, so the
        // stored value has to change.
        const bool wasList = *c.listMode;
        if (wasList)
            page->setIconMode();
        else
            page->setListMode();
        EXPECT_EQ(*c.listMode, !wasList);
        // Follows the mode switch, because switching sets an icon size of its own and would
        // overwrite this one.
        page->onIconSize(size);
        EXPECT_EQ(*c.iconSize, size);
        // The signal is emitted by hand in place of a user dragging the splitter; for the first
        // page the sizes are 40 and 80.
        emit page->splitterSizesUpdated({size, 2 * size});
        EXPECT_EQ(*c.splitter, QList<int>({size, 2 * size}));
        size += 8;
    }
    // No page wrote another page's keys.
    EXPECT_EQ(configuration.materialIconSize, 40);
    // Checked again after the loop, because a later page overwriting an earlier page's size would
    // go unnoticed inside it.
    EXPECT_EQ(configuration.environmentIconSize, 48);
    EXPECT_EQ(configuration.backplateIconSize, 56);
    EXPECT_EQ(configuration.textureIconSize, 64);
}
