// ".vmtp" packages: reading one made by another zip writer, round trips through the store with
// a name clash, entries that would leave the staging folder, replacing an old package, and
// how much reading a package of many entries or a damaged directory costs.
#include "fuzz/VFuzzSupport.h"
#include "fuzz/VFuzzMaterialTemplates.h"
#include "VMaterialTemplate.h"
#include "VMaterialTemplateManager.h"
#include "VMaterialTemplatePackage.h"

#include "Zip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using Rows = std::vector<VMaterialTemplateMapping>;
const QString kTemplateData = QStringLiteral(VISTREL_TEST_DATA "/templates");

void writePackageFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readPackageFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& package)
{
    Zip zip(package);
    QStringList names;
    for (const ZipEntryInfo& entry : zip.entryList())
        names << entry.name;
    names.sort();
    return names;
}

class MaterialTemplatePackageTest : public testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    QString under(const QString& path) const { return root.filePath(path); }
    QString templates(const QString& below = {}) const { return under(QStringLiteral("templates/") + below); }
    QStringList filesIn(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir root;
};

TEST_F(MaterialTemplatePackageTest, APackageOfAnotherZipWriterInstalls)
{
    VMaterialTemplateManager store({{templates(), false}});
    VMaterialTemplatePackage package;
    ASSERT_TRUE(package.extract(kTemplateData + QStringLiteral("/Red Paint.vmtp")));
    EXPECT_EQ(package.templateName(), QStringLiteral("Red Paint"));
    const VMaterialTemplatePackage::Installed installed =
        package.install(store, package.templateName(), false);
    ASSERT_NE(installed.imported, nullptr) << installed.error.toStdString();
    EXPECT_EQ(store.currentTemplate, installed.imported);
    EXPECT_FALSE(installed.imported->readOnly);
    EXPECT_EQ(installed.imported->mappings, (Rows{{"Red*", "Gloss Red", 1}, {"*", "", 1}}));
    EXPECT_EQ(filesIn(templates(QStringLiteral("Red Paint"))),
              (QStringList{"Gloss Red.mtl", "Red Paint.vmt", "swatch.png"}));
}

TEST_F(MaterialTemplatePackageTest, RoundTripsWithOverwriteAndRename)
{
    VMaterialTemplateManager store({{templates(), false}});
    VMaterialTemplate* original = store.createTemplate(QStringLiteral("Lamp"), nullptr);
    ASSERT_NE(original, nullptr);
    original->addMapping(QStringLiteral("Shade"), QStringLiteral("Linen"));
    ASSERT_TRUE(original->save(nullptr));
    writePackageFile(templates(QStringLiteral("Lamp/Linen.mtl")), "linen");
    const QString package = under(QStringLiteral("out/Lamp.vmtp"));
    QDir().mkpath(under(QStringLiteral("out")));
    ASSERT_TRUE(VMaterialTemplatePackage::write(*original, package));
    EXPECT_EQ(entries(package), (QStringList{"Lamp.vmt", "Linen.mtl"}));

    // The old template changes after the export; overwriting brings the exported rows back
    // under a name that differs in case only.
    original->addMapping(QStringLiteral("Base"), QStringLiteral("Brass"));
    ASSERT_TRUE(original->save(nullptr));
    writePackageFile(templates(QStringLiteral("Lamp/extra.txt")), "added later");
    VMaterialTemplatePackage overwrite;
    ASSERT_TRUE(overwrite.extract(package));
    EXPECT_TRUE(store.containsTemplate(QStringLiteral("LAMP")));
    VMaterialTemplatePackage::Installed replaced = overwrite.install(store, QStringLiteral("Lamp"), true);
    ASSERT_NE(replaced.imported, nullptr) << replaced.error.toStdString();
    EXPECT_EQ(store.templateNames(), QStringList{"Lamp"});
    EXPECT_EQ(replaced.imported->path, templates(QStringLiteral("Lamp/Lamp.vmt")));
    EXPECT_EQ(replaced.imported->mappings, (Rows{{"Shade", "Linen", 2}}));
    EXPECT_EQ(filesIn(templates(QStringLiteral("Lamp"))), (QStringList{"Lamp.vmt", "Linen.mtl"}));
    EXPECT_EQ(QDir(templates()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"Lamp"})
        << "no staging folder left beside it";

    VMaterialTemplatePackage rename;
    ASSERT_TRUE(rename.extract(package));
    VMaterialTemplatePackage::Installed renamed = rename.install(store, QStringLiteral("Lamp 2"), false);
    ASSERT_NE(renamed.imported, nullptr);
    EXPECT_EQ(store.templateNames(), (QStringList{"Lamp", "Lamp 2"}));
    EXPECT_EQ(filesIn(templates(QStringLiteral("Lamp 2"))), (QStringList{"Lamp 2.vmt", "Linen.mtl"}));
}

