// A library page's actions offscreen over scratch folders: the list's context menu, delete,
// rename, import, opening entries and favourites; the folder tree's editing on disk and its drops.
#include "LibraryTestSupport.h"
#include "VFavoriteLibrary.h"
#include "VFavoritesLibrary.h"
#include "VFolderTreeWidget.h"
#include "VImageLibraryData.h"
#include "VLibraryFolder.h"
#include "VLibraryListWidget.h"
#include "VLibraryPage.h"
#include "VMaterialLibraryItem.h"
#include "VScriptedPromptService.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

namespace
{

// Records what the page and the tree ask of the library.
class RecordingLibrary : public TestLibrary
{
  public:
    using TestLibrary::TestLibrary;
    // Notes the request before answering, so a failed import is recorded too. The files are joined
    // with commas; an empty list for Sub gives " -> Sub", and a null folder leaves nothing after
    // the arrow.
    bool importFiles(QWidget*, const QStringList& files, VLibraryFolder* folder, bool, QStringList*) override
    {
        imports << QStringLiteral("%1 -> %2").arg(files.join(','), folder ? folder->name() : QString());
        return importAnswer;
    }
    // Nothing is read from disk here, so a requested scan adds no entries of its own.
    void scanFolder(VLibraryFolder* folder) override { scans << folder; }
    // Leaves the item and its file as they are, so one entry can serve a whole table of rename
    // cases. The name is noted even when the answer is false.
    bool renameItem(VAbstractLibraryItem* item, const QString& name) override
    {
        renames << name;
        return item && renameAnswer;
    }
    QStringList imports;
    QList<VLibraryFolder*> scans;
    QStringList renames;
    // False by default, so the page is told that the import failed unless a test sets it
    // otherwise.
    bool importAnswer = false;
    bool renameAnswer = true;
};

// Warnings logged while it lives.
class LogCapture
{
  public:
    LogCapture()
    {
        // Emptied before the handler goes in, since the list is shared by successive captures and
        // would still hold the last one's messages.
        lines().clear();
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
    }
    // Puts back the handler found at construction, so nested captures have to end in reverse
    // order, as scoped objects do.
    ~LogCapture() { qInstallMessageHandler(previous); }
    // Static because qInstallMessageHandler takes a plain function pointer: the lambda cannot
    // capture the object and needs storage it can reach without one.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

