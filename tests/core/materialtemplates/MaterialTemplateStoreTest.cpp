// The template store over a temporary tree of template folders.
#include "VMaterialTemplate.h"
#include "VMaterialTemplateManager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

using Rows = std::vector<VMaterialTemplateMapping>;

// Parent folders are made first because opening a file for writing does not create them. A failed
// ASSERT leaves only this helper, so the calling test carries on. The file is flushed and closed
// when it goes out of scope.
void writeStoreFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The src text goes into the XML unescaped, so callers must pass names without markup characters.
// The result is a template of source type 1 with a single row, for example Alpha to Gloss with
// flag 1.
QByteArray ruleFile(const char* src)
{
    return QByteArray("<?xml version=\"1.0\"?><mappings default_mapping=\"1\"><mapping src=\"") + src +
           "\" dst=\"Gloss\" flag=\"1\"/></mappings>";
}

// Sorting by name makes the result independent of the order in which the file system lists
// entries, so tests can compare it with a fixed list.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

class MaterialTemplateStoreTest : public testing::Test
{
  protected:
    // Runs before each test on a new temporary tree, so tests may delete and rename folders freely
    // without affecting one another.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // Scan order is by name without regard to case; "gamma" has no rule file.
        for (const char* name : {"beta", "Alpha", "Lamp.A"})
            writeStoreFile(first(QStringLiteral("%1/%1.vmt").arg(QLatin1String(name))), ruleFile(name));
        writeStoreFile(first(QStringLiteral("Alpha/Gloss.mtl")), "material");
        writeStoreFile(first(QStringLiteral("Alpha/wood.png")), "texture");
        writeStoreFile(first(QStringLiteral("gamma/other.txt")), "not a template");
        writeStoreFile(second(QStringLiteral("delta/delta.vmt")), ruleFile("delta"));
    }
    QString first(const QString& below = {}) const { return root.filePath(QStringLiteral("mine/") + below); }
    QString second(const QString& below = {}) const
    {
        return root.filePath(QStringLiteral("shared/") + below);
    }
    // The flag beside each path becomes the readOnly state of the templates found there. SetUp
    // does not create the third folder, which lets the scan test check that the store makes it.
    VMaterialTemplateManager::FolderList folders() const
    {
        return {{first(), false}, {second(), true}, {root.filePath(QStringLiteral("made/on/scan")), false}};
    }

    QTemporaryDir root;
};

TEST_F(MaterialTemplateStoreTest, ScanListsFoldersInOrderAndNamesWithoutRegardToCase)
{
    VMaterialTemplateManager store(folders());
    // Names are sorted inside each folder, not across the whole list: delta comes after Lamp.A
    // because its folder is second in the list.
    EXPECT_EQ(store.templateNames(), (QStringList{"Alpha", "beta", "Lamp.A", "delta"}));
    ASSERT_EQ(store.templates().size(), 4u);
    EXPECT_FALSE(store.templates()[0]->readOnly);
    EXPECT_TRUE(store.templates()[3]->readOnly);
    // After construction the first template is current. The rename and duplicate tests below rely
    // on this and work on Alpha without selecting it.
    EXPECT_EQ(store.currentTemplate, store.templates()[0]);
    EXPECT_TRUE(QDir(root.filePath(QStringLiteral("made/on/scan"))).exists()) << "a missing folder is made";
    EXPECT_EQ(store.templates()[0]->mappings, (Rows{{"Alpha", "Gloss", 1}}));

    EXPECT_EQ(store.findTemplate(QStringLiteral("Alpha")), store.templates()[0]);
    EXPECT_EQ(store.findTemplate(QStringLiteral("alpha")), nullptr) << "exact";
    EXPECT_TRUE(store.containsTemplate(QStringLiteral("ALPHA")));
    EXPECT_FALSE(store.containsTemplate(QStringLiteral("gamma")));
}

TEST_F(MaterialTemplateStoreTest, ADottedTemplateDeletesWhole)
{
    VMaterialTemplateManager store(folders());
    // The spy is attached after the store is built, so it counts only signals from the calls
    // below, not from the initial scan.
    QSignalSpy updated(&store, &VMaterialTemplateManager::updated);
    // The dot matters: if the name were cut at it, as a file extension is, the folder looked for
    // would be "Lamp". The template is also made current first, so deleting it must move
    // currentTemplate off the removed object.
    store.currentTemplate = store.findTemplate(QStringLiteral("Lamp.A"));
    EXPECT_TRUE(store.deleteTemplate(QStringLiteral("Lamp.A")));
    EXPECT_FALSE(QDir(first(QStringLiteral("Lamp.A"))).exists());
    EXPECT_EQ(store.templateNames(), (QStringList{"Alpha", "beta", "delta"}));
    EXPECT_EQ(store.currentTemplate, store.templates()[0]);
    EXPECT_EQ(updated.count(), 1);

    // beta is selected first so that the reset to Alpha can be seen. The failed deletion still
    // emits updated, which brings the count to 2.
    store.currentTemplate = store.templates()[1];
    EXPECT_FALSE(store.deleteTemplate(QStringLiteral("nothing")));
    EXPECT_EQ(store.currentTemplate, store.templates()[0]) << "reset to the first all the same";
    EXPECT_EQ(updated.count(), 2);
}

