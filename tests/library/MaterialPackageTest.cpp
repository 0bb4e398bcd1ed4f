// Material packages over a real material-preview render API: written and read back with QuaZip
// itself, packages made by hand with QuaZip imported, and old material files split per material.
#include "fuzz/VFuzzMaterialPackage.h"
#include "LibraryTestSupport.h"
#include "VLibraryContext.h"
#include "VLibraryFolder.h"
#include "VLibraryUi.h"
#include "VMaterialLibrary.h"
#include "VMaterialLibraryItem.h"
#include "capture_sink.h"
#include "render_api/tvkRT_material_file.h"
#include "render_api_test_support.h"
#include "runtime/tvk_files.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace
{

// The texture name goes in exactly as given, so a bare "wood_package.png" resolves through the
// search path that SetUp registers, while "gone.png" has no file behind it.
QByteArray texturedBlock(const QByteArray& name, const QByteArray& texture)
{
    return "#define material \"" + name +
           "\" {\n  shader \"tvk_plastic\" { sub \"diffuse\" shader \"texture_rgb\" { " +
           "\"texture\" string \"" + texture + "\" } }\n}\n";
}

// Several tests compare whole files byte for byte with this text, so the layout matters. The name
// is inserted unescaped: plainBlock("Gr\"een") puts a quote inside the name, which ends it at
// "Gr", and the migration test relies on that.
QByteArray plainBlock(const QByteArray& name)
{
    return "#define material \"" + name +
           "\" {\n  shader \"tvk_plastic\" {\n    \"diffuse\" color 0.5 0.5 0.5\n  }\n}\n";
}

// The version in the first line decides how a file is migrated: the tests expect 2 to be split per
// material, 3 to be copied as it is and 4 to be refused.
QByteArray materialFile(int version, const QByteArray& blocks)
{
    return "//--tvk:mat:" + QByteArray::number(version) + "--\n// made by hand\n" + blocks;
}

// Answers the library's questions from a script and records what it was told.
struct ScriptedPackageUi : VLibraryUi {
    void reportIncompatibleFiles(const QStringList&) override {}
    void warning(QWidget*, const QString&, const QString& text) override { warnings << text; }
    void critical(QWidget*, const QString&, const QString& text) override { criticals << text; }
    VLibraryFolder* chooseFolder(VAbstractLibrary*, QWidget*, const QString&) override { return nullptr; }
    QString exportFileName(QWidget*) override { return exportPath; }
    // Keeps just the file name of the existing file, so expected lists need no temporary path. The
    // flag is written on each call, so a test can switch between one answer for all and one answer
    // per file by setting answerForAll.
    int askConflict(QWidget*, const QString& existing, const QString&, bool* forAll) override
    {
        asked << QFileInfo(existing).fileName();
        *forAll = answerForAll;
        return answer;
    }
    QStringList warnings, criticals, asked;
    QString exportPath;
    // As the conflict test shows, 1 replaces the existing file and 2 keeps it. A test that sets
    // nothing therefore leaves files on disk untouched.
    int answer = 2;
    bool answerForAll = false;
};

// The name is stored in the archive unchecked, so a test can give it a parent component such as
// "../evil.mtl".
struct Member {
    QString name;
    QByteArray bytes;
};

// A package made with QuaZip directly, members in the order given.
void writeZip(const QString& path, const QList<Member>& members)
{
    // The ASSERT macros need a void function, and a failure here returns from this helper alone:
    // the calling test is marked failed but carries on.
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    for (const Member& member : members) {
        // An archive can have one entry open for writing at a time, so each member gets its own
        // QuaZipFile and is closed before the next one opens.
        QuaZipFile file(&zip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(member.name)));
        file.write(member.bytes);
        file.close();
    }
    // Closing writes the archive's central directory, without which the file could not be read
    // back as a zip.
    zip.close();
}

// The count is a string so that a test can pass "many" as well as a number, and it is not checked
// against the entries. The entries sit directly under Bundle, without the Materials and Textures
// sections that an exported manifest has; the import has to accept both forms.
QByteArray manifest(const QString& totalItems, const QList<QPair<QString, QString>>& entries)
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<Bundle totalItems=\"" + totalItems.toUtf8() + "\">\n";
    // The kind becomes the element name: {"Material", "a.mtl"} gives <Material>a.mtl</Material>.
    // Nothing is escaped, so names must not hold XML special characters.
    for (const auto& [kind, name] : entries)
        text += "<" + kind.toUtf8() + ">" + name.toUtf8() + "</" + kind.toUtf8() + ">\n";
    return text + "</Bundle>\n";
}

