// The library page, its icon list and its folder tree, offscreen: view modes and icon sizes,
// the search and folder filters, list upkeep, deferred rescans and the tree's rows.
#include "LibraryTestSupport.h"
#include "VFolderTreeWidget.h"
#include "VLibraryFolder.h"
#include "VLibraryListWidget.h"
#include "VLibraryPage.h"
#include "VSearchLineEdit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <QSettings>
#include <QToolButton>

namespace
{

// Gives each test a page over a library of two folders that exist in memory only. The members, the
// page included, are constructed before SetUp runs, so clearing the settings affects what is read
// or stored after that point.
class LibraryPageTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The organization name picks the storage that QSettings uses, so it must be set before
        // the clear; otherwise the clear would wipe some other storage.
        QCoreApplication::setOrganizationName("vistrel-library-page-test");
        QSettings().clear();
    }

    // Entries appear through the library's announcement, as they do after a load.
    TestItem* add(VLibraryFolder* folder, const QString& file)
    {
        // The file name serves twice, as the last part of the path and as the entry's drag text.
        auto* item = new TestItem(folder->path() + "/" + file, folder, file);
        emit library.updateImageList({item});
        return item;
    }
    // Sorted, because the tests that use it ask which rows a filter leaves, not where they stand.
    // Upper case sorts before lower case, so "Red" comes before "metal".
    QStringList visibleRows() const
    {
        QStringList rows;
        for (int i = 0; i < page.list()->count(); ++i)
            if (!page.list()->item(i)->isHidden())
                rows.append(page.list()->item(i)->text());
        rows.sort();
        return rows;
    }
    // Keeps the list's own order and includes hidden rows, so it shows what the list holds
    // whatever the filter.
    QStringList rowTexts() const
    {
        QStringList rows;
        for (int i = 0; i < page.list()->count(); ++i)
            rows.append(page.list()->item(i)->text());
        return rows;
    }

    // Declaration order matters: the library points at the folders and the page at the library,
    // and members are destroyed in reverse, so the page goes first.
    VLibraryFolder a{"/lib/Main", false, false, false};
    VLibraryFolder b{"/lib/Shared", false, true, false};
    TestLibrary library{{&a, &b}};
    VLibraryPage page{&library, "vistrel/material-data", "vistrel/multi-material-data", 2.0f, 0};
};

TEST_F(LibraryPageTest, ViewModesSetTheIconSizeBeforeAnnouncingTheMode)
{
    // Both signals write into one list, which is what makes their relative order testable.
    QStringList heard;
    QObject::connect(&page, &VLibraryPage::iconSizeUpdated,
                     [&](int size) { heard << QString("size %1").arg(size); });
    QObject::connect(&page, &VLibraryPage::listModeUpdated,
                     [&](bool list) { heard << (list ? "list" : "icons"); });
    page.setListMode();
    page.setIconMode();
    // Icon view narrows the slider to 32..128 first, which lifts the size 16 to 32 on the way.
    EXPECT_EQ(heard, (QStringList{"size 16", "list", "size 32", "size 64", "icons"}));
    EXPECT_EQ(page.list()->iconSize(), QSize(128, 64)); // twice as wide as high
}

// One wheel notch is 120. From 64 a notch moves the size by 7 either way, to 71 or 57. From 125 it
// stops at the upper bound 128 and from 20 at the lower bound 16. A small delta of 15 changes
// nothing.
TEST_F(LibraryPageTest, WheelResizingStepsAndStaysWithinBounds)
{
    const struct {
        int start, delta, expected;
    } cases[] = {{64, 120, 71}, {64, -120, 57}, {125, 120, 128}, {20, -120, 16}, {64, 15, 64}};
    for (const auto& c : cases) {
        // The size is set anew for each row, so a row does not depend on the result of the one
        // before.
        page.onIconSize(c.start);
        page.iconListResize(c.delta);
        EXPECT_EQ(page.iconSize(), c.expected) << c.start << " " << c.delta;
    }
}

