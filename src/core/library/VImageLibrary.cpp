/*
 * Finds image files in the library's folders, gives each a thumbnail and keeps the thumbnails in a
 * cache file. The constructor starts a thread that reads this file into cacheEntries, which
 * cacheMutex guards and cacheLoaded reports as filled. refresh() waits for that thread, builds the
 * folder tree, and fills each entry from its cached twin or else from the picture itself; the
 * cached entries are then freed. Later changes come in through scanFolder(), reloadItems() and
 * updateImageFile(), which make thumbnails with generateThumbnail() and write the cache again.
 */
#include "VImageLibrary.h"

#include "VImageCacheThread.h"
#include "VImageLibraryData.h"
#include "VImageScale.h"
#include "VLibraryFolder.h"
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "render_api/types/tvkRT_api.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_messages.h"
#include "shading/tvk_scene_images.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

#include <algorithm>
#include <vector>

std::function<void(const QString&)> VImageLibrary::onImageLoad;
// Called on the cache thread, when the file has already been read but its entries are not yet
// stored.
std::function<void()> VImageLibrary::beforeCacheRead;
// Called only when a caller finds the cache not yet loaded and is about to block.
std::function<void()> VImageLibrary::onCacheWait;

namespace
{

// The file begins with these five characters, without the closing zero, then two checksum bytes
// and the payload they cover.
const char kMagic[] = "QSCF5";
constexpr int kMagicSize = 5;
constexpr int kHeaderSize = kMagicSize + 2;

// The aspect-kept size of a w x h picture in the box, in single precision as the thumbnails
// always were; never below one pixel either way.
QSize fitInBox(int w, int h, QSize box)
{
    const float W = float(box.width()), H = float(box.height());
    int width = 0, height = 0;
    // The longer side fills the box: 400 x 300 in 128 x 128 gives width 128 and height 128 * 300 /
    // 400 = 96.
    if (w > h) {
        width = box.width();
        height = int(W * float(h) / float(w));
        // In a box that is not square the other side can still be too long: 300 x 200 in 200 x 100
        // first gives 200 x 133, so the height becomes 100 and the width 100 * 300 / 200 = 150.
        if (height > box.height()) {
            height = box.height();
            width = int(H * float(w) / float(h));
        }
    } else {
        height = box.height();
        width = int(H * float(w) / float(h));
        if (width > box.width()) {
            width = box.width();
            height = int(W * float(h) / float(w));
        }
    }
    // A very thin picture rounds down to zero: 1000 x 1 in 128 x 128 gives a height of 0.128, cut
    // to 0 and raised to 1.
    return {qMax(1, width), qMax(1, height)};
}

// Fills the entry's thumbnail from an engine image; other pixel types leave it without one.
void fillThumbnail(VImageLibraryData* entry, const tvkImage& image, QSize box)
{
    // A refused picture leaves the entry's present pixels and sizes untouched.
    if (image.width <= 0 || image.height <= 0 || (image.channels != 3 && image.channels != 4))
        return;
    const auto w = uint32_t(image.width), h = uint32_t(image.height);
    const auto W = uint32_t(box.width()), H = uint32_t(box.height());
    if (image.pixel_type == tvkPIXEL_BYTE) {
        // Byte pictures keep their proportions and are padded to the full box, so the stored
        // buffer has W * H * 4 bytes whatever the picture's shape.
        const QSize fit = fitInBox(image.width, image.height, box);
        const auto fw = uint32_t(fit.width()), fh = uint32_t(fit.height());
        std::vector<unsigned char> scaled(size_t(fw) * fh * size_t(image.channels));
        std::vector<unsigned char> padded(size_t(W) * H * 4);
        const auto* source = static_cast<const unsigned char*>(image.pixels());
        if (image.channels == 3) {
            image_scale_rgb8(source, scaled.data(), w, h, fw, fh);
            image_pad_rgb8_to_bgra8(scaled.data(), padded.data(), fw, fh, W, H);
        } else {
            image_scale_rgba8(source, scaled.data(), w, h, fw, fh);
            image_pad_rgba8_to_bgra8(scaled.data(), padded.data(), fw, fh, W, H);
        }
        entry->pixelKind = VImageLibraryData::BGRA8;
        entry->bytePixels = std::move(padded);
        // Just one kind of source pixels is kept, matching pixelKind.
        entry->floatPixels.clear();
    } else if (image.pixel_type == tvkPIXEL_FLOAT || image.pixel_type == tvkPIXEL_RGBE) {
        // Float pictures are scaled straight to the whole box, without keeping their proportions
        // or padding; imageSize still records the real width and height.
        std::vector<float> scaled(size_t(W) * H * 3);
        if (image.pixel_type == tvkPIXEL_RGBE) {
            image_scale_rgbe_to_rgb32f(static_cast<const unsigned char*>(image.pixels()), scaled.data(), w, h,
                                       W, H);
        } else if (image.channels == 3) {
            image_scale_rgb32f(static_cast<const float*>(image.pixels()), scaled.data(), w, h, W, H);
        } else {
            // Alpha is dropped before the scale.
            const auto* source = static_cast<const float*>(image.pixels());
            std::vector<float> rgb(size_t(w) * h * 3);
            for (size_t i = 0; i < size_t(w) * h; ++i)
                for (size_t c = 0; c < 3; ++c)
                    rgb[i * 3 + c] = source[i * 4 + c];
            image_scale_rgb32f(rgb.data(), scaled.data(), w, h, W, H);
        }
        entry->pixelKind = VImageLibraryData::Float;
        entry->floatPixels = std::move(scaled);
        // The 8-bit rendering of the old pixels would no longer match: made anew on demand.
        entry->bytePixels.clear();
    } else {
        return;
    }
    // The box, not the fitted size, since that is what the pixel buffers measure in both branches.
    entry->thumbnailSize = box;
    entry->imageSize = QSize(image.width, image.height);
}

// Holds the render API's lock for a scope.
class ApiLock
{
  public:
    // The api must not be null and has to outlive this object.
    explicit ApiLock(tvkRT_api* api) : api(api) { api->lock(); }
    ~ApiLock() { api->unlock(); }
    ApiLock(const ApiLock&) = delete;
    ApiLock& operator=(const ApiLock&) = delete;

