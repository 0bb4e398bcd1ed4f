// How files come into the material library: material packages (".vmp") and single material
// files, older material files split into one file per material.
#include "VFileHelpers.h"
#include "VLibraryFolder.h"
#include "VLibraryUi.h"
#include "VMaterialLibrary.h"
#include "VMaterialLibraryItem.h"
#include "Zip.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <memory>

namespace
{

// The answers of VLibraryUi::askConflict, whose numbers these must match.
constexpr int kOverwrite = 1;
constexpr int kSkip = 2;
constexpr int kRename = 4;
// Kept in lower case because renameMaterialFile compares it with lower-cased lines. Migration
// splits the text at it, which takes it out, and puts it back before each part.
const QString kDefine = QStringLiteral("#define material");

// The kind is the XML element name, "Material" or "Texture"; the name is the element's text.
struct PackageEntry {
    QString kind;
    QString name;
};

void warn(QWidget* parent, const QString& title, const QString& text)
{
    if (VLibraryUi* ui = VLibraryUi::current())
        ui->warning(parent, title, text);
    else
        qWarning().noquote() << title << text;
}

void critical(QWidget* parent, const QString& text)
{
    if (VLibraryUi* ui = VLibraryUi::current())
        ui->critical(parent, QString(), text);
    else
        qCritical().noquote() << text;
}

// A member name a package may list: a bare file name that stays inside the folder it is
// extracted to.
bool isBareFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // The colon is refused along with both separators, so "C:gold.mtl" is left out just like
    // "../gold.mtl".
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':'));
}

// Invalid is returned only for a "Bundle" element whose totalItems is missing or not a number.
enum class Manifest { ok, invalid };

// Reads "Configuration.xml": the Material and Texture members in order; other entries and
// names that are not bare file names are left out with a warning. listed counts every entry.
Manifest readManifest(QIODevice* device, QList<PackageEntry>* entries, int* total, int* listed)
{
    QXmlStreamReader xml(device);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString element = xml.name().toString();
        // These elements only group others. Reading their text would fail at the first child
        // element, so the loop goes on into their children.
        if (element.isEmpty() || element == QLatin1String("Materials") ||
            element == QLatin1String("Textures"))
            continue;
        // Without this element the total keeps the value the caller put in.
        if (element == QLatin1String("Bundle")) {
            bool ok = false;
            *total = xml.attributes().value(QLatin1String("totalItems")).toInt(&ok);
            if (!ok)
                return Manifest::invalid;
            continue;
        }
        const QString text = xml.readElementText();
        ++*listed;
        if ((element != QLatin1String("Material") && element != QLatin1String("Texture")) ||
            !isBareFileName(text)) {
            qWarning().noquote() << "Package entry skipped:" << element << text;
            continue;
        }
        entries->append({element, text});
    }
    return Manifest::ok;
}

