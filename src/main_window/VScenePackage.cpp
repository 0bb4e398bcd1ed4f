/*
 * Packs a scene and its image files into one zip archive, and unpacks such an archive into a
 * single folder or into folders chosen by suffix. For saving, collect sorts the listed files and
 * write archives a file list. Opening takes two calls in order: readEntries fills entryNames and
 * sceneName, and open then works from both. In copy mode open extracts into a temporary staging
 * folder and distribute moves the files on; in single-folder mode extractInto writes to the target
 * directly. Either way, a file that already exists is settled by decide and overwritten through
 * replace.
 */
#include "VScenePackage.h"

#include "VFileHelpers.h"
#include "VImageCompareDialog.h"
#include "VProgressDialog.h"
#include "VPromptService.h"
#include "Zip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtDebug>

#include <filesystem>
#include <system_error>

const char VScenePackage::kComment[] = "VISTREL.PACKAGE";

namespace
{

// One MiB (1048576 bytes) per read keeps memory use flat in replace: a 2.5 MiB file takes three
// reads, and a fourth, empty one ends the loop.
constexpr qint64 kCopyBlock = 1 << 20;

// The class is no QObject and has no tr() of its own, so strings are looked up under the context
// "VScenePackage" by hand.
QString tr(const char* text)
{
    return QCoreApplication::translate("VScenePackage", text);
}

bool renameOver(const QString& from, const QString& to)
{
    // Unlike QFile::rename, this replaces an existing destination file. It does not work across
    // file systems, which is why the callers create their temporary file in the destination's own
    // folder. The error_code form reports failure instead of throwing.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                            error);
    return !error;
}

// "*.exr;*.hdr" holds the suffix "exr" as one of its patterns.
bool patternsHold(const QString& patterns, const QString& suffix)
{
    // Patterns are compared as whole strings, not as wildcards: suffix "hdr" becomes "*.hdr" and
    // matches " *.HDR" after trimming, while a bare "*" matches nothing.
    const QString pattern = QStringLiteral("*.") + suffix;
    for (const QString& each : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (each.trimmed().compare(pattern, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------- saving

VScenePackage::Contents VScenePackage::collect(const QString& sceneFile, const QStringList& listedFiles)
{
    Contents contents;
    contents.files << sceneFile;
    // Keyed by absolute path, so a file listed twice is packed once. It starts with the scene
    // itself, which keeps a list that names the scene from adding it again.
    QSet<QString> added{QFileInfo(sceneFile).absoluteFilePath()};
    // The first file of each name, to find different files that would share it.
    QHash<QString, QString> byName{{QFileInfo(sceneFile).fileName(), sceneFile}};
    for (const QString& listed : listedFiles) {
        if (listed.isEmpty())
            continue;
        const QFileInfo info(listed);
        if (!info.isFile()) {
            if (!contents.missing.contains(listed))
                contents.missing << listed;
            continue;
        }
        const QString path = info.absoluteFilePath();
        if (added.contains(path))
            continue;
        added.insert(path);
        contents.files << path;
        // Clashes are judged against the first file of a name. With /a/wood.png and /b/wood.png,
        // equal contents raise no clash; different contents put both paths into clashes, the first
        // one only once. The later path stays in files in both cases.
        const QString first = byName.value(info.fileName());
        if (first.isEmpty()) {
            byName.insert(info.fileName(), path);
        } else if (!filesIdentical(first, path)) {
            if (!contents.clashes.contains(first))
                contents.clashes << first;
            contents.clashes << path;
        }
    }
    return contents;
}

bool VScenePackage::write(const QString& packagePath, const QStringList& files, VProgressDialog* progress,
                          QString* error)
{
    const QFileInfo target(packagePath);
    // The archive is made beside the target, under a name of its own.
    QString partial;
    {
        // Only the generated name outlives this block: the temporary file deletes itself at the
        // closing brace, and Zip then creates the archive under that name. The folder is the
        // target's, so the final rename stays on one file system.
        QTemporaryFile reserve(
            target.absoluteDir().filePath(QLatin1Char('.') + target.fileName() + QStringLiteral(".XXXXXX")));
        if (!reserve.open()) {
            if (error)
                *error = reserve.errorString();
            return false;
        }
        partial = reserve.fileName();
    }
    bool written = false;
    {
        // The inner scope destroys the Zip object before the archive is renamed or removed below.
        Zip zip(partial, true, true);
        if (progress)
            QObject::connect(&zip, &Zip::zipProgress, progress, &VProgressDialog::setValue);
        written = zip.openForZip();
        zip.setMetaData(QString::fromUtf8(kComment));
        // The operand order matters: addFiles is skipped when opening failed, but close() stands
        // first in its expression and so runs in either case. A failed close also counts as not
        // written.
        written = written && zip.addFiles(files, QString());
        written = zip.close() && written;
    }
    if (written && renameOver(partial, packagePath))
        return true;
    // Reached when archiving or renaming failed. The partial archive goes, the file at packagePath
    // has not been replaced, and written still tells which of the two messages fits.
    QFile::remove(partial);
    if (error)
        *error = written ? tr("The package could not be moved to its place.")
                         : tr("The archive could not be written.");
    return false;
}

// ---------------------------------------------------------------- opening

VScenePackage::VScenePackage(QWidget* parent, ConflictQuestion ask) : parent(parent), ask(std::move(ask)) {}

bool VScenePackage::isSafeEntryName(const QString& name)
{
    // "wood.png" passes; "maps/wood.png", "maps\wood.png" and "." do not. The ".." test looks
    // anywhere in the name, so "wood..old.png" is refused as well.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String("..")) && QFileInfo(name).isRelative() && name != QLatin1String(".");
}

QString VScenePackage::contentFolderFor(const QString& fileName, const Folders& folders)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix.isEmpty())
        return QString();
    // Environment patterns are tried before texture patterns, so a suffix found in both lists goes
    // to the environment folder.
    if (patternsHold(folders.environmentPatterns, suffix))
        return folders.environment;
    // Light profiles (.ies) go with the textures even when the texture patterns do not list them.
    if (patternsHold(folders.texturePatterns, suffix) || suffix == QLatin1String("ies"))
        return folders.texture;
    if (suffix == QLatin1String("bip"))
        return folders.scene;
    return QString();
}

bool VScenePackage::readEntries(const QString& packagePath)
{
    // Cleared before anything can fail, so a package that cannot be opened does not leave the
    // previous one's entries behind.
    entryNames.clear();
    sceneName.clear();
    Zip zip(packagePath);
    if (!QFileInfo(packagePath).isFile() || !zip.openForUnzip()) {
        VPromptService::warning(tr("Could not open the package %1.").arg(packagePath), parent,
                                tr("Open Package"));
        return false;
    }
    for (const ZipEntryInfo& entry : zip.entryList()) {
        if (!isSafeEntryName(entry.name)) {
            qWarning().noquote() << QStringLiteral("Refusing package entry outside the target folder: ") +
                                        entry.name;
            continue;
        }
        // A zip archive may hold the same name twice. Listing it once keeps extractInto and
        // distribute from handling the file a second time.
        if (entryNames.contains(entry.name))
            continue;
        entryNames << entry.name;
        if (QFileInfo(entry.name).suffix().toLower() == QLatin1String("bip"))
            sceneName = entry.name;
    }
    zip.close();
    if (sceneName.isEmpty()) {
        VPromptService::warning(tr("There is no scene in package %1.").arg(packagePath), parent,
                                tr("Open Package"));
        return false;
    }
    return true;
}

QString VScenePackage::open(const QString& packagePath, Mode mode, const Folders& folders,
                            VProgressDialog* progress)
{
    if (mode == Mode::SingleFolder) {
        if (!extractInto(packagePath, folders.target, progress))
            return QString();
        return QDir(folders.target).filePath(sceneName);
    }
    // Copied files are staged in a folder of this operation's own, then moved to their places.
    QTemporaryDir staging;
    if (!staging.isValid()) {
        VPromptService::warning(tr("Could not create a temporary folder."), parent, tr("Open Package"));
        return QString();
    }
    // The staging folder starts out empty, so conflicts come up in distribute rather than during
    // extraction. Its destructor deletes whatever was not moved, also on the early return.
    if (!extractInto(packagePath, staging.path(), progress) || !distribute(staging.path(), folders))
        return QString();
    return QDir(folders.scene).filePath(sceneName);
}

void VScenePackage::copyFailed(const QString& source, const QString& destination)
{
    // This one message has no title.
    VPromptService::Message message;
    message.severity = VPromptService::Severity::Warning;
    message.text = tr("Could not copy %1 to %2!").arg(source, destination);
    VPromptService::current().showMessage(message, parent);
}

void VScenePackage::failedToExtract(const QString& entry, VProgressDialog* progress, int& total)
{
    VPromptService::warning(
        tr("Failed to extract %1.\nPackage may be corrupted.\nTrying to continue..").arg(entry), parent,
        tr("Open Package"));
    // A lost entry leaves the total, so the bar can still fill up: with 5 entries and one failure
    // the range becomes 0 to 4. The caller's count changes too, as total is a reference.
    --total;
    if (progress)
        progress->setRange2(0, total);
}

VScenePackage::Decision VScenePackage::decide(const QString& existing, const QString& incoming,
                                              Decision& standing)
{
    // A standing answer comes before the comparison, so after "overwrite all" identical files are
    // replaced too, without being read for comparison.
    if (standing.forAll)
        return standing;
    if (filesIdentical(existing, incoming))
        return Decision{VImageCompareDialog::Skip, false};
    // Without a question callback the default Decision applies, whose action 2 is Skip: existing
    // files are then kept.
    const Decision decision = ask ? ask(existing, incoming) : Decision{};
    if (decision.forAll)
        standing = decision;
    return decision;
}

bool VScenePackage::extractInto(const QString& packagePath, const QString& folder, VProgressDialog* progress)
{
    // Entries whose destination already exists are extracted here first, so the existing file
    // stays untouched until decide has compared the two.
    QTemporaryDir scratch;
    if (!scratch.isValid() || !QDir().mkpath(folder)) {
        VPromptService::warning(tr("Could not create a temporary folder."), parent, tr("Open Package"));
        return false;
    }
    Zip zip(packagePath, true, true);
    if (progress)
        QObject::connect(&zip, &Zip::unzipProgress, progress, &VProgressDialog::setValue);
    int total = int(entryNames.size());
    int done = 0;
    Decision standing;
    for (const QString& name : entryNames) {
        const QString destination = QDir(folder).filePath(name);
        // exists() follows links and reports a dangling one as absent. The second test counts it
        // as present, so the entry goes to the scratch folder instead of being extracted onto the
        // link.
        const bool present = QFileInfo::exists(destination) || QFileInfo(destination).isSymLink();
        // A failed entry is reported and passed over; only a failed replacement ends the whole
        // extraction.
        if (!zip.extractFile(name, present ? scratch.path() : folder, false, true)) {
            failedToExtract(name, progress, total);
            continue;
        }
        if (progress)
            progress->setValue2(++done);
        if (!present)
            continue;
        const QString incoming = QDir(scratch.path()).filePath(name);
        if (decide(destination, incoming, standing).action == VImageCompareDialog::Overwrite) {
            if (!replace(incoming, destination)) {
                copyFailed(incoming, destination);
                return false;
            }
        } else if (progress) {
            progress->setRange2(0, --total);
        }
        QFile::remove(incoming);
    }
    zip.close();
    return true;
}

bool VScenePackage::distribute(const QString& staging, const Folders& folders)
{
    // Local to this call, so an answer given "for all" does not carry over to the next package.
    Decision standing;
    for (const QString& name : entryNames) {
        const QString source = QDir(staging).filePath(name);
        const QString folder = contentFolderFor(name, folders);
        if (folder.isEmpty() || !QFileInfo(source).isFile())
            continue; // stays behind and goes with the staging folder
        QDir().mkpath(folder);
        const QString destination = QDir(folder).filePath(name);
        // Stays true when the answer is Skip: a declined file is no failure and the loop goes on.
        bool placed = true;
        if (!QFileInfo::exists(destination) && !QFileInfo(destination).isSymLink())
            placed = QFile::rename(source, destination);
        else if (decide(destination, source, standing).action == VImageCompareDialog::Overwrite)
            placed = replace(source, destination);
        if (!placed) {
            copyFailed(source, destination);
            return false;
        }
    }
    return true;
}

bool VScenePackage::replace(const QString& source, const QString& destination)
{
    const QFileInfo target(destination);
    QFile input(source);
    QTemporaryFile output(
        target.absoluteDir().filePath(QLatin1Char('.') + target.fileName() + QStringLiteral(".XXXXXX")));
    // On each failure return from here on the destination is still the old file, and the temporary
    // file removes itself.
    if (target.isDir() || !input.open(QIODevice::ReadOnly) || !output.open())
        return false;
    for (;;) {
        const QByteArray block = input.read(kCopyBlock);
        if (block.isEmpty())
            break;
        if (output.write(block) != block.size())
            return false;
    }
    // read() returns an empty block both at the end and on an error, so the error state has to
    // tell them apart. Flushing before the rename brings out a failed write while the old file
    // still stands.
    if (input.error() != QFileDevice::NoError || !output.flush())
        return false;
    // QTemporaryFile creates its file for the owner alone; the placed file should be readable by
    // group and others too.
    output.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                          QFileDevice::ReadOther);
    output.close();
    if (!renameOver(output.fileName(), destination))
        return false;
    // After the rename the temporary name no longer exists, so there is nothing left to remove.
    output.setAutoRemove(false);
    return true;
}