  private:
    tvkRT_api* api;
};

QString cacheKey(const VImageLibraryData* entry)
{
    // The key holds the path from the library folder on, so a cached entry still matches after the
    // library's root has moved.
    QString key = QDir::toNativeSeparators(entry->folder()->relativePath() + QLatin1Char('/') +
                                           QFileInfo(entry->filePath()).fileName());
    // Example with forward slashes: "./wood/oak.png" becomes "wood/oak.png" and is returned as
    // "/wood/oak.png". The leading separator makes the match start at a whole name, so "/oak.png"
    // is not found in "/darkoak.png".
    key.remove(QStringLiteral(".\\"));
    key.remove(QStringLiteral("./"));
    return QDir::separator() + key;
}

} // namespace

VImageLibrary::VImageLibrary(const QList<VLibraryFolder*>& folders, QSize thumbnailBox, const QString& cache,
                             const QString& filter)
    : VAbstractLibrary(folders), cacheFile(cache), nameFilter(filter), box(thumbnailBox)
{
    // Started last, because the thread uses the cache path, the mutex and the entry list of this
    // object.
    cacheThread = new VImageCacheThread(this);
    cacheThread->start(QThread::InheritPriority);
}

VImageLibrary::~VImageLibrary()
{
    // The thread writes into this object, so it has to end before any member goes away.
    cacheThread->wait();
    delete cacheThread;
    // Entries are left here when refresh() never ran.
    qDeleteAll(cacheEntries);
}

