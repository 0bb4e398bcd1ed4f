// The materials page over a real material library on two render APIs (the material-preview one
// and a stand-in for the realtime scene): scene materials dropped on its list or its tree, files
// dropped from the desktop, and a material copied from an entry or the scene pasted into a folder.
#include "LibraryTestSupport.h"
#include "VContext.h"
#include "VDragFormats.h"
#include "VFolderTreeWidget.h"
#include "VLibraryFolder.h"
#include "VLibraryListWidget.h"
#include "VLibraryPage.h"
#include "VLibraryUi.h"
#include "VMaterialLibrary.h"
#include "VScriptedPromptService.h"
#include "capture_sink.h"
#include "render_api_test_support.h"
#include "scene/tvk_material.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace
{

// The name goes between the quotes unescaped, so callers pass plain names such as "Gold". The
// first line is exactly 15 characters long, which a later test relies on when it compares the
// start of a copied file.
QByteArray materialFile(const QByteArray& name, int id)
{
    return "//--tvk:mat:3--\n// Vistrel material file\n#define material \"" + name +
           "\" {\n  shader \"tvk_plastic\" {\n    \"diffuse\" color 0.7 0.7 0.75\n    \"roughness\" float "
           "0.2\n"
           "  }\n  id " +
           QByteArray::number(id) + "\n}\n";
}

// Answers the library's folder question with a folder chosen beforehand and notes which files
// the folder held at that moment.
struct FolderAskingUi : VLibraryUi {
    void reportIncompatibleFiles(const QStringList&) override {}
    void warning(QWidget*, const QString& title, const QString& text) override
    {
        // Title and text are joined into one string, so a test compares a whole warning at once,
        // as in "Failed: Failed to clone material."
        warnings << title + QStringLiteral(": ") + text;
    }
    // The folder is listed while the question is still open, so a file written too early would
    // show up in filesWhenAsked. Returning null plays the part of a user who cancels.
    VLibraryFolder* chooseFolder(VAbstractLibrary*, QWidget*, const QString& name) override
    {
        proposals << name;
        filesWhenAsked = QDir(watched).entryList({"*.mtl"}, QDir::Files, QDir::Name);
        return chosen;
    }
    QString exportFileName(QWidget*) override { return {}; }
    QStringList warnings, proposals, filesWhenAsked;
    QString watched;
    VLibraryFolder* chosen = nullptr;
};

// Each test starts from its own temporary folder: Lib with steel.mtl and an empty Sub, and Locked,
// which is empty. Both render APIs load the box scene, and the realtime one also gets two named
// clones to drag or copy. SetUp builds upwards from the APIs through the library to the page, and
// TearDown undoes this in reverse.
class LibraryDropsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The default QSettings constructor takes its location from the organization name, so this
        // must be set before clear(), or the wrong settings would be emptied.
        QCoreApplication::setOrganizationName("vistrel-library-drops-test");
        QSettings().clear();
        // A failed ASSERT inside a helper only leaves that helper; this wrapper makes SetUp stop
        // as well.
        ASSERT_NO_FATAL_FAILURE(start_api(preview, kBoxScene));
        ASSERT_NO_FATAL_FAILURE(start_api(realtime, kBoxScene));
        root = dir.path();
        // Files and folders are put on disk before the library is refreshed, so that the first
        // refresh already finds them.
        writeFile(root + "/Lib/steel.mtl", materialFile("Lib Steel", 13));
        QDir().mkpath(root + "/Lib/Sub");
        QDir().mkpath(root + "/Locked");
        // Scene materials of awkward names, copies of the box scene's first material.
        tvkMaterial* first = tvk_material_from_index(realtime.scene(), 0);
        ASSERT_NE(first, nullptr);
        awkward = tvk_material_clone(realtime.scene(), first, "My:Steel?", 0);
        chrome = tvk_material_clone(realtime.scene(), first, "Chrome", 0);
        ASSERT_TRUE(awkward && chrome);

        lib = new VLibraryFolder(root + "/Lib", false, false, false);
        locked = new VLibraryFolder(root + "/Locked", true, true, false);
        library = std::make_unique<VMaterialLibrary>(QList<VLibraryFolder*>{lib, locked}, "*.mtl");
        // The sources are callbacks pointing into this fixture, so both API objects have to
        // outlive the library.
        library->setApiSources([this]() -> tvkRT_api* { return &preview; },
                               [this]() -> tvkRT_api* { return &realtime; });
        library->setPreviewScene(VISTREL_SOURCE_DIR "/src/main_window/res/vistrel_library_geometry.bip");
        // As at start-up: the realtime scene is handed the library once it is loaded.
        library->setHandOverPending(true);
        library->startUpdate();
        library->refresh(false);
        QCoreApplication::processEvents();
        ui.watched = root + "/Lib";
        VLibraryUi::install(&ui);

        page = std::make_unique<VLibraryPage>(library.get(), QString::fromLatin1(VDragFormats::MaterialData),
                                              QString::fromLatin1(VDragFormats::MultiMaterialData), 2.0f, 0);
        page->resize(400, 600);
        page->show();
        // The list fills in while events run, so the tests wait up to 20 seconds for the steel
        // entry to appear and the page to settle.
        ASSERT_TRUE(QTest::qWaitFor([this] { return page->list()->count() == 1 && !page->isBusy(); }, 20000));
        // Sub is looked up beneath lib, not created here, which is why TearDown deletes lib and
        // locked but not sub.
        sub = lib->findChild(QStringLiteral("Sub"), false);
        ASSERT_NE(sub, nullptr);
        // The copied id lives in a singleton that outlasts the fixture; without this reset, a copy
        // made by one test could be pasted by the next.
        VContext::instance()->setCopiedMaterialId(-1);
    }
    // The order matters: the page uses the library, and the library holds the folders and reaches
    // the APIs through its callbacks. Each user therefore goes before what it uses, and the
    // installed ui is withdrawn before the fixture's members are destroyed.
    void TearDown() override
    {
        page.reset();
        VLibraryUi::install(nullptr);
        library->stopUpdate();
        library.reset();
        delete lib;
        delete locked;
        realtime.exit();
        preview.exit();
    }

    // Subfolders are not searched, so a file in Lib/Sub does not show up under "Lib". Sorting by
    // name is case-sensitive here, which puts "MySteel #1.mtl" before "steel.mtl".
    QStringList files(const QString& folder) const
    {
        return QDir(root + "/" + folder).entryList({"*.mtl"}, QDir::Files, QDir::Name);
    }
    QStringList rowTexts() const
    {
        QStringList texts;
        for (int i = 0; i < page->list()->count(); ++i)
            texts << page->list()->item(i)->text();
        // Sorted so that the comparisons do not depend on the order in which the list shows its
        // entries.
        texts.sort();
        return texts;
    }
    // Selects exactly these folders' rows in the tree.
    void selectFolders(const QList<VLibraryFolder*>& folders)
    {
        // setSelected adds to the selection, so the old one is cleared first; an empty list of
        // folders leaves nothing selected. Each folder must have a row, since the result of the
        // lookup is used unchecked.
        page->tree()->clearSelection();
        for (VLibraryFolder* folder : folders)
            page->tree()->findFolderItem(folder)->setSelected(true);
    }
    // A drag entering the widget's viewport and, when taken, dropped there; whether the drop was
    // taken.
    static bool dragAndDrop(QAbstractItemView* view, const QMimeData& data, QPoint at, bool* entered)
    {
        // Item views receive drag events through their viewport, so the events go there and not to
        // the view itself. sendEvent delivers synchronously, which lets the accepted state be read
        // on the next line.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        *entered = enter.isAccepted();
        // A widget that refuses the enter event gets no move or drop from Qt either, so the
        // sequence ends here.
        if (!*entered)
            return false;
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        return drop.isAccepted();
    }
    // A right click on the list, Shift held or not.
    void rightClickList(Qt::KeyboardModifiers modifiers)
    {
        // The event is sent to the page, not to the list, so the list's centre is first mapped
        // into page coordinates. The position then tells the page that the click fell on the list.
        QWidget* list = page->list();
        const QPoint local = list->mapTo(page.get(), list->rect().center());
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, page->mapToGlobal(local), modifiers);
        QCoreApplication::sendEvent(page.get(), &event);
    }
    static std::unique_ptr<QMimeData> sceneMaterials(const QStringList& ids)
    {
        // One id travels under the single-material format and several under the multi-material
        // one, so the number of ids decides which path of the page a test exercises. The caller
        // owns the data and must keep it alive for the whole drag.
        auto data = std::make_unique<QMimeData>();
        data->setData(QLatin1String(ids.size() == 1 ? VDragFormats::InprojectMaterialData
                                                    : VDragFormats::MultiInprojectMaterialData),
                      VDragFormats::encodeStrings(ids));
        return data;
    }

    CaptureSink sink;
    tvkRT_local_api preview;
    tvkRT_local_api realtime;
    tvkMaterial* awkward = nullptr;
    tvkMaterial* chrome = nullptr;
    QTemporaryDir dir;
    QString root;
    FolderAskingUi ui;
    VScriptedPromptService prompts;
    // Declared after prompts, so it is constructed once the service exists and destroyed before
    // the service goes.
    VPromptServiceGuard guard{&prompts};
    VLibraryFolder* lib = nullptr;
    VLibraryFolder* sub = nullptr;
    VLibraryFolder* locked = nullptr;
    std::unique_ptr<VMaterialLibrary> library;
    std::unique_ptr<VLibraryPage> page;
};

