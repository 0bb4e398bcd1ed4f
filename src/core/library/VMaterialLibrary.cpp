#include "VMaterialLibrary.h"

#include "VLibraryContext.h"
#include "VLibraryFolder.h"
#include "VLibraryUi.h"
#include "VMaterialLibraryItem.h"
#include "VMaterialLibraryThread.h"
#include "render_api/tvkRT_material_file.h"
#include "render_api/types/tvkRT_api.h"
#include "runtime/tvk_memory.h"
#include "scene/tvk_material.h"
#include "scene/tvk_scene.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <vector>

namespace
{

constexpr int kThumbnailSize = 128;
constexpr int kCopyFlags = 16;
constexpr int kPreviewSceneFlags = 32;
constexpr int kMaterialFileVersion = 3;
constexpr char kIconMarker = '0';
// Library materials take ids from here up, so that a scene handed the library never confuses
// one of its own materials with a library material of the same id.
constexpr int kLibraryIdBase = 1 << 24;

void giveLibraryId(tvkScene* scene, tvkMaterial* material)
{
    if (!scene || !material || material->id >= kLibraryIdBase)
        return;
    int next = kLibraryIdBase;
    for (int i = 0; i < tvk_material_count(scene); ++i)
        if (const tvkMaterial* other = tvk_material_from_index(scene, i))
            next = std::max(next, other->id + 1);
    material->id = next;
}

// Holds a render API's lock for one scope: loads, clones, renames and renders on one scene
// never overlap across threads.
class ApiLock
{
  public:
    explicit ApiLock(tvkRT_api* api) : api(api)
    {
        if (api)
            api->lock();
    }
    ~ApiLock()
    {
        if (api)
            api->unlock();
    }
    ApiLock(const ApiLock&) = delete;
    ApiLock& operator=(const ApiLock&) = delete;

  private:
    tvkRT_api* api;
};

// The PNG bytes of an icon stored as the marker followed by a PNG file; empty for any other.
QByteArray pngOfIcon(const unsigned char* icon, int size)
{
    if (!icon || size <= 1 || icon[0] != kIconMarker)
        return {};
    return QByteArray(reinterpret_cast<const char*>(icon) + 1, size - 1);
}

QByteArray encodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString nativeJoin(const QString& folder, const QString& name)
{
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

} // namespace

VMaterialLibrary::VMaterialLibrary(const QList<VLibraryFolder*>& folders, const QString& filter)
    : VAbstractLibrary(folders), nameFilter(filter)
{
}

VMaterialLibrary::~VMaterialLibrary() = default;

void VMaterialLibrary::setApiSources(ApiSource preview, ApiSource realtime)
{
    previewSource = std::move(preview);
    realtimeSource = std::move(realtime);
}

tvkRT_api* VMaterialLibrary::previewApi() const
{
    return previewSource ? previewSource() : nullptr;
}

// ---------------------------------------------------------------- loading thread

void VMaterialLibrary::startUpdate()
{
    if (updateThread)
        return;
    loaded.store(false);
    stopRequested.store(false);
    running.store(true);
    updateThread = new VMaterialLibraryThread(this);
    connect(updateThread, &QThread::finished, this, &VMaterialLibrary::updateThreadFinished);
    updateThread->start(QThread::InheritPriority);
}

void VMaterialLibrary::stopUpdate()
{
    loaded.store(false);
    stopRequested.store(true);
    if (!updateThread)
        return;
    updateThread->wait();
    delete updateThread;
    updateThread = nullptr;
}

void VMaterialLibrary::updateThreadFinished()
{
    if (updateThread) {
        updateThread->wait();
        delete updateThread;
        updateThread = nullptr;
    }
    if (pending.load() && loaded.load())
        handOver();
}

void VMaterialLibrary::handOver()
{
    tvkRT_api* preview = previewApi();
    tvkRT_api* realtime = realtimeSource ? realtimeSource() : nullptr;
    if (!preview || !realtime || !preview->scene() || !realtime->scene())
        return;
    tvk_material_library_set(realtime->scene(), tvk_material_library_get(preview->scene()));
    pending.store(false);
}

void VMaterialLibrary::loadAll()
{
    tvkRT_api* api = nullptr;
    while (!(api = previewApi())) {
        if (stopRequested.load()) {
            running.store(false);
            return;
        }
        QThread::msleep(100);
    }
    loadFolder(nameFilter, nullptr);
    const VLibraryItemList all = items();
    progress.store(0);
    total.store(int(all.size()));
    for (VAbstractLibraryItem* entry : all) {
        if (stopRequested.load())
            break;
        if (auto* item = qobject_cast<VMaterialLibraryItem*>(entry)) {
            bool readable = false;
            loadEntry(item, api, &readable);
        }
        progress.fetch_add(1);
    }
    loaded.store(true);
    running.store(false);
}

bool VMaterialLibrary::loadEntry(VMaterialLibraryItem* item, tvkRT_api* api, bool* readable)
{
    ApiLock lock(api);
    tvkRT_material_file* file = api->load_material_file(item->filePath().toUtf8().constData());
    *readable = file != nullptr;
    if (!file || !file->first)
        return false;
    const tvkRT_material_entry* first = file->first;
    if (first->next) {
        // Library files hold one material each; a file of several has no entry material.
        item->material = nullptr;
        item->iconData.clear();
        return false;
    }
    giveLibraryId(api->scene(), first->material);
    item->material = first->material;
    item->materialName = QString::fromUtf8(first->name);
    // The icon bytes belong to the scene, which the next load overwrites: copied now.
    item->iconData = pngOfIcon(first->icon, first->icon_size);
    return true;
}

int VMaterialLibrary::loadFolder(const QString& filter, VLibraryFolder* folder)
{
    if (!folder) {
        int sum = 0;
        for (VLibraryFolder* top : folders())
            sum += loadFolder(filter, top);
        return sum;
    }
    int count = 0;
    const QFileInfoList entries =
        QDir(folder->path())
            .entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            count += loadFolder(filter, new VLibraryFolder(entry.absoluteFilePath(), folder));
        } else if (filter.contains(entry.suffix(), Qt::CaseInsensitive)) {
            new VMaterialLibraryItem(entry.absoluteFilePath(), folder);
            ++count;
        }
    }
    return count;
}

