/*
 * Packs a template folder's files into a zip archive and brings such archives back into the
 * template store. Writing finishes the archive in a scratch folder beside the destination before
 * it takes its final name. Reading has two steps that share the staging folder and the rule name:
 * extract fills both and install works from them, so an extract that found a rule file has to come
 * first. A template new to the store is copied straight to its place, while a replacement is built
 * and loaded in a sibling folder and then swapped in by replaceFolder.
 */
#include "VMaterialTemplatePackage.h"

#include "VMaterialTemplate.h"
#include "VMaterialTemplateManager.h"
#include "Zip.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace
{

QString tr(const char* text)
{
    return QCoreApplication::translate("VMaterialTemplateManager", text);
}

// Entry names become file names directly under the staging folder. ".." would name its parent, and
// a colon could make Windows read a name such as "C:x" as a drive path.
bool isPlainRootName(const QString& name)
{
    return VMaterialTemplate::isSafeName(name) && name != QLatin1String("..") &&
           !name.contains(QLatin1Char(':'));
}

// findTemplate matches exactly, so an overwrite needs the store's own spelling: with "Glass"
// stored, "glass" gives "Glass". An empty answer makes install treat the template as new.
QString storedName(const VMaterialTemplateManager& store, const QString& name)
{
    for (const QString& existing : store.templateNames())
        if (existing.compare(name, Qt::CaseInsensitive) == 0)
            return existing;
    return {};
}

// Puts the template folder `fresh` in the place of the store's template `replaced`, at
// `target`: the old folder is moved aside, the new one moved in, and only then is the old one
// deleted; when the new one cannot be moved in, the old one is moved back and stays the
// store's.
bool replaceFolder(VMaterialTemplateManager& store, const QString& replaced, const QString& fresh,
                   const QString& target)
{
    VMaterialTemplate* old = store.findTemplate(replaced);
    if (!old)
        return false;
    const QString oldFolder = old->folderPath();
    // Created in the old folder's parent, so that both moves are renames between neighbouring
    // folders and copy no files.
    QTemporaryDir aside(QFileInfo(oldFolder).absoluteDir().filePath(QStringLiteral(".replaced-XXXXXX")));
    const QString asidePath = aside.isValid() ? aside.filePath(QStringLiteral("old")) : QString();
    if (asidePath.isEmpty() || !QDir().rename(oldFolder, asidePath))
        return false;
    // Tested only after the old folder has left, because target is often that folder's own place.
    // A target that still exists belongs to something else and is not touched.
    if (QFileInfo::exists(target) || !QDir().rename(fresh, target)) {
        if (!QDir().rename(asidePath, oldFolder))
            aside.setAutoRemove(false); // never lose the old files, even when they stay aside
        return false;
    }
    store.forgetTemplate(old); // its folder goes with `aside`
    return true;
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares
// QTemporaryDir, and the unique_ptr needs the complete type to delete it.
VMaterialTemplatePackage::VMaterialTemplatePackage() = default;
VMaterialTemplatePackage::~VMaterialTemplatePackage() = default;

bool VMaterialTemplatePackage::write(const VMaterialTemplate& materialTemplate, const QString& packagePath)
{
    const QDir folder(materialTemplate.folderPath());
    const QFileInfo target(packagePath);
    QTemporaryDir scratch(target.absoluteDir().filePath(QStringLiteral(".vmtp-XXXXXX")));
    if (!scratch.isValid())
        return false;
    const QString fresh = scratch.filePath(target.fileName());
    bool ok = true;
    {
        Zip zip(fresh);
        // addFile stands before && so that the remaining files are still tried after one has
        // failed. Subfolders are not listed and so do not enter the package.
        for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name))
            ok = zip.addFile(folder.filePath(file)) && ok;
        ok = zip.close() && ok;
    }
    if (!ok)
        return false;
    // QFile::rename does not overwrite an existing file, so the old package has to go first.
    if (target.exists() && !QFile::remove(target.absoluteFilePath()))
        return false;
    return QFile::rename(fresh, target.absoluteFilePath());
}

bool VMaterialTemplatePackage::extract(const QString& packagePath)
{
    QFile package(packagePath);
    if (!package.open(QIODevice::ReadOnly)) {
        // Without this, the rule name of an earlier package would remain and install would accept
        // that package's staged files.
        rule.clear();
        return false;
    }
    return extract(package);
}