  private:
    QtMessageHandler previous;
};

// Builds scratch folders, a recording library and a page over them. A test picks the page kind
// through makePage(), puts entries in with add(), and reads the outcome from the prompt log, the
// library's records and the disk.
class LibraryActionsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Set before the first QSettings(), whose default constructor takes its location from this
        // name. Clearing it then keeps settings stored by an earlier test or run from shaping the
        // page.
        QCoreApplication::setOrganizationName("vistrel-library-actions-test");
        QSettings().clear();
        root = dir.path();
        QDir().mkpath(root + "/Main/Sub");
        QDir().mkpath(root + "/Locked");
        QDir().mkpath(root + "/Favorites");
    }

    // A page of that kind over the folders Main (with Sub) and the read-only Locked.
    void makePage(int kind)
    {
        // main and locked are the top folders; sub hangs below main and is therefore not passed to
        // the library itself.
        main = new VLibraryFolder(root + "/Main", false, false, false);
        sub = new VLibraryFolder(root + "/Main/Sub", main);
        locked = new VLibraryFolder(root + "/Locked", true, true, false);
        library = std::make_unique<RecordingLibrary>(QList<VLibraryFolder*>{main, locked});
        // The page gets a bare pointer to the library, so the library has to outlive it;
        // TearDown() resets them in that order.
        page = std::make_unique<VLibraryPage>(library.get(), "vistrel/material-data",
                                              "vistrel/multi-material-data", 1.0f, kind);
        page->setFavorites(&favorites);
        page->resize(400, 600);
        // Resized and shown so that the list and the tree have a real layout, which rightClick()
        // reads to find their centres.
        page->show();
        page->tree()->buildTree(nullptr);
    }
    // Undoes makePage() from the page down to the folders. Table tests call it before each
    // makePage(), and the framework calls it once more at the end. That works because resetting an
    // empty pointer and deleting null do nothing, and because the folder pointers are nulled here.
    void TearDown() override
    {
        page.reset();
        library.reset();
        delete main;
        delete locked;
        main = locked = sub = nullptr;
    }

    // An entry for a file that exists, announced as a load does.
    VAbstractLibraryItem* add(VLibraryFolder* folder, const QString& file)
    {
        const QString path = writeFile(folder->path() + "/" + file, "x");
        VAbstractLibraryItem* item = nullptr;
        // Page kind 0 shows materials, so its entries are material items; the other kinds get
        // image items whatever the file's extension is.
        if (page->pageKind() == 0)
            item = new VMaterialLibraryItem(path, folder);
        else
            item = new VImageLibraryData(path, folder);
        // The page learns of the entry through this signal, and rowOf() can find its row
        // afterwards.
        emit library->updateImageList({item});
        return item;
    }
    // Compares item pointers rather than texts, so equal names in two folders stay apart. Gives
    // null when the page shows no row for the item.
    QListWidgetItem* rowOf(const VAbstractLibraryItem* item) const
    {
        for (int i = 0; i < page->list()->count(); ++i)
            if (VLibraryListWidget::itemOf(page->list()->item(i)) == item)
                return page->list()->item(i);
        return nullptr;
    }
    // Replaces the selection rather than adding to it. Each item needs a row in the list, since
    // the result of rowOf() is used without a check.
    void select(const QList<VAbstractLibraryItem*>& items)
    {
        page->list()->clearSelection();
        for (VAbstractLibraryItem* item : items)
            rowOf(item)->setSelected(true);
    }
    // A right click at the widget's centre, given to the page.
    void rightClick(QWidget* widget)
    {
        // The event goes to the page in the page's own coordinates, so the position alone tells
        // whether the list or the tree was hit.
        const QPoint local = widget->mapTo(page.get(), widget->rect().center());
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, page->mapToGlobal(local));
        QCoreApplication::sendEvent(page.get(), &event);
    }
    // Keeps just the menu lines of the log, so warnings or questions from the same action do not
    // disturb a comparison of menus.
    QStringList menus() const { return prompts.log.filter(QRegularExpression("^menu: ")); }

    QTemporaryDir dir;
    QString root;
    VScriptedPromptService prompts;
    // Holds the address of prompts and is declared after it, so it is destroyed first.
    VPromptServiceGuard guard{&prompts};
    VLibraryFolder* main = nullptr;
    VLibraryFolder* sub = nullptr;
    VLibraryFolder* locked = nullptr;
    // Uses dir in its initializer, so dir has to stay declared above it.
    VFavoritesLibrary favorites{dir.path() + "/Favorites"};
    std::unique_ptr<RecordingLibrary> library;
    std::unique_ptr<VLibraryPage> page;
};