// QDir::filePath returns an absolute name unchanged, so the name has to be relative to land in the
// folder.
QString joined(const QString& folder, const QString& name)
{
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

// Old material files were written in the system's 8-bit encoding: UTF-8 when the bytes are
// valid UTF-8, Latin-1 otherwise.
QString decodeOldText(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error too. The text is decoded when it is
    // converted to QString, so hasError has to be asked after that. The bytes C3 A9 are read as
    // "é" in UTF-8; a lone E9 is an error there and becomes "é" through Latin-1.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return decoder.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

// The state of one importFiles call.
struct VMaterialLibrary::ImportRun {
    QWidget* parent = nullptr;
    QString folderPath;
    bool intoFolder = false;
    // Set anew for each package, as it may be a sub-folder named after the package.
    QString materialTarget;
    QString textureTarget;
    // Packages are unpacked below this directory, which is removed together with the run.
    QTemporaryDir work;
    QStringList imported;
    // Holds an answer only while forAll is set; otherwise it goes back to skip after each
    // conflict.
    int decision = kSkip;
    bool forAll = false;
    // Both counters run over all packages of the call; the texture count also decides whether the
    // texture library is refreshed.
    int materials = 0;
    int textures = 0;
    // The window for the entries of the current package, apart from the one importFiles shows for
    // the files.
    std::unique_ptr<VLibraryUi::Progress> progress;
};

// The first folder in the list serves as the default; the result is empty when there is none.
QString VMaterialLibrary::defaultMaterialFolder()
{
    return folders().isEmpty() ? QString() : folders().first()->path();
}

// Sends each file by its suffix to migrateMaterialFile or importPackage and gathers the results in
// one run. A package that fails ends the loop, while a material file that fails is passed over and
// the next file is tried. The names are handed out even when the result is false, except when
// there was no file to import.
bool VMaterialLibrary::importFiles(QWidget* parent, const QStringList& chosen, VLibraryFolder* folder,
                                   bool intoFolder, QStringList* names)
{
    const QString defaultFolder = defaultMaterialFolder();
    // The default folder is treated as no folder chosen: older material files then go to its
    // "Migrated" sub-folder, and showImported is not called.
    if (folder && QDir::toNativeSeparators(folder->path()) == QDir::toNativeSeparators(defaultFolder))
        folder = nullptr;
    VLibraryUi* ui = VLibraryUi::current();
    QStringList files = chosen;
    if (files.isEmpty() && ui)
        files = ui->openFileNames(tr("Import Vistrel Materials"), QStringLiteral("*.vmp;*.mtl"));
    if (files.isEmpty())
        return false;

    ImportRun run;
    run.parent = parent;
    run.folderPath = folder ? folder->path() : defaultFolder;
    run.intoFolder = intoFolder;
    run.textureTarget = textureFolder;
    std::unique_ptr<VLibraryUi::Progress> progress;
    if (ui)
        progress = ui->progress(parent, tr("Import Vistrel Materials"), QString(), int(files.size()));
    // Without a working directory nothing can be unpacked, so the loop ends at its first pass and
    // the call fails.
    bool valid = run.work.isValid();
    int step = 0;
    for (const QString& file : files) {
        if (!valid)
            break;
        if (progress) {
            progress->setLabel(tr("Importing %1").arg(file));
            progress->setValue(++step);
        }
        if (file.endsWith(QLatin1String("mtl"), Qt::CaseInsensitive)) {
            if (migrateMaterialFile(file, parent, folder))
                run.imported << QDir::toNativeSeparators(file);
            continue;
        }
        valid = importPackage(run, file);
    }
    // Textures that were skipped because they already exist count here too.
    if (run.textures > 0 && valid)
        emit refreshTextures();
    if (folder)
        showImported(folder, run.imported);
    if (names)
        *names = run.imported;
    // An invalid package or nothing brought in is a failure: callers that downloaded the
    // package keep it.
    return valid && !run.imported.isEmpty();
}

// Unpacks the manifest first and then, one by one, the members it lists, handing each to
// importPackageEntry. An unreadable archive, a missing manifest or an invalid one gives false;
// members that cannot be unpacked are reported at the end and the result is still true.
bool VMaterialLibrary::importPackage(ImportRun& run, const QString& package)
{
    run.materialTarget = run.folderPath;
    // "Metals.vmp" puts its materials into a sub-folder "Metals", unless the caller wants them
    // directly in the folder.
    if (!run.intoFolder) {
        const QString base = QFileInfo(package).baseName();
        QDir(run.folderPath).mkpath(base);
        run.materialTarget = joined(run.folderPath, base);
    }
    Zip zip(package);
    if (!zip.openForUnzip()) {
        critical(run.parent, tr("The bundle is damaged or unreadable. Aborting!"));
        return false;
    }
    // Each package gets a directory of its own, so equal member names in two packages do not meet.
    // It goes when the function returns.
    QTemporaryDir unpacked(run.work.filePath(QStringLiteral("package")));
    const QString manifestPath = QDir(unpacked.path()).filePath(QStringLiteral("Configuration.xml"));
    QFile manifest(manifestPath);
    // The order matters: the directory must exist before the manifest is extracted into it, and
    // the manifest must be there before it can be opened.
    if (!unpacked.isValid() || !zip.extractFile(QStringLiteral("Configuration.xml"), unpacked.path(), true) ||
        !manifest.open(QIODevice::ReadOnly)) {
        critical(run.parent, tr("Could not find Configuration.xml in the bundle. Aborting!"));
        return false;
    }
    VLibraryUi* ui = VLibraryUi::current();
    run.progress = ui ? ui->progress(run.parent, tr("Import Vistrel Material Bundle"),
                                     tr("Importing Vistrel Material Bundle"), 10)
                      : nullptr;
    QList<PackageEntry> entries;
    // Stands as the progress range when the manifest states no total.
    int total = 10;
    int listed = 0;
    if (readManifest(&manifest, &entries, &total, &listed) == Manifest::invalid) {
        critical(run.parent, tr("Invalid bundle. Aborting!"));
        run.progress.reset();
        return false;
    }
    if (run.progress)
        run.progress->setRange(0, total);
    // A package of one material names it after itself.
    const bool single =
        listed == 1 && entries.size() == 1 && entries.first().kind == QLatin1String("Material");
    // "Brushed Gold.vmp" holding only "m1.mtl" yields "Brushed Gold.mtl". With a texture listed
    // beside the material, listed is 2 and both keep their names. A skipped entry counts as well,
    // so it also prevents the renaming.
    const QString newName = single ? QFileInfo(package).baseName() : QString();
    QStringList refused;
    for (const PackageEntry& entry : entries) {
        // A member that fails does not stop the others; its problem is kept for the one message
        // after the loop.
        if (!zip.extractFile(entry.name, unpacked.path(), true)) {
            qWarning().noquote() << "Package entry not unpacked:" << entry.name << zip.lastProblem();
            refused << zip.lastProblem();
            continue;
        }
        importPackageEntry(run, entry.kind, entry.name, newName, joined(unpacked.path(), entry.name));
    }
    run.progress.reset();
    if (!refused.isEmpty())
        critical(run.parent, tr("Some of the bundle %1 was not imported:\n%2")
                                 .arg(QDir::toNativeSeparators(package), refused.join(QLatin1Char('\n'))));
    return true;
}

// Finds the target folder, settles a name conflict and copies the file. Copied and skipped files
// are both recorded and counted; a failed copy returns before either happens.
void VMaterialLibrary::importPackageEntry(ImportRun& run, const QString& kind, const QString& name,
                                          const QString& newName, const QString& extracted)
{
    const bool material = kind == QLatin1String("Material");
    const QString target = material ? run.materialTarget : run.textureTarget;
    // Such an entry is neither recorded nor counted, and the import goes on.
    if (target.isEmpty()) {
        qWarning().noquote() << "No texture folder to import" << name << "to";
        return;
    }
    // The single material of a package is named after the package: the conflict is about the
    // name it will have.
    QString incoming = extracted;
    if (!newName.isEmpty())
        incoming = renameMaterialFile(extracted, newName);
    // Taken from the file after renaming, so the existence check looks at the final name.
    const QString destination = joined(target, QFileInfo(incoming).fileName());
    if (QFileInfo::exists(destination)) {
        // The stored answer is used as it stands once it holds for all later conflicts; then the
        // files are not compared either.
        int decision = run.decision;
        if (!run.forAll) {
            // Identical files need no question, so importing the same package again stays silent.
            if (filesIdentical(destination, incoming)) {
                decision = kSkip;
            } else if (VLibraryUi* ui = VLibraryUi::current()) {
                bool forAll = false;
                decision = ui->askConflict(run.parent, destination, incoming, &forAll);
                run.forAll = forAll;
            } else {
                decision = kSkip;
            }
        }
        // An answer given for one file must not reach the next, so without forAll the stored
        // decision returns to skip.
        run.decision = run.forAll ? decision : kSkip;
        QString path = destination;
        // A rename turns into a copy to the chosen path, or into a skip when the dialog is
        // cancelled or there is none. When the answer holds for all, a path is still asked for at
        // each conflict.
        if (decision == kRename) {
            VLibraryUi* ui = VLibraryUi::current();
            path = ui ? ui->saveFileName(run.parent, tr("Rename file %1").arg(name), target) : QString();
            decision = path.isEmpty() ? kSkip : kOverwrite;
        }
        if (decision == kSkip) {
            // The file already in place is recorded as imported, so a package whose files all
            // exist still makes importFiles succeed.
            run.imported << destination;
        } else if (copyFile(incoming, path, true)) {
            run.imported << QDir::toNativeSeparators(path);
        } else {
            warn(run.parent, QString(), tr("Could not copy %1 to %2!").arg(incoming, path));
            return;
        }
    } else if (copyFile(incoming, destination, true)) {
        run.imported << destination;
    } else {
        warn(run.parent, QString(), tr("Could not copy %1 to %2!").arg(incoming, destination));
        return;
    }
    (material ? run.materials : run.textures) += 1;
    if (run.progress) {
        run.progress->setValue(run.materials + run.textures);
        run.progress->setLabel(tr("Importing items..") + QLatin1Char('\n') +
                               tr("%1 materials, %2 textures").arg(run.materials).arg(run.textures));
    }
}

void VMaterialLibrary::showImported(VLibraryFolder* folder, const QStringList& imported)
{
    // The scan comes first: the loop below can only find files that have an entry in the folder.
    scanDirectory(folder, QStringLiteral("*.mtl"));
    emit rebuildFolder(folder);
    VLibraryItemList fresh;
    for (VAbstractLibraryItem* entry : folder->items()) {
        // The run records paths in native separators, so the entry's path is converted before it
        // is looked up.
        if (!imported.contains(QDir::toNativeSeparators(entry->filePath())))
            continue;
        if (auto* item = qobject_cast<VMaterialLibraryItem*>(entry)) {
            // Loaded again: the file may have been replaced.
            item->material = nullptr;
            item->iconData.clear();
            fresh << item;
        }
    }
    // Only the entries just imported are updated, not the whole folder.
    if (!fresh.isEmpty())
        updateItems(fresh, false, false);
}

// ---------------------------------------------------------------- migration

QString VMaterialLibrary::migrationFolder(QWidget* parent, VLibraryFolder* folder)
{
    if (folder)
        return folder->path();
    const QString base = defaultMaterialFolder();
    const QString migrated = joined(base, QStringLiteral("Migrated"));
    // The empty base is tested first; otherwise "Migrated" would be created relative to the
    // working directory.
    if (base.isEmpty() || !QDir().mkpath(migrated)) {
        warn(parent, tr("Failed"),
             tr("Failed to make new folder in %1.\nPlease check for write permissions.").arg(base));
        return {};
    }
    return migrated;
}

// The first line decides: version 3 is copied as it is, versions 1 and 2 are split into one file
// per material, and anything else is refused with a warning.
bool VMaterialLibrary::migrateMaterialFile(const QString& path, QWidget* parent, VLibraryFolder* folder)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        warn(parent, tr("Failed"), tr("Failed to read the file: %1").arg(path));
        return false;
    }
    const QByteArray firstLine = file.readLine();
    if (firstLine.contains("//--tvk:mat:3--")) {
        const QString destination = migrationFolder(parent, folder);
        // QFile::copy does not overwrite, so a file of that name already in the destination makes
        // this return false.
        return !destination.isEmpty() && QFile::copy(path, joined(destination, QFileInfo(path).fileName()));
    }
    if (!firstLine.contains("//--tvk:mat:1--") && !firstLine.contains("//--tvk:mat:2--")) {
        warn(parent, tr("Failed"), tr("This is not a valid material file: \n %1").arg(path));
        return false;
    }
    // The first line has been read already, and the split needs the text from the start.
    file.seek(0);
    const QString text = decodeOldText(file.readAll());
    file.close();
    // The first part is the text before the first definition and each further part is one
    // material: a file with two materials gives three parts, and fewer than two parts means there
    // is none.
    const QStringList parts = text.split(kDefine, Qt::SkipEmptyParts);
    if (parts.size() < 2) {
        warn(parent, tr("Failed"), tr("%1 does not contain any material definitions.").arg(path));
        return false;
    }
    QString destination = migrationFolder(parent, folder);
    if (destination.isEmpty())
        return false;
    const QString base = QFileInfo(path).baseName();
    // More than two parts means several materials, which go into a sub-folder named after the
    // file; a single one goes directly into the destination.
    if (parts.size() > 2) {
        if (!QDir(destination).mkpath(base)) {
            warn(parent, tr("Failed"),
                 tr("Failed to make new folder in %1.\nPlease check for write permissions.")
                     .arg(QDir::toNativeSeparators(destination)));
            return false;
        }
        destination = joined(destination, base);
    }
    // Each new file begins with this line, so it carries the version mark the check above looks
    // for.
    const QString header = decodeOldText(firstLine);
    QSet<QString> written;
    // The text before the first definition passes through here as well and is left out when it
    // holds no quoted name.
    for (const QString& part : parts) {
        const QString block = kDefine + part;
        // In '#define material "Red Gold"' the quotes are at 17 and 26, so the name is the 8
        // characters from 18.
        const qsizetype open = block.indexOf(QLatin1Char('"'));
        const qsizetype close = open < 0 ? -1 : block.indexOf(QLatin1Char('"'), open + 1);
        if (close < 0)
            continue;
        // The name becomes a file name: characters file systems refuse are taken out, so it
        // never leaves the destination, and a name met again gets " #n".
        const QString fileName = fileNameFor(block.mid(open + 1, close - open - 1));
        // Nothing was left of the name, so there is no file to write.
        if (fileName == QLatin1String(".mtl"))
            continue;
        QString target = joined(destination, fileName);
        // Only a name repeated within this file gets a number; a file from an earlier migration is
        // replaced.
        if (written.contains(target))
            target = freePath(destination, fileName);
        written.insert(target);
        // The text goes to a temporary file that takes the target's place on commit, so a failed
        // write leaves an existing file as it was. Files written for earlier parts stay when a
        // later one fails.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly)) {
            warn(parent, tr("Failed"), tr("Could not open %1 for writing").arg(target));
            return false;
        }
        // The output is UTF-8 whatever encoding the old file had.
        out.write((header + block).toUtf8());
        if (!out.commit()) {
            warn(parent, tr("Failed"), tr("Could not open %1 for writing").arg(target));
            return false;
        }
    }
    // Without a folder from the caller, the new files are brought into the library here; with one,
    // importFiles does it through showImported.
    if (!folder && !folders().isEmpty()) {
        VLibraryFolder* migrated = folders().first()->childFolder(QStringLiteral("Migrated"));
        // The same condition as for the directory on disk, so the folder in memory has the same
        // path.
        if (parts.size() > 2)
            migrated = migrated->childFolder(base);
        scanDirectory(migrated, QStringLiteral("*.mtl"));
        updateItems(migrated->items(), true, false);
    }
    return true;
}