// "Red Plastic" lacks one word and "Blue metal" the other, so both drop out. The two matches
// differ in case and word order and lie in different top folders, so the search is not held to one
// selected folder.
TEST_F(LibraryPageTest, SearchWordsMustAllMatchInAnyFolderAndCase)
{
    auto* sub = new VLibraryFolder("/lib/Shared/Sub", &b);
    add(&a, "Red Metal Flake.mtl");
    add(&a, "Red Plastic.mtl");
    add(sub, "metal RED.mtl");
    add(&b, "Blue metal.mtl");
    page.tree()->buildTree(nullptr);
    // The double space is deliberate: the gap must not count as a word of its own.
    page.searchLine()->setText("red  metal");
    EXPECT_EQ(visibleRows(), (QStringList{"Red Metal Flake", "metal RED"}));
}

TEST_F(LibraryPageTest, FolderFilterShowsTheFolderWithEverythingBelowIt)
{
    auto* sub = new VLibraryFolder("/lib/Shared/Sub", &b);
    add(&a, "one.mtl");
    add(&b, "two.mtl");
    add(sub, "three.mtl");
    page.tree()->buildTree(nullptr);
    // Folders are chosen by library path, "Shared", and not by the directory "/lib/Shared".
    // Selecting the row is enough to apply the filter.
    page.tree()->selectFolderByPath("Shared");
    EXPECT_EQ(visibleRows(), (QStringList{"three", "two"}));
    EXPECT_EQ(QSettings().value("LastLibraryFolder_0").toString(), "Shared");
    // One level down, the entry of the parent folder drops out: the filter reaches downwards only.
    page.tree()->selectFolderByPath("Shared/Sub");
    EXPECT_EQ(visibleRows(), QStringList{"three"});
}

TEST_F(LibraryPageTest, ClearingTheSearchWithoutAFolderSelectsTheFirstAndShowsAll)
{
    add(&a, "one.mtl");
    add(&b, "two.mtl");
    page.tree()->buildTree(nullptr);
    // Drops the selection, so that the search starts with no folder chosen.
    page.tree()->clearSelection();
    page.searchLine()->setText("one");
    EXPECT_EQ(visibleRows(), QStringList{"one"});
    // Emptying the search selects the first row but does not filter by it: "two" lies in the other
    // folder and still shows.
    page.searchLine()->setText("");
    // An ASSERT, because front() on an empty list below would be undefined.
    ASSERT_EQ(page.tree()->selectedItems().size(), 1);
    EXPECT_EQ(page.tree()->selectedItems().front(), page.tree()->topLevelItem(0));
    EXPECT_EQ(visibleRows(), (QStringList{"one", "two"}));
}

// The two removed rows are neighbours on purpose. Once b at row 1 is gone, c slides into row 1,
// and a loop that went on to row 2 would step over it.
TEST_F(LibraryPageTest, AdjacentRemovedEntriesBothLeaveTheList)
{
    add(&a, "a.mtl");
    TestItem* b1 = add(&a, "b.mtl");
    TestItem* c1 = add(&a, "c.mtl");
    add(&a, "d.mtl");
    emit library.removeImages({b1, c1});
    EXPECT_EQ(rowTexts(), (QStringList{"a", "d"}));
}

TEST_F(LibraryPageTest, AnnouncedEntriesAreUpdatedInPlace)
{
    TestItem* one = add(&a, "one.mtl");
    // The second announcement of the same entry must find its existing row; adding blindly would
    // give two rows named "one".
    emit library.updateImageList({one});
    EXPECT_EQ(rowTexts(), QStringList{"one"});
    // The row leads back to its entry, which is how code holding only a list row gets at the
    // model.
    EXPECT_EQ(VLibraryListWidget::itemOf(page.list()->item(0)), one);
    EXPECT_TRUE(page.list()->item(0)->flags() & Qt::ItemIsEditable);
}

TEST_F(LibraryPageTest, ARescanAskedForWhileHiddenRunsAtTheNextShow)
{
    library.setInitialized(true);
    page.show(); // the first show rescans
    EXPECT_TRUE(page.isBusy());
    // TestLibrary's refresh does nothing, so no update ends by itself; the test reports the end in
    // its place.
    page.doneUpdating();
    page.hide();
    // Asked for while hidden, the rescan is only remembered: the page is not busy until it is
    // shown again.
    page.setRefreshWhenVisible();
    EXPECT_FALSE(page.isBusy());
    page.show();
    EXPECT_TRUE(page.isBusy());
    // Were this second start counted, the single doneUpdating below would leave the page busy.
    page.startUpdate(1, nullptr); // a second update while one runs is ignored
    page.doneUpdating();
    EXPECT_FALSE(page.isBusy());
}

