/*
 * Makes thumbnails of image files for a requested box and keeps them in a QCache keyed by path.
 * loadImage answers from the cache when the stored box matches; otherwise it loads the image
 * through the scene of the current source, sends byte pixels to letterboxed and float or RGBE
 * pixels to toned, and stores the result. Both routes scale with the functions of VImageScale and
 * end in toPixmap, which flips the rows. insert and insertIfAbsent add pixmaps that the caller
 * already has.
 */
#include "VPixmapCache.h"

#include "VImageScale.h"
#include "VToneTable.h"

#include "image/tvk_image.h"
#include "runtime/tvk_messages.h"
#include "shading/tvk_scene_images.h"

#include <QImage>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

// Keeps an engine image referenced for as long as the thumbnail is being made.
struct EngineImage {
    // The scene must outlive this object, because the destructor releases the image through it. A
    // copy of the object would release the same image a second time.
    tvkScene* scene;
    tvkImage* image;
    ~EngineImage()
    {
        if (image)
            tvk_image_free(scene, image, false);
    }
};

struct Size {
    int width;
    int height;
};

// The image's size scaled to the box's width (wide images) or height (others), aspect kept.
// A size that would not fit the other way takes the other branch, so the letterbox never
// has to hold more than the box.
Size fittedSize(int imageWidth, int imageHeight, int boxWidth, int boxHeight)
{
    // The product is formed in 64 bits because a large image side times the box side can exceed an
    // int.
    const auto byWidth = [&] {
        return Size{boxWidth, int(float(qint64(boxWidth) * imageHeight) / float(imageWidth))};
    };
    const auto byHeight = [&] {
        return Size{int(float(qint64(boxHeight) * imageWidth) / float(imageHeight)), boxHeight};
    };
    // A 400 x 200 image in a 100 x 20 box first becomes 100 x 50, which is too tall, so the height
    // decides instead and the result is 40 x 20.
    Size size = imageHeight < imageWidth ? byWidth() : byHeight();
    if (size.width > boxWidth)
        size = byWidth();
    else if (size.height > boxHeight)
        size = byHeight();
    // A sliver of an image still gets one pixel row or column.
    return Size{std::clamp(size.width, 1, boxWidth), std::clamp(size.height, 1, boxHeight)};
}

// Rows come bottom first from the engine; the pixmap shows them the right way up.
QPixmap toPixmap(const unsigned char* bytes, int width, int height, int bytesPerLine, QImage::Format format)
{
    // The row length is passed because QImage otherwise expects rows padded to 4 bytes: a packed
    // RGB888 row of 10 pixels has 30 bytes, not 32.
    const QImage wrapped(bytes, width, height, bytesPerLine, format);
    return QPixmap::fromImage(wrapped.mirrored(false, true)); // mirrored() copies the bytes
}

QPixmap letterboxed(const tvkImage& image, int boxWidth, int boxHeight)
{
    // The scaling and padding functions exist for three and four channels only; other byte images
    // get a null pixmap.
    if (image.channels != 3 && image.channels != 4)
        return QPixmap();
    const Size fitted = fittedSize(image.width, image.height, boxWidth, boxHeight);
    const auto channels = size_t(image.channels);
    std::vector<unsigned char> scaled(size_t(fitted.width) * size_t(fitted.height) * channels);
    std::vector<unsigned char> box(size_t(boxWidth) * size_t(boxHeight) * 4);
    const auto* source = static_cast<const unsigned char*>(image.pixels());
    bool padded = false;
    if (image.channels == 3) {
        image_scale_rgb8(source, scaled.data(), image.width, image.height, fitted.width, fitted.height);
        padded = image_pad_rgb8_to_bgra8(scaled.data(), box.data(), fitted.width, fitted.height, boxWidth,
                                         boxHeight);
    } else {
        image_scale_rgba8(source, scaled.data(), image.width, image.height, fitted.width, fitted.height);
        padded = image_pad_rgba8_to_bgra8(scaled.data(), box.data(), fitted.width, fitted.height, boxWidth,
                                          boxHeight);
    }
    if (!padded)
        return QPixmap();
    return toPixmap(box.data(), boxWidth, boxHeight, boxWidth * 4, QImage::Format_ARGB32);
}

