// The material library in the main window's library dock over the real context and render
// APIs: the Materials page fills with rendered thumbnails stored back into the files, and the
// Environments page shows its thumbnail, from the cache on the next start. Dragging items out
// onto the view is driven with real input in the acceptance road.
#include "MainWindowTestSupport.h"

#include "VCentralWidget.h"
#include "VImageLibrary.h"
#include "VLibraryListWidget.h"
#include "VLibraryPage.h"
#include "VLibraryWindow.h"

TEST_F(MainWindowTest, LibraryMaterialsShowWithThumbnailsStoredInTheirFiles)
{
    const QString materials = scratch.filePath(QStringLiteral("resources/Vistrel 5/Materials"));
    const QString showroom = copyShowroomWithRedGreenBlueMaterials();

    start(optionsFor(showroom));
    window->show();
    VLibraryWindow* dock = child<VLibraryWindow>();
    ASSERT_NE(dock, nullptr);
    VLibraryPage* page = dock->materialPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(dock->isVisible());
    ASSERT_TRUE(
        QTest::qWaitFor([page] { return page->list()->count() == 3 && !page->isBusy(); }, kLoadTimeoutMs));

    QMap<QString, QListWidgetItem*> rows;
    for (int i = 0; i < page->list()->count(); ++i)
        rows.insert(page->list()->item(i)->text(), page->list()->item(i));
    EXPECT_EQ(rows.keys(), (QStringList{"Blue", "Green", "Red"}));
    // Each row shows a rendered ball: opaque in the middle, transparent in the corners.
    for (QListWidgetItem* row : rows) {
        const QImage icon = row->icon().pixmap(QSize(128, 128)).toImage();
        EXPECT_GT(qAlpha(icon.pixel(icon.width() / 2, icon.height() / 2)), 200) << row->text().toStdString();
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << row->text().toStdString();
    }
    for (const char* name : {"Red", "Green", "Blue"}) {
        const QByteArray stored = [&] {
            QFile f(materials + QLatin1Char('/') + name + QStringLiteral(".mtl"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        EXPECT_TRUE(stored.startsWith("//--tvk:mat:3--")) << name;
        EXPECT_TRUE(stored.contains("\nicon ")) << name << " keeps its thumbnail";
    }
    window->grab().save(QDir(previousFolder).filePath(QStringLiteral("library_dock.png")));

    // The filled dock beside the view takes the view's height, however low it is set (both
    // sizes of one aspect, which the scene keeps).
    for (const QSize size : {QSize(320, 120), QSize(160, 60)}) {
        window->setResolution(size.width(), size.height());
        EXPECT_EQ(window->centralView()->size(), size);
    }
}

TEST_F(MainWindowTest, EnvironmentTabShowsItsThumbnailFromTheCacheOnTheNextStart)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(VISTREL_TEST_DATA "/../../samples/studio.hdr"),
                            scratch.filePath(QStringLiteral("resources/Vistrel 5/Environments/studio.hdr"))));
    const QString showroom = scratch.filePath(QStringLiteral("showroom.bip"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VISTREL_TEST_DATA "/../../samples/showroom.bip"), showroom));
    QFile::setPermissions(showroom, QFile::ReadOwner | QFile::WriteOwner);
    QStringList loads;
    VImageLibrary::onImageLoad = [&loads](const QString& path) { loads.append(QFileInfo(path).fileName()); };

    start(optionsFor(showroom));
    window->show();
    VLibraryWindow* dock = child<VLibraryWindow>();
    ASSERT_NE(dock, nullptr);
    dock->showPage(VLibraryWindow::Environments);
    VLibraryPage* page = dock->libraryPage(VLibraryWindow::Environments);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([page] { return page->list()->count() == 1 && !page->isBusy(); }, kLoadTimeoutMs));
    QListWidgetItem* row = page->list()->item(0);
    EXPECT_EQ(row->text(), "studio");
    EXPECT_EQ(loads, QStringList({"studio.hdr"}));
    // The thumbnail fills its 256 x 128 box: no black corner where an 8-bit picture is padded.
    const QImage icon = row->icon().pixmap(QSize(256, 128)).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_GT(qRed(icon.pixel(icon.width() / 2, icon.height() / 2)), 0);
    EXPECT_GT(qRed(icon.pixel(1, 1)) + qGreen(icon.pixel(1, 1)) + qBlue(icon.pixel(1, 1)), 0);

    // The next start takes the thumbnail from the cache file: no image is loaded for it.
    window.reset();
    VContext::destroyInstance();
    context = VContext::instance();
    context->setApplicationFolder(QStringLiteral(VISTREL_PROGRAM_DIR));
    loads.clear();
    start(optionsFor(showroom));
    window->show();
    dock = child<VLibraryWindow>();
    dock->showPage(VLibraryWindow::Environments);
    page = dock->libraryPage(VLibraryWindow::Environments);
    ASSERT_TRUE(
        QTest::qWaitFor([page] { return page->list()->count() == 1 && !page->isBusy(); }, kLoadTimeoutMs));
    EXPECT_FALSE(page->list()->item(0)->icon().isNull());
    EXPECT_EQ(loads.count("studio.hdr"), 0) << loads.join(",").toStdString();
    VImageLibrary::onImageLoad = nullptr;
}
