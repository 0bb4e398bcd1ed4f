// Cloud sharing on the library pages and the library window, offscreen, with a fake plug-in
// that reports from its own threads: download placeholders and their progress ring, the
// states that end a download, links dropped on a page, uploads, the window's page switch for
// dragged links and its import queue.
#include "FakeCloudPlugin.h"
#include "LibraryTestSupport.h"
#include "VContext.h"
#include "VFolderTreeWidget.h"
#include "VImageLibraryData.h"
#include "VLibraryFolder.h"
#include "VLibraryListWidget.h"
#include "VLibraryPage.h"
#include "VLibraryWindow.h"
#include "VMaterialLibraryItem.h"
#include "VScriptedPromptService.h"
#include "VSharedObjectEvents.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <memory>

namespace
{

// One page with its own library: the top folder Main (with Metal below it) and the downloads folder.
struct PageSetup {
    // The downloads folder is left out of the library's list and handed over as its root folder
    // instead. The loading state is set before the page exists, so the page meets it from the
    // start.
    PageSetup(const QString& root, int kind, bool initialized)
    {
        main = new VLibraryFolder(root + "/Main", false, false, false);
        metal = new VLibraryFolder(root + "/Main/Metal", main);
        downloads = new VLibraryFolder(root + "/Downloads", false, false, true);
        library = std::make_unique<TestLibrary>(QList<VLibraryFolder*>{main});
        library->setRootFolder(downloads);
        library->setInitialized(initialized);
        page = std::make_unique<VLibraryPage>(library.get(), "vistrel/texture-data",
                                              "vistrel/multi-texture-data", 1.0f, kind);
        page->resize(400, 600);
        page->show();
        page->tree()->buildTree(nullptr);
    }
    // Takes the page down before the library it points to, and the folders last. A test may have
    // reset the page already; resetting it again does nothing.
    ~PageSetup()
    {
        page.reset();
        library.reset(); // deletes the downloads folder
        delete main;
    }
    int rows() const { return page->list()->count(); }

    VLibraryFolder* main;
    VLibraryFolder* metal;
    VLibraryFolder* downloads;
    std::unique_ptr<TestLibrary> library;
    std::unique_ptr<VLibraryPage> page;
};

// Puts a fake plug-in and scripted prompts in place for each test. Pages and windows are local to
// the tests, so they are gone before TearDown() takes the plug-in away.
class LibraryCloudTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName("vistrel-library-cloud-test");
        // Sends the user settings into the scratch directory, where native settings are plain
        // files. Qt ignores this for the native format on Windows and macOS, where the
        // organization name set above still keeps them apart.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
        // VContext is shared by the whole process, so the plug-in found here is kept and put back
        // in TearDown().
        previousPlugin = VContext::instance()->cloudPlugin();
        VContext::instance()->setCloudPlugin(&plugin);
        VPromptService::install(&prompts);
    }
    // Runs before the fixture's members are destroyed, so the context and the prompt service do
    // not keep pointers to a dead plug-in or prompts object.
    void TearDown() override
    {
        VPromptService::install(nullptr);
        VContext::instance()->setCloudPlugin(previousPlugin);
    }
    // Handles the events already posted to this thread and does not wait for more. Reports from
    // the plug-in's threads change a page only once this has run, hence a call after each announce
    // or report.
    static void deliver() { QCoreApplication::processEvents(); }
    // The name is part of the content, so fixtures differ from one another. The bytes are text,
    // not a decodable image.
    QString fixture(const QString& name)
    {
        return writeFile(dir.filePath("fixtures/" + name), "image bytes of " + name.toUtf8());
    }

    QTemporaryDir dir;
    FakeCloudPlugin plugin;
    VScriptedPromptService prompts;
    VCloudPlugin* previousPlugin = nullptr;
};

// Asks for the size at which the ring is drawn, so the pixel positions used by the tests apply
// unscaled.
QImage iconImage(const QListWidgetItem* row)
{
    return row->icon().pixmap(QSize(256, 256)).toImage();
}