TEST_F(LibraryActionsTest, TheListMenuOffersWhatTheSelectionAllows)
{
    // Bars part the entries, and an empty piece is an entry without text. For the read-only
    // material the group of Delete and Rename is empty, which leaves two empty pieces in a row
    // before Sort A-Z. Copy needs a single material, Rename a single writable entry.
    const struct {
        const char* what;
        int kind;
        int selected; // 0 none, 1 a writable entry, 2 a read-only entry, 3 two writable entries
        bool onList;
        const char* menu; // null: no menu
    } cases[] = {
        {"outside the list", 0, 1, false, nullptr},
        {"nothing selected", 0, 0, true, "menu:  | Sort A-Z | Sort Z-A"},
        {"a writable material", 0, 1, true,
         "menu: Copy |  | Add to Favorite |  | Upload to Vistrel Cloud |  | Delete | Rename |  | Sort A-Z | "
         "Sort Z-A |  | Render Thumbnails"},
        {"a read-only material", 0, 2, true,
         "menu: Copy |  | Add to Favorite |  | Upload to Vistrel Cloud |  |  | Sort A-Z | Sort Z-A |  | "
         "Reload Thumbnail"},
        {"two materials", 0, 3, true,
         "menu: Add to Favorite |  | Upload to Vistrel Cloud |  | Delete |  | Sort A-Z | Sort Z-A |  | "
         "Render Thumbnails"},
        {"an environment", 1, 1, true,
         "menu: Add to Favorite |  | Upload to Vistrel Cloud |  | Delete | Rename |  | Sort A-Z | Sort Z-A | "
         " | Reload Thumbnail |  | Use "
         "Environment"},
        {"a backplate", 2, 1, true,
         "menu: Add to Favorite |  | Upload to Vistrel Cloud |  | Delete | Rename |  | Sort A-Z | Sort Z-A | "
         " | Reload Thumbnail |  | "
         "Open in Viewer"},
        {"two textures", 3, 3, true,
         "menu: Add to Favorite |  | Upload to Vistrel Cloud |  | Delete |  | Sort A-Z | Sort Z-A |  | "
         "Reload Thumbnail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        // The prompt service outlives the page, so the previous case's menu would otherwise still
        // be in the log.
        prompts.log.clear();
        makePage(c.kind);
        VAbstractLibraryItem* one = add(main, "one.png");
        VAbstractLibraryItem* two = add(sub, "two.png");
        VAbstractLibraryItem* fixed = add(locked, "fixed.png");
        // Indexed by the case's selected value: 2 gives {fixed}, the entry in Locked, and 3 gives
        // one and two, which lie in different folders.
        const QList<QList<VAbstractLibraryItem*>> selections{{}, {one}, {fixed}, {one, two}};
        select(selections[c.selected]);
        // The cast gives both branches of the conditional a common type; the list and the tree are
        // different classes.
        rightClick(c.onList ? static_cast<QWidget*>(page->list()) : page->tree());
        EXPECT_EQ(menus(), c.menu ? QStringList{c.menu} : QStringList{});
    }
}

TEST_F(LibraryActionsTest, DeletingRemovesWhatItMayAndListsTheRest)
{
    makePage(2);
    VAbstractLibraryItem* a = add(main, "a.png");
    VAbstractLibraryItem* b = add(sub, "b.png");
    VAbstractLibraryItem* c = add(locked, "c.png");
    QStringList asked;
    // Stands in for the confirmation dialog, which is why no question shows up in the prompt log
    // compared below.
    page->confirmDelete = [&](QWidget*, const QStringList& names) {
        asked = names;
        return true;
    };
    select({a, b, c});
    page->deleteItems();
    // The question names the read-only entry as well; that it cannot go is reported afterwards, in
    // the warning.
    EXPECT_EQ(asked.size(), 3);
    EXPECT_FALSE(QFileInfo::exists(root + "/Main/a.png"));
    EXPECT_FALSE(QFileInfo::exists(root + "/Main/Sub/b.png"));
    // The directory is an ordinary writable one on disk. What keeps this file is the flags given
    // to the VLibraryFolder, not a refusal by the file system.
    EXPECT_TRUE(QFileInfo::exists(root + "/Locked/c.png"));
    ASSERT_EQ(page->list()->count(), 1);
    EXPECT_EQ(VLibraryListWidget::itemOf(page->list()->item(0)), c);
    EXPECT_EQ(main->items().size(), 0);
    // The whole log is compared: a single warning that lists the one file left behind and none of
    // the deleted ones.
    EXPECT_EQ(prompts.log, QStringList{"warning: Remove: Could not delete file.\n  " +
                                       QDir::toNativeSeparators(root + "/Locked/c.png") +
                                       "\nCheck permissions for deleting files."});

    // Declined: nothing goes.
    page->confirmDelete = [](QWidget*, const QStringList&) { return false; };
    select({c});
    page->deleteItems();
    EXPECT_EQ(page->list()->count(), 1);
}

TEST_F(LibraryActionsTest, RenameAsksOnceAndLeavesUnchangedNamesAlone)
{
    makePage(0);
    VAbstractLibraryItem* item = add(main, "steel.mtl");
    page->sceneHasMaterial = [](const QString& name) { return name == "Taken"; };
    // "steel" matches the base name and "  steel.mtl " the file name once trimmed, so both end
    // without a rename or a message. "Taken" and "a/b" are refused before the library is asked. "
    // Brushed   steel " reaches it as "Brushed steel", with outer spaces cut and inner runs
    // reduced to one.
    const struct {
        std::optional<QString> answer;
        QStringList renames;
        QStringList messages;
    } cases[] = {
        {std::nullopt, {}, {}},
        {"steel", {}, {}},
        {"  steel.mtl ", {}, {}},
        {"Taken", {}, {"warning: Rename material: Material already exists.\nPlease choose another name"}},
        {"a/b", {}, {"warning: Rename: Could not rename from steel.mtl to a/b"}},
        {"  Brushed   steel ", {"Brushed steel"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(cancelled)").toStdString());
        prompts.log.clear();
        library->renames.clear();
        prompts.texts.push_back(c.answer);
        select({item});
        page->renameItem();
        EXPECT_EQ(library->renames, c.renames);
        // A single text line in front of the messages means that a refused name ends the action
        // instead of opening the input again.
        EXPECT_EQ(prompts.log, QStringList{"text: Rename material: Input new name:"} + c.messages);
    }
}

TEST_F(LibraryActionsTest, ImportNeedsAWritableFolderOfTheTree)
{
    makePage(0);
    // Both the selection and the current row are cleared, so that no folder is left for the import
    // to fall back on.
    page->tree()->clearSelection();
    page->tree()->setCurrentItem(nullptr);
    page->importClicked();
    EXPECT_EQ(prompts.log, QStringList{"warning: Import: Please select a folder to import to."});

    prompts.log.clear();
    page->tree()->setCurrentItem(page->tree()->findFolderItem(locked));
    page->importClicked();
    EXPECT_EQ(prompts.log, QStringList{"warning: Import: The folder Locked is read only.\n"
                                       "Please choose another writable folder."});
    // Covers both refusals above: neither the missing nor the read-only folder got as far as the
    // library.
    EXPECT_TRUE(library->imports.isEmpty());

    prompts.log.clear();
    page->tree()->setCurrentItem(page->tree()->findFolderItem(sub));
    page->importClicked();
    EXPECT_TRUE(prompts.log.isEmpty());
    // No file names are passed along, hence nothing before the arrow. The library answered false
    // here, and the log above is still empty: the page adds no message of its own.
    EXPECT_EQ(library->imports, QStringList{" -> Sub"});
}

TEST_F(LibraryActionsTest, DoubleClickSetsEnvironmentsAndLeavesMaterials)
{
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        TearDown();
        makePage(kind);
        QStringList environments, opened;
        // Both hooks write to lists local to this pass; the page holding them is replaced at the
        // start of the next one.
        page->useEnvironment = [&](const QString& path) { environments << path; };
        page->openFile = [&](const QString& path) { opened << path; };
        VAbstractLibraryItem* item = add(main, "studio.hdr");
        page->doubleClickItem(rowOf(item));
        // The file is studio.hdr on every page, so the page kind decides and not the extension:
        // kind 1 sets the environment, kind 2 opens the file, kind 0 does neither.
        EXPECT_EQ(environments, kind == 1 ? QStringList{item->filePath()} : QStringList{});
        EXPECT_EQ(opened, kind == 2 ? QStringList{item->filePath()} : QStringList{});
    }
}

TEST_F(LibraryActionsTest, NewFavouritesAskAgainForTakenNamesAndCollectTheSelection)
{
    makePage(0);
    ASSERT_NE(favorites.addFavorite("Red things", false), nullptr);
    favorites.favorites().front()->save();
    VAbstractLibraryItem* one = add(main, "one.mtl");
    VAbstractLibraryItem* two = add(sub, "two.mtl");
    select({one, two});
    // The first answer differs from "Red things" only in case and still counts as taken, so the
    // input opens again. The second loses its outer and doubled spaces and becomes "Blue things".
    prompts.texts = {QString("red THINGS"), QString(" Blue  things ")};
    page->createNewFavoriteAction();
    EXPECT_EQ(prompts.log,
              (QStringList{"text: Add Favorite: New favorite name",
                           "warning: Add Favorite: The favorite red THINGS already exists. Please "
                           "choose another name.",
                           "text: Add Favorite: New favorite name"}));
    ASSERT_EQ(favorites.favorites().size(), 2);
    VFavoriteLibrary* blue = favorites.favorites().back();
    EXPECT_EQ(blue->name(), "Blue things");
    // The file is named after the cleaned name. Its keys start at the top folder's name, such as
    // Main/Sub/two.mtl, and do not hold the scratch directory's path.
    const QByteArray saved = readFile(root + "/Favorites/Blue things.xml");
    EXPECT_TRUE(saved.contains("<material>Main/one.mtl</material>")) << saved.constData();
    EXPECT_TRUE(saved.contains("<material>Main/Sub/two.mtl</material>")) << saved.constData();

    // The menu's group entries carry the group; data naming no group of this library adds nothing.
    VFavoriteLibrary* red = favorites.favorites().front();
    select({two});
    QAction pick;
    pick.setData(QVariant::fromValue<void*>(red));
    page->addToFavoriteAction(&pick);
    EXPECT_EQ(red->keys(VFavoriteLibrary::Materials), QStringList{"Main/Sub/two.mtl"});
    EXPECT_TRUE(readFile(red->path()).contains("<material>Main/Sub/two.mtl</material>"));
    QAction stray;
    // This address belongs to a QAction. It may be compared with the known groups, but using it as
    // a VFavoriteLibrary would be undefined behaviour.
    stray.setData(QVariant::fromValue<void*>(&stray));
    page->addToFavoriteAction(&stray);
    EXPECT_EQ(favorites.favorites().size(), 2);
}

TEST_F(LibraryActionsTest, FoldersAreAddedAndRemovedOnDisk)
{
    makePage(0);
    VFolderTreeWidget* tree = page->tree();
    tree->clearSelection();
    tree->findFolderItem(main)->setSelected(true);
    // Two answers for two calls: "New" is used by the first addFolder(), "../Out" waits for the
    // second one below.
    prompts.texts = {QString("New"), QString("../Out")};
    page->tree()->addFolder();
    EXPECT_TRUE(QFileInfo(root + "/Main/New").isDir());
    ASSERT_EQ(main->children().size(), 2);
    EXPECT_EQ(main->children().back()->name(), "New");
    ASSERT_EQ(tree->selectedItems().size(), 1);
    // The new folder has become the selected row, which is why Main is selected again before the
    // next addFolder().
    EXPECT_EQ(tree->selectedItems().front()->text(0), "New");

    tree->clearSelection();
    tree->findFolderItem(main)->setSelected(true);
    prompts.log.clear();
    page->tree()->addFolder();
    // Main/../Out would resolve to this place, outside the library's folder, so its absence shows
    // that nothing was created there.
    EXPECT_FALSE(QFileInfo::exists(root + "/Out"));
    EXPECT_EQ(prompts.log.back(), "warning: Add folder: Failed to add folder\n../Out\nto\n" + main->path());

    // A hidden file keeps the directory: the visible files go, the folder stays.
    writeFile(root + "/Main/Sub/seen.png", "x");
    writeFile(root + "/Main/Sub/.hidden", "x");
    tree->clearSelection();
    tree->findFolderItem(sub)->setSelected(true);
    prompts.log.clear();
    prompts.answers = {VPromptService::Ok};
    page->tree()->removeFolder();
    EXPECT_FALSE(QFileInfo::exists(root + "/Main/Sub/seen.png"));
    EXPECT_TRUE(QFileInfo::exists(root + "/Main/Sub/.hidden"));
    EXPECT_EQ(prompts.log, (QStringList{"question: Remove folder: Remove folder Sub from disk?",
                                        "warning: Remove folder: Failed to remove folder Main/Sub.\n"
                                        "Please check permissions."}));
    EXPECT_NE(tree->findFolderItem(sub), nullptr);

    // With the last file gone the removal can succeed. Sub kept its row and its selection, so
    // removeFolder() acts on it again.
    QFile::remove(root + "/Main/Sub/.hidden");
    prompts.answers = {VPromptService::Ok};
    page->tree()->removeFolder();
    EXPECT_FALSE(QFileInfo::exists(root + "/Main/Sub"));
    EXPECT_EQ(main->children().size(), 1);
}

TEST_F(LibraryActionsTest, FolderMovesComeOnlyFromTheTreeAndNeverIntoThemselves)
{
    makePage(0);
    QDir().mkpath(root + "/Main/Other");
    // The directory and its folder object are both needed, and the tree is rebuilt afterwards to
    // give Other a row to drop on.
    auto* other = new VLibraryFolder(root + "/Main/Other", main);
    page->tree()->buildTree(nullptr);
    QAbstractItemModel* model = page->tree()->model();
    // Looks the row up at each call, because a QModelIndex kept from before a move may no longer
    // be valid.
    const auto indexOf = [&](VLibraryFolder* folder) {
        QTreeWidgetItem* row = page->tree()->findFolderItem(folder);
        return page->tree()->indexFromItem(row);
    };
    LogCapture log;

    // Main onto its own child Sub.
    std::unique_ptr<QMimeData> drag(model->mimeData({indexOf(main)}));
    // Row and column -1 with a valid parent mean a drop onto that item itself, not between its
    // children.
    EXPECT_FALSE(model->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, indexOf(sub)));
    EXPECT_TRUE(LogCapture::lines().contains("Cannot move parent to child."));
    EXPECT_TRUE(QFileInfo(root + "/Main/Sub").isDir());

    // The same bytes from anywhere else are refused.
    QMimeData forged;
    forged.setData("internal_folder_move", drag->data("internal_folder_move"));
    LogCapture::lines().clear();
    std::unique_ptr<QMimeData> subDrag(model->mimeData({indexOf(sub)}));
    // These bytes describe Sub onto Other, the very move that succeeds below, so the refusal rests
    // on where the data comes from and not on its content.
    forged.setData("internal_folder_move", subDrag->data("internal_folder_move"));
    EXPECT_FALSE(model->dropMimeData(&forged, Qt::CopyAction, -1, -1, indexOf(other)));
    EXPECT_TRUE(LogCapture::lines().contains("Can only move folders within the same process."));
    EXPECT_TRUE(QFileInfo(root + "/Main/Sub").isDir());

    // Sub into Other: moved on disk and in the tree.
    ASSERT_TRUE(model->dropMimeData(subDrag.get(), Qt::CopyAction, -1, -1, indexOf(other)));
    EXPECT_TRUE(QFileInfo(root + "/Main/Other/Sub").isDir());
    EXPECT_FALSE(QFileInfo::exists(root + "/Main/Sub"));
    // The same folder object is hung below its new parent, so pointers to it keep working after
    // the move.
    EXPECT_EQ(sub->parentFolder(), other);
    EXPECT_EQ(page->tree()->findFolderItem(sub)->parent(), page->tree()->findFolderItem(other));
}

TEST_F(LibraryActionsTest, DroppedFilesAreImportedByWhatTheyHold)
{
    // Suffixes match in any case, and files the page kind does not take are passed over. On the
    // material page set.VMP is imported ahead of MODEL.MTL although it was dropped after it.
    const struct {
        int kind;
        QStringList files;
        QStringList imports;
    } cases[] = {
        {0, {"MODEL.MTL", "set.VMP", "photo.png"}, {"%1/set.VMP -> Sub", "%1/MODEL.MTL -> Sub"}},
        {1, {"sky.HDR", "photo.png"}, {"%1/sky.HDR -> Sub"}},
        {1, {"photo.png"}, {}},
        {3, {"wood.JPG", "sky.hdr"}, {"%1/wood.JPG -> Sub"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.join(',').toStdString());
        TearDown();
        makePage(c.kind);
        QList<QUrl> urls;
        // The files are not created; the names alone decide what is imported.
        for (const QString& file : c.files)
            urls << QUrl::fromLocalFile(root + "/" + file);
        QMimeData data;
        data.setUrls(urls);
        QTreeWidgetItem* target = page->tree()->findFolderItem(sub);
        LogCapture log;
        // Accepted even for the lone photo.png, from which nothing is imported.
        EXPECT_TRUE(page->tree()->model()->dropMimeData(&data, Qt::CopyAction, -1, -1,
                                                        page->tree()->indexFromItem(target)));
        QStringList expected;
        for (const QString& line : c.imports)
            expected << line.arg(root);
        EXPECT_EQ(library->imports, expected);
        // Sub is scanned once per drop, however many files were imported, and also when there were
        // none or the library reported failure.
        EXPECT_EQ(library->scans, QList<VLibraryFolder*>{sub});
    }
}

} // namespace