TEST_F(LibraryDropsTest, SceneMaterialsDroppedOnTheListAskForAFolderBeforeAnythingIsWritten)
{
    // The engine names each copy after its material with the first free " #n"; the file name
    // leaves out the characters file systems refuse.
    // A cancelled question leaves no copy behind, so the next drop numbers its copies alike.
    const struct {
        // The cancelled case has to run first: the second then expects "#1" again, which would be
        // "#2" if the cancelled copies had stayed in the scene.
        const char* what;
        bool chooseFolder;
        QStringList libFiles;
        QStringList rows;
    } cases[] = {
        {"the question cancelled", false, {"steel.mtl"}, {"Lib Steel"}},
        {"a folder chosen",
         true,
         {"Chrome #1.mtl", "MySteel #1.mtl", "steel.mtl"},
         {"Chrome #1", "Lib Steel", "My:Steel? #1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.proposals.clear();
        ui.chosen = c.chooseFolder ? lib : nullptr;
        page->tree()->clearSelection();
        const auto data = sceneMaterials({QString::number(awkward->id), QString::number(chrome->id)});
        bool entered = false;
        EXPECT_TRUE(dragAndDrop(page->list(), *data, page->list()->rect().center(), &entered));
        // Two materials are dropped but only one question is asked, with the first file's name:
        // "My:Steel? #1" loses its colon and question mark and becomes "MySteel #1.mtl".
        EXPECT_EQ(ui.proposals, QStringList{"MySteel #1.mtl"});
        EXPECT_EQ(ui.filesWhenAsked, QStringList{"steel.mtl"});
        EXPECT_EQ(files("Lib"), c.libFiles);
        EXPECT_EQ(rowTexts(), c.rows);
        EXPECT_TRUE(ui.warnings.isEmpty()) << ui.warnings.join('\n').toStdString();
    }
    // Each new file holds its material, named as in the scene, and a stored thumbnail.
    const QByteArray made = readFile(root + "/Lib/MySteel #1.mtl");
    EXPECT_TRUE(made.startsWith("//--tvk:mat:3--"));
    // In the file the hash sign is written as the escape \x23, its ASCII code, so "#1" reads as
    // \x231. The colon and question mark, dropped from the file name, stay in the material's name.
    EXPECT_TRUE(made.contains("#define material \"My:Steel? \\x231\"")) << made.constData();
    EXPECT_TRUE(made.contains("\nicon ")) << "a thumbnail";
}

TEST_F(LibraryDropsTest, SceneMaterialsGoStraightIntoTheSelectedFolder)
{
    // ui.chosen is still null here, so the file can only arrive through the selection and not
    // through an answered question.
    selectFolders({sub});
    bool entered = false;
    EXPECT_TRUE(dragAndDrop(page->list(), *sceneMaterials({QString::number(chrome->id)}),
                            page->list()->rect().center(), &entered));
    EXPECT_TRUE(ui.proposals.isEmpty()) << "nobody is asked";
    EXPECT_EQ(files("Lib/Sub"), QStringList{"Chrome #1.mtl"});
}

TEST_F(LibraryDropsTest, DropsThatNameNoSceneMaterialWriteNothing)
{
    // Text that is not a plain number, including "12 " with its trailing space and "+4" with its
    // sign, makes the page refuse the drop silently. "-3" and "99999" do parse, so the drop is
    // taken and fails at cloning, with one warning for both ids.
    const struct {
        const char* what;
        QStringList ids;
        bool taken;
        QStringList warnings;
    } cases[] = {
        {"not numbers", {"seven", "12 ", "+4", ""}, false, {}},
        {"numbers naming no material", {"-3", "99999"}, true, {"Failed: Failed to clone material."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.warnings.clear();
        // A folder stands ready as the answer, so an unwanted question would lead to a visible
        // file and not pass as a cancelled one.
        ui.chosen = lib;
        bool entered = false;
        EXPECT_EQ(dragAndDrop(page->list(), *sceneMaterials(c.ids), page->list()->rect().center(), &entered),
                  c.taken);
        EXPECT_TRUE(entered) << "the drag itself is of the right kind";
        EXPECT_TRUE(ui.proposals.isEmpty());
        EXPECT_EQ(ui.warnings, c.warnings);
        EXPECT_EQ(files("Lib"), QStringList{"steel.mtl"});
    }
}

TEST_F(LibraryDropsTest, SceneMaterialsAreRefusedOnTheTree)
{
    ui.chosen = lib;
    // The refusal must not depend on the selection, so it is tried with none and with the very
    // folder under the cursor selected.
    for (const QList<VLibraryFolder*>& selection : {QList<VLibraryFolder*>{}, QList<VLibraryFolder*>{sub}}) {
        selectFolders(selection);
        QTreeWidgetItem* row = page->tree()->findFolderItem(sub);
        // Starts as true, so the false expected below can only come from the refused enter event.
        bool entered = true;
        EXPECT_FALSE(dragAndDrop(page->tree(), *sceneMaterials({QString::number(awkward->id)}),
                                 page->tree()->visualItemRect(row).center(), &entered));
        EXPECT_FALSE(entered);
    }
    EXPECT_TRUE(ui.proposals.isEmpty());
    EXPECT_EQ(files("Lib"), QStringList{"steel.mtl"});
    EXPECT_TRUE(files("Lib/Sub").isEmpty());
}

TEST_F(LibraryDropsTest, AMaterialFileIsTakenByTheTreeNotByTheList)
{
    // Desktop lies beneath the temporary root but outside both library folders, so the library
    // does not list this file by itself.
    const QString outside = writeFile(QDir(root).filePath("Desktop/gold.mtl"), materialFile("Gold", 21));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(outside)});

    bool entered = true;
    EXPECT_FALSE(dragAndDrop(page->list(), data, page->list()->rect().center(), &entered));
    EXPECT_FALSE(entered) << "the list takes no files";
    EXPECT_TRUE(files("Lib/Sub").isEmpty());

    QTreeWidgetItem* row = page->tree()->findFolderItem(sub);
    ASSERT_NE(row, nullptr);
    // The test selects no folder; the row under the drop point decides where the file goes.
    EXPECT_TRUE(dragAndDrop(page->tree(), data, page->tree()->visualItemRect(row).center(), &entered));
    EXPECT_EQ(files("Lib/Sub"), QStringList{"gold.mtl"});
    EXPECT_EQ(readFile(root + "/Lib/Sub/gold.mtl").left(15), "//--tvk:mat:3--");
    // The file is on disk as soon as the drop returns, but its list entry comes later through the
    // event loop, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([this] { return rowTexts().contains("Gold") && !page->isBusy(); }, 20000));
    EXPECT_TRUE(QFileInfo::exists(outside)) << "the dropped file is copied, not moved";
}

TEST_F(LibraryDropsTest, ACopiedEntryPastesAsNewFilesThatNeverOverwrite)
{
    // "Copy" is the first entry of the single entry's menu.
    page->list()->item(0)->setSelected(true);
    // The scripted service answers the menu with index 0, so no real menu blocks the test.
    prompts.menuChoices = {0};
    rightClickList(Qt::NoModifier);
    ASSERT_FALSE(prompts.log.isEmpty());
    EXPECT_TRUE(prompts.log.back().startsWith("menu: Copy |  | Add to Favorite"))
        << prompts.log.back().toStdString();
    // -1 means that nothing is copied, so any other id shows that the menu entry took effect.
    EXPECT_NE(VContext::instance()->copiedMaterialId(), -1);

    // Someone else's file already carries the first copy's name.
    writeFile(root + "/Lib/Sub/Lib Steel #1.mtl", "someone else's file");
    selectFolders({sub});
    rightClickList(Qt::ShiftModifier);
    rightClickList(Qt::ShiftModifier);
    EXPECT_EQ(prompts.log.size(), 1) << "Shift pastes without a menu";
    // The first paste makes the material "Lib Steel #1", whose file name is taken, so the file
    // alone gets a further " #1". The second makes "Lib Steel #2", whose file name is free. In the
    // sorted list a space comes before a dot, so "Lib Steel #1 #1.mtl" leads.
    EXPECT_EQ(files("Lib/Sub"), (QStringList{"Lib Steel #1 #1.mtl", "Lib Steel #1.mtl", "Lib Steel #2.mtl"}));
    EXPECT_EQ(readFile(root + "/Lib/Sub/Lib Steel #1.mtl"), "someone else's file");
    EXPECT_TRUE(
        readFile(root + "/Lib/Sub/Lib Steel #1 #1.mtl").contains("#define material \"Lib Steel \\x231\""));
    EXPECT_TRUE(
        readFile(root + "/Lib/Sub/Lib Steel #2.mtl").contains("#define material \"Lib Steel \\x232\""));
    // Rows carry the material's name, not the file's, so "Lib Steel #1 #1.mtl" appears as "Lib
    // Steel #1". The planted text file holds no material and gets no row.
    EXPECT_EQ(rowTexts(), (QStringList{"Lib Steel", "Lib Steel #1", "Lib Steel #2"}));
}

TEST_F(LibraryDropsTest, AMaterialCopiedInTheScenePastesUnderItsSimplifiedName)
{
    // Sets the id directly, as a copy made in the scene would leave it, so no library entry is
    // involved.
    VContext::instance()->setCopiedMaterialId(awkward->id);
    selectFolders({lib});
    page->pasteItem();
    EXPECT_EQ(files("Lib"), (QStringList{"MySteel #1.mtl", "steel.mtl"}));
    const QByteArray made = readFile(root + "/Lib/MySteel #1.mtl");
    EXPECT_TRUE(made.contains("#define material \"My:Steel? \\x231\"")) << made.constData();
    EXPECT_TRUE(made.contains("\nicon "));
}

TEST_F(LibraryDropsTest, PasteDoesNothingWithoutOneWritableFolderOrACopy)
{
    const struct {
        const char* what;
        int copied; // 0: the scene material, -1: nothing copied
        QList<VLibraryFolder*> selection;
    } cases[] = {
        {"nothing copied", -1, {lib}},
        {"no folder", 0, {}},
        {"two folders", 0, {lib, sub}},
        {"a read-only folder", 0, {locked}},
    };
    // The cases can share one fixture because none of them may write anything, which leaves the
    // folders the same for the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The 0 in the table is never used as an id: everything except -1 is replaced by the id of
        // the chrome clone.
        VContext::instance()->setCopiedMaterialId(c.copied == -1 ? -1 : chrome->id);
        selectFolders(c.selection);
        page->pasteItem();
        EXPECT_EQ(files("Lib"), QStringList{"steel.mtl"});
        EXPECT_TRUE(files("Lib/Sub").isEmpty());
        EXPECT_TRUE(files("Locked").isEmpty());
        EXPECT_TRUE(ui.warnings.isEmpty());
        EXPECT_TRUE(prompts.log.isEmpty()) << "says nothing";
    }
}

} // namespace