// Renames the file on disk and then writes the new name into its material definition. The new path
// is returned only when both succeeded, otherwise the path that was given.
QString VMaterialLibrary::renameMaterialFile(const QString& path, const QString& newName)
{
    const QFileInfo old(path);
    if (newName.isEmpty() || newName.contains(QLatin1Char('/')) || newName.contains(QLatin1Char('\\')))
        return path;
    QString fileName = newName;
    // The complete suffix starts at the first dot: "a.b.mtl" renamed to "Gold" becomes
    // "Gold.b.mtl".
    if (!old.completeSuffix().isEmpty())
        fileName += QLatin1Char('.') + old.completeSuffix();
    const QString newPath = joined(old.absolutePath(), fileName);
    // QFile::rename does not overwrite, so an existing file of the new name leaves both files
    // untouched.
    if (!QFile::rename(path, newPath))
        return path;
    QFile in(newPath);
    if (!in.open(QIODevice::ReadOnly))
        return path;
    QByteArray text;
    while (!in.atEnd()) {
        QString line = QString::fromUtf8(in.readLine());
        // Leading blanks and letter case do not matter for finding the definition; only the text
        // between its quotes is replaced.
        if (line.trimmed().toLower().startsWith(kDefine)) {
            const qsizetype open = line.indexOf(QLatin1Char('"'));
            const qsizetype close = open < 0 ? -1 : line.indexOf(QLatin1Char('"'), open + 1);
            // With no quotes both positions are -1 and with one quote close is -1, so the line
            // stays unchanged in either case.
            if (close > open)
                line.replace(open + 1, close - open - 1, newName);
        }
        text += line.toUtf8();
    }
    // Everything has been read by now, and the file is closed before the save replaces it, which
    // Windows may refuse for an open file.
    in.close();
    QSaveFile out(newPath);
    if (!out.open(QIODevice::WriteOnly))
        return path;
    out.write(text);
    return out.commit() ? newPath : path;
}