// Every file below the folder, relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    // Hidden files are listed too, so a stray one left by an import would fail a comparison.
    // Folders are not listed: an empty or missing folder gives an empty list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, so expected lists must be written in sorted order. "Same
    // #1.mtl" comes before "Same.mtl" because a space sorts before a dot.
    files.sort();
    return files;
}

// Each test gets a fresh temporary folder with Lib for materials and Tex for textures, a running
// preview API and a scripted UI. The library itself is made by the test, since some tests need it
// without an API and others need no library at all.
class MaterialPackageTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start_api(api, kBoxScene));
        root = dir.path();
        VLibraryUi::install(&ui);
        // QImage::save does not create folders, so Tex has to exist before the picture is written
        // into it.
        QDir().mkpath(root + "/Tex");
        QImage wood(4, 4, QImage::Format_RGB32);
        wood.fill(Qt::darkYellow);
        ASSERT_TRUE(wood.save(root + "/Tex/wood_package.png"));
        tvk_add_path((root + "/Tex").toUtf8().constData());
    }
    void TearDown() override
    {
        // The installed UI is a member of this fixture, so the global pointer is cleared before
        // the fixture goes away.
        VLibraryUi::install(nullptr);
        // The library was built from the folder pointers, so it goes before they are deleted. The
        // API exits last because the loose entries point at materials in its scene and the
        // library's source lambda hands out its address.
        library.reset();
        qDeleteAll(folders);
        qDeleteAll(loose);
        api.exit();
    }

    // Entries standing for every material of the file, loaded into the preview scene.
    QList<VAbstractLibraryItem*> loadItems(const QString& path)
    {
        // A file that fails to load gives an empty list, which is why callers check the size. A
        // file of two materials gives two entries with the same path, the case the package writer
        // must fold into one member.
        QList<VAbstractLibraryItem*> items;
        tvkRT_material_file* file = api.load_material_file(path.toUtf8().constData());
        for (tvkRT_material_entry* entry = file ? file->first : nullptr; entry; entry = entry->next) {
            auto* item = new VMaterialLibraryItem(path, nullptr);
            item->material = entry->material;
            items << item;
            // These entries belong to no library, so the fixture keeps them and TearDown deletes
            // them.
            loose << item;
        }
        return items;
    }

    void makeLibrary(bool withApi)
    {
        folders.append(new VLibraryFolder(root + "/Lib", false, false, false));
        QDir().mkpath(root + "/Lib");
        library = std::make_unique<VMaterialLibrary>(folders, "*.mtl");
        // Without an API the tests cover pure file work: unpacking, conflicts, splitting.
        // Exporting through the library and thumbnails are tested with one.
        if (withApi)
            library->setApiSources([this] { return static_cast<tvkRT_api*>(&api); }, [] { return nullptr; });
        library->setPreviewScene(VISTREL_SOURCE_DIR "/src/main_window/res/vistrel_library_geometry.bip");
        // Textures from an imported package land here rather than in the material folder; the
        // conflict test finds its wood.png in Tex.
        library->setTextureFolder(root + "/Tex");
    }

    CaptureSink sink;
    tvkRT_local_api api;
    QTemporaryDir dir;
    QString root;
    ScriptedPackageUi ui;
    QList<VLibraryFolder*> folders;
    QList<VAbstractLibraryItem*> loose;
    std::unique_ptr<VMaterialLibrary> library;
};

struct PackageContents {
    QString comment;
    QStringList members;
    QString totalItems;
    QStringList elements; // "Kind:text" of every element below Materials and Textures
    QStringList sections;
};

// Returns empty contents when the archive cannot be opened, and just the comment and member list
// when it has no manifest, so a broken export shows up as a mismatch in the caller.
PackageContents readPackage(const QString& path)
{
    PackageContents contents;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return contents;
    contents.comment = zip.getComment();
    contents.members = zip.getFileNameList();
    if (zip.setCurrentFile("Configuration.xml")) {
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        QXmlStreamReader xml(file.readAll());
        // A parse error also makes atEnd() true, so a malformed manifest ends the loop with what
        // was read so far.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // Bundle, Materials and Textures are containers, so the loop goes on into their
            // children. Any other element is taken as a leaf: readElementText() consumes it up to
            // its end tag, and an element nested inside it would raise a parse error.
            const QString name = xml.name().toString();
            if (name == "Bundle")
                contents.totalItems = xml.attributes().value("totalItems").toString();
            else if (name == "Materials" || name == "Textures")
                contents.sections << name;
            else
                contents.elements << name + ":" + xml.readElementText();
        }
    }
    return contents;
}