TEST_F(MaterialTemplatePackageTest, AFailedOverwriteKeepsTheOldTemplate)
{
    VMaterialTemplateManager store({{templates(), false}});
    VMaterialTemplate* old = store.createTemplate(QStringLiteral("Lamp"), nullptr);
    ASSERT_NE(old, nullptr);
    old->addMapping(QStringLiteral("Shade"), QStringLiteral("Linen"));
    ASSERT_TRUE(old->save(nullptr));
    const QByteArray oldRules = readPackageFile(old->path);

    // A package whose rule file breaks off.
    VMaterialTemplate broken;
    broken.path = under(QStringLiteral("broken/Lamp/Lamp.vmt"));
    writePackageFile(broken.path, "<mappings><mapping src=\"a\" dst=");
    const QString package = under(QStringLiteral("broken.vmtp"));
    ASSERT_TRUE(VMaterialTemplatePackage::write(broken, package));

    VMaterialTemplatePackage reader;
    ASSERT_TRUE(reader.extract(package));
    const VMaterialTemplatePackage::Installed result = reader.install(store, QStringLiteral("Lamp"), true);
    EXPECT_EQ(result.imported, nullptr);
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("Error loading template file: ")))
        << result.error.toStdString();
    EXPECT_EQ(store.findTemplate(QStringLiteral("Lamp")), old);
    EXPECT_EQ(readPackageFile(templates(QStringLiteral("Lamp/Lamp.vmt"))), oldRules);
}

// The old template is out of the way when the new one cannot move in (here a folder of that
// name, which is no template, holds the place): the old one comes back whole.
TEST_F(MaterialTemplatePackageTest, AnOverwriteThatCannotMoveInPutsTheOldTemplateBack)
{
    VMaterialTemplateManager store({{templates(), false}});
    VMaterialTemplate* old = store.createTemplate(QStringLiteral("Lamp"), nullptr);
    ASSERT_NE(old, nullptr);
    old->addMapping(QStringLiteral("Shade"), QStringLiteral("Linen"));
    ASSERT_TRUE(old->save(nullptr));
    writePackageFile(templates(QStringLiteral("Lamp/Linen.mtl")), "linen");
    const QString package = under(QStringLiteral("Lamp.vmtp"));
    ASSERT_TRUE(VMaterialTemplatePackage::write(*old, package));
    const QByteArray oldRules = readPackageFile(old->path);
    writePackageFile(templates(QStringLiteral("LAMP/notes.txt")), "not a template");

    VMaterialTemplatePackage reader;
    ASSERT_TRUE(reader.extract(package));
    const VMaterialTemplatePackage::Installed result = reader.install(store, QStringLiteral("LAMP"), true);
    EXPECT_EQ(result.imported, nullptr);
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("Failed to write to "))) << result.error.toStdString();
    ASSERT_EQ(store.findTemplate(QStringLiteral("Lamp")), old);
    EXPECT_EQ(old->path, templates(QStringLiteral("Lamp/Lamp.vmt")));
    EXPECT_EQ(readPackageFile(old->path), oldRules);
    EXPECT_EQ(filesIn(templates(QStringLiteral("Lamp"))), (QStringList{"Lamp.vmt", "Linen.mtl"}));
    EXPECT_EQ(readPackageFile(templates(QStringLiteral("LAMP/notes.txt"))), "not a template");
    EXPECT_EQ(QDir(templates()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"LAMP", "Lamp"}))
        << "nothing left aside";
}

