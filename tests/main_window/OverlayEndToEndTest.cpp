// The realtime overlay in the running window over the showroom sample with the Scene page
// shown: a click on the cabinet selects it and an orange band follows its silhouette in a grab
// of the view; a Shift-drag over the woofer and the tweeter selects both; the heads-up display
// paints its box at the view's top left. Grabs are kept in the build folder for a look.
#include "MainWindowTestSupport.h"
#include "VCentralWidget.h"
#include "VNode.h"
#include "VProjectWindow.h"
#include "VRealtimeScene.h"
#include "VSelection.h"
#include "VConfigurationContext.h"
#include "tvkScene_manager.h"

#include <QCoreApplication>
#include <QGraphicsView>
#include <QOpenGLWidget>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace
{

QImage grabView(QOpenGLWidget* view)
{
    view->repaint();
    QCoreApplication::processEvents();
    return view->screen()
        ->grabWindow(view->window()->winId())
        .copy(QRect(view->mapTo(view->window(), QPoint(0, 0)), view->size()))
        .toImage();
}

// The band's colour, (1, 0.5, 0) at alpha 0.8, over whatever the frame shows.
bool outlineOrange(const QColor& c)
{
    return c.red() >= 200 && c.green() >= 95 && c.green() <= 160 && c.blue() <= 55 &&
           c.red() - c.green() >= 50;
}

// A motion with the left button held and Shift down (QTest moves carry no modifiers).
void shiftDragTo(QWidget* view, const QPoint& at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::NoButton,
                     Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(view, &move);
}

struct ObjectPixels {
    std::vector<QPoint> points;
    QRect bounds;
};

} // namespace

TEST_F(MainWindowTest, TheSelectedCabinetIsOutlinedAndABandSelectsTheWooferAndTweeter)
{
    const QString samples = QStringLiteral(VISTREL_TEST_DATA "/../../samples/");
    for (const char* name : {"showroom.bip", "studio.hdr"})
        ASSERT_TRUE(QFile::copy(samples + QLatin1String(name), scratch.filePath(QLatin1String(name))));
    start(optionsFor(scratch.filePath(QStringLiteral("showroom.bip"))),
          [](VConfigurationContext& config) { config.enableHeadsupDisplay = true; });
    child<VProjectWindow>()->open(VProjectWindow::Scene);
    QApplication::sendPostedEvents();
    ASSERT_TRUE(context->sceneSelectionShown());
    VRealtimeScene* scene = window->centralView()->realtimeScene();
    QOpenGLWidget* view = window->centralView()->glViewport();
    const auto* graphicsView = qobject_cast<QGraphicsView*>(view->parentWidget());
    ASSERT_NE(graphicsView, nullptr);
    tvkScene_manager* manager = context->sceneManager();
    ASSERT_FALSE(manager->top_nodes().empty());
    VNode* root = manager->top_nodes().front();
    const std::vector<const char*> names{"Cabinet", "Woofer", "Tweeter"};
    std::map<std::string, ObjectPixels> seen;
    std::map<int, std::string> nameOf;
    for (const char* name : names) {
        VNode* node = root->findByName(name);
        ASSERT_NE(node, nullptr) << name;
        nameOf[node->objectId] = name;
    }
    const QSize size = scene->sceneSize();
    for (int y = 0; y < size.height(); y += 2)
        for (int x = 0; x < size.width(); x += 2) {
            int objectId = -1;
            if (manager->pick(x, y, &objectId, nullptr, nullptr) && nameOf.count(objectId)) {
                ObjectPixels& pixels = seen[nameOf[objectId]];
                pixels.points.push_back(QPoint(x, y));
                pixels.bounds |= QRect(x, y, 1, 1);
            }
        }
    for (const char* name : names)
        ASSERT_FALSE(seen[name].points.empty()) << name << " is not in sight";

    // The heads-up display's grey box at the top left, over whatever the frame shows.
    const QImage before = grabView(view);
    const QColor hud = before.pixelColor(graphicsView->mapFromScene(QPointF(2, 2)));
    EXPECT_NEAR(hud.red(), hud.blue(), 30) << "a grey box";

    // A click on the cabinet selects it; the band follows its silhouette.
    const QPoint cabinet = seen["Cabinet"].points[seen["Cabinet"].points.size() / 2];
    QTest::mouseClick(view, Qt::LeftButton, {}, graphicsView->mapFromScene(QPointF(cabinet)));
    QCoreApplication::processEvents();
    VSelection* selection = context->selection();
    std::set<int> selectedObjects;
    for (const VNode* node : selection->nodes()) {
        std::vector<const VNode*> stack{node};
        while (!stack.empty()) {
            const VNode* n = stack.back();
            stack.pop_back();
            selectedObjects.insert(n->objectId);
            stack.insert(stack.end(), n->children.begin(), n->children.end());
        }
    }
    ASSERT_TRUE(selectedObjects.count(root->findByName("Cabinet")->objectId))
        << "the click selected the cabinet";
    const QImage outlined = grabView(view);
    QDir().mkpath(QStringLiteral(MOVE_TOOL_GRAB_DIR));
    outlined.save(QStringLiteral(MOVE_TOOL_GRAB_DIR "/outline-cabinet.png"));
    // Pixels that turned orange lie on the silhouette: within five pixels both a selected
    // part and something else are picked (the band reaches two pixels out, and the engine's
    // pick and the outline's projection may round a pixel apart).
    auto selectedAt = [&](int x, int y) {
        int objectId = -1;
        return manager->pick(x, y, &objectId, nullptr, nullptr) && selectedObjects.count(objectId) > 0;
    };
    int orange = 0, onEdge = 0;
    for (int y = 3; y < size.height() - 3; ++y)
        for (int x = 3; x < size.width() - 3; ++x) {
            const QPoint at = graphicsView->mapFromScene(QPointF(x, y));
            if (!outlined.rect().contains(at) || !before.rect().contains(at))
                continue;
            if (!outlineOrange(outlined.pixelColor(at)) || outlineOrange(before.pixelColor(at)))
                continue;
            if (++orange % 7 != 0)
                continue;
            bool inside = false, outside = false;
            for (int dy = -5; dy <= 5; ++dy)
                for (int dx = -5; dx <= 5; ++dx)
                    (selectedAt(x + dx, y + dy) ? inside : outside) = true;
            onEdge += inside && outside ? 1 : 0;
            EXPECT_TRUE(inside && outside) << "orange at " << x << "," << y << " away from the silhouette";
        }
    EXPECT_GT(orange, 100) << "the band is drawn";
    EXPECT_GT(onEdge, 0);

    // A Shift-drag over the woofer and the tweeter adds both.
    selection->clear(true);
    const QRect band = seen["Woofer"].bounds.united(seen["Tweeter"].bounds);
    const QPoint from = graphicsView->mapFromScene(QPointF(band.topLeft()));
    const QPoint to = graphicsView->mapFromScene(QPointF(band.bottomRight()));
    QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, from);
    shiftDragTo(view, (from + to) / 2);
    shiftDragTo(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, to);
    QCoreApplication::processEvents();
    std::set<std::string> selectedNames;
    for (const VNode* node : selection->nodes())
        selectedNames.insert(node->name.toStdString());
    EXPECT_TRUE(selectedNames.count("Woofer"));
    EXPECT_TRUE(selectedNames.count("Tweeter"));
    EXPECT_FALSE(selectedNames.count("Knob")) << "outside the band";
}
