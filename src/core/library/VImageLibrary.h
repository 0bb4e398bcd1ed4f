// An image library: environments, backplates or textures. Each entry carries a thumbnail made
// by loading the whole image, which is slow for large pictures, so the thumbnails are kept
// across runs in the library's cache file ("QSCF5"). A thread reads that file while the
// program starts; the first load then matches every image on disk with its cache entry by its
// place in the library and loads only the images that have none.
#pragma once
#include "VAbstractLibrary.h"

#include <QList>
#include <QMutex>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>

class tvkRT_api;
class VImageCacheThread;
class VImageLibraryData;

class VImageLibrary : public VAbstractLibrary
{
    Q_OBJECT

  public:
    using ApiSource = std::function<tvkRT_api*()>;

    // Starts reading the cache file at once.
    VImageLibrary(const QList<VLibraryFolder*>& folders, QSize thumbnailBox, const QString& cacheFile,
                  const QString& nameFilter);
    // Waits for the cache thread.
    ~VImageLibrary() override;

    // The material-preview API whose scene loads the images (its lock held meanwhile) and the
    // realtime API whose backplate an import may replace. Without a preview API images are
    // read straight from their files.
    void setApiSources(ApiSource preview, ApiSource realtime);
    // Where a missing image is looked for first: the folder of the current scene file.
    void setSceneFolderSource(std::function<QString()> source) { sceneFolder = std::move(source); }

    // First load: the folder trees from the disk, thumbnails from the cache where it has them.
    void refresh(bool unused) override;
    // Brings a folder (null: all) in line with the disk and makes missing thumbnails.
    void scanFolder(VLibraryFolder* folder) override;
    // Makes the entries' thumbnails anew.
    void reloadItems(const VLibraryItemList& items) override;
    void moveItems(VLibraryFolder* folder, QStringList keys) override;
    bool renameItem(VAbstractLibraryItem* item, const QString& newName) override;
    bool exportItems(const VLibraryItemList& items, QWidget* parent) override;
    bool importFiles(QWidget* parent, const QStringList& files, VLibraryFolder* folder, bool direct,
                     QStringList* names) override;

    // A new entry (owned by the caller) for the first image whose path contains the text: from
    // the cache while it is still being read, else from the library once loaded, else loaded
    // from the file. Null when nothing can be had.
    VImageLibraryData* findImage(const QString& text);
    // The file was written outside the library: its thumbnail is made anew.
    void updateImageFile(const QString& path);
    // Every folder of the library becomes an engine search path.
    void addEngineSearchPaths();

    // The entries of a cache file; empty, with one warning, for a missing or damaged file.
    static QList<VImageLibraryData*> readCacheFile(const QString& path);
    // Replaces the cache file as a whole; false when it could not be written.
    static bool writeCacheFile(const QString& path, const QList<VAbstractLibraryItem*>& entries);
    // Fills the entry's name, size, time and thumbnail from its file (altPath when useAltPath);
    // false when the file cannot be found, is empty or cannot be read.
    bool generateThumbnail(VImageLibraryData* entry, const QString& altPath, bool useAltPath, bool announce);
    // A missing file's name looked for beside the scene, in the working and program folders
    // and in the library's folders; the name becomes the full path found.
    bool resolveImagePath(QString& name) const;
    // Builds folders and entries from the disk (null: every top-level folder); the entries made.
    int loadFolder(const QString& filter, VLibraryFolder* folder);
    // Adds the entries and folders that are new on disk.
    void scanDirectory(VLibraryFolder* folder, const QString& filter);

    const QString& cacheFilePath() const { return cacheFile; }
    const QString& filter() const { return nameFilter; }
    QSize thumbnailBox() const { return box; }
    // Called by the cache thread with what it read.
    void takeCacheEntries(QList<VImageLibraryData*> entries);
    bool isCacheLoaded() const { return cacheLoaded.load(); }

    // Seams for tests: called with every image path before it is loaded; called by the
    // cache thread before it reads; called when a caller is about to wait for the cache.
    static std::function<void(const QString&)> onImageLoad;
    static std::function<void()> beforeCacheRead;
    static std::function<void()> onCacheWait;

  private:
    // True when the file name's suffix is one of the filter's patterns.
    bool matchesFilter(const QString& fileName, const QString& filter) const;
    void waitForCache();
    void writeCache();
    // Walks the top-level folders depth first, taking thumbnails from the cache.
    void matchCachedItems(int total, bool& changed);
    bool matchCachedItems(VLibraryFolder* folder, int total, bool& changed);
    bool matchCachedItem(VImageLibraryData* entry, int total, bool& changed);
    // The thumbnail from the engine's image; false for an image that cannot be read.
    bool thumbnailFromFile(VImageLibraryData* entry, const QString& path);
    void reloadBackplate(const QStringList& destinations);

    QString cacheFile;
    QString nameFilter;
    QSize box;
    QMutex cacheMutex;
    QList<VImageLibraryData*> cacheEntries;
    VImageCacheThread* cacheThread = nullptr;
    std::atomic<bool> cacheLoaded{false};
    ApiSource previewSource;
    ApiSource realtimeSource;
    std::function<QString()> sceneFolder;
};
