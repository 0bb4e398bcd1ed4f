/*
 * Checks the cache of thumbnail pixmaps: loading through the engine, fitting into a requested box,
 * toning of float images, reuse, eviction and failure. loadImage first looks for an entry with the
 * same path and box, and otherwise asks its source for the engine's scene and reads the image.
 * EngineSource counts those requests, which is how the tests tell a cache hit from a read.
 * Pictures are written as raw PPM and PFM bytes so that each pixel is known. Pixmaps need a
 * running QGuiApplication.
 */
#include "VPixmapCache.h"

#include "TestPrinting.h"

#include <gtest/gtest.h>

#include "image/tvk_image.h"
#include "runtime/tvk_messages.h"
#include "api/tvk_engine.h"
#include "shading/tvk_scene_images.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Collects the engine's warnings while it is registered.
class WarningSink : public tvkMessages
{
  public:
    // Registering returns the sink that was active before, and the destructor puts it back, so
    // nested sinks must end in reverse order. The warnings list is declared ahead of previous and
    // therefore exists before the engine receives this pointer.
    WarningSink() : previous(tvk_register_messages_class(this)) {}
    ~WarningSink() override { tvk_register_messages_class(previous); }
    void warning(const char* text) override { warnings << QString::fromUtf8(text); }
    void note(const char*) override {}
    QStringList warnings;

  private:
    tvkMessages* previous;
};

class EngineSource : public VPixmapCacheSource
{
  public:
    // The engine lives exactly as long as this object, and the scene handed out below belongs to
    // it.
    EngineSource() : engine(tvk_init(0)) {}
    ~EngineSource() override { tvk_exit(engine, 0); }
    tvkScene* imageScene() override
    {
        // Tests compare this counter before and after a load; no change means the cache answered.
        ++sceneRequests;
        return engine->scene();
    }
    float environmentBrightness() override { return brightness; }
    float environmentGamma() override { return gamma; }

    tvkEngine* engine;
    int sceneRequests = 0; // one per file actually read
    float brightness = 1.0f;
    float gamma = 1.0f;
};

const QRgb kRed = qRgb(200, 0, 0);
const QRgb kBlue = qRgb(0, 0, 200);

class PixmapCache : public testing::Test
{
  protected:
    // The cache keeps using this source, which is declared before it and so is destroyed after it.
    PixmapCache() { cache.setSource(&source); }

    // An 8-bit RGB picture (P6), top half red and bottom half blue as seen.
    QString writeTwoTone(const QString& name, int width, int height)
    {
        QByteArray bytes = "P6\n" + QByteArray::number(width) + " " + QByteArray::number(height) + "\n255\n";
        for (int y = 0; y < height; ++y) {
            // With an odd height the extra row is blue.
            const QRgb colour = y < height / 2 ? kRed : kBlue;
            for (int x = 0; x < width; ++x)
                bytes.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
        }
        return write(name, bytes);
    }

    // A float picture (PFM, little-endian) of one grey value.
    QString writeFloatGrey(const QString& name, int width, int height, float value)
    {
        // A negative scale marks little-endian floats in PFM. The values below are copied in the
        // machine's own byte order, so this holds on little-endian machines.
        QByteArray bytes = "PF\n" + QByteArray::number(width) + " " + QByteArray::number(height) + "\n-1.0\n";
        for (int i = 0; i < width * height * 3; ++i)
            bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
        return write(name, bytes);
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Loads through the cache and returns the pixels as plain ARGB, so margins can be recognised
    // by their alpha. The source size is dropped here; tests read it from the cache entry.
    QImage load(const QString& path, int width, int height, bool force = false)
    {
        QPixmap pixmap;
        int sourceWidth = -1;
        int sourceHeight = -1;
        EXPECT_TRUE(cache.loadImage(path, pixmap, width, height, sourceWidth, sourceHeight, force));
        return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    }

    QTemporaryDir dir;
    EngineSource source;
    VPixmapCache cache;
};

// Counts over the whole column without asking that the rows be adjacent, so tests also check where
// the image begins.
int opaqueRows(const QImage& image, int column)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        count += qAlpha(image.pixel(column, y)) == 255;
    return count;
}

