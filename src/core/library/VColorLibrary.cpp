/*
 * Loads colour groups from the configured folders, keeps them in memory and writes them back, one
 * file per group. The list of path and group pairs is the shared state: it owns the groups, and
 * its order decides which match a search returns first. Scanning fills it once; a reload saves,
 * empties and scans again, and the destructor saves before deleting. Colour packages are a
 * separate file format for passing colours around, and reading or writing one does not touch the
 * group files.
 */
#include "VColorLibrary.h"

#include "VColor.h"
#include "VColorLibraryGroup.h"
#include "VColorLibraryItem.h"
#include "VColorRecords.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace
{

// The integer types of these four constants fix how many bytes each takes in the stream, so
// changing a type changes the file layout. The casts keep the bit pattern of values too large for
// a signed 32-bit number.
constexpr qint32 kGroupFileMagic = qint32(0xA0B0F1F1);
constexpr qint16 kGroupFileVersion = 3;
constexpr qint32 kPackageMagic = qint32(0xF0B0D1FD);
constexpr qint16 kPackageVersion = 1;
const QString kGroupFileSuffix = QStringLiteral(".vcl");

void warnCannotWrite(const QString& path)
{
    qWarning().nospace() << "Failed to open " << path << " for writing.";
}

// Reports a failed write; true when the file was written.
bool reportWrite(VColorRecords::WriteResult result, const QString& path)
{
    switch (result) {
    case VColorRecords::WriteResult::Written:
        return true;
    case VColorRecords::WriteResult::OpenFailed:
        warnCannotWrite(path);
        return false;
    case VColorRecords::WriteResult::WriteFailed:
        qWarning().nospace() << "Failed to write " << path << "; the file is unchanged.";
        return false;
    }
    return false;
}

// A group name as a file name: it stays inside its folder and is not hidden.
QString fileNameOf(const QString& name)
{
    QString base;
    // "Reds/Warm" becomes "Reds_Warm" and ".reds" becomes "_reds"; an empty name falls back to
    // "Colors".
    for (const QChar c : name)
        base += (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
                    ? QLatin1Char('_')
                    : c;
    if (base.startsWith(QLatin1Char('.')))
        base[0] = QLatin1Char('_');
    return base.isEmpty() ? QStringLiteral("Colors") : base;
}

} // namespace

VColorLibrary::VColorLibrary(const VColorFolderList& folders, QObject* parent)
    : QObject(parent), m_folders(folders)
{
}

VColorLibrary::~VColorLibrary()
{
    // Must come before the groups are deleted, since saving reads them.
    saveAll();
    deleteGroups();
}

void VColorLibrary::scanFolders()
{
    // Scanning twice would list every group twice, two copies writing one file.
    if (m_initialized)
        return;
    // Set before the folder check, so without folders the warning appears once and later calls
    // return at once.
    m_initialized = true;
    if (m_folders.isEmpty()) {
        qWarning("No color library folder defined.");
        return;
    }
    for (const VColorFolder& folder : m_folders) {
        const QFileInfoList files =
            QDir(folder.path)
                .entryInfoList({QStringLiteral("*.vcl")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& file : files) {
            const QString path = file.absoluteFilePath();
            // A file that gives no group is left out of the list, so no later save writes over it.
            if (VColorLibraryGroup* group = readGroupFile(path, folder.readOnly, folder.shared))
                m_groupFiles.append({path, group});
        }
    }
    // Also reached when files exist but none could be read; the new group then takes a file name
    // that is still free.
    if (m_groupFiles.isEmpty())
        createGroup(QStringLiteral("Colors"));
}

// Every group is deleted and read anew, so group and item pointers obtained earlier are invalid
// afterwards. The flag has to be reset, or the scan would return without reading anything.
void VColorLibrary::reload()
{
    saveAll();
    deleteGroups();
    m_initialized = false;
    scanFolders();
}

void VColorLibrary::saveAll()
{
    // Read-only groups are passed over, so changes to them last only as long as the object in
    // memory.
    for (const GroupFile& file : std::as_const(m_groupFiles))
        if (!file.second->readOnly())
            writeGroupFile(file.first, *file.second);
}

VColorLibraryGroup* VColorLibrary::readGroupFile(const QString& path, bool readOnly, bool shared)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QDataStream stream(&file);
    stream.setVersion(QDataStream::Qt_4_8);
    qint32 magic = 0;
    stream >> magic;
    // A foreign file is passed over silently. A file too short to hold the number fails the stream
    // instead and is reported as damaged further down.
    if (stream.status() == QDataStream::Ok && magic != kGroupFileMagic)
        return nullptr; // not a group file of ours
    qint16 version = 0;
    bool locked = false;
    stream >> version;
    // Only this version has the lock byte; for another version number the group data follows
    // directly and the group counts as unlocked.
    if (version == kGroupFileVersion)
        stream >> locked;
    // A locked file gives a read-only group even in a writable folder.
    auto* group = new VColorLibraryGroup(QString(), nullptr, readOnly || locked, locked, shared);
    if (stream.status() != QDataStream::Ok || !VColorRecords::readGroup(stream, *group)) {
        // Skipped whole: a part of it written back would lose the rest of the file.
        delete group;
        qWarning().nospace() << "Skipped the damaged color group file " << path << ".";
        return nullptr;
    }
    return group;
}

bool VColorLibrary::writeGroupFile(const QString& path, const VColorLibraryGroup& group)
{
    if (group.locked())
        return false;
    const auto result = VColorRecords::writeFile(path, [&group](QDataStream& stream) {
        // The order must match readGroupFile. The lock byte can be a constant false because locked
        // groups were turned away above, and a group read from another version is saved in the
        // current one.
        stream << kGroupFileMagic << kGroupFileVersion << false;
        VColorRecords::writeGroup(stream, group);
    });
    return reportWrite(result, path);
}

QString VColorLibrary::newGroupFilePath(const QString& folder, const QString& name)
{
    // A file already there (one that could not be read, or another program's) is never
    // emptied for a new group: the group gets a file name of its own.
    const QDir dir(folder);
    const QString base = fileNameOf(name);
    QString path = dir.filePath(base + kGroupFileSuffix);
    // With "Reds.vcl" taken, the next names tried are "Reds 2.vcl" and "Reds 3.vcl".
    for (int number = 2; QFileInfo::exists(path); ++number)
        path = dir.filePath(QStringLiteral("%1 %2").arg(base).arg(number) + kGroupFileSuffix);
    return path;
}

// The file goes into the first configured folder. Names are not checked for duplicates: a second
// "Reds" gets its own file but keeps the same group name, so callers that want unique names ask
// hasGroup first. The library keeps ownership of the returned group; null means no folder or a
// failed write.
VColorLibraryGroup* VColorLibrary::createGroup(const QString& name)
{
    if (m_folders.isEmpty())
        return nullptr;
    const QString path = newGroupFilePath(m_folders.first().path, name);
    auto* group = new VColorLibraryGroup(name);
    // Written at once, so the file is a valid group file even if the program ends before
    // the next save.
    if (!writeGroupFile(path, *group)) {
        delete group;
        return nullptr;
    }
    m_groupFiles.append({path, group});
    return group;
}

bool VColorLibrary::removeGroup(VColorLibraryGroup* group)
{
    for (qsizetype i = 0; i < m_groupFiles.size(); ++i) {
        if (m_groupFiles[i].second != group)
            continue;
        // A read-only group (a shared or locked file) is never changed on disk, so it is
        // not deleted either.
        if (group->readOnly())
            return false;
        // The pair leaves the list before the group is deleted, so the list does not hold a
        // dangling pointer, and the path is copied out for removing the file.
        const QString path = m_groupFiles.takeAt(i).first;
        delete group;
        QFile::remove(path);
        return true;
    }
    return false;
}

bool VColorLibrary::hasGroup(const QString& name) const
{
    // Ignores case and covers the groups of all folders, shared ones included: "reds" matches
    // "Reds".
    for (const GroupFile& file : m_groupFiles)
        if (file.second->name().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

VColorLibraryItem* VColorLibrary::findItem(const QString& path) const
{
    for (const GroupFile& file : m_groupFiles)
        if (VColorLibraryItem* item = file.second->findItem(path))
            return item;
    return nullptr;
}

QList<VColorLibraryItem*> VColorLibrary::readPackage(const QString& path, VColorLibraryGroup* target)
{
    const QString shownPath = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << tr("Could not open file: %1").arg(shownPath);
        return {};
    }
    QDataStream stream(&file);
    stream.setVersion(QDataStream::Qt_4_8);
    qint32 magic = 0;
    qint16 version = 0;
    quint16 count = 0;
    stream >> magic;
    // An empty file ends here too, because a failed read leaves the number at 0.
    if (magic != kPackageMagic) {
        qWarning().noquote() << tr("Invalid Vistrel color library type.");
        return {};
    }
    stream >> version;
    if (version != kPackageVersion) {
        qWarning().noquote() << tr("Invalid Vistrel color library version.");
        return {};
    }
    stream >> count;
    // Every record is read before any colour is added: a damaged package adds nothing.
    QList<QPair<QString, VColor>> records;
    // The status check stops the loop at the first failed read, so a count larger than the data
    // does not keep it running.
    for (quint16 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString name;
        VColor color;
        if (VColorRecords::readColor(stream, name, color))
            records.append({name, color});
    }
    if (stream.status() != QDataStream::Ok) {
        qWarning().noquote() << tr("The color package %1 is damaged.").arg(shownPath);
        return {};
    }
    QList<VColorLibraryItem*> colors;
    for (const auto& [name, color] : std::as_const(records)) {
        auto* item = new VColorLibraryItem(name, color);
        // With a target, the pointer that addItem returns is the one to pass on. Without one, the
        // new items are not kept here and are left to the caller.
        colors.append(target ? target->addItem(item) : item);
    }
    return colors;
}

bool VColorLibrary::writePackage(const QString& path, const QList<VColorLibraryItem*>& colors)
{
    // The count is stored in 16 bits, which hold at most 65535; a list of 65536 would be written
    // with a count of 0.
    if (colors.size() > std::numeric_limits<quint16>::max()) {
        qWarning().noquote()
            << tr("A color package holds at most %1 colors.").arg(std::numeric_limits<quint16>::max());
        return false;
    }
    const auto result = VColorRecords::writeFile(path, [&colors](QDataStream& stream) {
        // The order must match readPackage: type, version, count, then a name and a colour for
        // each record.
        stream << kPackageMagic << kPackageVersion << quint16(colors.size());
        for (const VColorLibraryItem* item : colors)
            VColorRecords::writeColor(stream, item->name(), item->color());
    });
    return result == VColorRecords::WriteResult::Written;
}

QList<QPair<float, VColorLibraryItem*>> VColorLibrary::colorDistances(const VColor& probe,
                                                                      const VColorLibraryGroup& group) const
{
    return group.colorDistances(probe);
}

// Changes no group itself; storing the colour is up to whatever is connected to the signal.
void VColorLibrary::saveColorToLibrary(const VColor& color)
{
    qDebug("Save color to library");
    emit addColorToLibrary(color);
}

// Saves nothing, so callers run saveAll first. Clearing the list keeps later searches from meeting
// deleted groups.
void VColorLibrary::deleteGroups()
{
    for (const GroupFile& file : std::as_const(m_groupFiles))
        delete file.second;
    m_groupFiles.clear();
}
