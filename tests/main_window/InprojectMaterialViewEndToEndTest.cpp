// The scene's materials below the material editor, in the running program: the embedded view
// lists them with rendered thumbnails, a library material dropped on one replaces it on the
// object in the realtime view, and Edit > Undo brings the old material back.
#include "MainWindowTestSupport.h"

#include "VCentralWidget.h"
#include "VDragFormats.h"
#include "VMaterialEditPage.h"
#include "VNode.h"
#include "VProjectMaterialList.h"
#include "VProjectMaterialView.h"
#include "VProjectWindow.h"
#include "VRealtimeContext.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "tvkShader_edit_parm.h"

#include <QAction>
#include <QImage>
#include <QKeySequence>
#include <QListWidgetItem>
#include <QMimeData>
#include <QSet>

#include <functional>

namespace
{

// Pixels where one channel clearly leads the two others.
int countDominantInView(const QImage& image, int channel)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int values[3] = {c.red(), c.green(), c.blue()};
            const int own = values[channel];
            // The channel must exceed 60 and be more than twice each of the others: (200, 90, 90)
            // counts as red, (200, 110, 50) does not. Greys fail at any brightness, and the modulo
            // wraps round to the other two channels.
            if (own > 60 && own > 2 * values[(channel + 1) % 3] && own > 2 * values[(channel + 2) % 3])
                ++count;
        }
    return count;
}

// Samples every fourth pixel in both directions, 32 x 32 points for a 128-pixel icon. A flat
// picture gives 1 and a null image 0, so a count above 8 means a shaded ball.
int distinctSwatchColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace

class InprojectMaterialViewEndToEndTest : public MainWindowTest
{
  protected:
    // A failed grab gives a null image, in which no pixel is counted, so a waiting test simply
    // tries again.
    QImage shown()
    {
        QByteArray bytes;
        if (!window->centralView()->grabImage(bytes, QSize(-1, -1), "PNG"))
            return QImage();
        return QImage::fromData(bytes, "PNG");
    }
    // Every poll grabs a new picture and calls the same test object, which may therefore keep
    // state from one poll to the next.
    bool waitForView(const std::function<bool(const QImage&)>& test)
    {
        return QTest::qWaitFor([&] { return test(shown()); }, kLoadTimeoutMs);
    }
};