TEST_F(MaterialTemplateStoreTest, CreatingTemplatesAndRefusedNames)
{
    VMaterialTemplateManager store(folders());
    QSignalSpy updated(&store, &VMaterialTemplateManager::updated);
    VMaterialTemplate* created = store.createTemplate(QStringLiteral("Template 1"), nullptr);
    ASSERT_NE(created, nullptr);
    // The name is used twice, for the folder and for the rule file in it, and the new template
    // goes into the first folder of the list.
    EXPECT_EQ(created->path, first(QStringLiteral("Template 1/Template 1.vmt")));
    EXPECT_TRUE(created->mappings.empty());
    EXPECT_EQ(store.templates().back(), created);

    for (const char* bad : {"", "..", "../escape", "a\\b"}) {
        EXPECT_EQ(store.createTemplate(QString::fromUtf8(bad), nullptr), nullptr) << bad;
    }
    // Joined to the first folder, "../escape" would land directly under root, which is where this
    // looks.
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("escape")))) << "nothing outside the folder";
    // One successful call and four refused names make five signals.
    EXPECT_EQ(updated.count(), 5) << "emitted whether or not a template was made";

    VMaterialTemplateManager noFolders({});
    EXPECT_EQ(noFolders.createTemplate(QStringLiteral("x"), nullptr), nullptr);
}

TEST_F(MaterialTemplateStoreTest, RenamingMovesFolderAndRuleFile)
{
    VMaterialTemplateManager store(folders());
    EXPECT_FALSE(store.renameCurrentTemplate(QStringLiteral("beta"))) << "the folder exists";
    EXPECT_FALSE(store.renameCurrentTemplate(QStringLiteral("../Alpha2")));
    // Both refused renames must leave the folder as it was, with no file moved or renamed part
    // way.
    EXPECT_EQ(filesIn(first(QStringLiteral("Alpha"))), (QStringList{"Alpha.vmt", "Gloss.mtl", "wood.png"}));

    ASSERT_TRUE(store.renameCurrentTemplate(QStringLiteral("Omega")));
    EXPECT_FALSE(QDir(first(QStringLiteral("Alpha"))).exists());
    // Only the rule file takes the new name; the material and texture keep theirs, and the row
    // read back below still has src "Alpha".
    EXPECT_EQ(filesIn(first(QStringLiteral("Omega"))), (QStringList{"Gloss.mtl", "Omega.vmt", "wood.png"}));
    EXPECT_EQ(store.currentTemplate->name(), QStringLiteral("Omega"));
    VMaterialTemplate reread;
    ASSERT_TRUE(reread.load(first(QStringLiteral("Omega/Omega.vmt"))));
    EXPECT_EQ(reread.mappings, (Rows{{"Alpha", "Gloss", 1}}));

    store.currentTemplate = nullptr;
    EXPECT_FALSE(store.renameCurrentTemplate(QStringLiteral("Any")));
}

TEST_F(MaterialTemplateStoreTest, DuplicatingCopiesFilesRowsAndTypeAndMakesTheCopyCurrent)
{
    VMaterialTemplateManager store(folders());
    VMaterialTemplate* alpha = store.currentTemplate;
    alpha->sourceType = 1;
    EXPECT_FALSE(store.duplicateCurrentTemplate(QStringLiteral("beta"))) << "the folder exists";
    ASSERT_TRUE(store.duplicateCurrentTemplate(QStringLiteral("Alpha copy")));
    VMaterialTemplate* copy = store.currentTemplate;
    ASSERT_NE(copy, alpha);
    EXPECT_EQ(copy->name(), QStringLiteral("Alpha copy"));
    EXPECT_EQ(filesIn(first(QStringLiteral("Alpha copy"))),
              (QStringList{"Alpha copy.vmt", "Gloss.mtl", "wood.png"}));
    VMaterialTemplate reread;
    ASSERT_TRUE(reread.load(copy->path));
    EXPECT_EQ(reread.mappings, alpha->mappings);
    // A rule file without default_mapping would leave a new object at 2, so reading 1 shows that
    // the type was written to the copy's file.
    EXPECT_EQ(reread.sourceType, 1);

    store.currentTemplate = store.findTemplate(QStringLiteral("delta"));
    ASSERT_TRUE(store.duplicateCurrentTemplate(QStringLiteral("delta 2")));
    // The source is in the read-only folder, but its copy is writable even though it is stored in
    // that same folder.
    EXPECT_FALSE(store.currentTemplate->readOnly);
    EXPECT_TRUE(QFileInfo::exists(second(QStringLiteral("delta 2/delta 2.vmt")))) << "beside its source";
}

TEST_F(MaterialTemplateStoreTest, CurrentTemplateByPath)
{
    VMaterialTemplateManager store(folders());
    // This file does not exist; the call succeeds because a listed template has the same base
    // name. The next path matches no listed name but can be loaded, so it is added as the fifth
    // template.
    EXPECT_TRUE(store.setCurrentTemplate(QStringLiteral("/anywhere/beta.vmt")));
    EXPECT_EQ(store.currentTemplate, store.findTemplate(QStringLiteral("beta"))) << "by base name";

    const QString outside = root.filePath(QStringLiteral("loose/Outside.vmt"));
    writeStoreFile(outside, ruleFile("o"));
    EXPECT_TRUE(store.setCurrentTemplate(outside));
    EXPECT_EQ(store.templates().size(), 5u);
    EXPECT_EQ(store.currentTemplate->name(), QStringLiteral("Outside"));

    VMaterialTemplate* before = store.currentTemplate;
    // Neither a listed name nor a readable file, so the call fails and the selection stays.
    EXPECT_FALSE(store.setCurrentTemplate(root.filePath(QStringLiteral("none.vmt"))));
    EXPECT_EQ(store.currentTemplate, before);
}

} // namespace