void VImageLibrary::setApiSources(ApiSource preview, ApiSource realtime)
{
    previewSource = std::move(preview);
    realtimeSource = std::move(realtime);
}

void VImageLibrary::takeCacheEntries(QList<VImageLibraryData*> entries)
{
    if (beforeCacheRead)
        beforeCacheRead();
    {
        QMutexLocker lock(&cacheMutex);
        // Entries of an earlier hand-over are owned by the list and freed before it is replaced.
        qDeleteAll(cacheEntries);
        cacheEntries = std::move(entries);
    }
    // Set after the list is filled, so whoever reads true finds the entries in place. An
    // unreadable file sets it too, with an empty list.
    cacheLoaded.store(true);
}

void VImageLibrary::waitForCache()
{
    if (cacheLoaded.load())
        return;
    if (onCacheWait)
        onCacheWait();
    // Joins the thread, so after this no other thread touches cacheEntries.
    cacheThread->wait();
}

// ---------------------------------------------------------------- cache file

QList<VImageLibraryData*> VImageLibrary::readCacheFile(const QString& path)
{
    QFile file(path);
    // Every failure in this function up to the checksum gives an empty list; the library then
    // makes its thumbnails from the pictures.
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("Could not load image cache file: %1 (open failed)").arg(path);
        return {};
    }
    const QByteArray magic = file.read(kMagicSize);
    if (magic.size() < kMagicSize) {
        qWarning().noquote()
            << QStringLiteral("Could not load image cache file: %1 (file truncated)").arg(path);
        return {};
    }
    // A file with another magic is dropped whole; no older layout is converted.
    if (magic != QByteArray(kMagic)) {
        qWarning().noquote() << QStringLiteral("Invalid cache file version: %1 (invalid version)").arg(path);
        return {};
    }
    const QByteArray stored = file.read(2);
    const QByteArray payload = file.readAll();
    file.close();
    if (stored.size() < 2) {
        qWarning().noquote()
            << QStringLiteral("Could not load image cache file: %1 (file truncated)").arg(path);
        return {};
    }
    // Low byte first: the bytes 0x34 0x12 give 0x1234. The casts to quint8 keep a byte above 0x7f
    // from being extended with its sign.
    const quint16 expected = quint16(quint8(stored[0]) | (quint16(quint8(stored[1])) << 8));
    // Checked before any decoding, so a damaged payload does not reach the stream.
    if (qChecksum(payload) != expected) {
        qWarning().noquote() << QStringLiteral("Invalid crc checksum for cache file: %1").arg(path);
        return {};
    }

    QBuffer buffer;
    buffer.setData(payload);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    // Fixed so that the layout does not depend on the Qt in use; it must equal the version set in
    // writeCacheFile().
    stream.setVersion(QDataStream::Qt_4_8);
    qint32 count = 0;
    stream >> count;
    QList<VImageLibraryData*> entries;
    // A count the payload cannot hold ends with the data; what was read stays.
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok && !buffer.atEnd(); ++i) {
        // Made without a path or folder: these entries belong to the cache list, not to the folder
        // tree.
        auto* entry = new VImageLibraryData(QString(), nullptr);
        if (!entry->readFrom(stream, buffer.size() - buffer.pos())) {
            delete entry;
            // After a failed read the position of the next entry is unknown, so reading stops
            // here.
            break;
        }
        // An entry whose pixels do not fit its size would be read past its end when shown.
        if (!entry->pixelsConsistent()) {
            delete entry;
            // This entry was read to its end, so the stream stands at the next one and reading can
            // go on.
            continue;
        }
        entry->loaded = true;
        entries.append(entry);
    }
    // Also reported when single entries were dropped for their pixels, since the count then
    // differs.
    if (stream.status() != QDataStream::Ok || entries.size() != count)
        qWarning().noquote() << QStringLiteral("Image cache file %1: %2 of %3 entries read")
                                    .arg(path)
                                    .arg(entries.size())
                                    .arg(count);
    return entries;
}