// Float and RGBE images are stretched over the whole box and toned for display.
QPixmap toned(const tvkImage& image, int boxWidth, int boxHeight, VPixmapCacheSource* source)
{
    const size_t boxPixels = size_t(boxWidth) * size_t(boxHeight);
    std::vector<float> scaled(boxPixels * 3);
    if (image.pixel_type == tvkPIXEL_FLOAT) {
        const auto* pixels = static_cast<const float*>(image.pixels());
        // Declared outside the branch because pixels may point into it until the scaling below is
        // done.
        std::vector<float> rgb;
        if (image.channels != 3) {
            const size_t count = size_t(image.width) * size_t(image.height);
            const auto stride = size_t(image.channels);
            rgb.resize(count * 3);
            for (size_t i = 0; i < count; ++i)
                std::copy_n(pixels + i * stride, 3, rgb.data() + i * 3);
            pixels = rgb.data();
        }
        image_scale_rgb32f(pixels, scaled.data(), image.width, image.height, boxWidth, boxHeight);
    } else {
        image_scale_rgbe_to_rgb32f(static_cast<const unsigned char*>(image.pixels()), scaled.data(),
                                   image.width, image.height, boxWidth, boxHeight);
    }
    // The source cannot be null here, since loadImage gets an image only through a source that has
    // a scene.
    const float brightness = source->environmentBrightness();
    const float gamma = source->environmentGamma();
    // The table is a global that may hold other settings, so it is set up for this image before
    // the first mapPixel call.
    g_display_tone_table.setup(brightness, gamma);
    std::vector<unsigned char> bytes(boxPixels * 3);
    for (size_t i = 0; i < boxPixels; ++i)
        g_display_tone_table.mapPixel(scaled.data() + i * 3, bytes.data() + i * 3);
    return toPixmap(bytes.data(), boxWidth, boxHeight, boxWidth * 3, QImage::Format_RGB888);
}

} // namespace

VPixmapCache::VPixmapCache() : cache(kCapacity) {}

// A null result can also mean a cached image that has no thumbnail; contains() tells the two cases
// apart.
QPixmap VPixmapCache::pixmap(const QString& path)
{
    const VCachedPixmap* cached = cache.object(path);
    return cached ? cached->pixmap : QPixmap();
}

void VPixmapCache::insertIfAbsent(const QString& path, const QPixmap& pixmap)
{
    // contains() does not count as a use, so an entry already present keeps its place in the order
    // of eviction.
    if (!cache.contains(path))
        store(path, pixmap);
}

void VPixmapCache::insert(const QString& path, const QPixmap& pixmap)
{
    store(path, pixmap);
}

// The requested size is the pixmap's own, so loadImage returns this entry for exactly that box and
// reads the file for another one.
void VPixmapCache::store(const QString& path, const QPixmap& pixmap)
{
    auto* entry = new VCachedPixmap{pixmap, pixmap.width(), pixmap.height(), pixmap.width(), pixmap.height()};
    // The cache now owns the entry and deletes it when it is replaced or evicted, so a pointer
    // obtained from entry() must not be kept across later inserts.
    cache.insert(path, entry, 1);
}

bool VPixmapCache::loadImage(const QString& path, QPixmap& pixmap, int width, int height, int& sourceWidth,
                             int& sourceHeight, bool force)
{
    if (!force) {
        // A path has one entry whatever the box: asking for 64 x 64 and then 128 x 128 reads the
        // file twice, and the second thumbnail replaces the first.
        if (const VCachedPixmap* cached = cache.object(path);
            cached && cached->requestedWidth == width && cached->requestedHeight == height) {
            pixmap = cached->pixmap;
            sourceWidth = cached->sourceWidth;
            sourceHeight = cached->sourceHeight;
            return true;
        }
    }

    tvkScene* scene = imageSource ? imageSource->imageScene() : nullptr;
    const EngineImage loaded{scene, scene ? tvk_image_load(scene, path.toUtf8().constData(), true) : nullptr};
    // On this return pixmap, sourceWidth and sourceHeight keep the values the caller passed in.
    if (!loaded.image) {
        tvk_warning("Cannot open file \"%s\"\n", path.toLatin1().constData());
        return false;
    }

    const tvkImage& image = *loaded.image;
    auto entry = std::make_unique<VCachedPixmap>();
    entry->requestedWidth = width;
    entry->requestedHeight = height;
    entry->sourceWidth = image.width;
    entry->sourceHeight = image.height;
    // A box without pixels has no thumbnail, but the request is still remembered.
    if (width > 0 && height > 0 && image.width > 0 && image.height > 0) {
        // Any other pixel type matches neither branch and leaves the entry's pixmap null.
        if (image.pixel_type == tvkPIXEL_BYTE)
            entry->pixmap = letterboxed(image, width, height);
        else if (image.pixel_type == tvkPIXEL_FLOAT || image.pixel_type == tvkPIXEL_RGBE)
            entry->pixmap = toned(image, width, height, imageSource);
    }

    // The results are copied out first, because after release() the entry belongs to the cache and
    // the local pointer is null.
    pixmap = entry->pixmap;
    sourceWidth = entry->sourceWidth;
    sourceHeight = entry->sourceHeight;
    cache.insert(path, entry.release(), 1);
    return true;
}