// Entries beyond the bounds a template may have are not unpacked: one that says it is larger
// than an entry may be (its header altered, so the test writes no such file).
TEST_F(MaterialTemplatePackageTest, AnEntryBeyondTheSizeBoundIsSkipped)
{
    VMaterialTemplate source;
    source.path = under(QStringLiteral("source/Lamp/Lamp.vmt"));
    writePackageFile(source.path, "<mappings/>");
    writePackageFile(under(QStringLiteral("source/Lamp/huge.jpg")), "pretends to be huge");
    const QString package = under(QStringLiteral("huge.vmtp"));
    ASSERT_TRUE(VMaterialTemplatePackage::write(source, package));

    // The central directory's uncompressed size (offset 24 of each entry) of "huge.jpg".
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    qsizetype at = -1;
    for (qsizetype entry = bytes.indexOf("PK\x01\x02"); entry >= 0;
         entry = bytes.indexOf("PK\x01\x02", entry + 4))
        if (bytes.mid(entry + 46, 8) == "huge.jpg")
            at = entry + 24;
    ASSERT_GE(at, 0);
    const quint32 declared = quint32(VMaterialTemplatePackage::MaxEntryBytes + 1);
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((declared >> (8 * i)) & 0xff);
    file.seek(0);
    file.write(bytes);
    file.close();

    VMaterialTemplatePackage reader;
    ASSERT_TRUE(reader.extract(package));
    VMaterialTemplateManager store({{templates(), false}});
    const VMaterialTemplatePackage::Installed installed =
        reader.install(store, QStringLiteral("Lamp"), false);
    ASSERT_NE(installed.imported, nullptr) << installed.error.toStdString();
    EXPECT_EQ(filesIn(templates(QStringLiteral("Lamp"))), QStringList{"Lamp.vmt"});
}

TEST_F(MaterialTemplatePackageTest, OnlyPlainRootFilesAreTakenAndOnlyTheFirstRuleFile)
{
    // Scratch folders land under the sandbox, so a file escaping the staging would show here.
    const QByteArray previous = qgetenv("TMPDIR");
    QDir().mkpath(under(QStringLiteral("tmp/a/b")));
    qputenv("TMPDIR", under(QStringLiteral("tmp/a/b")).toUtf8());
    {
        VMaterialTemplateManager store({{templates(), false}});
        VMaterialTemplatePackage package;
        ASSERT_TRUE(package.extract(kTemplateData + QStringLiteral("/evil.vmtp")));
        EXPECT_EQ(package.ruleFile(), QStringLiteral("B second.vmt")) << "first in name order";
        const VMaterialTemplatePackage::Installed installed =
            package.install(store, package.templateName(), false);
        ASSERT_NE(installed.imported, nullptr);
        EXPECT_EQ(filesIn(templates(QStringLiteral("B second"))), (QStringList{"B second.vmt", "keep.txt"}));
    }
    if (previous.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previous);
    for (const char* outside : {"tmp/a/evil.txt", "tmp/a/b/evil.txt", "tmp/a/b/inner.txt", "rooted.txt"})
        EXPECT_FALSE(QFileInfo::exists(under(QString::fromUtf8(outside)))) << outside;
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/rooted.txt")));
}

TEST_F(MaterialTemplatePackageTest, ExportReplacesAnOldPackageWhole)
{
    const QString package = under(QStringLiteral("Lamp.vmtp"));
    {
        Zip old(package);
        writePackageFile(under(QStringLiteral("old.txt")), "old");
        ASSERT_TRUE(old.addFile(under(QStringLiteral("old.txt"))));
        ASSERT_TRUE(old.close());
    }
    VMaterialTemplate lamp;
    lamp.path = templates(QStringLiteral("Lamp/Lamp.vmt"));
    QDir().mkpath(templates(QStringLiteral("Lamp")));
    ASSERT_TRUE(lamp.save(nullptr));
    writePackageFile(templates(QStringLiteral("Lamp/a.png")), "a");
    ASSERT_TRUE(VMaterialTemplatePackage::write(lamp, package));
    EXPECT_EQ(entries(package), (QStringList{"Lamp.vmt", "a.png"}));
    EXPECT_EQ(QDir(root.path())
                  .entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"Lamp.vmtp", "old.txt", "templates"}))
        << "no scratch left beside the package";
}