bool VImageLibrary::writeCacheFile(const QString& path, const QList<VAbstractLibraryItem*>& entries)
{
    QByteArray payload;
    {
        QBuffer buffer(&payload);
        buffer.open(QIODevice::WriteOnly);
        QDataStream stream(&buffer);
        stream.setVersion(QDataStream::Qt_4_8);
        // Counts the whole list while the loop writes image entries only, so the list should hold
        // nothing else; otherwise the reader reports a shortfall.
        stream << qint32(entries.size());
        for (VAbstractLibraryItem* item : entries)
            if (auto* entry = qobject_cast<VImageLibraryData*>(item))
                entry->writeTo(stream);
    }
    // Written beside the old file and renamed over it in one step: a crash never leaves half a
    // cache behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        tvk_warning("Could not save to image cache file: %s\n", path.toUtf8().constData());
        qCritical().noquote() << QStringLiteral(
                                     "Could not save image cache file: %1. This will slow down your "
                                     "library reload when Vistrel is restarted.")
                                     .arg(path);
        return false;
    }
    const quint16 sum = qChecksum(payload);
    // Low byte first, as readCacheFile() puts it together.
    const char checksum[2] = {char(sum & 0xff), char(sum >> 8)};
    file.write(kMagic, kMagicSize);
    file.write(checksum, 2);
    file.write(payload);
    // commit() also fails when one of the writes before it did, so these are not checked one by
    // one.
    if (!file.commit()) {
        qWarning().noquote() << QStringLiteral("Could not save image cache file: %1").arg(path);
        return false;
    }
    // Set after the commit, when the new file has taken this path: the owner may write, the group
    // and others may just read.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

void VImageLibrary::writeCache()
{
    // Takes the entries of the folder tree, not cacheEntries, so cached pictures without a file in
    // the library drop out.
    writeCacheFile(cacheFile, items());
}

// ---------------------------------------------------------------- thumbnails

bool VImageLibrary::thumbnailFromFile(VImageLibraryData* entry, const QString& path)
{
    if (onImageLoad)
        onImageLoad(path);
    const QByteArray utf8 = path.toUtf8();
    // Asked for on each load, so the api may come or go between two thumbnails.
    tvkRT_api* api = previewSource ? previewSource() : nullptr;
    if (!api) {
        // The library shows no picture larger than a scene may use, as the preview scene's
        // loads do: such a file is refused from its header.
        tvkImage_pixel_limit limit(tvkMAX_PICTURE_PIXELS);
        const std::unique_ptr<tvkImage> image = tvk_image_read(utf8.constData());
        if (!image)
            return false;
        fillThumbnail(entry, *image, box);
        // True means that the picture could be read; one with an unsupported pixel type still has
        // no new thumbnail.
        return true;
    }
    // The preview scene is shared with the material library's loading thread.
    ApiLock lock(api);
    // The lock above is held until the function returns and so covers loading, scaling and
    // freeing.
    tvkScene* scene = api->scene();
    if (!scene)
        return false;
    tvkImage* image = nullptr;
    try {
        image = tvk_image_load(scene, utf8.constData(), true);
    } catch (...) {
        // An exception from the engine counts as an unreadable picture and does not reach the
        // caller.
        image = nullptr;
    }
    if (!image)
        return false;
    // The pixels are copied into the entry here, before the image is freed.
    fillThumbnail(entry, *image, box);
    // The name is dropped so that a file changed on disk is read anew next time.
    tvk_image_free(scene, image, true);
    return true;
}