// ---------------------------------------------------------------- refresh and thumbnails

void VMaterialLibrary::refresh(bool renderThumbnails)
{
    clearAbort();
    QElapsedTimer clock;
    clock.start();
    while (!loaded.load() && running.load()) {
        QThread::msleep(50);
        if (clock.elapsed() > 500)
            emit showProgressDialog(total.load() - 1);
        emit updateProgressDialog(tr("Vistrel material refresh"), progress.load());
    }
    if (renderThumbnails)
        updateItems(items(), false, false);
    setInitialized(true);
    emit doneUpdating();
}

void VMaterialLibrary::updateItems(const VLibraryItemList& entries, bool force, bool)
{
    clearAbort();
    tvkRT_api* api = previewApi();
    std::vector<unsigned char> pixels(size_t(kThumbnailSize) * kThumbnailSize * 4);
    const int n = int(entries.size());
    VLibraryItemList announce;
    QStringList incompatible;
    bool sceneLoaded = false;
    for (int i = 0; i < n; ++i) {
        auto* item = qobject_cast<VMaterialLibraryItem*>(entries.at(i));
        if (!item)
            continue;
        if (!item->material) {
            bool readable = false;
            if (!api || !loadEntry(item, api, &readable)) {
                // What the downloads folder cannot read is still arriving: no report.
                if (!(api && !readable && item->folder() == rootFolder()))
                    incompatible.append(item->filePath());
                continue;
            }
        }
        if (!force && !item->iconData.isEmpty()) {
            QImage stored;
            if (stored.loadFromData(item->iconData))
                item->setImage(stored);
            else
                item->iconData.clear();
        }
        if (item->iconData.isEmpty() || force) {
            if (renderThumbnail(item, api, pixels.data(), &sceneLoaded))
                saveFile(item, api, item->name());
            emit showProgressDialog(n);
        }
        item->loaded = item->image() != nullptr;
        announce.append(item);
        if (force && i > 0) {
            emit updateImageList(announce);
            announce.clear();
            emit updateProgressDialog(tr("Updating %1 out of %2 materials").arg(i).arg(n), i);
            if (isAborted())
                break;
        }
    }
    if (sceneLoaded)
        api->restore_realtime_renderer();
    if (!incompatible.isEmpty())
        reportIncompatible(incompatible);
    if (!announce.isEmpty())
        emit updateImageList(announce);
}

