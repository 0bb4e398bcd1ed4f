// The image libraries over scratch folders of hand-made images: thumbnail shapes, the cache
// carried from one start to the next, look-ups while the cache is still being read, and the
// file operations with a scripted copy dialog.
#include "LibraryTestSupport.h"
#include "VImageLibrary.h"
#include "VImageLibraryData.h"
#include "VLibraryContext.h"
#include "VLibraryFolder.h"
#include "VLibraryUi.h"
#include "capture_sink.h"
#include "runtime/tvk_files.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QSemaphore>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace
{

const QString kImageFilter =
    "*.jpg;*.jpeg;*.tif;*.tiff;*.dds;*.bmp;*.png;*.gif;*.dds;*.hdr;*.hdz;*.exr;*.tga;*.ppm;";

QString writePng(const QString& path, int width, int height, QColor colour = QColor(200, 100, 50))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    image.save(path, "PNG");
    return path;
}

// A flat (not run-length coded) Radiance file, every pixel the same RGBE bytes.
QString writeHdr(const QString& path, int width, int height, QByteArray rgbe)
{
    QByteArray bytes = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + QByteArray::number(height) + " +X " +
                       QByteArray::number(width) + "\n";
    for (int i = 0; i < width * height; ++i)
        bytes += rgbe;
    return writeFile(path, bytes);
}

// Byte b of pixel (x, row) of a BGRA thumbnail; row 0 is the buffer's first row.
int bgra(const VImageLibraryData& entry, int x, int row, int b)
{
    return entry.bytePixels[(size_t(row) * size_t(entry.thumbnailSize.width()) + size_t(x)) * 4 + size_t(b)];
}

class ImageLibraryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        root = dir.path();
        VImageLibrary::onImageLoad = [this](const QString& path) {
            loads.append(QFileInfo(path).fileName());
        };
    }
    void TearDown() override
    {
        VImageLibrary::onImageLoad = nullptr;
        VImageLibrary::beforeCacheRead = nullptr;
        VImageLibrary::onCacheWait = nullptr;
        libraries.clear();
        qDeleteAll(folders);
    }

    VImageLibrary* makeLibrary(const QString& folderPath, QSize box, const QString& cache = {})
    {
        folders.append(new VLibraryFolder(QDir::toNativeSeparators(folderPath), false, false, false));
        libraries.push_back(std::make_unique<VImageLibrary>(QList<VLibraryFolder*>{folders.back()}, box,
                                                            cache.isEmpty() ? root + "/cache" : cache,
                                                            kImageFilter));
        return libraries.back().get();
    }

    static VImageLibraryData* entryNamed(VImageLibrary* library, const QString& fileName)
    {
        for (VAbstractLibraryItem* item : library->items())
            if (QFileInfo(item->filePath()).fileName() == fileName)
                return qobject_cast<VImageLibraryData*>(item);
        return nullptr;
    }

    QTemporaryDir dir;
    QString root;
    QStringList loads;
    QList<VLibraryFolder*> folders;
    std::vector<std::unique_ptr<VImageLibrary>> libraries;
};

} // namespace