bool VImageLibrary::generateThumbnail(VImageLibraryData* entry, const QString& altPath, bool useAltPath,
                                      bool announce)
{
    // A missing file is looked for by its bare name in the places of resolveImagePath(); when
    // found, the entry points to the new place from then on.
    if (!QFileInfo::exists(entry->filePath())) {
        QString name = QFileInfo(entry->filePath()).fileName();
        if (!resolveImagePath(name) || !QFileInfo::exists(name))
            return false;
        entry->setFilePath(QDir::toNativeSeparators(name));
    }
    const QFileInfo info(entry->filePath());
    // These are updated before the picture is read, so they are current even when the read fails.
    entry->baseName = info.baseName();
    entry->fileSize = qint32(info.size());
    entry->modified = info.lastModified();
    if (info.size() == 0) {
        tvk_warning("File is empty \"%s\"\n", info.absoluteFilePath().toUtf8().constData());
        return false;
    }
    tvk_note("File: %s\n", entry->filePath().toUtf8().constData());
    // The other path replaces only the file that is read; name, size and date still come from the
    // entry's own file.
    if (!thumbnailFromFile(entry, useAltPath ? altPath : entry->filePath())) {
        tvk_warning("Cannot open file \"%s\"\n", entry->filePath().toUtf8().constData());
        return false;
    }
    // Reached on success only: an entry that never loaded stays unloaded, and the next
    // scanFolder() tries it again.
    entry->loaded = true;
    if (announce)
        emit updateImageList({entry});
    return true;
}