// Compares the exact colour, so a probe has to lie well inside the ring, away from its smoothed
// edges.
bool isBlue(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y) == QColor(0, 102, 188);
}

} // namespace

TEST_F(LibraryCloudTest, AnObjectIsTakenOnlyByThePageOfItsType)
{
    // All four pages live at once and hear the same announcements, each with its own library and
    // scratch folder. An object taken by a wrong page would therefore show.
    std::vector<std::unique_ptr<PageSetup>> pages;
    for (int kind = 0; kind < 4; ++kind)
        pages.push_back(std::make_unique<PageSetup>(dir.filePath(QString::number(kind)), kind, true));
    // Object types: 0 material, 1 backplate, 2 texture, 3 environment; page kinds: 0 materials,
    // 1 environments, 2 backplates, 3 textures.
    const struct {
        // The two numberings differ: a texture is object type 2 but belongs to page kind 3, and an
        // environment is type 3 on page kind 1. Type 7 is known to no page.
        int type;
        int kind; // -1: no page
    } cases[] = {{2, 3}, {0, 0}, {1, 2}, {3, 1}, {7, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        FakeSharedObject object(c.type, QStringLiteral("Shared %1").arg(c.type));
        plugin.fakeConnection.announce(&object);
        deliver();
        for (int kind = 0; kind < 4; ++kind) {
            PageSetup& setup = *pages[size_t(kind)];
            QListWidgetItem* row = setup.page->itemForSharedObject(&object);
            ASSERT_EQ(row != nullptr, kind == c.kind) << kind;
            if (!row)
                continue;
            EXPECT_EQ(row->text(), object.name());
            // The value is 1 for selectable plus 32 for enabled. The bits for editing (2) and
            // dragging (4) are missing, so a placeholder can be neither renamed in place nor
            // dragged out.
            EXPECT_EQ(int(row->flags()), 33); // selectable and enabled only
            VAbstractLibraryItem* placeholder = VLibraryListWidget::itemOf(row);
            ASSERT_TRUE(placeholder);
            EXPECT_EQ(placeholder->sharedObject, &object);
            // The placeholder is filed under the downloads folder, although that folder is not
            // among the library's top folders.
            EXPECT_EQ(placeholder->folder(), setup.downloads);
            EXPECT_EQ(qobject_cast<VMaterialLibraryItem*>(placeholder) != nullptr, kind == 0);
            EXPECT_EQ(qobject_cast<VImageLibraryData*>(placeholder) != nullptr, kind != 0);
            // The download starts once the page has set its callbacks.
            EXPECT_EQ(object.starts, QStringList{QString()});
            EXPECT_NE(object.stateCallback, nullptr);
            EXPECT_NE(object.progressCallback, nullptr);
            // The object lives on this pass's stack, so the page has to let go of it before the
            // pass ends.
            setup.page->removeSharedObject(&object, false);
        }
        // An object that no page takes is not started either.
        if (c.kind < 0) {
            EXPECT_TRUE(object.starts.isEmpty());
        }
    }
}

TEST_F(LibraryCloudTest, AnObjectAnnouncedBeforeTheLoadIsAddedWithItsStateOnceLoaded)
{
    PageSetup environments(dir.path(), 1, false);
    FakeSharedObject object(3, "Studio");
    plugin.fakeConnection.announce(&object);
    deliver();
    EXPECT_EQ(environments.rows(), 0);
    // No row exists yet to show this state. It has to survive until the load ends, which the red
    // icon and the tool tip below confirm.
    object.reportState(3); // fails while the library still loads
    deliver();
    EXPECT_EQ(environments.rows(), 0);

    // Ending the load is what brings the row in; the object is not announced a second time.
    environments.library->setInitialized(true);
    deliver();
    QListWidgetItem* row = environments.page->itemForSharedObject(&object);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(), "Studio");
    // The centre pixel stands for the failed state: during a download it lies in the white hole
    // with the percentage.
    EXPECT_EQ(iconImage(row).pixelColor(128, 128), QColor(Qt::red));
    EXPECT_EQ(row->toolTip(), "Download failed.");
}