bool VMaterialLibrary::renderThumbnail(VMaterialLibraryItem* item, tvkRT_api* api, unsigned char* pixels,
                                       bool* sceneLoaded)
{
    if (!api || !item->material)
        return false;
    if (!*sceneLoaded) {
        api->load_preview_scene(previewScene.toUtf8().constData(), kPreviewSceneFlags);
        *sceneLoaded = true;
    }
    bool rendered = false;
    {
        ApiLock lock(api);
        rendered = api->render_material_preview2(item->material, kThumbnailSize, kThumbnailSize, pixels);
    }
    // A failed render leaves the file's stored thumbnail alone rather than replacing it with
    // an empty picture.
    if (!rendered)
        return false;
    item->setImage(pixels, kThumbnailSize, kThumbnailSize);
    item->iconData = encodePng(*item->image());
    return true;
}

bool VMaterialLibrary::saveFile(VMaterialLibraryItem* item, tvkRT_api* api, const QString& name)
{
    if (!api || !item->material)
        return false;
    QByteArray icon;
    if (!item->iconData.isEmpty())
        icon = QByteArray(1, kIconMarker) + item->iconData;
    const QByteArray nameText = name.toUtf8();
    const char* names[1] = {nameText.constData()};
    tvkMaterial* materials[1] = {item->material};
    ApiLock lock(api);
    return api->save_material_file(
        item->filePath().toUtf8().constData(), kMaterialFileVersion, names, materials, 1,
        icon.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(icon.constData()),
        int(icon.size()));
}

void VMaterialLibrary::reportIncompatible(const QStringList& paths)
{
    // The dialog is a widget: it is shown on the GUI thread once the update has ended.
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            emit incompatibleFilesFound(paths);
            if (VLibraryUi* ui = VLibraryUi::current())
                ui->reportIncompatibleFiles(paths);
        },
        Qt::AutoConnection);
}

// ---------------------------------------------------------------- scans

void VMaterialLibrary::scanFolder(VLibraryFolder* folder)
{
    const QList<VLibraryFolder*> scanned = folder ? QList<VLibraryFolder*>{folder} : folders();
    for (VLibraryFolder* f : scanned) {
        if (!folder && !folders().contains(f))
            continue; // pruned with the scan of an earlier folder
        emit showProgressDialog(int(items(f).size()));
        emit updateProgressDialog(tr("Scanning for material updates"), 0);
        scanDirectory(f, nameFilter);
        for (VAbstractLibraryItem* item : items(f)) {
            if (item->sharedObject || QFileInfo::exists(item->filePath()))
                continue;
            emit removeImages({item});
            item->folder()->removeItem(item);
        }
        const bool exists = QFileInfo(f->path()).isDir();
        pruneMissingFolders(folders());
        if (exists)
            updateItems(folder ? items(folder) : items(), false, false);
    }
    emit doneUpdating();
}

void VMaterialLibrary::scanDirectory(VLibraryFolder* folder, const QString& filter)
{
    const QStringList patterns = filter.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QFileInfoList entries =
        QDir(folder->path())
            .entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const QString path = QDir::toNativeSeparators(entry.absoluteFilePath());
        if (entry.isDir()) {
            VLibraryFolder* child = folder->findChild(entry.fileName(), false);
            if (!child)
                child = new VLibraryFolder(path, folder);
            scanDirectory(child, filter);
            continue;
        }
        bool matches = false;
        for (const QString& pattern : patterns)
            matches = matches || pattern.contains(entry.suffix(), Qt::CaseInsensitive);
        if (matches && !folder->findItemByPath(path))
            new VMaterialLibraryItem(path, folder);
    }
}

// ---------------------------------------------------------------- moves and renames

void VMaterialLibrary::moveItems(VLibraryFolder* folder, QStringList keys)
{
    const QStringList failed = moveItemFiles(folder, keys);
    if (failed.isEmpty())
        return;
    const QString text = moveFailureText(folder, failed);
    if (VLibraryUi* ui = VLibraryUi::current())
        ui->warning(nullptr, tr("Failed to move"), text);
    else
        qWarning().noquote() << text;
}

