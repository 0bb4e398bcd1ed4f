// The Material tab drives the rendered picture: editing the material under the cursor shows
// the tab with the material's rendered thumbnail, a diffuse colour set on its swatch turns the
// object in the realtime view, and Edit > Undo brings the old colour back.
#include "MainWindowTestSupport.h"

#include "VCentralWidget.h"
#include "VColorWidget.h"
#include "VMaterialEditPage.h"
#include "VMaterialPropertiesWidget.h"
#include "VNode.h"
#include "VPixmapLabel.h"
#include "VProjectWindow.h"
#include "VRealtimeContext.h"
#include "VTextureMapInputWidget.h"
#include "tvkScene_manager.h"

#include <QAction>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QSet>

#include <functional>

class MainWindowMaterialTest : public MainWindowTest
{
  protected:
    QImage shown()
    {
        QByteArray bytes;
        if (!window->centralView()->grabImage(bytes, QSize(-1, -1), "PNG"))
            return QImage();
        return QImage::fromData(bytes, "PNG");
    }
    bool waitForView(const std::function<bool(const QImage&)>& test)
    {
        return QTest::qWaitFor([&] { return test(shown()); }, kLoadTimeoutMs);
    }
};

TEST_F(MainWindowMaterialTest, TheMaterialTabRecolorsTheObjectWithUndo)
{
    // The preview sphere is lit by the scene's environment image alone.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VISTREL_TEST_DATA "/../../samples/studio.hdr"),
                            scratch.filePath(QStringLiteral("studio.hdr"))));
    start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("box.bip"))));
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitForView([](const QImage& image) { return countDominant(image, 0) > 50; })) << "red box";

    tvkScene_manager* scene = context->sceneManager();
    ASSERT_NE(scene, nullptr);
    VNode* box = scene->node_by_object_id(4097);
    ASSERT_NE(box, nullptr);
    context->realtime()->requestEditMaterial(box->materialId, box->objectId);
    VProjectWindow* project = child<VProjectWindow>();
    EXPECT_EQ(project->currentPage(), int(VProjectWindow::Material));
    VMaterialEditPage* page = project->materialEditPage();
    ASSERT_EQ(page->editedMaterialId(), box->materialId);
    ASSERT_EQ(page->nameField()->text(), QStringLiteral("Red Plastic"));

    // The rendered sphere: more than one colour in the thumbnail.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage thumbnail = page->thumbnailLabel()->pixmap().toImage();
            QSet<QRgb> colours;
            for (int y = 0; y < thumbnail.height(); y += 4)
                for (int x = 0; x < thumbnail.width(); x += 4)
                    colours.insert(thumbnail.pixel(x, y));
            return colours.size() > 8;
        },
        kLoadTimeoutMs))
        << "a rendered thumbnail";

    // Showing the project window's dock took its width from the view: the red is counted once
    // two grabs in a row have the same size, and at that size from now on.
    QSize lastSize;
    ASSERT_TRUE(waitForView([&](const QImage& image) {
        const bool settled = image.size() == lastSize;
        lastSize = image.size();
        return settled && countDominant(image, 0) > 50;
    }));
    const int redBefore = countDominant(shown(), 0);

    // A plastic's diffuse colour is the swatch of its colour map row.
    ASSERT_NE(page->panel()->colorMapRow(), nullptr);
    VColorWidget* diffuse = page->panel()->colorMapRow()->mainColorWidget();
    ASSERT_NE(diffuse, nullptr);
    diffuse->applyUserColor(QColor(0, 0, 255), QStringLiteral("Blue"));
    ASSERT_TRUE(waitForView([&](const QImage& image) {
        return countDominant(image, 2) > redBefore / 2 && countDominant(image, 0) < redBefore / 4;
    })) << "the box turns blue";

    // The edit renders a fresh thumbnail: a blue ball.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage thumbnail = page->thumbnailLabel()->pixmap().toImage();
            return countDominant(thumbnail.copy(32, 32, 64, 64), 2) > 64 * 64 / 4;
        },
        kLoadTimeoutMs))
        << "a blue thumbnail";

    const QString screenshot = QStringLiteral(MATERIAL_TAB_SCREENSHOT);
    EXPECT_TRUE(project->grab().save(screenshot));
    EXPECT_FALSE(QImage(screenshot).isNull());

    QAction* undo = nullptr;
    for (QAction* action : window->findChildren<QAction*>())
        if (action->shortcut() == QKeySequence(QKeySequence::Undo))
            undo = action;
    ASSERT_NE(undo, nullptr) << "Ctrl+Z";
    undo->trigger();
    EXPECT_TRUE(waitForView([&](const QImage& image) {
        return countDominant(image, 0) > redBefore / 2 && countDominant(image, 2) < redBefore / 4;
    })) << "the red comes back";
}
