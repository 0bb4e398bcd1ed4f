// The material library over scratch material folders and a real material-preview render API:
// loading, thumbnails rendered and stored back into the files, incompatible files, renames and
// scene materials copied in.
#include "LibraryTestSupport.h"
#include "VLibraryFolder.h"
#include "VLibraryUi.h"
#include "VMaterialLibrary.h"
#include "VMaterialLibraryItem.h"
#include "capture_sink.h"
#include "render_api/tvkRT_material_file.h"
#include "render_api_test_support.h"
#include "scene/tvk_material.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <string_view>

namespace
{

QByteArray materialFile(const QByteArray& blocks)
{
    return "//--tvk:mat:3--\n// Vistrel material file\n" + blocks;
}

QByteArray materialBlock(const QByteArray& name, const QByteArray& colour, int id)
{
    return "#define material \"" + name + "\" {\n  shader \"tvk_plastic\" {\n    \"diffuse\" color " +
           colour + "\n    \"roughness\" float 0.2\n  }\n  id " + QByteArray::number(id) + "\n}\n";
}

// Records what the library would show the user, and on which thread.
struct RecordingUi : VLibraryUi {
    QList<QStringList> reports;
    QList<bool> onMainThread;
    void reportIncompatibleFiles(const QStringList& paths) override
    {
        reports.append(paths);
        onMainThread.append(QThread::currentThread() == QCoreApplication::instance()->thread());
    }
    void warning(QWidget*, const QString&, const QString& text) override { warnings.append(text); }
    VLibraryFolder* chooseFolder(VAbstractLibrary*, QWidget*, const QString& name) override
    {
        proposals.append(name);
        return chosen;
    }
    QString exportFileName(QWidget*) override { return {}; }
    QStringList warnings, proposals;
    VLibraryFolder* chosen = nullptr;
};

class MaterialLibraryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_api(api, kBoxScene));
        root = dir.path();
        VLibraryUi::install(&ui);
    }
    void TearDown() override
    {
        VLibraryUi::install(nullptr);
        if (library)
            library->stopUpdate();
        library.reset();
        qDeleteAll(folders);
        api.exit();
    }

    // The fixture folder: steel.mtl without a thumbnail, red.MTL, a material file without a
    // suffix, a file of two materials and a sub-folder with one more.
    void writeFixture()
    {
        writeFile(root + "/Lib/steel.mtl", materialFile(materialBlock("Lib Steel", "0.7 0.7 0.75", 13)));
        writeFile(root + "/Lib/red.MTL", materialFile(materialBlock("Lib Red", "0.8 0.05 0.05", 14)));
        writeFile(root + "/Lib/plain", materialFile(materialBlock("Lib Plain", "0.5 0.5 0.5", 15)));
        writeFile(root + "/Lib/two.mtl", materialFile(materialBlock("One", "0.1 0.1 0.1", 16) +
                                                      materialBlock("Two", "0.2 0.2 0.2", 17)));
        writeFile(root + "/Lib/Sub/blue.mtl", materialFile(materialBlock("Lib Blue", "0.05 0.05 0.8", 18)));
    }

    void makeLibrary(const QStringList& folderNames, const QString& downloads = {})
    {
        for (const QString& name : folderNames)
            folders.append(new VLibraryFolder(root + "/" + name, false, false, false));
        library = std::make_unique<VMaterialLibrary>(folders, "*.mtl");
        library->setApiSources([this] { return static_cast<tvkRT_api*>(&api); },
                               [this]() -> tvkRT_api* { return realtime; });
        library->setPreviewScene(VISTREL_SOURCE_DIR "/src/main_window/res/vistrel_library_geometry.bip");
        if (!downloads.isEmpty())
            library->setRootFolder(new VLibraryFolder(root + "/" + downloads, false, false, true));
    }

    // The loading thread's work, waited for.
    void load()
    {
        library->startUpdate();
        library->refresh(false);
        QCoreApplication::processEvents(); // the thread's end reaches the library
    }

    VMaterialLibraryItem* item(const QString& fileName)
    {
        for (VAbstractLibraryItem* entry : library->items())
            if (QFileInfo(entry->filePath()).fileName() == fileName)
                return qobject_cast<VMaterialLibraryItem*>(entry);
        return nullptr;
    }

    CaptureSink sink;
    tvkRT_local_api api;
    tvkRT_api* realtime = nullptr;
    QTemporaryDir dir;
    QString root;
    RecordingUi ui;
    QList<VLibraryFolder*> folders;
    std::unique_ptr<VMaterialLibrary> library;
};