bool VMaterialTemplatePackage::extract(QIODevice& package)
{
    rule.clear();
    // Assigning the new folder deletes the one staged by an earlier extract, with its files.
    staging = std::make_unique<QTemporaryDir>();
    if (!staging->isValid())
        return false;
    Zip zip(&package);
    // One walk of the directory: what an entry adds counts against the package's bound
    // before it is written.
    qint64 taken = 0;
    // The callback decides for each entry: true unpacks it, false passes over it and lets the walk
    // go on.
    const bool read = zip.extractEach(staging->path(), [&](const ZipEntryInfo& entry) {
        if (!isPlainRootName(entry.name)) {
            qWarning().noquote() << "Skipped package entry outside the template folder: " + entry.name;
            return false;
        }
        // Both bounds are inclusive: four entries of 256 MiB fill the 1 GiB exactly, and a fifth
        // of one byte is skipped.
        if (entry.uncompressedSize > MaxEntryBytes || taken + entry.uncompressedSize > MaxPackageBytes) {
            qWarning().noquote() << "Skipped package entry beyond the size a template may have: " +
                                        entry.name;
            return false;
        }
        // This relies on accepted entries being on disk before the next one is offered. A repeated
        // name returns before it is added to taken, so it uses up none of the bound.
        if (QFileInfo::exists(staging->filePath(entry.name)))
            return false; // the first entry of a name counts
        taken += entry.uncompressedSize;
        return true;
    });
    if (!read)
        return false;
    const QStringList rules =
        QDir(staging->path()).entryList({QStringLiteral("*.vmt")}, QDir::Files, QDir::Name);
    // A package without a rule file still counts as read; install then returns neither a template
    // nor a message.
    if (!rules.isEmpty())
        rule = rules.front();
    return true;
}

QString VMaterialTemplatePackage::templateName() const
{
    QString name = rule;
    if (name.endsWith(QLatin1String(".vmt")))
        name.chop(4);
    return name;
}

// The rule file takes the new name while the other files keep theirs: "oak.vmt" installed as
// "Walnut" becomes "Walnut.vmt". Further ".vmt" files are left out, so the folder receives one
// rule file.
bool VMaterialTemplatePackage::copyInto(const QString& folder, const QString& name) const
{
    const QDir from(staging->path());
    const QDir to(folder);
    const QString ruleTarget = to.filePath(name + QStringLiteral(".vmt"));
    // QFile::copy refuses an existing destination, so a file already there is removed first, here
    // and in the loop below.
    QFile::remove(ruleTarget);
    if (!QFile::copy(from.filePath(rule), ruleTarget))
        return false;
    for (const QString& file : from.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (QFileInfo(file).suffix() == QLatin1String("vmt"))
            continue;
        QFile::remove(to.filePath(file));
        if (!QFile::copy(from.filePath(file), to.filePath(file)))
            return false;
    }
    return true;
}

VMaterialTemplatePackage::Installed VMaterialTemplatePackage::install(VMaterialTemplateManager& store,
                                                                      const QString& name, bool overwrite)
{
    Installed result;
    if (!staging || rule.isEmpty() || !VMaterialTemplate::isSafeName(name))
        return result;
    if (store.folders().isEmpty()) {
        result.error = tr("Please setup a valid folder for Material Templates in Preferences.");
        return result;
    }
    const QString templateFolder = store.folders().front().path;
    QDir parent(templateFolder);
    const QString replaced = overwrite ? storedName(store, name) : QString();

    // A new template goes straight into its folder; a replacement is built beside the old
    // one first, so a failure leaves the old template as it was.
    std::unique_ptr<QTemporaryDir> sibling;
    QString folder = parent.filePath(name);
    // Both branches report failure through an empty folder, which leads to the one message below.
    // mkpath also succeeds when the folder already exists.
    if (!replaced.isEmpty()) {
        sibling = std::make_unique<QTemporaryDir>(parent.filePath(QStringLiteral(".import-XXXXXX")));
        if (!sibling->isValid())
            folder.clear();
        else
            folder = sibling->path();
    } else if (!parent.mkpath(name)) {
        folder.clear();
    }
    if (folder.isEmpty()) {
        result.error = tr("Could not create a new folder in the material template folder.\n"
                          "Please check write permissons for %1.")
                           .arg(templateFolder);
        return result;
    }
    if (!copyInto(folder, name)) {
        result.error = tr("Failed to write to %1.\nPlease check permissions.").arg(templateFolder);
        return result;
    }
    // Loading comes before the swap, so a rule file that cannot be read costs the store nothing.
    // The unique_ptr deletes the template on the early returns, and sibling deletes its half-built
    // folder.
    auto loaded = std::make_unique<VMaterialTemplate>(false);
    const QString ruleFile = QDir(folder).filePath(name + QStringLiteral(".vmt"));
    if (!loaded->load(ruleFile)) {
        result.error = tr("Error loading template file: %1").arg(ruleFile);
        return result;
    }
    if (sibling) {
        if (!replaceFolder(store, replaced, folder, parent.filePath(name))) {
            result.error = tr("Failed to write to %1.\nPlease check permissions.").arg(templateFolder);
            return result;
        }
        // The folder has been renamed to its final place, so the temporary directory has nothing
        // left to delete. The template was loaded from the old location and its path must follow.
        sibling->setAutoRemove(false);
        loaded->path = QDir(parent.filePath(name)).filePath(name + QStringLiteral(".vmt"));
    }
    // The store takes ownership here. Making the template current has to come last, since
    // forgetTemplate, called during a replacement, has set the current template to the first one.
    result.imported = loaded.release();
    store.appendTemplate(result.imported);
    store.currentTemplate = result.imported;
    return result;
}