TEST_F(InprojectMaterialViewEndToEndTest, ADroppedMaterialReplacesTheSceneMaterialWithUndo)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(VISTREL_TEST_DATA "/../../samples/studio.hdr"),
                            scratch.filePath(QStringLiteral("studio.hdr"))));
    start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("box.bip"))));
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitForView([](const QImage& image) { return countDominantInView(image, 0) > 50; }))
        << "red box";

    tvkScene_manager* scene = context->sceneManager();
    VNode* box = scene->node_by_object_id(4097);
    ASSERT_NE(box, nullptr);
    // Copied by value, because the drop changes the node's materialId and the undo is checked
    // against this number.
    const int red = box->materialId;
    context->realtime()->requestEditMaterial(red, box->objectId);
    VProjectWindow* project = child<VProjectWindow>();
    ASSERT_EQ(project->currentPage(), int(VProjectWindow::Material));
    VProjectMaterialView* view = project->materialEditPage()->projectMaterials();
    ASSERT_NE(view, nullptr) << "the view below the editor is on by default";
    VProjectMaterialList* list = view->iconListWidget();

    // Every material the scene's parts wear, each with a rendered ball of its own: the red
    // plastic's ball is red, the steel's is not (a repeated picture fails one of the two).
    std::vector<int> used;
    scene->used_material_ids(used);
    // The set drops duplicates: parts that share a material count once, as the list is expected to
    // have one row for each material.
    const QSet<int> expected(used.begin(), used.end());
    VNode* sphere = scene->node_by_object_id(4098);
    ASSERT_NE(sphere, nullptr);
    const int steel = sphere->materialId;
    // Looks the item up on each call, so that polling sees an icon that arrives late. A missing
    // item gives a null image instead of a crash.
    const auto ball = [&](int id) {
        QListWidgetItem* item = view->itemsOf(id).first;
        return item ? item->icon().pixmap(128, 128).toImage() : QImage();
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (list->count() != expected.size())
                return false;
            for (int i = 0; i < list->count(); ++i)
                if (distinctSwatchColours(list->item(i)->icon().pixmap(128, 128).toImage()) <= 8)
                    return false;
            return true;
        },
        kLoadTimeoutMs))
        << "the scene's " << expected.size() << " materials with thumbnails";
    EXPECT_TRUE(QTest::qWaitFor([&] { return countDominantInView(ball(red), 0) > 500; }, kLoadTimeoutMs))
        << "the red plastic's ball is red: " << countDominantInView(ball(red), 0) << " red pixels";
    // A missing ball would pass this check as well, having no red pixels; the colour count on the
    // next line rules that out.
    EXPECT_EQ(countDominantInView(ball(steel), 0), 0) << "the steel's ball is not red";
    EXPECT_GT(distinctSwatchColours(ball(steel)), 8) << "the steel's ball is rendered";
    QListWidgetItem* redItem = view->itemsOf(red).first;
    ASSERT_NE(redItem, nullptr);
    EXPECT_EQ(redItem->text(), QStringLiteral("Red Plastic"));

    // Settled size of the realtime view before counting.
    QSize lastSize;
    // Settled means two grabs in a row of the same size. lastSize starts invalid, so the first
    // poll cannot pass, and two failed grabs are refused by the red count.
    ASSERT_TRUE(waitForView([&](const QImage& image) {
        const bool settled = image.size() == lastSize;
        lastSize = image.size();
        return settled && countDominantInView(image, 0) > 50;
    }));
    // The base for the later limits: with 1000 red pixels here, the drop must give more than 500
    // blue ones and leave fewer than 250 red.
    const int redBefore = countDominantInView(shown(), 0);

    // A blue material standing for a library one: a copy of the red with a blue diffuse.
    const int blue = scene->duplicate_material(red, 32);
    ASSERT_GE(blue, 0);
    {
        // A separate editor in its own scope, gone before the drop, so that the blue material is
        // finished when the list receives its id.
        tvkMaterial_manager edit(context, context->realtimeApi());
        edit.edit_material(blue, -1);
        ASSERT_FALSE(edit.color_parameters().empty());
        // Takes the first colour parameter as the diffuse one. The assertion above is needed
        // because front() on an empty list is undefined.
        edit.set_color(edit.color_parameters().front()->name, 0.05f, 0.1f, 0.9f, QString());
        edit.rebuild_composite();
        edit.release_edits();
    }
    QMimeData data;
    // The payload is the material id as decimal text, packed by encodeStrings under the material
    // format.
    data.setData(QLatin1String(VDragFormats::MaterialData),
                 VDragFormats::encodeStrings({QString::number(blue)}));
    list->clearSelection();
    // Calls the list's drop handling directly, without drag events; the centre of the red item's
    // rectangle picks the material to replace.
    EXPECT_TRUE(list->dropAt(list->visualItemRect(redItem).center(), &data));
    EXPECT_NE(box->materialId, red);
    EXPECT_NE(box->materialId, blue) << "the box wears a copy of the dropped material";
    ASSERT_TRUE(waitForView([&](const QImage& image) {
        return countDominantInView(image, 2) > redBefore / 2 && countDominantInView(image, 0) < redBefore / 4;
    })) << "the box turns blue";

    const QString screenshot = QStringLiteral(INPROJECT_VIEW_SCREENSHOT);
    EXPECT_TRUE(project->grab().save(screenshot));
    EXPECT_FALSE(QImage(screenshot).isNull());

    // Found by its shortcut rather than its text; if several actions carried it, the last would be
    // taken.
    QAction* undo = nullptr;
    for (QAction* action : window->findChildren<QAction*>())
        if (action->shortcut() == QKeySequence(QKeySequence::Undo))
            undo = action;
    ASSERT_NE(undo, nullptr) << "Ctrl+Z";
    undo->trigger();
    // The node has its old id back as soon as trigger() returns, while the picture follows later
    // and has to be waited for.
    EXPECT_EQ(box->materialId, red);
    EXPECT_TRUE(waitForView([&](const QImage& image) {
        return countDominantInView(image, 0) > redBefore / 2 && countDominantInView(image, 2) < redBefore / 4;
    })) << "the red comes back";
}
