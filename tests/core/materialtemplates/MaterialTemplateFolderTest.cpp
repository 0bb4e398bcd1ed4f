// A template folder kept in step with its rows over the real render API and mat.bip, and the
// loading of a template's material files into the scene.
#include "VMaterialTemplate.h"

#include "render_api/tvkRT_drained_api.h"
#include "render_api/tvkRT_material_file.h"
#include "runtime/tvk_files.h"
#include "scene/tvk_material.h"
#include "tvkRT_init_parm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// ASSERT_TRUE needs a void function and ends only this helper, so after a failed open the calling
// test runs on, already marked as failed. WriteOnly truncates, so a second write to a path
// replaces its content.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that can't be opened and an empty one both give an empty array.
QByteArray readFolderFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// readLine keeps the line break, and trimmed drops it so that the result compares equal to a bare
// marker.
QByteArray firstLine(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed() : QByteArray();
}

// Each test gets a fresh engine with mat.bip loaded and its own temporary folders. The folders are
// members, so they are deleted only after TearDown has shut the engine down.
class MaterialTemplateFolderTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_EQ(api.init(&parm), 0);
        ASSERT_EQ(api.load_scene(VISTREL_TEST_DATA "/mat.bip"), 0);
        // "Printed" uses "print.png", found on the engine's search path.
        ASSERT_TRUE(textures.isValid() && root.isValid());
        writeFile(textures.filePath(QStringLiteral("print.png")), "image bytes");
        tvk_add_path(QFile::encodeName(textures.path()).constData());
        // Two levels below root, so a material named "../Escape" would land in Templates, where
        // the test can look for it.
        folder = root.filePath(QStringLiteral("Templates/Dress"));
        ASSERT_TRUE(QDir().mkpath(folder));
        rules.path = QDir(folder).filePath(QStringLiteral("Dress.vmt"));
    }
    void TearDown() override
    {
        // Queued commands have to finish before the engine they work on goes away.
        api.wait_for_commands();
        api.exit();
    }
    // Name order is case-sensitive, so "Red Plastic.mtl" comes before "print.png" in the expected
    // lists.
    QStringList files() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
    QString file(const char* name) const { return QDir(folder).filePath(QString::fromUtf8(name)); }

    tvkRT_drained_api api;
    QTemporaryDir textures, root;
    QString folder;
    VMaterialTemplate rules;
};

TEST_F(MaterialTemplateFolderTest, MaterialsAndTexturesOfTheRowsAreGathered)
{
    writeFile(file("stray.txt"), "left over");
    writeFile(file("Old.mtl"), "a material no row names");
    writeFile(file("Absent.mtl"), "stored earlier");
    rules.mappings = {{"Part 4", "Printed", 1}, {"Red*", "Red Plastic", 2}, {"Other", "Printed", 1},
                      {"Gone", "Absent", 1},    {"Up", "../Escape", 1},     {"*", "", 2}};
    ASSERT_TRUE(rules.save(&api));

    // Two rows share "Printed" and give one file, and the row with an empty material gives none.
    // Old.mtl is gone although stray.txt stays.
    EXPECT_EQ(files(), (QStringList{"Absent.mtl", "Dress.vmt", "Printed.mtl", "Red Plastic.mtl", "print.png",
                                    "stray.txt"}))
        << "a material missing from the scene keeps its file, and no other file can be told stray";
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("Templates/Escape.mtl"))));
    EXPECT_EQ(firstLine(file("Printed.mtl")), QByteArray("//--tvk:mat:3--"));
    QFile copied(file("print.png"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("image bytes"));

    tvkRT_material_file* loaded =
        api.load_material_file(QFile::encodeName(file("Red Plastic.mtl")).constData());
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->first, nullptr);
    // A non-null first with a null next means exactly one material.
    EXPECT_EQ(loaded->first->next, nullptr) << "one material per file";
    const QByteArray text = readFolderFile(file("Red Plastic.mtl"));
    EXPECT_TRUE(text.contains("material \"Red Plastic\"")) << "under its own name: " << text.toStdString();
    EXPECT_FALSE(text.contains("icon")) << "no icon";

    // Every row's material is in the scene now: stray files go, stored files stay unwritten.
    writeFile(file("Printed.mtl"), "//--tvk:mat:3--\n// kept as it is\n");
    // This was the only row naming "Absent", so Absent.mtl now goes together with stray.txt: six
    // files become four.
    rules.removeMapping(QStringLiteral("Gone"), QStringLiteral("Absent"));
    ASSERT_TRUE(rules.save(&api));
    // print.png has to stay although the rewritten Printed.mtl no longer mentions it.
    EXPECT_EQ(files(), (QStringList{"Dress.vmt", "Printed.mtl", "Red Plastic.mtl", "print.png"}));
    QFile kept(file("Printed.mtl"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("kept as it is"));
}

TEST_F(MaterialTemplateFolderTest, ANewTemplateClearsItsFolderAndMaterialFilesLoadIntoTheScene)
{
    writeFile(file("leftover.png"), "x");
    // The folder already exists from SetUp and holds a leftover. The test owns the returned
    // template and deletes it at the end.
    VMaterialTemplate* created =
        VMaterialTemplate::create(root.filePath(QStringLiteral("Templates")), QStringLiteral("Dress"), &api);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(files(), QStringList{"Dress.vmt"});

    ASSERT_TRUE(
        QFile::copy(QStringLiteral(VISTREL_TEST_DATA "/templates/Gloss Red.mtl"), file("Gloss Red.mtl")));
    writeFile(file("Broken.mtl"), "not a material file {");
    // Shows that a later find is due to the import and not to mat.bip.
    EXPECT_EQ(tvk_material_find(api.scene(), "Gloss Red"), nullptr);
    // Broken.mtl lies beside the good file and must neither fail the import nor keep "Gloss Red"
    // out.
    EXPECT_TRUE(import_mtl_materials(*created, &api));
    api.wait_for_commands();
    tvkMaterial* gloss = tvk_material_find(api.scene(), "Gloss Red");
    // The material may be in either of two lists, so both are searched before it counts as
    // missing.
    if (!gloss)
        gloss = tvk_extra_material_find(api.scene(), "Gloss Red");
    // EXPECT instead of ASSERT, so that a failure still reaches the delete.
    EXPECT_NE(gloss, nullptr);
    delete created;
}

} // namespace