int opaqueColumns(const QImage& image, int row)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += qAlpha(image.pixel(x, row)) == 255;
    return count;
}

} // namespace

TEST_F(PixmapCache, EightBitImagesKeepTheirAspectCentredInTheBox)
{
    struct Case {
        int width, height;
        int firstRow, rows;       // opaque rows, in the middle column
        int firstColumn, columns; // opaque columns, in the middle row
    };
    // The smaller of the two scales wins: 400 x 200 in a box of 100 gives 0.25, so 100 x 50, with
    // (100 - 50) / 2 = 25 blank rows on top.
    const Case cases[] = {
        {400, 200, 25, 50, 0, 100}, // wide: 100 x 50, 25 blank rows above and below
        {200, 400, 0, 100, 25, 50}, // tall: 50 x 100, 25 blank columns each side
        {300, 300, 0, 100, 0, 100}, // square: the box's height, so it fills the box
        {100, 400, 0, 100, 37, 25}, // 25 x 100: 37 blank columns left, 38 right
    };
    for (const Case& c : cases) {
        // The size in the name gives each case its own path. With a shared path the box would
        // match too, and the cache would return the first picture.
        const QString path =
            writeTwoTone(QStringLiteral("pic_%1x%2.ppm").arg(c.width).arg(c.height), c.width, c.height);
        const QImage image = load(path, 100, 100);
        ASSERT_EQ(image.size(), QSize(100, 100)) << c.width << "x" << c.height;
        EXPECT_EQ(opaqueRows(image, 50), c.rows) << c.width << "x" << c.height;
        EXPECT_EQ(opaqueColumns(image, 50), c.columns) << c.width << "x" << c.height;
        EXPECT_EQ(qAlpha(image.pixel(50, c.firstRow)), 255);
        EXPECT_EQ(qAlpha(image.pixel(c.firstColumn, 50)), 255);
        if (c.firstRow > 0) {
            EXPECT_EQ(image.pixel(50, c.firstRow - 1), 0u) << "margins are transparent black";
        }

        // The file's top half is red: the pixmap shows it the right way up.
        const QRgb upper = image.pixel(50, c.firstRow + c.rows / 4);
        // A quarter and three quarters down the image lie well away from the colour change, where
        // the filter mixes both. For 400 x 200 these are rows 37 and 62, with the change at 50.
        const QRgb lower = image.pixel(50, c.firstRow + 3 * c.rows / 4);
        // Scaling may shift a flat colour slightly, hence the tolerance, but a channel that is
        // zero in the source area stays zero.
        EXPECT_NEAR(qRed(upper), 200, 12);
        EXPECT_EQ(qBlue(upper), 0);
        EXPECT_NEAR(qBlue(lower), 200, 12);
        EXPECT_EQ(qRed(lower), 0);

        const VCachedPixmap* entry = cache.entry(path);
        ASSERT_NE(entry, nullptr);
        // The entry keeps the file's own size apart from the size of the box asked for.
        EXPECT_EQ(entry->sourceWidth, c.width);
        EXPECT_EQ(entry->sourceHeight, c.height);
        EXPECT_EQ(entry->requestedWidth, 100);
        EXPECT_EQ(entry->requestedHeight, 100);
    }
}

TEST_F(PixmapCache, ABoxOfAnotherShapeStillHoldsTheWholeImage)
{
    // Fitting a wide image to the width would need 100 rows in a box of 40.
    const QImage image = load(writeTwoTone("wide.ppm", 400, 200), 200, 40);
    ASSERT_EQ(image.size(), QSize(200, 40));
    EXPECT_EQ(opaqueRows(image, 100), 40);
    EXPECT_EQ(opaqueColumns(image, 20), 80); // 80 x 40, 60 blank columns each side
    // Blank columns run from 0 to 59, so these two pixels lie on either side of the edge.
    EXPECT_EQ(qAlpha(image.pixel(59, 20)), 0);
    EXPECT_EQ(qAlpha(image.pixel(60, 20)), 255);
}