TEST_F(LibraryPageTest, DragDataIsOneStreamedStringPerRow)
{
    add(&a, "12");
    add(&a, "7");
    // Each string: its byte count (32 bits, big-endian), then its UTF-16 code units big-endian.
    const QByteArray expected = QByteArray::fromHex("00000004"
                                                    "00310032"
                                                    "00000002"
                                                    "0037");
    // Traced: "12" is two code units, so a count of 4 bytes and then 0031 0032; "7" is a count of
    // 2 and then 0037. The strings follow each other with no row count in front.
    EXPECT_EQ(page.list()->dragData({page.list()->item(0), page.list()->item(1)}), expected);
}

// One layout of the tree: how many folders are configured and the top-level rows that must result.
struct TreeCase {
    const char* label;
    int configured;
    QStringList rows; // "-" is the heading
};

TEST(FolderTree, DownloadsFirstAndTheHeadingOnlyBetweenSeveralFolders)
{
    const TreeCase cases[] = {{"one folder", 1, {"Downloads", "Main"}},
                              {"two folders", 2, {"Downloads", "Main", "-", "Shared"}}};
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.label);
        VLibraryFolder main("/lib/Main", false, false, false);
        VLibraryFolder shared("/lib/Shared.v2", false, true, false);
        QList<VLibraryFolder*> folders{&main};
        if (c.configured == 2)
            folders.append(&shared);
        TestLibrary library(folders);
        // The downloads folder is set last and its directory is "Materials", yet its row must come
        // first and read "Downloads".
        library.setRootFolder(new VLibraryFolder("/dl/Materials", false, false, true));
        VFolderTreeWidget tree(&library, "single", "multi", 0);
        tree.buildTree(nullptr);
        QStringList rows;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = tree.topLevelItem(i);
            // The heading is recognised by its role and not by its text, so rewording it does not
            // break the test.
            rows.append(row->data(0, VFolderTreeWidget::HeadingRole).toInt() == 1 ? "-" : row->text(0));
        }
        // The directory "Shared.v2" shows as "Shared"; the downloads row cannot take drops.
        EXPECT_EQ(rows, c.rows);
        EXPECT_FALSE(tree.topLevelItem(0)->flags() & Qt::ItemIsDropEnabled);
        // The first row is the downloads folder, so the initial selection has to skip it.
        EXPECT_EQ(tree.selectedItems(), QList<QTreeWidgetItem*>{tree.topLevelItem(1)}); // the main folder
    }
}

// The folder is built with its flags off, and building the tree turns readOnly on for it. The top
// row then cannot be dragged, while the row of the folder below it still can.
TEST(FolderTree, TheTextureSuppliersFolderIsShownReadOnly)
{
    VLibraryFolder supplier("/lib/Welt-Form", false, false, false);
    auto* inside = new VLibraryFolder("/lib/Welt-Form/Stone", &supplier);
    TestLibrary library({&supplier});
    VFolderTreeWidget tree(&library, "single", "multi", 3);
    tree.buildTree(nullptr);
    EXPECT_TRUE(supplier.readOnly);
    EXPECT_FALSE(tree.topLevelItem(0)->flags() & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(tree.findFolderItem(inside)->flags() & Qt::ItemIsDragEnabled);
    tree.clearSelection();
    // A path of two parts must lead to the nested row, not stop at the top folder.
    tree.selectFolderByPath("Welt-Form/Stone");
    EXPECT_EQ(tree.currentItem(), tree.findFolderItem(inside));
}

} // namespace

// The settings button's menu: Refresh on its own, then the two bundle actions, then Upload.
TEST_F(LibraryPageTest, TheSettingsMenuOffersRefreshThenImportAndExportThenUpload)
{
    QStringList entries;
    // The search covers nested widgets, and buttons without a menu are skipped. A second button
    // with a menu anywhere on the page would add its entries here and fail the comparison.
    for (const QToolButton* button : page.findChildren<QToolButton*>())
        if (button->menu())
            for (const QAction* action : button->menu()->actions())
                entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, (QStringList{"Refresh", "-", "Import", "Export", "-", "Upload"}));
}