TEST_F(MaterialTemplatePackageTest, PackagesWithoutRuleFileOrNotAZip)
{
    VMaterialTemplateManager store({{templates(), false}});
    VMaterialTemplatePackage empty;
    ASSERT_TRUE(empty.extract(kTemplateData + QStringLiteral("/empty.vmtp")));
    EXPECT_TRUE(empty.ruleFile().isEmpty());
    EXPECT_EQ(empty.install(store, QStringLiteral("x"), false).imported, nullptr);

    VMaterialTemplatePackage corrupt;
    EXPECT_FALSE(corrupt.extract(kTemplateData + QStringLiteral("/corrupt.vmtp")));
    EXPECT_TRUE(corrupt.ruleFile().isEmpty());

    VMaterialTemplateManager noFolder({});
    VMaterialTemplatePackage red;
    ASSERT_TRUE(red.extract(kTemplateData + QStringLiteral("/Red Paint.vmtp")));
    EXPECT_EQ(red.install(noFolder, red.templateName(), false).error,
              QStringLiteral("Please setup a valid folder for Material Templates in Preferences."));
    EXPECT_TRUE(store.templates().empty());
}

// A package file that counts the seeks the zip reader makes: each visit of a directory record
// or of an entry's data starts with one.
class SeekCountingFile : public QFile
{
  public:
    using QFile::QFile;
    bool seek(qint64 position) override
    {
        ++seeks;
        return QFile::seek(position);
    }
    int seeks = 0;
};

// Reading a package of many entries walks its directory once: the work grows with the number
// of entries (a walk from the first record for each entry would take some n * n / 2 seeks).
TEST_F(MaterialTemplatePackageTest, APackageOfManyEntriesIsReadInOneWalkOfItsDirectory)
{
    constexpr int kFiles = 200;
    QStringList files;
    for (int i = 0; i < kFiles; ++i) {
        files << under(QStringLiteral("in/texture%1.png").arg(i));
        writePackageFile(files.back(), QByteArray::number(i));
    }
    files << under(QStringLiteral("in/Many.vmt"));
    writePackageFile(files.back(), "<mappings/>");
    const QString package = under(QStringLiteral("many.vmtp"));
    {
        Zip zip(package);
        ASSERT_TRUE(zip.addFiles(files));
        ASSERT_TRUE(zip.close());
    }

    SeekCountingFile file(package);
    VMaterialTemplatePackage reader;
    ASSERT_TRUE(reader.extract(file));
    EXPECT_EQ(reader.ruleFile(), QStringLiteral("Many.vmt"));
    VMaterialTemplateManager store({{templates(), false}});
    ASSERT_NE(reader.install(store, reader.templateName(), false).imported, nullptr);
    EXPECT_EQ(readPackageFile(templates(QStringLiteral("Many/texture137.png"))), "137");
    EXPECT_EQ(filesIn(templates(QStringLiteral("Many"))).size(), kFiles + 1);
    EXPECT_LE(file.seeks, 10 * (kFiles + 1)) << "one walk, a few seeks per entry";
}

// Packages whose directory records claim names or extra fields running past the end of the
// file (found by fuzzing: each once cost seconds of reading byte by byte past the end) are
// refused before their directory is walked.
TEST_F(MaterialTemplatePackageTest, PackagesWhoseRecordsRunPastTheEndAreRefusedAfterAFewSeeks)
{
    for (const char* name : {"name_lengths_past_the_end.vmtp", "extra_field_past_the_end.vmtp"}) {
        SCOPED_TRACE(name);
        SeekCountingFile file(QStringLiteral(VISTREL_TEST_DATA "/fuzz/material_templates/") +
                              QLatin1String(name));
        VMaterialTemplatePackage reader;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(reader.extract(file));
        const std::string output = testing::internal::GetCapturedStderr();
        EXPECT_NE(output.find("damaged central directory"), std::string::npos) << output;
        EXPECT_TRUE(reader.ruleFile().isEmpty());
        EXPECT_LE(file.seeks, 10);
    }
}

// Every rule file and package the material templates' fuzz target starts from or once found is
// read and installed into a store of its own (the body checks).
TEST(MaterialTemplateFiles, FuzzCorpusReplays)
{
    EXPECT_GE(VFuzz::replayCorpusWithFolder(QStringLiteral(VISTREL_TEST_DATA "/fuzz/material_templates"),
                                            VFuzz::readMaterialTemplateFiles),
              6);
}

} // namespace