TEST_F(PixmapCache, FloatImagesFillTheBoxTonedByTheEnvironment)
{
    struct Case {
        float brightness, gamma;
        double expected; // 255 x (0.5 x brightness)^(1 / gamma), clamped
    };
    // Grey 0.5 at brightness 2 reaches 1.0 and so 255. At gamma 2 it becomes 0.707, about 180.
    const Case cases[] = {
        {1.0f, 1.0f, 127.0},
        {2.0f, 1.0f, 255.0},
        {1.0f, 2.0f, 255.0 * std::sqrt(0.5)},
    };
    const QString path = writeFloatGrey("grey.pfm", 8, 4, 0.5f);
    for (const Case& c : cases) {
        source.brightness = c.brightness;
        source.gamma = c.gamma;
        // Path and box are the same each time, so the read is forced to make the new brightness
        // and gamma take effect.
        const QImage image = load(path, 20, 10, true);
        ASSERT_EQ(image.size(), QSize(20, 10));
        // Inside, the filter's weights sum to one, so the grey comes through unchanged.
        EXPECT_NEAR(qRed(image.pixel(10, 5)), c.expected, 1.0) << c.brightness << " " << c.gamma;
        EXPECT_EQ(qRed(image.pixel(10, 5)), qBlue(image.pixel(10, 5)));
        // Stretched, not letterboxed: the corners are image too.
        for (const QPoint corner : {QPoint(0, 0), QPoint(19, 0), QPoint(0, 9), QPoint(19, 9)})
            EXPECT_GT(qRed(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
}

TEST_F(PixmapCache, ASecondRequestForTheSameBoxUsesTheCache)
{
    const QString path = writeTwoTone("cached.ppm", 40, 20);
    load(path, 100, 100);
    EXPECT_EQ(source.sceneRequests, 1);
    load(path, 100, 100);
    EXPECT_EQ(source.sceneRequests, 1);

    // Another size reloads and replaces; the first size then reloads again.
    const QImage small = load(path, 50, 50);
    EXPECT_EQ(small.size(), QSize(50, 50));
    EXPECT_EQ(source.sceneRequests, 2);
    EXPECT_EQ(cache.entry(path)->requestedWidth, 50);
    EXPECT_EQ(load(path, 100, 100).size(), QSize(100, 100));
    EXPECT_EQ(source.sceneRequests, 3);
    // There is one entry per path, not one per size: the 50 x 50 pixmap was replaced, which is why
    // going back to 100 x 100 cost another read.
    EXPECT_EQ(cache.count(), 1);

    // Forcing reads the file even for a cached box.
    load(path, 100, 100, true);
    EXPECT_EQ(source.sceneRequests, 4);
}

TEST_F(PixmapCache, TheLeastRecentlyUsedEntryGoesFirst)
{
    // Width and height differ, so swapped sizes would show in the checks at the end.
    QPixmap pixmap(2, 3);
    pixmap.fill(Qt::green);
    for (int i = 0; i < VPixmapCache::kCapacity; ++i)
        cache.insert(QStringLiteral("p%1").arg(i), pixmap);
    // Looking a pixmap up counts as use. This moves p0 to the front and leaves p1 as the oldest
    // entry.
    EXPECT_FALSE(cache.pixmap("p0").isNull()); // p0 becomes the most recent
    // This has to be a new name to push something out, which holds as long as the capacity is at
    // most 100.
    cache.insert("p100", pixmap);
    EXPECT_EQ(cache.count(), VPixmapCache::kCapacity);
    EXPECT_TRUE(cache.contains("p0"));
    EXPECT_FALSE(cache.contains("p1"));
    EXPECT_TRUE(cache.contains("p100"));
    EXPECT_TRUE(cache.pixmap("p1").isNull());

    const VCachedPixmap* entry = cache.entry("p100");
    ASSERT_NE(entry, nullptr);
    // insert has no file to ask, so both the requested and the source size come from the pixmap.
    EXPECT_EQ(entry->requestedWidth, 2);
    EXPECT_EQ(entry->sourceHeight, 3);
}

TEST_F(PixmapCache, InsertIfAbsentKeepsACachedEntry)
{
    // The pixmaps are not filled, so their contents are undefined and just their sizes are
    // compared.
    QPixmap first(4, 4);
    QPixmap second(8, 8);
    cache.insertIfAbsent("a", first);
    cache.insertIfAbsent("a", second);
    EXPECT_EQ(cache.pixmap("a").size(), QSize(4, 4));
    cache.insert("a", second);
    EXPECT_EQ(cache.pixmap("a").size(), QSize(8, 8));
}

TEST_F(PixmapCache, AnUnreadableFileWarnsAndLeavesTheCacheUnchanged)
{
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(kRed);
    const QString path = dir.filePath("cut.png");
    ASSERT_TRUE(picture.save(path, "PNG"));
    QPixmap placeholder(3, 3);
    // An entry under the same path shows whether a failed load disturbs what was cached.
    cache.insert(path, placeholder);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Half the file keeps a valid PNG start but loses image data, so the failure comes from
        // the content rather than a missing file.
        ASSERT_TRUE(file.resize(file.size() / 2));
    }

    WarningSink sink;
    QPixmap pixmap;
    int sourceWidth = -1;
    int sourceHeight = -1;
    EXPECT_FALSE(cache.loadImage(path, pixmap, 64, 64, sourceWidth, sourceHeight, true));
    EXPECT_TRUE(sink.warnings.contains(QStringLiteral("Cannot open file \"%1\"\n").arg(path)))
        << sink.warnings.join(QString()).toStdString();
    // Failure leaves the caller's values as they were: a null pixmap and -1.
    EXPECT_TRUE(pixmap.isNull());
    EXPECT_EQ(sourceWidth, -1);
    EXPECT_EQ(cache.count(), 1);
    // The width is still the placeholder's 3, not the 64 of the failed request.
    EXPECT_EQ(cache.entry(path)->requestedWidth, 3);

    // A missing file, and no source at all, fail the same way.
    EXPECT_FALSE(cache.loadImage(dir.filePath("missing.png"), pixmap, 64, 64, sourceWidth, sourceHeight));
    VPixmapCache unattached;
    EXPECT_FALSE(
        unattached.loadImage(writeTwoTone("fine.ppm", 4, 4), pixmap, 8, 8, sourceWidth, sourceHeight));
    // The picture itself is good, so the missing source is what makes this load fail, and nothing
    // may be cached.
    EXPECT_EQ(unattached.count(), 0);
}

TEST_F(PixmapCache, AnImageWithoutAThumbnailFormIsCachedWithANullPixmap)
{
    // The engine's readers never give such an image; a registered one stands in for it.
    auto* image = new tvkImage(6, 2, 3, tvkPIXEL_BYTE);
    std::memset(image->pixels(), 0, image->data_size());
    // The type is changed after the pixels were allocated and cleared as bytes, so the buffer
    // matches the type it was made with.
    image->pixel_type = 2;
    // The image is registered under a name that is no file, so loadImage has to find it in the
    // scene. It is not deleted here.
    tvk_image_db_add(source.engine->scene(), "odd", image);

    // Starting with a real pixmap shows that loadImage overwrites it with a null one.
    QPixmap pixmap(1, 1);
    int sourceWidth = 0;
    int sourceHeight = 0;
    EXPECT_TRUE(cache.loadImage("odd", pixmap, 10, 10, sourceWidth, sourceHeight));
    EXPECT_TRUE(pixmap.isNull());
    EXPECT_EQ(sourceWidth, 6);
    EXPECT_EQ(sourceHeight, 2);
    // pixmap() gives null for a missing entry as well, so contains() is needed to tell a cached
    // null from a miss.
    ASSERT_TRUE(cache.contains("odd"));
    EXPECT_TRUE(cache.pixmap("odd").isNull());
}