TEST_F(MaterialLibraryTest, EntriesCarryTheIdsOfTheirMaterialsInThePreviewScene)
{
    writeFixture();
    makeLibrary({"Lib"});
    load();
    ASSERT_TRUE(library->isLoaded());
    EXPECT_EQ(library->items().size(), 5);
    const struct {
        const char* file;
        const char* material;
    } cases[] = {
        {"steel.mtl", "Lib Steel"}, {"red.MTL", "Lib Red"}, {"plain", "Lib Plain"}, {"blue.mtl", "Lib Blue"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        VMaterialLibraryItem* entry = item(c.file);
        ASSERT_NE(entry, nullptr);
        const tvkMaterial* material = tvk_material_find(api.scene(), c.material);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(entry->dragText(), QString::number(material->id));
        EXPECT_EQ(entry->name(), c.material);
    }
    VMaterialLibraryItem* two = item("two.mtl");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->material, nullptr);
    EXPECT_EQ(two->dragText(), "");
    EXPECT_EQ(two->name(), "");
    EXPECT_EQ(item("blue.mtl")->libraryPath(), "Lib/Sub/blue.mtl");
}

TEST_F(MaterialLibraryTest, RefreshRendersMissingThumbnailsAndStoresThemInTheFiles)
{
    writeFixture();
    makeLibrary({"Lib"});
    library->startUpdate();
    // The page runs the full load on a thread of its own; the report comes to this thread.
    QThread* worker = QThread::create([this] { library->refresh(true); });
    worker->start();
    worker->wait();
    delete worker;
    QCoreApplication::processEvents();

    const QByteArray stored = readFile(root + "/Lib/steel.mtl");
    EXPECT_TRUE(stored.startsWith("//--tvk:mat:3--")) << stored.left(40).constData();
    // Read back through the API: the file's icon is '0' followed by a 128 x 128 PNG.
    tvkRT_material_file* file = api.load_material_file((root + "/Lib/steel.mtl").toUtf8().constData());
    ASSERT_NE(file, nullptr);
    ASSERT_NE(file->first, nullptr);
    ASSERT_GT(file->first->icon_size, 1);
    EXPECT_EQ(file->first->icon[0], '0');
    QImage icon;
    ASSERT_TRUE(icon.loadFromData(file->first->icon + 1, file->first->icon_size - 1));
    EXPECT_EQ(icon.size(), QSize(128, 128));
    for (const QPoint corner : {QPoint(0, 0), QPoint(127, 0), QPoint(0, 127), QPoint(127, 127)})
        EXPECT_EQ(qAlpha(icon.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_GT(qAlpha(icon.pixel(64, 64)), 200); // the ball
    ASSERT_NE(item("steel.mtl")->image(), nullptr);
    EXPECT_EQ(item("steel.mtl")->image()->pixel(64, 64), icon.pixel(64, 64));

    // The file of two materials is reported once, on the GUI thread.
    ASSERT_EQ(ui.reports.size(), 1);
    EXPECT_EQ(ui.reports.front(), QStringList{root + "/Lib/two.mtl"});
    EXPECT_EQ(ui.onMainThread, QList<bool>{true});
    EXPECT_TRUE(library->isInitialized());
}

TEST_F(MaterialLibraryTest, StoredThumbnailsAreDecodedNotRendered)
{
    writeFixture();
    makeLibrary({"Lib"});
    load();
    library->updateItems(library->items(), false, false);
    const QByteArray first = readFile(root + "/Lib/red.MTL");

    // A second library over the same files: the thumbnails come from the files.
    library->stopUpdate();
    library.reset();
    qDeleteAll(folders);
    folders.clear();
    makeLibrary({"Lib"});
    load();
    // No preview scene: a render would fail and leave the picture empty.
    library->setPreviewScene(root + "/missing.bip");
    library->updateItems(library->items(), false, false);
    ASSERT_NE(item("red.MTL")->image(), nullptr);
    EXPECT_EQ(item("red.MTL")->image()->size(), QSize(128, 128));
    EXPECT_EQ(readFile(root + "/Lib/red.MTL"), first); // not written again
}

// Each thumbnail shows its own material on the ball: the middle of the red one is red, of the
// blue one blue, of the steel one grey (their diffuse colours are in the fixture). So again when
// the folder's thumbnails are rendered anew: the preview scene is then loaded a second time
// into a scene that still holds the first load's materials.
TEST_F(MaterialLibraryTest, ThumbnailsShowTheColourOfTheirMaterial)
{
    writeFixture();
    makeLibrary({"Lib"});
    load();
    library->updateItems(library->items(), false, false);
    const struct {
        const char* file;
        int dominant; // 0 red, 1 green, 2 blue, -1 none
    } cases[] = {{"red.MTL", 0}, {"blue.mtl", 2}, {"steel.mtl", -1}};
    for (const char* round : {"first render", "forced refresh"}) {
        SCOPED_TRACE(round);
        if (std::string_view(round) == "forced refresh") {
            // A black picture stands in until the new render replaces it.
            QImage black(128, 128, QImage::Format_ARGB32);
            black.fill(Qt::black);
            for (const auto& c : cases)
                item(c.file)->setImage(black);
            library->updateItems(library->items(), true, false);
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            ASSERT_NE(item(c.file), nullptr);
            const QImage* picture = item(c.file)->image();
            ASSERT_NE(picture, nullptr);
            const QRgb middle = picture->pixel(64, 64);
            ASSERT_GT(qAlpha(middle), 200);
            const int channels[3] = {qRed(middle), qGreen(middle), qBlue(middle)};
            if (c.dominant < 0) {
                EXPECT_LT(std::abs(channels[0] - channels[2]), 25) << std::hex << middle;
                continue;
            }
            for (int other = 0; other < 3; ++other) {
                if (other != c.dominant) {
                    EXPECT_GT(channels[c.dominant], 2 * channels[other]) << std::hex << middle;
                }
            }
        }
    }
}

TEST_F(MaterialLibraryTest, UnreadableFilesAreReportedExceptInTheDownloadsFolder)
{
    writeFile(root + "/Lib/broken.mtl", "not a material file");
    writeFile(root + "/Downloads/partial.mtl", "still arriving");
    makeLibrary({"Lib"}, "Downloads");
    load();
    library->updateItems(library->items(), false, false);
    EXPECT_EQ(ui.reports, QList<QStringList>{QStringList{root + "/Lib/broken.mtl"}});
}

TEST_F(MaterialLibraryTest, ForcedUpdateAnnouncesFromTheSecondEntryOn)
{
    writeFile(root + "/Lib/a.mtl", materialFile(materialBlock("A", "0.1 0.2 0.3", 21)));
    writeFile(root + "/Lib/b.mtl", materialFile(materialBlock("B", "0.3 0.2 0.1", 22)));
    writeFile(root + "/Lib/c.mtl", materialFile(materialBlock("C", "0.2 0.3 0.1", 23)));
    makeLibrary({"Lib"});
    load();
    QList<QStringList> announced;
    QObject::connect(library.get(), &VAbstractLibrary::updateImageList, [&](const VLibraryItemList& items) {
        QStringList names;
        for (VAbstractLibraryItem* entry : items)
            names.append(entry->name());
        announced.append(names);
    });
    library->updateItems(library->items(), true, false);
    EXPECT_EQ(announced, (QList<QStringList>{{"A", "B"}, {"C"}}));
}

TEST_F(MaterialLibraryTest, RenameChangesTheFileAndTheEngineName)
{
    writeFile(root + "/Lib/steel.mtl", materialFile(materialBlock("Lib Steel", "0.7 0.7 0.75", 13)));
    makeLibrary({"Lib"});
    load();
    const struct {
        const char* newName;
        const char* file;
    } cases[] = {{"iron", "iron.mtl"}, {"cast.mtl", "cast.mtl"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newName);
        VMaterialLibraryItem* entry = qobject_cast<VMaterialLibraryItem*>(library->items().front());
        const QString before = entry->filePath();
        ASSERT_TRUE(library->renameItem(entry, c.newName));
        EXPECT_EQ(entry->filePath(), root + "/Lib/" + c.file);
        EXPECT_FALSE(QFileInfo::exists(before));
        EXPECT_EQ(entry->name(), c.newName);
        EXPECT_TRUE(
            readFile(entry->filePath()).contains("#define material \"" + QByteArray(c.newName) + "\""));
    }
}

TEST_F(MaterialLibraryTest, SceneMaterialsBecomeFilesThatNeverOverwriteOthers)
{
    tvkRT_local_api scene;
    ASSERT_NO_FATAL_FAILURE(start_api(scene, kBoxScene));
    realtime = &scene;
    tvkMaterial* source = tvk_material_from_index(scene.scene(), 0);
    ASSERT_NE(source, nullptr);
    tvkMaterial* named = tvk_material_clone(scene.scene(), source, "Red/Blue: 1", 0);
    ASSERT_NE(named, nullptr);
    QDir().mkpath(root + "/Lib");
    // The engine names a copy with the first free " #n": the clone is "Red/Blue: 1 #1", whose
    // file name is taken already.
    writeFile(root + "/Lib/RedBlue 1 #1.mtl", "someone else's file");
    makeLibrary({"Lib"});
    ui.chosen = folders.front();

    library->addSceneMaterials({named->id}, nullptr, nullptr);
    EXPECT_EQ(ui.proposals, QStringList{"RedBlue 1 #1.mtl"});
    EXPECT_EQ(readFile(root + "/Lib/RedBlue 1 #1.mtl"), "someone else's file");
    const QByteArray made = readFile(root + "/Lib/RedBlue 1 #1 #1.mtl");
    EXPECT_TRUE(made.startsWith("//--tvk:mat:3--"));
    // Material files write '#' in names as "\x23".
    EXPECT_TRUE(made.contains("#define material \"Red/Blue: 1 \\x231\"")) << made.constData();

    // With a folder given nobody is asked; an id the scene lacks is skipped.
    library->addSceneMaterials({named->id, 99999}, nullptr, folders.front());
    EXPECT_EQ(ui.proposals.size(), 1);
    EXPECT_TRUE(readFile(root + "/Lib/RedBlue 1 #2.mtl").contains("#define material \"Red/Blue: 1 \\x232\""));
    EXPECT_EQ(library->items(folders.front()).size(), 2);
    realtime = nullptr;
    scene.exit();
}

TEST_F(MaterialLibraryTest, ASceneHandedTheLibraryFindsItsMaterialsByIdAndCopiesThem)
{
    // The scene's own materials carry the ids the files carry too.
    writeFile(root + "/Lib/steel.mtl", materialFile(materialBlock("Lib Steel", "0.7 0.7 0.75", 1)));
    makeLibrary({"Lib"});
    load();
    tvkRT_local_api scene;
    ASSERT_NO_FATAL_FAILURE(start_api(scene, kBoxScene));
    const tvkMaterial* own = tvk_material_get(scene.scene(), 1);
    ASSERT_NE(own, nullptr);
    VMaterialLibraryItem* steel = item("steel.mtl");
    ASSERT_NE(steel->material, nullptr);
    const int id = steel->materialId();
    EXPECT_EQ(tvk_material_get(scene.scene(), id), nullptr); // not handed the library yet

    tvk_material_library_set(scene.scene(), tvk_material_library_get(api.scene()));
    EXPECT_EQ(tvk_material_get(scene.scene(), id), steel->material);
    EXPECT_EQ(tvk_material_get(scene.scene(), 1), own); // the scene's own come first
    const int copy = scene.duplicate_material(id, 0);
    ASSERT_NE(copy, -1);
    const tvkMaterial* copied = tvk_material_get(scene.scene(), copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, steel->material);
    EXPECT_EQ(tvk_material_index(scene.scene(), copied) >= 0, true); // a material of the scene itself
    EXPECT_EQ(copied->name, "Lib Steel #1");
    scene.exit();
}

TEST(MaterialLibraryNames, RefusedCharactersLeaveTheFileName)
{
    const struct {
        const char* material;
        const char* file;
    } cases[] = {
        {"Red/Blue: 1", "RedBlue 1.mtl"}, {"a\\b*c?d\"e<f>g|h", "abcdefgh.mtl"}, {"Plain", "Plain.mtl"}};
    for (const auto& c : cases)
        EXPECT_EQ(VMaterialLibrary::fileNameFor(c.material), c.file);
}

} // namespace