// totalItems counts manifest entries, not archive members: the shared file gives two Material
// entries and one Texture entry, so 3, although pair.mtl and wood_package.png are each stored
// once. The missing texture is left out of both the count and the manifest and yields a warning,
// while the export still succeeds.
TEST_F(MaterialPackageTest, PackagesHoldEachFileOnceAndTheManifestLast)
{
    const QString pair = writeFile(root + "/Lib/pair.mtl",
                                   materialFile(3, texturedBlock("Pkg Red A", "wood_package.png") +
                                                       texturedBlock("Pkg Red B", "wood_package.png")));
    const QString lone =
        writeFile(root + "/Lib/lone.mtl", materialFile(3, texturedBlock("Pkg Lone", "gone.png")));
    const QList<VAbstractLibraryItem*> pairItems = loadItems(pair);
    ASSERT_EQ(pairItems.size(), 2);
    const QList<VAbstractLibraryItem*> loneItems = loadItems(lone);
    ASSERT_EQ(loneItems.size(), 1);
    // No material is assigned to this entry and its file is not written to disk, so the package
    // should hold nothing but the manifest.
    auto* unknown = new VMaterialLibraryItem(root + "/Lib/none.mtl", nullptr);
    loose << unknown;

    const struct {
        const char* what;
        QList<VAbstractLibraryItem*> items;
        QStringList members;
        QString totalItems;
        QStringList elements;
        QStringList sections;
        QStringList warnings;
    } cases[] = {
        {"two materials of one file sharing a texture",
         pairItems,
         {"pair.mtl", "wood_package.png", "Configuration.xml"},
         "3",
         {"Material:pair.mtl", "Material:pair.mtl", "Texture:wood_package.png"},
         {"Materials", "Textures"},
         {}},
        {"a texture that cannot be found",
         loneItems,
         {"lone.mtl", "Configuration.xml"},
         "1",
         {"Material:lone.mtl"},
         {"Materials"},
         {"Could not locate texture: gone.png"}},
        {"no engine material", {unknown}, {"Configuration.xml"}, "0", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Warnings are checked per case and so are cleared here. Criticals are left to accumulate,
        // since no case may raise one.
        ui.warnings.clear();
        const QString package = root + "/out.vmp";
        // Each case writes to the same path; without the removal, a package left by the previous
        // case could be read instead.
        QFile::remove(package);
        ASSERT_TRUE(VLibraryContext::exportMaterialPackage(package, c.items, nullptr, &api));
        const PackageContents contents = readPackage(package);
        EXPECT_EQ(contents.comment, "VISTREL.MATERIAL.PACKAGE");
        // The comparison respects order, so this also checks that Configuration.xml comes last.
        EXPECT_EQ(contents.members, c.members);
        EXPECT_EQ(contents.totalItems, c.totalItems);
        EXPECT_EQ(contents.elements, c.elements);
        EXPECT_EQ(contents.sections, c.sections);
        EXPECT_EQ(ui.warnings, c.warnings);
        EXPECT_TRUE(ui.criticals.isEmpty());
    }
}

// The old file is plain text, so reading a valid package back proves that it was replaced as a
// whole rather than added to.
TEST_F(MaterialPackageTest, ExportAsksForTheFileAndReplacesAnOldPackage)
{
    const QString lone = writeFile(root + "/Lib/plain.mtl", materialFile(3, plainBlock("Pkg Plain")));
    writeFile(root + "/old.vmp", "not a zip at all");
    makeLibrary(true);
    ui.exportPath = root + "/old.vmp";
    ASSERT_TRUE(library->exportItems(loadItems(lone), nullptr));
    const PackageContents contents = readPackage(root + "/old.vmp");
    EXPECT_EQ(contents.members, (QStringList{"plain.mtl", "Configuration.xml"}));
    EXPECT_EQ(contents.totalItems, "1");

    // An empty path stands for a dialog that was cancelled. The list of entries is not empty here,
    // so the refusal comes from the path.
    ui.exportPath.clear();
    EXPECT_FALSE(library->exportItems(loose, nullptr));
}

// With a single material in the package, both the file and the material inside take the package's
// name: steel.mtl holding "Brushed steel" in Metals.vmp becomes Metals/Metals.mtl holding
// "Metals".
TEST_F(MaterialPackageTest, ASingleMaterialIsNamedAfterItsPackage)
{
    makeLibrary(false);
    const QByteArray steel = materialFile(3, plainBlock("Brushed steel"));
    writeZip(root + "/Metals.vmp",
             {{"steel.mtl", steel}, {"Configuration.xml", manifest("1", {{"Material", "steel.mtl"}})}});

    QStringList imported;
    ASSERT_TRUE(library->importFiles(nullptr, {root + "/Metals.vmp"}, nullptr, false, &imported));
    EXPECT_EQ(filesBelow(root + "/Lib"), QStringList{"Metals/Metals.mtl"});
    const QByteArray text = readFile(root + "/Lib/Metals/Metals.mtl");
    // Everything but the name must survive byte for byte, including the comment line below the
    // version.
    EXPECT_EQ(text, materialFile(3, plainBlock("Metals")));
    EXPECT_EQ(imported, QStringList{QDir::toNativeSeparators(root + "/Lib/Metals/Metals.mtl")});

    // The same package again: identical, nothing asked, nothing changed.
    ASSERT_TRUE(library->importFiles(nullptr, {root + "/Metals.vmp"}, nullptr, false, nullptr));
    // The package still says "Brushed steel" while the file on disk says "Metals", so comparing
    // the raw member with the file would see a conflict. The renamed form has to be what counts as
    // identical.
    EXPECT_TRUE(ui.asked.isEmpty());
    EXPECT_EQ(filesBelow(root + "/Lib"), QStringList{"Metals/Metals.mtl"});
    EXPECT_EQ(readFile(root + "/Lib/Metals/Metals.mtl"), text);
}

TEST_F(MaterialPackageTest, ConflictsFollowTheAnswerForAll)
{
    makeLibrary(false);
    // The contents are not material files; the import copies the members without parsing them,
    // which lets the test tell old from new by a short text.
    writeZip(root + "/Set.vmp",
             {{"a.mtl", "new a"},
              {"b.mtl", "new b"},
              {"wood.png", "new wood"},
              {"Configuration.xml",
               manifest("3", {{"Material", "a.mtl"}, {"Material", "b.mtl"}, {"Texture", "wood.png"}})}});
    writeFile(root + "/Lib/a.mtl", "old a");
    writeFile(root + "/Lib/b.mtl", "old b");
    writeFile(root + "/Tex/wood.png", "old wood");
    // An answer for all given on a.mtl also covers b.mtl and the texture, so one question is
    // recorded. Without it each of the three existing files is asked about, in manifest order.
    const struct {
        int answer;
        bool forAll;
        QStringList asked;
        QByteArray a, b, wood;
    } cases[] = {
        {1, true, {"a.mtl"}, "new a", "new b", "new wood"},
        {1, false, {"a.mtl", "b.mtl", "wood.png"}, "new a", "new b", "new wood"},
        {2, true, {"a.mtl"}, "old a", "old b", "old wood"},
    };
    for (const auto& c : cases) {
        // The trace number joins both settings: 1 with for-all shows as 11, 1 without as 10, 2
        // with for-all as 21.
        SCOPED_TRACE(c.answer * 10 + c.forAll);
        // An earlier case may have replaced these files, so each round puts the old contents back;
        // otherwise the import would find identical files and ask nothing.
        writeFile(root + "/Lib/a.mtl", "old a");
        writeFile(root + "/Lib/b.mtl", "old b");
        writeFile(root + "/Tex/wood.png", "old wood");
        ui.asked.clear();
        ui.answer = c.answer;
        ui.answerForAll = c.forAll;
        // With true as the fourth argument the files go straight into Lib, where the old ones lie.
        // With false, as in the single-material test, they go into a subfolder named after the
        // package.
        ASSERT_TRUE(library->importFiles(nullptr, {root + "/Set.vmp"}, nullptr, true, nullptr));
        EXPECT_EQ(ui.asked, c.asked);
        EXPECT_EQ(readFile(root + "/Lib/a.mtl"), c.a);
        EXPECT_EQ(readFile(root + "/Lib/b.mtl"), c.b);
        EXPECT_EQ(readFile(root + "/Tex/wood.png"), c.wood);
    }
}

TEST_F(MaterialPackageTest, BadPackagesWriteNothingOutsideTheirFolders)
{
    makeLibrary(false);
    // An absolute path in the temporary root, used as a manifest name. It is also where
    // "../evil.mtl" would land if resolved from Lib; resolved from Lib/Bad it would land in Lib
    // and show up in the file list instead.
    const QString outside = root + "/evil.mtl";
    // Refused names are skipped without a critical message, and the result stays true as long as
    // ok.mtl is imported. When nothing can be imported the result is false. A bad count or a
    // missing manifest stops the import before any member is written.
    const struct {
        const char* what;
        QList<Member> members;
        QStringList criticals;
        bool result;
        QStringList files; // below Lib afterwards
    } cases[] = {
        {"a parent component and an absolute name",
         {{"../evil.mtl", "evil"},
          {"ok.mtl", "fine"},
          {"Configuration.xml",
           manifest("3", {{"Material", "../evil.mtl"}, {"Material", outside}, {"Material", "ok.mtl"}})}},
         {},
         true,
         {"Bad/ok.mtl"}},
        {"other kinds of entry",
         {{"run.sh", "echo"}, {"Configuration.xml", manifest("1", {{"Script", "run.sh"}})}},
         {},
         false,
         {}},
        {"a count that is no number",
         {{"ok.mtl", "fine"}, {"Configuration.xml", manifest("many", {{"Material", "ok.mtl"}})}},
         {"Invalid bundle. Aborting!"},
         false,
         {}},
        {"no manifest",
         {{"ok.mtl", "fine"}},
         {"Could not find Configuration.xml in the bundle. Aborting!"},
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Files from the previous case would otherwise appear in this case's list.
        QDir(root + "/Lib").removeRecursively();
        QDir().mkpath(root + "/Lib");
        ui.criticals.clear();
        writeZip(root + "/Bad.vmp", c.members);
        EXPECT_EQ(library->importFiles(nullptr, {root + "/Bad.vmp"}, nullptr, false, nullptr), c.result);
        EXPECT_EQ(ui.criticals, c.criticals);
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_FALSE(QFileInfo::exists(root + "/run.sh"));
        QStringList files = filesBelow(root + "/Lib");
        EXPECT_EQ(files, c.files);
    }
}

// A package whose directory gives its second entry name, extra-field and comment lengths of
// 0xffff (found by fuzzing: it once cost seconds of reading past the end of the file).
// A member the unpack bound refuses is told on screen with the reason; the rest of the package
// is imported.
TEST_F(MaterialPackageTest, AMemberRefusedByTheUnpackBoundIsToldWithTheReason)
{
    makeLibrary(false);
    // 300u << 20 is 314,572,800 bytes, above the 256 MB named in the expected message. The huge
    // entry comes first in the manifest, so ok.mtl arrives only if the import goes on after the
    // refusal.
    writeFile(root + "/Big.vmp",
              handMadeZip({{"ok.mtl", "fine", 0},
                           {"huge.mtl", {}, 300u << 20},
                           {"Configuration.xml",
                            manifest("2", {{"Material", "huge.mtl"}, {"Material", "ok.mtl"}}), 0}}));
    EXPECT_TRUE(library->importFiles(nullptr, {root + "/Big.vmp"}, nullptr, false, nullptr));
    // Stops the test when nothing was reported, since front() on an empty list is undefined.
    ASSERT_EQ(ui.criticals.size(), 1) << ui.criticals.join('\n').toStdString();
    EXPECT_TRUE(ui.criticals.front().contains(
        "the entry \"huge.mtl\" is refused: the archive would unpack to more than 256 MB, more than 100 "
        "times its own size"))
        << ui.criticals.front().toStdString();
    // The manifest counts two items, so ok.mtl keeps its own name even though it ends up alone; it
    // does not become Big.mtl.
    EXPECT_EQ(filesBelow(root + "/Lib"), QStringList{"Big/ok.mtl"});
}

// The message must differ from the one for a missing Configuration.xml, so that a user can tell a
// broken archive from an incomplete one.
TEST_F(MaterialPackageTest, APackageWithADamagedDirectoryIsRefusedAsDamaged)
{
    makeLibrary(false);
    const QString package = VISTREL_TEST_DATA "/fuzz/material_package/damaged_directory.vmp";
    EXPECT_FALSE(library->importFiles(nullptr, {package}, nullptr, true, nullptr));
    EXPECT_EQ(ui.criticals, QStringList{"The bundle is damaged or unreadable. Aborting!"});
    EXPECT_EQ(filesBelow(root + "/Lib"), QStringList());
}

// A file with several materials gets a subfolder named after it, while a file with one goes
// directly into Migrated under the material's name, so One.mtl becomes Solo.mtl. Characters a file
// name may not hold are dropped: "Bl:ue/x" gives Bluex.mtl.
TEST_F(MaterialPackageTest, OldMaterialFilesAreSplitPerMaterial)
{
    makeLibrary(false);
    const QByteArray header = "//--tvk:mat:2--\n";
    writeFile(root + "/in/Three.mtl",
              header + plainBlock("Red") + plainBlock("Gr\"een") + plainBlock("Bl:ue/x"));
    // Equal names must not overwrite each other: the second part gets " #1" in its file name,
    // while the material inside is still called "Same".
    writeFile(root + "/in/Twice.mtl", header + plainBlock("Same") + plainBlock("Same"));
    writeFile(root + "/in/One.mtl", header + "// a comment\n" + plainBlock("Solo"));
    writeFile(root + "/in/Current.mtl", materialFile(3, plainBlock("Now")));
    writeFile(root + "/in/Future.mtl", materialFile(4, plainBlock("Later")));
    writeFile(root + "/in/Empty.mtl", header + "// nothing here\n");
    // Latin-1 bytes that are not UTF-8: "Grün".
    writeFile(root + "/in/Old.mtl", header + plainBlock("Gr\xfcn"));

    // A version 3 file keeps its own file name, Current.mtl, although its material is called
    // "Now". The last case needs the name's single byte 0xfc read as Latin-1 to arrive at the ü in
    // the file name.
    const struct {
        const char* file;
        bool result;
        QStringList added; // below Lib/Migrated
        const char* warning;
    } cases[] = {
        {"Three.mtl", true, {"Three/Bluex.mtl", "Three/Gr.mtl", "Three/Red.mtl"}, nullptr},
        {"Twice.mtl", true, {"Twice/Same #1.mtl", "Twice/Same.mtl"}, nullptr},
        {"One.mtl", true, {"Solo.mtl"}, nullptr},
        {"Current.mtl", true, {"Current.mtl"}, nullptr},
        {"Future.mtl", false, {}, "This is not a valid material file"},
        {"Empty.mtl", false, {}, "does not contain any material definitions."},
        {"Old.mtl", true, {"Gr\u00fcn.mtl"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Clears the parts of the previous case, which would otherwise be listed with this one's.
        QDir(root + "/Lib/Migrated").removeRecursively();
        ui.warnings.clear();
        EXPECT_EQ(library->migrateMaterialFile(root + "/in/" + c.file, nullptr, nullptr), c.result);
        EXPECT_EQ(filesBelow(root + "/Lib/Migrated"), c.added);
        if (c.warning) {
            ASSERT_EQ(ui.warnings.size(), 1);
            EXPECT_TRUE(ui.warnings.front().contains(c.warning)) << ui.warnings.front().toStdString();
        }
    }
    // The parts keep the source's version line; the second "Same" is its own file.
    ASSERT_TRUE(library->migrateMaterialFile(root + "/in/Twice.mtl", nullptr, nullptr));
    EXPECT_EQ(readFile(root + "/Lib/Migrated/Twice/Same #1.mtl"), header + plainBlock("Same"));
    QDir(root + "/Lib/Migrated").removeRecursively();
    ASSERT_TRUE(library->migrateMaterialFile(root + "/in/Three.mtl", nullptr, nullptr));
    // The material's block is carried over byte for byte behind the version line, with nothing of
    // its neighbours.
    EXPECT_EQ(readFile(root + "/Lib/Migrated/Three/Red.mtl"), header + plainBlock("Red"));
    // A current file goes into a given folder unchanged.
    VLibraryFolder* target = new VLibraryFolder(root + "/Lib/Target", folders.first());
    QDir().mkpath(target->path());
    ASSERT_TRUE(library->migrateMaterialFile(root + "/in/Current.mtl", nullptr, target));
    EXPECT_EQ(readFile(root + "/Lib/Target/Current.mtl"), materialFile(3, plainBlock("Now")));
}

TEST_F(MaterialPackageTest, RenamingAFileRenamesItsMaterials)
{
    // The first directive is indented and in capitals, so the match must ignore case and leading
    // blanks. The string "keep" checks that quoted text other than the material's name is left
    // alone.
    const QString path = writeFile(root + "/r/old.mtl", "//--tvk:mat:3--\n  #DEFINE MATERIAL \"A\" {\n}\n"
                                                        "#define material \"B\" { \"x\" string \"keep\" }\n");
    // The new name comes without a suffix: the file becomes Fresh.mtl, and both materials in it
    // are called "Fresh".
    const QString renamed = VMaterialLibrary::renameMaterialFile(path, "Fresh");
    EXPECT_EQ(renamed, QDir::toNativeSeparators(root + "/r/Fresh.mtl"));
    EXPECT_EQ(readFile(root + "/r/Fresh.mtl"), "//--tvk:mat:3--\n  #DEFINE MATERIAL \"Fresh\" {\n}\n"
                                               "#define material \"Fresh\" { \"x\" string \"keep\" }\n");
    // A name with a separator or a missing file leaves everything as it was.
    EXPECT_EQ(VMaterialLibrary::renameMaterialFile(renamed, "../up"), renamed);
    // The return value is the path that holds after the call, so a refused rename gives back the
    // path passed in.
    EXPECT_EQ(VMaterialLibrary::renameMaterialFile(root + "/r/gone.mtl", "X"), root + "/r/gone.mtl");
    EXPECT_TRUE(QFileInfo::exists(root + "/r/Fresh.mtl"));
}

TEST_F(MaterialPackageTest, ImportIntoAFolderShowsTheNewEntriesWithThumbnails)
{
    makeLibrary(true);
    const QString source = writeFile(root + "/src/duo.mtl", materialFile(3, plainBlock("Pkg Duo")));
    const QString other = writeFile(root + "/src/trio.mtl", materialFile(3, plainBlock("Pkg Trio")));
    // Two files go into the package because a single material would be renamed after it, and the
    // names checked below would then not be duo.mtl and trio.mtl.
    QList<VAbstractLibraryItem*> items = loadItems(source) + loadItems(other);
    ASSERT_TRUE(VLibraryContext::exportMaterialPackage(root + "/Duo.vmp", items, nullptr, &api));
    auto* target = new VLibraryFolder(root + "/Lib/Target", folders.first());
    QDir().mkpath(target->path());
    QList<VAbstractLibraryItem*> shown;
    // The signal may come more than once with part of the entries, so the lists are added up. The
    // size check below then also catches an entry announced twice.
    QObject::connect(library.get(), &VAbstractLibrary::updateImageList,
                     [&](QList<VAbstractLibraryItem*> list) { shown += list; });

    // With a target folder and true as the fourth argument the files land directly in it, so the
    // display paths have no subfolder in front.
    ASSERT_TRUE(library->importFiles(nullptr, {root + "/Duo.vmp"}, target, true, nullptr));
    ASSERT_EQ(shown.size(), 2);
    QStringList names;
    for (VAbstractLibraryItem* item : shown) {
        names << item->displayPath();
        EXPECT_EQ(item->folder(), target);
        EXPECT_NE(static_cast<VMaterialLibraryItem*>(item)->image(), nullptr);
    }
    // The order in which entries are announced is not part of this test.
    names.sort();
    EXPECT_EQ(names, (QStringList{"duo.mtl", "trio.mtl"}));
}

// Every package the material packages' fuzz target starts from or once found is imported into
// a library of its own, and nothing lands outside its folders (the body checks).
TEST_F(MaterialPackageTest, FuzzCorpusReplays)
{
    // The lower bound keeps the test from passing on an empty or missing corpus folder, where no
    // package would be tried.
    EXPECT_GE(VFuzz::replayCorpus(QStringLiteral(VISTREL_TEST_DATA "/fuzz/material_package"),
                                  [this](const uint8_t* data, size_t size) {
                                      VFuzz::importMaterialPackage(data, size, root + "/fuzz");
                                  }),
              3);
}

} // namespace