bool VImageLibrary::resolveImagePath(QString& name) const
{
    // The order decides when several places hold the name: scene folder, current directory,
    // program directory, then the library folders. The name is left unchanged when none has it.
    QStringList places;
    if (sceneFolder)
        places.append(sceneFolder());
    places.append(QDir::currentPath());
    places.append(QCoreApplication::applicationDirPath());
    places.append(folderPaths());
    for (const QString& place : places) {
        // An empty path would make QDir use the current directory.
        if (place.isEmpty())
            continue;
        const QString joined = QDir(place).filePath(name);
        if (QFileInfo::exists(joined)) {
            name = joined;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- folders

bool VImageLibrary::matchesFilter(const QString& fileName, const QString& filter) const
{
    // The suffix is what follows the last dot: "oak.v2.PNG" gives "PNG" and matches "*.png" in the
    // filter "*.png;*.jpg". Patterns must have this form; "*.*" is compared as text and matches no
    // ordinary file.
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty())
        return false;
    const QStringList patterns = filter.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& pattern : patterns)
        if (pattern.compare(QStringLiteral("*.") + suffix, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int VImageLibrary::loadFolder(const QString& filter, VLibraryFolder* folder)
{
    // No folder stands for all top folders.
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
        const QString path = QDir::toNativeSeparators(entry.absoluteFilePath());
        if (entry.isDir()) {
            count += loadFolder(filter, new VLibraryFolder(path, folder));
        } else if (matchesFilter(entry.fileName(), filter)) {
            // Added without looking for an existing entry, so the tree should still be empty;
            // scanDirectory() is the variant that adds only what is new.
            new VImageLibraryData(path, folder);
            ++count;
        }
    }
    return count;
}

void VImageLibrary::scanDirectory(VLibraryFolder* folder, const QString& filter)
{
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
        } else if (matchesFilter(entry.fileName(), filter) && !folder->findItemByPath(path)) {
            // Only the entry is made here; scanFolder() makes its thumbnail afterwards.
            new VImageLibraryData(path, folder);
        }
    }
}

// ---------------------------------------------------------------- loading

void VImageLibrary::refresh(bool)
{
    // Matching needs the complete cache, so the thread has to be done first.
    waitForCache();
    const int total = loadFolder(nameFilter, nullptr);
    // An abort left over from an earlier run would otherwise stop the matching at its first item.
    clearAbort();
    bool changed = false;
    matchCachedItems(total, changed);
    {
        QMutexLocker lock(&cacheMutex);
        // Matched entries have been copied into the tree by now, so the rest can go as well.
        qDeleteAll(cacheEntries);
        cacheEntries.clear();
    }
    // Set only when a thumbnail was made anew; a start served wholly from the cache does not
    // rewrite the file.
    if (changed)
        writeCache();
    // Set before the signal, so that a receiver calling findImage() gets to search the items.
    setInitialized(true);
    emit doneUpdating();
}

void VImageLibrary::matchCachedItems(int total, bool& changed)
{
    for (VLibraryFolder* top : folders())
        if (!matchCachedItems(top, total, changed))
            return;
}

bool VImageLibrary::matchCachedItems(VLibraryFolder* folder, int total, bool& changed)
{
    // A copy of the list, so a slot that changes the folder during the loop does not disturb it.
    const QList<VAbstractLibraryItem*> own = folder->items();
    for (VAbstractLibraryItem* item : own) {
        auto* entry = qobject_cast<VImageLibraryData*>(item);
        if (!entry || entry->loaded)
            continue;
        if (isAborted())
            return false;
        emit updateProgressDialog(tr("Reading ") + QFileInfo(entry->filePath()).baseName(), -1);
        // Asked again because a slot run by the signal may have requested the abort.
        if (isAborted())
            return false;
        // The result is not used: one unreadable picture does not stop the others.
        matchCachedItem(entry, total, changed);
    }
    // False from a child means an abort and is passed up, which ends the walk through all folders.
    for (VLibraryFolder* child : folder->children())
        if (!matchCachedItems(child, total, changed))
            return false;
    return true;
}

bool VImageLibrary::matchCachedItem(VImageLibraryData* entry, int total, bool& changed)
{
    const QString key = cacheKey(entry);
    VImageLibraryData* cached = nullptr;
    {
        // The lock covers the search alone. In refresh() the entry stays valid afterwards, since
        // the thread has ended and the list is freed only after the matching.
        QMutexLocker lock(&cacheMutex);
        for (VImageLibraryData* candidate : cacheEntries)
            if (candidate->filePath().contains(key)) {
                cached = candidate;
                break;
            }
    }
    if (cached) {
        cached->setFilePath(entry->filePath());
        // A width or height of -1 marks a cached entry without a thumbnail, which is then made
        // from the file. Size and date are not compared: a picture changed on disk keeps its
        // cached thumbnail until it is reloaded.
        if (cached->thumbnailSize.width() != -1 && cached->thumbnailSize.height() != -1) {
            entry->copyFrom(*cached, false);
            entry->loaded = true;
            emit updateImageList({entry});
            return true;
        }
    }
    if (!generateThumbnail(entry, QString(), false, true))
        return false;
    changed = true;
    // Sent only once a thumbnail had to be made, so a complete cache asks for no progress dialog.
    emit showProgressDialog(total);
    return true;
}

void VImageLibrary::scanFolder(VLibraryFolder* folder)
{
    clearAbort();
    if (folder) {
        scanDirectory(folder, nameFilter);
    } else {
        for (VLibraryFolder* top : folders())
            scanDirectory(top, nameFilter);
    }
    for (VAbstractLibraryItem* item : items()) {
        // Items with a shared object stay even when they have no file.
        if (item->sharedObject || QFileInfo::exists(item->filePath()))
            continue;
        // Receivers are told while the item is still in its folder.
        emit removeImages({item});
        item->folder()->removeItem(item);
    }
    // Comes after the items, when folders that lost their files have been emptied of them.
    pruneMissingFolders(folders());
    // The folder may have gone with the prune: it is only used while still in a tree.
    const bool folderLive = folder && !folder->path().isEmpty() && QFileInfo(folder->path()).isDir() &&
                            std::any_of(folders().begin(), folders().end(),
                                        [folder](VLibraryFolder* top) { return top->contains(folder); });
    const VLibraryItemList checked = folderLive ? items(folder) : items();
    emit showProgressDialog(int(checked.size()));
    for (VAbstractLibraryItem* item : checked) {
        emit updateProgressDialog(tr("Reading ") + QFileInfo(item->filePath()).baseName(), -1);
        // Leaves the loop only: the cache is still written and doneUpdating() still sent.
        if (isAborted())
            break;
        auto* entry = qobject_cast<VImageLibraryData*>(item);
        // New entries and those that failed before are left to do.
        if (!entry || entry->loaded)
            continue;
        generateThumbnail(entry, QString(), false, true);
    }
    // Written even when no thumbnail was made, because items may have been removed above.
    writeCache();
    emit doneUpdating();
}

void VImageLibrary::reloadItems(const VLibraryItemList& list)
{
    clearAbort();
    if (!list.isEmpty())
        emit showProgressDialog(int(list.size()));
    // Counts from one for the progress text, hence the j - 1 in the look-up.
    for (int j = 1; j <= list.size(); ++j) {
        emit updateProgressDialog(tr("Reloading %1 out of %2 images").arg(j).arg(list.size()), j);
        if (isAborted())
            break;
        // Already loaded entries are read again too. The path argument has no effect while the
        // flag after it is false.
        if (auto* entry = qobject_cast<VImageLibraryData*>(list[j - 1]))
            generateThumbnail(entry, entry->filePath(), false, true);
    }
    // Also reached after an abort, so the thumbnails renewed until then are kept.
    writeCache();
}

// ---------------------------------------------------------------- look-ups

VImageLibraryData* VImageLibrary::findImage(const QString& text)
{
    // Searched by a call that comes while the cache file is still being read; other calls go on to
    // the items or the file.
    if (!cacheLoaded.load()) {
        waitForCache();
        QMutexLocker lock(&cacheMutex);
        for (VImageLibraryData* cached : cacheEntries) {
            if (cached->filePath().contains(text)) {
                // The caller gets a copy of its own to delete, since refresh() frees the cached
                // entries.
                auto* found = new VImageLibraryData(cached->filePath(), nullptr);
                found->copyFrom(*cached, false);
                return found;
            }
        }
    }
    auto* found = new VImageLibraryData(text, nullptr);
    // Before refresh() has finished, the items may still lack their thumbnails.
    if (isInitialized()) {
        for (VAbstractLibraryItem* item : items()) {
            auto* entry = qobject_cast<VImageLibraryData*>(item);
            if (entry && entry->filePath().contains(text)) {
                found->copyFrom(*entry, false);
                return found;
            }
        }
    }
    // Last resort: the text is taken as a path and read. Nothing is announced, as this entry
    // belongs to no folder.
    if (generateThumbnail(found, text, false, false))
        return found;
    delete found;
    return nullptr;
}

void VImageLibrary::updateImageFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return;
    // Folder paths are compared as text, so the separators have to be the native ones.
    const QString directory = QDir::toNativeSeparators(info.absolutePath());
    VLibraryFolder* folder = nullptr;
    for (VLibraryFolder* top : folders())
        if (top->path() == directory) {
            folder = top;
            break;
        }
    // The folders below are searched only when no top folder is the file's own directory.
    for (int i = 0; !folder && i < folders().size(); ++i)
        folder = folders()[i]->findChild(directory, true);
    // A file outside the library's folders is ignored.
    if (!folder)
        return;
    const QString native = QDir::toNativeSeparators(info.absoluteFilePath());
    auto* entry = qobject_cast<VImageLibraryData*>(folder->findItemByPath(native));
    // A known entry drops its old 8-bit pixels before the new read; an unknown file gets an entry
    // in the folder.
    if (entry)
        entry->bytePixels.clear();
    else
        entry = new VImageLibraryData(native, folder);
    if (generateThumbnail(entry, path, false, true)) {
        emit updateImageList({entry});
        writeCache();
    }
}

void VImageLibrary::addEngineSearchPaths()
{
    // Covers the folders known at this moment; those added later need another call.
    for (const QString& path : folderPaths())
        tvk_add_path(path.toUtf8().constData());
}
