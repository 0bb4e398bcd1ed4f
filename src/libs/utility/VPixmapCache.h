// Thumbnails of image files, kept by path so that a page rebuilt for another material does
// not load and scale the same files again.
#pragma once
#include <QCache>
#include <QPixmap>
#include <QString>

class tvkScene;

// One cached thumbnail: the pixmap, the box it was made for and the size of the file's image.
struct VCachedPixmap {
    QPixmap pixmap;
    int requestedWidth = 0;
    int requestedHeight = 0;
    int sourceWidth = 0;
    int sourceHeight = 0;
};

// What thumbnails need from the realtime render API: the engine scene whose image loader
// reads the files, and the environment brightness and gamma that float images are toned
// with. The application context provides it.
class VPixmapCacheSource
{
  public:
    virtual ~VPixmapCacheSource() = default;
    virtual tvkScene* imageScene() = 0;
    virtual float environmentBrightness() = 0;
    virtual float environmentGamma() = 0;
};

// The 100 most recently used thumbnails (each entry costs 1). GUI thread only.
class VPixmapCache
{
  public:
    static constexpr int kCapacity = 100;

    VPixmapCache();

    // Not owned; without a source loadImage finds no files.
    void setSource(VPixmapCacheSource* source) { imageSource = source; }
    VPixmapCacheSource* source() const { return imageSource; }

    // A copy of the cached pixmap, null when the path is not cached. A hit counts as a use.
    QPixmap pixmap(const QString& path);
    // Stores the pixmap (requested and source size = its own size) unless the path is cached.
    void insertIfAbsent(const QString& path, const QPixmap& pixmap);
    // Stores or replaces the entry, sizes as above.
    void insert(const QString& path, const QPixmap& pixmap);

    // The thumbnail of the file at `path` for a width x height box. A cached one made for
    // that box is used unless `force`; otherwise the file is read and scaled: 8-bit images
    // keep their aspect and are centred in the box, float and RGBE images fill it. False,
    // with a warning and the cache unchanged, when the file cannot be read. An image of a
    // kind that has no thumbnail gives a null pixmap, cached like any other.
    bool loadImage(const QString& path, QPixmap& pixmap, int width, int height, int& sourceWidth,
                   int& sourceHeight, bool force = false);

    // The entry (a hit counts as a use); null when the path is not cached.
    const VCachedPixmap* entry(const QString& path) const { return cache.object(path); }
    bool contains(const QString& path) const { return cache.contains(path); }
    int count() const { return int(cache.count()); }

  private:
    void store(const QString& path, const QPixmap& pixmap);

    QCache<QString, VCachedPixmap> cache;
    VPixmapCacheSource* imageSource = nullptr;
};