TEST_F(ImageLibraryTest, EightBitImagesKeepTheirShapeCentredInTheBox)
{
    struct Case {
        const char* label;
        int width, height;
        QSize box;
        QRect inside; // in buffer rows, bottom row first
    } cases[] = {
        // 170 x 85 in 170 x 128: (128 - 85) / 2 = 21 rows below, 22 above.
        {"wide backplate", 1000, 500, {170, 128}, {0, 21, 170, 85}},
        // 64 x 128 in 128 x 128: (128 - 64) / 2 = 32 columns each side.
        {"tall texture", 500, 1000, {128, 128}, {32, 0, 64, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = writePng(root + "/" + c.label + "/image.png", c.width, c.height);
        VImageLibrary* library = makeLibrary(root + "/" + c.label, c.box);
        VImageLibraryData entry(path, nullptr);
        ASSERT_TRUE(library->generateThumbnail(&entry, {}, false, false));
        EXPECT_EQ(entry.pixelKind, VImageLibraryData::BGRA8);
        EXPECT_EQ(entry.thumbnailSize, c.box);
        EXPECT_EQ(entry.imageSize, QSize(c.width, c.height));
        ASSERT_EQ(entry.bytePixels.size(), size_t(c.box.width() * c.box.height() * 4));
        // Zeros all around the picture, opaque inside; the resampling filter darkens the
        // picture's own edges, so the colour is checked at its centre.
        int wrong = 0;
        for (int row = 0; row < c.box.height(); ++row)
            for (int x = 0; x < c.box.width(); ++x) {
                if (c.inside.contains(x, row))
                    wrong += bgra(entry, x, row, 3) != 255;
                else
                    for (int b = 0; b < 4; ++b)
                        wrong += bgra(entry, x, row, b) != 0;
            }
        const QPoint centre = c.inside.center();
        EXPECT_NEAR(bgra(entry, centre.x(), centre.y(), 0), 50, 1);
        EXPECT_NEAR(bgra(entry, centre.x(), centre.y(), 1), 100, 1);
        EXPECT_NEAR(bgra(entry, centre.x(), centre.y(), 2), 200, 1);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ImageLibraryTest, HighDynamicRangeImagesFillTheBoxAsFloats)
{
    // RGBE (128, 64, 32, 129): (m + 0.5) x 2^(129 - 136) per channel.
    const QString path = writeHdr(root + "/env/studio.hdr", 5, 3, QByteArray("\x80\x40\x20\x81", 4));
    VImageLibrary* library = makeLibrary(root + "/env", {256, 128});
    VImageLibraryData entry(path, nullptr);
    ASSERT_TRUE(library->generateThumbnail(&entry, {}, false, false));
    EXPECT_EQ(entry.pixelKind, VImageLibraryData::Float);
    EXPECT_EQ(entry.thumbnailSize, QSize(256, 128));
    EXPECT_EQ(entry.imageSize, QSize(5, 3));
    ASSERT_EQ(entry.floatPixels.size(), size_t(256 * 128 * 3));
    // Every pixel of the box is covered (the filter only darkens the borders), and where all
    // its taps fall inside the image the value is the image's.
    const float expected[3] = {128.5f / 128.0f, 64.5f / 128.0f, 32.5f / 128.0f};
    int wrong = 0;
    for (size_t i = 0; i < entry.floatPixels.size(); ++i)
        wrong += entry.floatPixels[i] <= 0.0f || entry.floatPixels[i] > expected[i % 3] + 1e-5f;
    EXPECT_EQ(wrong, 0);
    const size_t centre = (size_t(64) * 256 + 128) * 3;
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(entry.floatPixels[centre + c], expected[c], 2e-4f);
    // Shown through a plain curve (exposure 1, gamma 1): 1.0039 clips to 255, 0.5039 to 128.
    const QImage shown = entry.pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(256, 128));
    EXPECT_EQ(qRed(shown.pixel(128, 63)), 255);
    EXPECT_NEAR(qGreen(shown.pixel(128, 63)), 128, 1);
    EXPECT_NEAR(qBlue(shown.pixel(128, 63)), 65, 1);
}

TEST_F(ImageLibraryTest, EmptyFileGetsNoThumbnailAndAWarning)
{
    const QString path = writeFile(root + "/tex/empty.png", {});
    VImageLibrary* library = makeLibrary(root + "/tex", {128, 128});
    CaptureSink sink;
    VImageLibraryData entry(path, nullptr);
    EXPECT_FALSE(library->generateThumbnail(&entry, {}, false, false));
    EXPECT_EQ(entry.thumbnailSize, QSize(-1, -1));
    EXPECT_TRUE(entry.pixmap().isNull());
    EXPECT_TRUE(loads.isEmpty());
    bool warned = false;
    for (const std::string& text : sink.list("warning"))
        warned = warned || text.find("File is empty") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(ImageLibraryTest, TheCacheSparesImageLoadsAcrossStartsAndMoves)
{
    const QString first = root + "/first/Textures";
    writePng(first + "/a.png", 40, 20);
    writePng(first + "/Wood/b.png", 20, 40, QColor(10, 20, 30));
    writePng(first + "/Metal.old/c.png", 30, 30);
    writeFile(first + "/notes.txt", "not an image");
    const QString cache = root + "/texture_image_cache";

    VImageLibrary* start1 = makeLibrary(first, {128, 128}, cache);
    start1->refresh(false);
    EXPECT_TRUE(start1->isInitialized());
    loads.sort();
    EXPECT_EQ(loads, QStringList({"a.png", "b.png", "c.png"}));
    ASSERT_TRUE(QFileInfo::exists(cache));
    const std::vector<unsigned char> woodPixels = entryNamed(start1, "b.png")->bytePixels;

    // The next start loads only what sits below the folder with a dot in its name, whose
    // library place ("Metal") never matches its cached path.
    loads.clear();
    VImageLibrary* start2 = makeLibrary(first, {128, 128}, cache);
    start2->refresh(false);
    EXPECT_EQ(loads, QStringList({"c.png"}));
    EXPECT_EQ(entryNamed(start2, "b.png")->bytePixels, woodPixels);

    // The whole library moved elsewhere: the places still match.
    const QString moved = root + "/elsewhere/deeper/Textures";
    QDir().mkpath(root + "/elsewhere/deeper");
    ASSERT_TRUE(QDir().rename(first, moved));
    loads.clear();
    VImageLibrary* start3 = makeLibrary(moved, {128, 128}, cache);
    start3->refresh(false);
    EXPECT_EQ(loads, QStringList({"c.png"}));
    VImageLibraryData* wood = entryNamed(start3, "b.png");
    ASSERT_NE(wood, nullptr);
    EXPECT_EQ(wood->filePath(), QDir::toNativeSeparators(moved + "/Wood/b.png"));
    EXPECT_EQ(wood->bytePixels, woodPixels);
    EXPECT_EQ(wood->imageSize, QSize(20, 40));
}

TEST_F(ImageLibraryTest, FindImageWhileTheCacheIsReadTakesTheCachedThumbnail)
{
    const QString folder = root + "/Backplates";
    const QString path = writePng(folder + "/street.png", 300, 100);
    const QString cache = root + "/backplate_image_cache";
    makeLibrary(folder, {170, 128}, cache)->refresh(false);
    ASSERT_TRUE(QFileInfo::exists(cache));
    const std::vector<unsigned char> cached = entryNamed(libraries.back().get(), "street.png")->bytePixels;
    // Gone from the disk: a load would fail, so a thumbnail can only come from the cache.
    QFile::remove(path);
    loads.clear();

    // The cache thread holds on until a caller is about to wait for it.
    QSemaphore gate;
    VImageLibrary::beforeCacheRead = [&gate] { gate.acquire(); };
    VImageLibrary::onCacheWait = [&gate] { gate.release(); };
    VImageLibrary* next = makeLibrary(folder, {170, 128}, cache);
    EXPECT_FALSE(next->isCacheLoaded());
    std::unique_ptr<VImageLibraryData> found(next->findImage("street.png"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->bytePixels, cached);
    EXPECT_TRUE(loads.isEmpty());

    // Later, with the cache read and the library not loaded, the file itself is loaded.
    writePng(path, 300, 100);
    std::unique_ptr<VImageLibraryData> later(next->findImage(path));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->bytePixels, cached);
    EXPECT_EQ(loads, QStringList({"street.png"}));
}

// ---------------------------------------------------------------- file operations

namespace
{

// Answers the library's dialogs from a script and copies the import jobs plainly.
struct ScriptedUi : VLibraryUi {
    void reportIncompatibleFiles(const QStringList&) override {}
    void warning(QWidget*, const QString& title, const QString& text) override
    {
        warnings.append(title);
        warningTexts.append(text);
    }
    VLibraryFolder* chooseFolder(VAbstractLibrary*, QWidget*, const QString&) override { return nullptr; }
    QString exportFileName(QWidget*) override { return {}; }
    QString existingDirectory(QWidget*, const QString&) override { return exportTo; }
    void information(QWidget*, const QString&, const QString& text) override { infos.append(text); }
    void copyFiles(const CopyJobs& list, QWidget*, const QString& title) override
    {
        jobs = list;
        copyTitle = title;
        for (const auto& job : list) {
            sourcesPresent.append(QFileInfo::exists(job.first));
            QFile::copy(job.first, job.second);
        }
    }
    QString exportTo, copyTitle;
    QStringList warnings, warningTexts, infos;
    CopyJobs jobs;
    QList<bool> sourcesPresent;
};

// A zip archive made with the system's zip tool from a folder's contents.
QString makeArchive(const QString& folder, const QString& archive)
{
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start("zip", {"-qr", archive, "."});
    zip.waitForFinished(-1);
    return archive;
}

} // namespace

class ImageFileOperationsTest : public ImageLibraryTest
{
  protected:
    void SetUp() override
    {
        ImageLibraryTest::SetUp();
        VLibraryUi::install(&ui);
    }
    void TearDown() override
    {
        VLibraryUi::install(nullptr);
        ImageLibraryTest::TearDown();
    }
    ScriptedUi ui;
};

TEST_F(ImageFileOperationsTest, RenameKeepsTheSuffixAndRefusesFolders)
{
    const QString folder = root + "/Backplates";
    writePng(folder + "/photo.JPG", 8, 8);
    VImageLibrary* library = makeLibrary(folder, {170, 128});
    library->refresh(false);
    VImageLibraryData* photo = entryNamed(library, "photo.JPG");
    ASSERT_NE(photo, nullptr);

    EXPECT_TRUE(library->renameItem(photo, "sunset"));
    EXPECT_EQ(photo->filePath(), QDir::toNativeSeparators(folder + "/sunset.JPG"));
    EXPECT_EQ(photo->name(), "sunset");
    EXPECT_TRUE(library->renameItem(photo, "dusk.jpg"));
    EXPECT_EQ(QFileInfo(photo->filePath()).fileName(), "dusk.jpg");
    for (const char* bad : {"../escaped", "sub/name", "sub\\name"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(library->renameItem(photo, bad));
        EXPECT_EQ(QFileInfo(photo->filePath()).fileName(), "dusk.jpg");
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"dusk.jpg"}));
}

TEST_F(ImageFileOperationsTest, ImportedArchivesAreExtractedPrivatelyAndCleanedUp)
{
    if (QProcess::execute("zip", {"-v"}) < 0)
        GTEST_SKIP() << "no zip tool";
    const QString folder = root + "/Textures";
    QDir().mkpath(folder);
    writePng(root + "/one/red.png", 4, 4);
    writePng(root + "/two/green.png", 4, 4, QColor(0, 255, 0));
    writePng(root + "/two/inner/deep.png", 4, 4);
    const QString plain = writePng(root + "/loose/plain.png", 4, 4);
    const QString first = makeArchive(root + "/one", root + "/one.zip");
    const QString second = makeArchive(root + "/two", root + "/two.ZIP");
    VImageLibrary* library = makeLibrary(folder, {128, 128});
    library->refresh(false);

    QStringList imported;
    ASSERT_TRUE(library->importFiles(nullptr, {first, plain, second}, nullptr, true, &imported));
    EXPECT_EQ(ui.copyTitle, "Import");
    // The archive's sub-folder is not imported.
    QStringList destinations;
    for (const auto& job : ui.jobs)
        destinations.append(QFileInfo(job.second).fileName());
    EXPECT_EQ(destinations, QStringList({"red.png", "plain.png", "green.png"}));
    EXPECT_EQ(ui.sourcesPresent, QList<bool>({true, true, true}));
    // Both extraction folders are gone, and neither was a shared fixed name.
    for (const auto& job : ui.jobs) {
        if (job.first == plain)
            continue;
        EXPECT_FALSE(QFileInfo::exists(job.first)) << job.first.toStdString();
        EXPECT_FALSE(QFileInfo(job.first).absolutePath().endsWith("VistrelImport-0"));
    }
    EXPECT_EQ(imported.size(), 3);
    for (const char* name : {"red.png", "plain.png", "green.png"}) {
        VImageLibraryData* entry = entryNamed(library, name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->thumbnailSize, QSize(128, 128)) << name;
    }
}

QByteArray bigEndian(quint32 v)
{
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

// A PNG file of that size whose rows are missing: its signature, header and a first data chunk
// (a real picture of 20,000 x 20,000 pixels would take more than a gigabyte to make; the header
// is all a reader looks at before it refuses one).
QByteArray pngHeader(quint32 width, quint32 height)
{
    QByteArray header = "IHDR" + bigEndian(width) + bigEndian(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += bigEndian(13) + header + bigEndian(zipCrc(header));
    // The first rows' data, cut short: readers take the size before they decode a row.
    const QByteArray data = "IDAT" + QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    png += bigEndian(8) + data + bigEndian(zipCrc(data));
    const QByteArray end("IEND");
    return png + bigEndian(0) + end + bigEndian(zipCrc(end));
}

// What the library cannot take in is told, with the reason: an archive refused by the unpack
// bound, a picture larger than the program shows (copied, but never listed with a thumbnail).
// The picture that can be shown beside them is imported as always.
TEST_F(ImageFileOperationsTest, ImportsTellWhatTheLibraryCannotShowAndWhy)
{
    const QString folder = root + "/Textures";
    QDir().mkpath(folder);
    const QString bomb = writeFile(root + "/bomb.zip", handMadeZip({{"huge.png", {}, 300u << 20}}));
    const QString big = writeFile(root + "/big.png", pngHeader(20000, 20000));
    const QString small = writePng(root + "/small.png", 4, 4);
    VImageLibrary* library = makeLibrary(folder, {128, 128});
    library->refresh(false);

    ASSERT_TRUE(library->importFiles(nullptr, {bomb, big, small}, nullptr, true, nullptr));
    ASSERT_EQ(ui.warningTexts.size(), 1) << ui.warningTexts.join('\n').toStdString();
    const QString text = ui.warningTexts.front();
    EXPECT_TRUE(
        text.contains(QDir::toNativeSeparators(bomb) +
                      ": the archive would unpack to more than 256 MB, more than 100 times its own size"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(folder + "/big.png") +
                              ": the picture is too large (20000 x 20000 pixels, at most 268435456 pixels)"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("small.png")) << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + "/huge.png"));
    VImageLibraryData* shown = entryNamed(library, "small.png");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->thumbnailSize, QSize(128, 128));
}

TEST_F(ImageFileOperationsTest, ExportListsWhatCouldNotBeCopied)
{
    const QString folder = root + "/Textures";
    writePng(folder + "/kept.png", 4, 4);
    writePng(folder + "/clash.png", 4, 4);
    VImageLibrary* library = makeLibrary(folder, {128, 128});
    library->refresh(false);
    ui.exportTo = root + "/out";
    writeFile(ui.exportTo + "/clash.png", "already here");
    ASSERT_TRUE(library->exportItems(library->items(), nullptr));
    ASSERT_EQ(ui.infos.size(), 1);
    const QString text = ui.infos.front();
    const qsizetype failedPart = text.indexOf("Could not copy");
    ASSERT_GE(failedPart, 0);
    EXPECT_TRUE(text.left(failedPart).contains("kept"));
    EXPECT_FALSE(text.left(failedPart).contains("clash"));
    EXPECT_TRUE(text.mid(failedPart).contains("clash"));
    EXPECT_EQ(readFile(ui.exportTo + "/clash.png"), "already here");
}

// ---------------------------------------------------------------- through the library context

TEST_F(ImageLibraryTest, ContextRegistersEveryImageFolderAndRefreshesEditedEnvironments)
{
    const QString textures = root + "/ctx/Textures";
    writePng(textures + "/Fabric/Denim/denim_unique_name.png", 8, 8);
    const QString environments = root + "/ctx/Environments";
    const QString sky = writeHdr(environments + "/sky.hdr", 20, 10, QByteArray("\x80\x80\x80\x81", 4));
    {
        VLibraryContext context;
        context.addTextureFolder(textures, false, true);
        context.addEnvironmentFolder(environments, false, true);
        context.setDownloadsFolder(root + "/ctx/Downloads");
        context.init(root + "/ctx/hdri_image_cache", root + "/ctx/backplate_image_cache",
                     root + "/ctx/texture_image_cache", root + "/ctx/rendering_image_cache");
        // No backplate folder configured: the library still has its downloads folder.
        ASSERT_NE(context.backplateLibrary(), nullptr);
        ASSERT_EQ(context.backplateLibrary()->folders().size(), 1);
        EXPECT_TRUE(context.backplateLibrary()->folders().front()->downloads);

        // A bare name two folders below a texture folder is found through the engine's path.
        char found[1024] = {};
        EXPECT_FALSE(tvk_fpath("denim_unique_name.png", found, sizeof found));
        context.addEngineSearchPaths();
        ASSERT_TRUE(tvk_fpath("denim_unique_name.png", found, sizeof found));
        EXPECT_EQ(QFileInfo(QString::fromUtf8(found)).canonicalFilePath(),
                  QFileInfo(textures + "/Fabric/Denim/denim_unique_name.png").canonicalFilePath());

        VImageLibrary* library = context.environmentLibrary();
        library->refresh(false);
        VImageLibraryData* entry = entryNamed(library, "sky.hdr");
        ASSERT_NE(entry, nullptr);
        EXPECT_NEAR(entry->floatPixels[(64 * 256 + 128) * 3], 128.5f / 128.0f, 2e-4f);

        // The environment editor wrote a darker sky: the thumbnail and the cache follow.
        writeHdr(sky, 20, 10, QByteArray("\x80\x80\x80\x80", 4));
        loads.clear();
        context.updateEnvironmentFile(sky);
        EXPECT_EQ(loads, QStringList({"sky.hdr"}));
        EXPECT_NEAR(entry->floatPixels[(64 * 256 + 128) * 3], 128.5f / 256.0f, 2e-4f);
        std::unique_ptr<VImageLibraryData> copy(context.findEnvironment("sky.hdr"));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->floatPixels, entry->floatPixels);
    }
    const QList<VImageLibraryData*> cached = VImageLibrary::readCacheFile(root + "/ctx/hdri_image_cache");
    ASSERT_EQ(cached.size(), 1);
    EXPECT_NEAR(cached.front()->floatPixels[(64 * 256 + 128) * 3], 128.5f / 256.0f, 2e-4f);
    qDeleteAll(cached);
}