bool VMaterialLibrary::renameItem(VAbstractLibraryItem* entry, const QString& newName)
{
    auto* item = qobject_cast<VMaterialLibraryItem*>(entry);
    if (!item)
        return false;
    const QFileInfo old(item->filePath());
    QString newPath = old.dir().filePath(newName);
    const QString suffix = old.suffix();
    if (!suffix.isEmpty() && !newPath.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        newPath += QLatin1Char('.') + suffix;
    if (!QFile::rename(old.absoluteFilePath(), newPath)) {
        if (old.absoluteFilePath() != newPath)
            qWarning().noquote() << QStringLiteral("Could not rename material file from ")
                                 << old.absoluteFilePath() << QStringLiteral(" to ") << newPath;
        return false;
    }
    item->setFilePath(QDir::toNativeSeparators(newPath));
    tvkRT_api* api = previewApi();
    if (api && item->material) {
        {
            ApiLock lock(api);
            tvk_material_rename(api->scene(), item->material, newName.toUtf8().constData());
        }
        if (item->image())
            item->iconData = encodePng(*item->image());
        saveFile(item, api, newName);
    }
    return true;
}

bool VMaterialLibrary::exportItems(const VLibraryItemList& entries, QWidget* parent)
{
    VLibraryUi* ui = VLibraryUi::current();
    const QString path = ui ? ui->exportFileName(parent) : QString();
    if (path.isEmpty())
        return false;
    // The zip writer appends to an existing archive.
    QFile::remove(path);
    return VLibraryContext::exportMaterialPackage(path, entries, parent, previewApi());
}

// ---------------------------------------------------------------- scene materials

bool VMaterialLibrary::sceneHasMaterial(tvkRT_api* api, const QString& name)
{
    if (!api || !api->scene())
        return false;
    ApiLock lock(api);
    return tvk_material_find(api->scene(), name.toUtf8().constData(), kCopyFlags) != nullptr;
}

QString VMaterialLibrary::fileNameFor(const QString& materialName)
{
    static const QRegularExpression refused(QStringLiteral("[\\\\/:*?\"<>|]"));
    QString name = materialName;
    name.remove(refused);
    return name + QStringLiteral(".mtl");
}

QString VMaterialLibrary::freePath(const QString& folderPath, const QString& fileName)
{
    const QString path = nativeJoin(folderPath, fileName);
    if (!QFileInfo::exists(path))
        return path;
    const QString base = fileName.endsWith(QStringLiteral(".mtl")) ? fileName.chopped(4) : fileName;
    for (int n = 1;; ++n) {
        const QString candidate = nativeJoin(folderPath, QStringLiteral("%1 #%2.mtl").arg(base).arg(n));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void VMaterialLibrary::addSceneMaterials(const QList<int>& materialIds, QWidget* parent,
                                         VLibraryFolder* folder)
{
    tvkRT_api* preview = previewApi();
    tvkRT_api* realtime = realtimeSource ? realtimeSource() : nullptr;
    QList<tvkMaterial*> clones;
    if (preview && realtime) {
        ApiLock realtimeLock(realtime);
        ApiLock previewLock(preview);
        for (int id : materialIds) {
            tvkMaterial* material = tvk_material_get(realtime->scene(), id);
            if (!material) {
                qWarning().noquote() << QStringLiteral("Could not find material with id: ") << id;
                continue;
            }
            char* name = tvk_material_create_unique_name_for_copy(preview->scene(), material, kCopyFlags);
            if (!name) {
                qWarning().noquote() << QStringLiteral("Could not create name for material: ")
                                     << QString::fromStdString(material->name);
                continue;
            }
            if (tvkMaterial* clone = tvk_material_clone(preview->scene(), material, name, kCopyFlags)) {
                giveLibraryId(preview->scene(), clone);
                clones.append(clone);
            }
            tvk_free(name);
        }
    }
    VLibraryUi* ui = VLibraryUi::current();
    if (clones.isEmpty()) {
        if (ui)
            ui->warning(parent, tr("Failed"), tr("Failed to clone material."));
        else
            qWarning("Failed to clone material.");
        return;
    }
    if (!folder) {
        const QString proposal = fileNameFor(QString::fromStdString(clones.front()->name));
        folder = ui ? ui->chooseFolder(this, parent, proposal) : nullptr;
        if (!folder) {
            // Nothing is stored: the copies leave the library's scene again, so that the next
            // copies are not numbered past them.
            ApiLock lock(preview);
            for (tvkMaterial* clone : clones)
                tvk_material_remove(preview->scene(), clone);
            return;
        }
    }
    std::vector<unsigned char> pixels(size_t(kThumbnailSize) * kThumbnailSize * 4);
    bool sceneLoaded = false;
    VLibraryItemList made;
    for (tvkMaterial* clone : clones) {
        const QString name = QString::fromStdString(clone->name);
        auto* item = new VMaterialLibraryItem(freePath(folder->path(), fileNameFor(name)), folder);
        item->material = clone;
        item->materialName = name;
        renderThumbnail(item, preview, pixels.data(), &sceneLoaded);
        saveFile(item, preview, name);
        item->loaded = item->image() != nullptr;
        made.append(item);
    }
    if (sceneLoaded)
        preview->restore_realtime_renderer();
    emit updateImageList(made);
}