TEST_F(LibraryCloudTest, ProgressDrawsABlueRingFromTwelveCounterClockwise)
{
    PageSetup textures(dir.path(), 3, true);
    FakeSharedObject object(2, "Brushed");
    plugin.fakeConnection.announce(&object);
    deliver();
    // Points in the ring (radius 102 of the 256-pixel icon) at 45 degrees from each axis.
    const QPoint upperLeft(56, 56), lowerLeft(56, 200), lowerRight(200, 200), upperRight(200, 56);
    // The probes lie 72 pixels from the centre on both axes, about 102 away in a straight line.
    // Starting at twelve and going counter-clockwise, 25% fills the upper left, 50% adds the lower
    // left and 75% the lower right. Sizes step by 1024, so 1024 reads 1.00 KB and 256 stays in
    // bytes. A total of 0 gives 0% without a division by zero.
    const struct {
        qint64 received, total;
        bool upperLeft, lowerLeft, lowerRight, upperRight;
        const char* tip;
    } cases[] = {
        {1048576, 2097152, true, true, false, false, "50% downloaded (1.00 MB of 2.00 MB)"},
        {256, 1024, true, false, false, false, "25% downloaded (256.00 B of 1.00 KB)"},
        {3 * 1024, 4 * 1024, true, true, true, false, "75% downloaded (3.00 KB of 4.00 KB)"},
        {5, 5, true, true, true, true, "100% downloaded (5.00 B of 5.00 B)"},
        {0, 0, false, false, false, false, "0% downloaded (0.00 B of 0.00 B)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        // One object serves all cases, and its progress also falls, from 50% to 25% and from 100%
        // to 0%. Blue left over from an earlier icon would show up at the probes.
        object.reportProgress(c.received, c.total);
        deliver();
        QListWidgetItem* row = textures.page->itemForSharedObject(&object);
        ASSERT_TRUE(row);
        const QImage image = iconImage(row);
        // Stops here on another size, because the fixed probe positions would then mean nothing.
        ASSERT_EQ(image.size(), QSize(256, 256));
        EXPECT_EQ(isBlue(image, upperLeft.x(), upperLeft.y()), c.upperLeft);
        EXPECT_EQ(isBlue(image, lowerLeft.x(), lowerLeft.y()), c.lowerLeft);
        EXPECT_EQ(isBlue(image, lowerRight.x(), lowerRight.y()), c.lowerRight);
        EXPECT_EQ(isBlue(image, upperRight.x(), upperRight.y()), c.upperRight);
        // The hole inside radius 76 stays white apart from the text.
        EXPECT_EQ(image.pixelColor(128 - 70, 128), QColor(Qt::white));
        EXPECT_EQ(row->toolTip(), c.tip);
    }
    // The percentage sits on the centre line: dark pixels above it inside the hole, none below.
    object.reportProgress(50, 100);
    deliver();
    const QImage image = iconImage(textures.page->itemForSharedObject(&object));
    // Counts dark pixels within 70 of the centre. The ring's blue has a grey value of 80 and would
    // pass the limit of 100, so the circle has to stay clear of the ring, which begins at 76.
    int above = 0, below = 0;
    for (int y = 60; y < 196; ++y)
        for (int x = 60; x < 196; ++x)
            if ((x - 128) * (x - 128) + (y - 128) * (y - 128) < 70 * 70 && qGray(image.pixel(x, y)) < 100)
                (y < 129 ? above : below)++;
    // A loose lower bound, since the number of dark pixels depends on the font at hand.
    EXPECT_GT(above, 50);
    EXPECT_EQ(below, 0);
}

TEST_F(LibraryCloudTest, EndingStatesRemoveTheEntryAndAnnounceOnlyFinishedFiles)
{
    PageSetup textures(dir.path(), 3, true);
    QSignalSpy downloaded(textures.page.get(), &VLibraryPage::sharedObjectDownloaded);
    // States 2 and 5 announce a file that is there; state 5 without one removes the entry
    // silently, as state 4 does. States 3 and 1 keep the entry: a failed download stays visible, a
    // running one goes on.
    const struct {
        int state;
        bool withFile;
        bool entryStays;
        bool announced;
    } cases[] = {{2, true, false, true},   {4, false, false, false}, {5, true, false, true},
                 {5, false, false, false}, {3, false, true, false},  {1, false, true, false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("state %1 file %2").arg(c.state).arg(c.withFile).toStdString());
        downloaded.clear();
        // A new name per pass gives each object its own target file. Otherwise the copy made for
        // state 5 with a file would still be there for state 5 without one.
        const QString name = QStringLiteral("tex%1").arg(++n);
        FakeSharedObject object(2, name, fixture(name + ".png"), dir.filePath("download/" + name + ".png"));
        plugin.fakeConnection.announce(&object);
        deliver();
        ASSERT_EQ(textures.rows(), 1);
        // The file is put in place before the state is reported, because its presence decides
        // whether the download is announced.
        if (c.withFile)
            object.copyDownload();
        object.reportState(c.state);
        deliver();
        EXPECT_EQ(textures.rows(), c.entryStays ? 1 : 0);
        // The placeholder has to leave its folder as well as the list, or it would remain as an
        // entry without a row.
        EXPECT_EQ(textures.downloads->items().size(), c.entryStays ? 1 : 0);
        ASSERT_EQ(downloaded.size(), c.announced ? 1 : 0);
        if (c.announced) {
            EXPECT_EQ(downloaded.front().at(0).value<TvkLoftBay::SharedObject*>(), &object);
            EXPECT_EQ(downloaded.front().at(1).value<VAbstractLibrary*>(), textures.library.get());
        }
        // Clears the entries that states 3 and 1 leave behind; the next pass expects exactly one
        // row. For the other states the entry is already gone and the call changes nothing.
        textures.page->removeSharedObject(&object, false);
        deliver();
    }
}

TEST_F(LibraryCloudTest, ARunningDownloadShowsTheObjectDialogWhenWanted)
{
    PageSetup materials(dir.path(), 0, true);
    // Makes the fake connection ask for the dialog about a running download.
    plugin.fakeConnection.objectDialogs = true;
    FakeSharedObject object(0, "Chrome");
    plugin.fakeConnection.announce(&object);
    deliver();
    object.reportState(1);
    deliver();
    ASSERT_EQ(plugin.objectDialogs.size(), 1);
    // The first value tells the two uses of the dialog apart: 0 here for a download under way, 1
    // after an import in the window's test.
    EXPECT_EQ(plugin.objectDialogs.front(), qMakePair(0, static_cast<TvkLoftBay::SharedObject*>(&object)));
}

TEST_F(LibraryCloudTest, ADownloadsMenuOffersAbortWhileRunningAndRemoveOnceFailed)
{
    PageSetup textures(dir.path(), 3, true);
    // State 4 has already removed the entry when the click comes, so it stands for a menu without
    // a download.
    const struct {
        int state;
        const char* menu;
    } cases[] = {{1, "menu: Abort"}, {3, "menu: Remove"}, {4, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        prompts.log.clear();
        FakeSharedObject object(2, "Grain");
        plugin.fakeConnection.announce(&object);
        deliver();
        object.reportState(c.state);
        deliver();
        if (QListWidgetItem* row = textures.page->itemForSharedObject(&object))
            row->setSelected(true);
        // Queued before the click, since the menu opens and is answered inside sendEvent(). For a
        // download, index 0 is its single entry, Abort or Remove.
        prompts.menuChoices.push_back(0);
        const QPoint at =
            textures.page->list()->mapTo(textures.page.get(), textures.page->list()->rect().center());
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, textures.page->mapToGlobal(at));
        QCoreApplication::sendEvent(textures.page.get(), &event);
        if (c.menu) {
            EXPECT_EQ(prompts.log, QStringList{c.menu});
            // Abort and Remove both end in one abort call on the object. The page does not drop
            // the row by itself.
            EXPECT_EQ(object.aborts, 1); // the entry stays until the object reports its end
            EXPECT_TRUE(textures.page->itemForSharedObject(&object));
        } else {
            // Gone with its state: an ordinary (empty) selection's menu.
            EXPECT_EQ(prompts.log, QStringList{"menu:  | Sort A-Z | Sort Z-A"});
        }
        // Drops a choice that was not used, so it cannot answer a menu of the next case.
        prompts.menuChoices.clear();
        textures.page->removeSharedObject(&object, false);
    }
}

TEST_F(LibraryCloudTest, APageThatWentIsReachedByNoLateCallback)
{
    auto textures = std::make_unique<PageSetup>(dir.path(), 3, true);
    FakeSharedObject object(2, "Late");
    plugin.fakeConnection.announce(&object);
    deliver();
    // Proves that the page had registered itself, without which the empty list after its end would
    // say nothing.
    ASSERT_EQ(plugin.fakeConnection.receivers.size(), 1);
    // Takes away the page alone; the library and its folders stay so that the placeholder can
    // still be examined.
    textures->page.reset();
    EXPECT_TRUE(plugin.fakeConnection.receivers.isEmpty());
    // The object still holds the page as its callbacks' context.
    object.reportProgress(1, 2);
    // State 2 would normally remove the entry. With the page gone nobody handles it, so the
    // placeholder is still in the folder below.
    object.reportState(2);
    deliver();
    // The placeholder no longer names the object.
    ASSERT_EQ(textures->downloads->items().size(), 1);
    EXPECT_EQ(textures->downloads->items().front()->sharedObject, nullptr);
}

TEST_F(LibraryCloudTest, ALinkDroppedOnThePageDownloadsIntoTheOneSelectedFolder)
{
    PageSetup materials(dir.path(), 0, true);
    QTreeWidget* tree = materials.page->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2); // Main and the downloads folder
    QTreeWidgetItem* mainRow = tree->topLevelItem(0);
    QTreeWidgetItem* otherRow = tree->topLevelItem(1);
    // The order of the two top rows is not relied on; they are swapped if the downloads folder
    // comes first.
    if (VFolderTreeWidget::folderOf(mainRow) != materials.main)
        std::swap(mainRow, otherRow);
    ASSERT_EQ(VFolderTreeWidget::folderOf(mainRow), materials.main);

    const QUrl link("fakecloud:object/Brass?type=0");
    const QUrl file = QUrl::fromLocalFile(dir.filePath("plain.mtl"));
    // With exactly one folder selected its path goes along with the download. With two or none the
    // path is empty and the target is left open. The first case puts a plain file ahead of the
    // link, so the link has to be looked for among the urls.
    const struct {
        const char* what;
        QList<QUrl> urls;
        int selectedFolders;
        bool fromTree;
        bool accepted;
        QString folder;
    } cases[] = {
        {"link, one folder", {file, link}, 1, false, true, materials.main->path()},
        {"link, two folders", {link}, 2, false, true, QString()},
        {"link on the tree, no folder", {link}, 0, true, true, QString()},
        {"plain file", {file}, 1, false, false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plugin.fakeConnection.downloads.clear();
        tree->clearSelection();
        if (c.selectedFolders >= 1)
            mainRow->setSelected(true);
        if (c.selectedFolders >= 2)
            otherRow->setSelected(true);
        QMimeData data;
        data.setUrls(c.urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts from a refused event, so an accepted one further down can be the page's doing
        // alone. The drop is prepared in the same way.
        enter.ignore();
        // The signals are emitted directly in place of a real drag. The event lives on the stack
        // and is checked right after, so the page has to answer within the emit.
        if (c.fromTree)
            emit materials.page->tree()->dragEnter(&enter);
        else
            emit materials.page->list()->dragEnter(&enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.ignore();
        if (c.fromTree)
            emit materials.page->tree()->drop(&drop);
        else
            emit materials.page->list()->drop(&drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted);
        if (c.accepted) {
            // One download for the whole drop: the plain file next to the link starts none.
            ASSERT_EQ(plugin.fakeConnection.downloads.size(), 1);
            EXPECT_EQ(plugin.fakeConnection.downloads.front().first, link);
            EXPECT_EQ(plugin.fakeConnection.downloads.front().second, c.folder);
        } else {
            EXPECT_TRUE(plugin.fakeConnection.downloads.isEmpty());
        }
    }
}

TEST_F(LibraryCloudTest, UploadNeedsASelectionAndALogin)
{
    PageSetup textures(dir.path(), 3, true);
    auto* oak = new TestItem(fixture("oak.png"), textures.main);
    auto* ash = new TestItem(fixture("ash.png"), textures.main);
    emit textures.library->updateImageList({oak, ash});
    // An upload is noted as type, name and suffix, such as "2 ash png". The selection is checked
    // before the login, and a login made on the way lets the same upload go on without another
    // click.
    const struct {
        const char* what;
        int selected;
        bool loggedIn;
        int loginAnswer;
        QStringList messages;
        QStringList uploaded;
    } cases[] = {
        {"nothing selected",
         0,
         true,
         QDialog::Accepted,
         {"warning: Vistrel 5: You have to select resources to upload!"},
         {}},
        {"login refused",
         2,
         false,
         QDialog::Rejected,
         {"warning: Vistrel 5: You have to login to Vistrel Cloud to upload!"},
         {}},
        {"logged in on the way", 1, false, QDialog::Accepted, {}, {"2 ash png"}},
        {"logged in", 2, true, QDialog::Accepted, {}, {"2 ash png", "2 oak png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.log.clear();
        plugin.uploaded.clear();
        plugin.logins = 0;
        plugin.fakeConnection.loggedIn = c.loggedIn;
        plugin.loginAnswer = c.loginAnswer;
        // Sorted in each pass so that row numbers mean the same entry: ash is row 0 and oak row 1,
        // and selecting one row uploads ash.
        textures.page->sortAscending();
        textures.page->list()->clearSelection();
        for (int i = 0; i < c.selected; ++i)
            textures.page->list()->item(i)->setSelected(true);
        textures.page->onUploadClicked();
        EXPECT_EQ(prompts.log, c.messages);
        // The login is asked for once, and just when something is selected and nobody is logged
        // in.
        EXPECT_EQ(plugin.logins, c.selected > 0 && !c.loggedIn ? 1 : 0);
        QStringList uploaded = plugin.uploaded;
        // Sorted before comparing, since the order of the uploads is not part of what is promised.
        uploaded.sort();
        EXPECT_EQ(uploaded, c.uploaded);
    }
    // Images go as they are.
    EXPECT_TRUE(plugin.uploadedPaths.contains(oak->filePath()));
}

TEST_F(LibraryCloudTest, UploadedMaterialsGoAsPackagesThatAreGoneAfterwards)
{
    PageSetup materials(dir.path(), 0, true);
    // Two materials of the same name in two folders: two packages all the same.
    auto* steel = new TestItem(writeFile(materials.main->path() + "/Steel.mtl", "steel"), materials.main);
    auto* steel2 = new TestItem(writeFile(materials.metal->path() + "/Steel.mtl", "steel"), materials.metal);
    emit materials.library->updateImageList({steel, steel2});
    materials.page->list()->selectAll();
    materials.page->onUploadClicked();
    // Each .mtl went out as a vmp package that keeps the material's name, so both lines read the
    // same.
    EXPECT_EQ(plugin.uploaded, (QStringList{"0 Steel vmp", "0 Steel vmp"}));
    ASSERT_EQ(plugin.uploadedPaths.size(), 2);
    // The equal names must not lead to equal paths, or the second package would overwrite the
    // first.
    EXPECT_NE(plugin.uploadedPaths[0], plugin.uploadedPaths[1]);
    // Noted by the plug-in at the moment of the upload. Together with the checks below it shows
    // that the packages were written and then removed, not just missing throughout.
    EXPECT_EQ(plugin.uploadedFilesExisted, (QList<bool>{true, true}));
    // The upload dialog closed at once; its packages and their folder went with it.
    for (const QString& path : plugin.uploadedPaths) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_FALSE(QFileInfo(path).dir().exists()) << path.toStdString();
    }
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join('\n').toStdString();
}

// ---------------------------------------------------------------- the window

namespace
{

// Stands in for the main window: keeps the imported-object events it is sent.
class ImportedEventsReceiver : public QWidget
{
  public:
    bool event(QEvent* event) override
    {
        // The cast below is valid only for this event type. The contents are copied out because Qt
        // deletes a posted event once it has been delivered.
        if (int(event->type()) == SharedObjectImportedEvent::kType) {
            const auto* imported = static_cast<SharedObjectImportedEvent*>(event);
            received << imported->url.toString() + " = " + imported->path;
            return true;
        }
        // Everything else goes on to QWidget, without which the widget would not show, paint or
        // close properly.
        return QWidget::event(event);
    }
    QStringList received;
};

// Imports by copying the file into the folder; a file named "broken..." fails.
class CopyingLibrary : public TestLibrary
{
  public:
    using TestLibrary::TestLibrary;
    // Each attempt is noted before the checks, so refused imports appear in the list too. A call
    // without direct is marked "(sub-folder)", so an expected line without the mark also states
    // that direct was true.
    bool importFiles(QWidget*, const QStringList& files, VLibraryFolder* folder, bool direct,
                     QStringList* names) override
    {
        imports << QStringLiteral("%1 -> %2%3")
                       .arg(QFileInfo(files.value(0)).fileName(), folder ? folder->name() : "none",
                            direct ? "" : " (sub-folder)");
        if (files.size() != 1 || QFileInfo(files[0]).fileName().startsWith("broken") || !folder)
            return false;
        // The folders exist only as objects until now. QFile::copy creates no directories and does
        // not overwrite: a second file of the same name makes the import fail.
        QDir().mkpath(folder->path());
        if (!QFile::copy(files[0], folder->path() + "/" + QFileInfo(files[0]).fileName()))
            return false;
        // The base name is handed back, "first" for first.hdr; it comes out again in the event the
        // main window receives.
        if (names)
            *names << QFileInfo(files[0]).baseName();
        return true;
    }
    QStringList imports;
};

} // namespace

TEST_F(LibraryCloudTest, WindowImportsDownloadsInOrderAlsoThoseFinishingDuringItsDialog)
{
    ImportedEventsReceiver mainWindow;
    // A child of mainWindow, but deleted by hand at the end so that it goes before the folders and
    // the library it works with.
    auto* window = new VLibraryWindow(&mainWindow);
    auto* main = new VLibraryFolder(dir.filePath("Main"), false, false, false);
    auto* metal = new VLibraryFolder(dir.filePath("Main/Metal"), main);
    CopyingLibrary library({main});
    library.setRootFolder(new VLibraryFolder(dir.filePath("Downloads"), false, false, true));
    // Asks for a dialog after each successful import, the moment at which further downloads arrive
    // here.
    plugin.fakeConnection.afterImportDialogs = true;

    // Makes a download that has already finished: state 2, a file on disk and the name of the
    // folder it was meant for. An empty name means no folder was chosen.
    const auto downloaded = [this](const QString& name, const QString& folder) {
        auto object = std::make_unique<FakeSharedObject>(3, name);
        object->file = fixture(name + ".hdr");
        object->folder = folder;
        object->currentState = 2;
        return object;
    };
    auto first = downloaded("first", "Metal");
    auto second = downloaded("second", QString());
    auto broken = downloaded("broken", QString());
    auto elsewhere = downloaded("elsewhere", "NoSuchFolder");
    // Two more finish while the dialog about the first import is open.
    plugin.duringObjectDialog = [&] {
        // These calls come from inside the first call to the same method, while its dialog is
        // open. They may only queue their object and return.
        window->onSharedObjectDownloaded(second.get(), &library);
        window->onSharedObjectDownloaded(broken.get(), &library);
        EXPECT_TRUE(library.imports.size() == 1) << "queued, not imported inside the dialog";
    };
    // Returns after the queue has been worked off, so all three imports can be checked without
    // handling events first. The broken one is last and does not undo those before it.
    window->onSharedObjectDownloaded(first.get(), &library);
    EXPECT_EQ(library.imports,
              (QStringList{"first.hdr -> Metal", "second.hdr -> Downloads", "broken.hdr -> Downloads"}));
    EXPECT_TRUE(QFileInfo::exists(metal->path() + "/first.hdr"));
    // The downloads go only where the import succeeded.
    EXPECT_FALSE(QFileInfo::exists(first->file));
    EXPECT_FALSE(QFileInfo::exists(second->file));
    // The file of a failed import is kept; deleting it would lose the only copy.
    EXPECT_TRUE(QFileInfo::exists(broken->file));
    // One dialog after each import that worked.
    ASSERT_EQ(plugin.objectDialogs.size(), 2);
    EXPECT_EQ(plugin.objectDialogs[0], qMakePair(1, static_cast<TvkLoftBay::SharedObject*>(first.get())));
    EXPECT_EQ(plugin.objectDialogs[1], qMakePair(1, static_cast<TvkLoftBay::SharedObject*>(second.get())));
    // Each object is marked as handled once, the failed one included.
    for (const FakeSharedObject* object : {first.get(), second.get(), broken.get()})
        EXPECT_EQ(object->handled, 1) << object->objectName.toStdString();

    // The queue ran empty: the next download is imported at once, into the downloads folder
    // when its folder is nowhere in the library.
    window->onSharedObjectDownloaded(elsewhere.get(), &library);
    EXPECT_EQ(library.imports.last(), "elsewhere.hdr -> Downloads");

    // The main window's events are posted, not sent, so they arrive only now. The broken import
    // has none among them.
    deliver();
    EXPECT_EQ(mainWindow.received,
              (QStringList{"fakecloud:object/first = first", "fakecloud:object/second = second",
                           "fakecloud:object/elsewhere = elsewhere"}));
    // The window goes first because it may still refer to the folders. Deleting a child by hand
    // also takes it off its parent's list, so mainWindow does not delete it again.
    delete window;
    delete main;
}

TEST_F(LibraryCloudTest, ADraggedLinkBringsThePageOfItsTypeForward)
{
    VLibraryWindow window;
    const QUrl file = QUrl::fromLocalFile(dir.filePath("plain.hdr"));
    // A link without a type counts as type 0 and brings up Materials, while an unknown type such
    // as 9 leaves the current page alone. A plain file changes nothing by itself and does not hide
    // a link that follows it.
    const struct {
        const char* what;
        int current;
        QList<QUrl> urls;
        int expected;
    } cases[] = {
        {"material over environments",
         VLibraryWindow::Environments,
         {QUrl("fakecloud:m?type=0")},
         VLibraryWindow::Materials},
        {"material over materials",
         VLibraryWindow::Materials,
         {QUrl("fakecloud:m?type=0")},
         VLibraryWindow::Materials},
        {"plain file", VLibraryWindow::Environments, {file}, VLibraryWindow::Environments},
        {"environment after a file",
         VLibraryWindow::Textures,
         {file, QUrl("fakecloud:e?type=3")},
         VLibraryWindow::Environments},
        {"texture over colours",
         VLibraryWindow::Colors,
         {QUrl("fakecloud:t?type=2")},
         VLibraryWindow::Textures},
        {"backplate over favourites",
         VLibraryWindow::Favorites,
         {QUrl("fakecloud:b?type=1")},
         VLibraryWindow::Backplates},
        {"no type given", VLibraryWindow::Backplates, {QUrl("fakecloud:x")}, VLibraryWindow::Materials},
        {"unknown type", VLibraryWindow::Textures, {QUrl("fakecloud:x?type=9")}, VLibraryWindow::Textures},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the starting page anew, since the window is shared by all cases and keeps the page
        // the last drag brought up.
        window.showPage(c.current);
        QMimeData data;
        data.setUrls(c.urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Entering the window is enough to switch the page; no drop follows.
        QCoreApplication::sendEvent(&window, &enter);
        EXPECT_EQ(window.currentPageKey(), c.expected);
    }
}
