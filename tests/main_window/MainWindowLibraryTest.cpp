// The material library in the main window's library dock over the real context and render
// APIs: the Materials page fills with rendered thumbnails stored back into the files, and a
// library material dropped on the model is copied onto the part under the pointer.
#include "MainWindowTestSupport.h"

#include "VAbstractLibraryItem.h"
#include "VCentralWidget.h"
#include "VImageLibrary.h"
#include "VLibraryListWidget.h"
#include "VLibraryPage.h"
#include "VLibraryWindow.h"
#include "VNode.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"

#include "scene/tvk_material.h"

#include <QDragEnterEvent>
#include <QGraphicsView>
#include <QMimeData>

TEST_F(MainWindowTest, LibraryMaterialsShowWithThumbnailsAndDropOntoTheModel)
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

    // The part under a pixel of the view, found through the scene model.
    tvkScene_manager* scene = context->sceneManager();
    QGraphicsView* view = window->centralView()->graphicsView();
    QPoint target(-1, -1);
    for (int y = 4; y < view->viewport()->height() && target.x() < 0; y += 6)
        for (int x = 4; x < view->viewport()->width() && target.x() < 0; x += 6) {
            const QPoint image = view->mapToScene(QPoint(x, y)).toPoint();
            VNode* node = scene->node_at_pixel(image.x(), image.y());
            if (node && node->displayName() == "Cabinet")
                target = QPoint(x, y);
        }
    ASSERT_GE(target.x(), 0) << "the cabinet is in view";
    const QPoint image = view->mapToScene(target).toPoint();
    const int before = scene->node_at_pixel(image.x(), image.y())->materialId;

    VAbstractLibraryItem* redItem = VLibraryListWidget::itemOf(rows.value("Red"));
    QMimeData* data = page->list()->buildMimeData({rows.value("Red")});
    ASSERT_NE(data, nullptr);
    tvkRT_api* realtime = context->realtimeApi();
    const int materialsBefore = tvk_material_count(realtime->scene());
    QDragEnterEvent enter(target, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    // Hovering previews a copy on the cabinet; leaving takes it back and frees the copy.
    QDragMoveEvent hover(target, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &hover);
    const int previewed = scene->node_at_pixel(image.x(), image.y())->materialId;
    EXPECT_NE(previewed, before);
    EXPECT_NE(QString::number(previewed), redItem->dragText());
    EXPECT_EQ(tvk_material_count(realtime->scene()), materialsBefore + 1);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view->viewport(), &leave);
    EXPECT_EQ(scene->node_at_pixel(image.x(), image.y())->materialId, before);
    ASSERT_TRUE(realtime->wait_for_commands());
    EXPECT_EQ(tvk_material_get(realtime->scene(), previewed), nullptr);
    EXPECT_EQ(tvk_material_count(realtime->scene()), materialsBefore);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QDropEvent drop(target, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    delete data;

    VNode* cabinet = scene->node_at_pixel(image.x(), image.y());
    ASSERT_NE(cabinet, nullptr);
    EXPECT_NE(cabinet->materialId, before);
    EXPECT_NE(QString::number(cabinet->materialId), redItem->dragText()); // a copy, not the library's own
    const tvkMaterial* worn = tvk_material_get(realtime->scene(), cabinet->materialId);
    ASSERT_NE(worn, nullptr);
    EXPECT_EQ(QString::fromStdString(worn->name).section(QStringLiteral(" #"), 0, 0), QStringLiteral("Red"));
    window->grab().save(QDir(previousFolder).filePath(QStringLiteral("library_drop.png")));

    // The filled dock beside the view takes the view's height, however low it is set (both
    // sizes of one aspect, which the scene keeps).
    for (const QSize size : {QSize(320, 120), QSize(160, 60)}) {
        window->setResolution(size.width(), size.height());
        EXPECT_EQ(window->centralView()->size(), size);
    }
}

TEST_F(MainWindowTest, EnvironmentTabShowsItsThumbnailAndDropsOntoTheView)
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

    QGraphicsView* view = window->centralView()->graphicsView();
    const QPoint target = view->viewport()->rect().center();
    QMimeData* data = page->list()->buildMimeData({row});
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("vistrel/hdri-data"));
    QDragEnterEvent enter(target, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QDropEvent drop(target, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    delete data;
    tvkRT_api* realtime = context->realtimeApi();
    ASSERT_TRUE(realtime->wait_for_commands());
    ASSERT_NE(realtime->environment(), nullptr);
    EXPECT_EQ(QFileInfo(QString::fromUtf8(realtime->environment())).fileName(), "studio.hdr");
    window->grab().save(QDir(previousFolder).filePath(QStringLiteral("library_environment.png")));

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
