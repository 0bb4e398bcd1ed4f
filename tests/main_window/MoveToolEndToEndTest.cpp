// The move tool in the running window over the showroom sample: "Move Part" on the knob
// brings up the panel at the bottom centre and the gizmo over the part; dragging the x arrow
// moves the part along x, and Cancel puts it back. A grab of the view is kept in the build
// folder for a look.
#include "MainWindowTestSupport.h"
#include "VCentralWidget.h"
#include "VMoveControl.h"
#include "VMoveGizmo.h"
#include "VMoveTool.h"
#include "VNode.h"
#include "VRealtimeContextMenu.h"
#include "VRealtimeOverlay.h"
#include "VRealtimeScene.h"
#include "VSelection.h"
#include "tvkScene_manager.h"

#include <QAction>
#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QMenu>
#include <QOpenGLContext>
#include <QScreen>
#include <QOpenGLWidget>
#include <QToolButton>

#include <cmath>
#include <vector>
#include <numbers>

namespace
{

QAction* findEntry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->menu())
            if (QAction* inner = findEntry(action->menu(), text))
                return inner;
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// What the view shows on the screen, painted now.
QImage viewPixels(QOpenGLWidget* view)
{
    view->repaint();
    QCoreApplication::processEvents();
    return view->screen()
        ->grabWindow(view->window()->winId())
        .copy(QRect(view->mapTo(view->window(), QPoint(0, 0)), view->size()))
        .toImage();
}

} // namespace

TEST_F(MainWindowTest, MovePartOnTheKnobDragsItAlongTheXArrowAndCancelPutsItBack)
{
    const QString samples = QStringLiteral(VISTREL_TEST_DATA "/../../samples/");
    for (const char* name : {"showroom.bip", "studio.hdr"})
        ASSERT_TRUE(QFile::copy(samples + QLatin1String(name), scratch.filePath(QLatin1String(name))));
    start(optionsFor(scratch.filePath(QStringLiteral("showroom.bip"))));
    VRealtimeScene* scene = window->centralView()->realtimeScene();
    QOpenGLWidget* view = window->centralView()->glViewport();
    VMoveControl* panel = scene->moveControl();
    VMoveTool* tool = context->moveTool();
    tvkScene_manager* manager = context->sceneManager();
    ASSERT_FALSE(manager->top_nodes().empty());
    VNode* knob = manager->top_nodes().front()->findByName("Knob");
    ASSERT_NE(knob, nullptr);

    // A pixel where the knob is in sight (the middle one of those the engine's pick finds it
    // at), and the context menu's Move Part there.
    const QSize size = scene->sceneSize();
    std::vector<QPoint> onKnob;
    for (int y = 0; y < size.height(); y += 3)
        for (int x = 0; x < size.width(); x += 3) {
            int objectId = -1;
            if (manager->pick(x, y, &objectId, nullptr, nullptr) && objectId == knob->objectId)
                onKnob.push_back(QPoint(x, y));
        }
    ASSERT_FALSE(onKnob.empty()) << "the knob is not in sight";
    const QPoint knobPixel = onKnob[onKnob.size() / 2];
    VRealtimeContextMenu menu(context);
    QMenu* built = menu.build(knobPixel.x(), knobPixel.y());
    ASSERT_NE(built, nullptr);
    QAction* movePart = findEntry(built, QStringLiteral("Move Part"));
    ASSERT_NE(movePart, nullptr);
    movePart->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(tool->mode(), int(VMoveTool::Moving));
    ASSERT_EQ(tool->movedNodes().size(), 1u);
    VNode* moved = tool->movedNodes().front();

    // The panel at the bottom centre of the view.
    ASSERT_TRUE(panel->isVisible());
    const QRectF box = scene->moveProxy()->boundingRect();
    EXPECT_NEAR(scene->moveProxy()->pos().x(), (size.width() - box.width()) / 2.0, 0.5);
    EXPECT_DOUBLE_EQ(scene->moveProxy()->pos().y(), size.height() - box.height() - 2);

    // The gizmo about the pivot: the x arrow somewhere around its pixel (shortened on screen
    // as the axis turns away from the view).
    double pivotX = 0.0, pivotY = 0.0;
    ASSERT_TRUE(tool->pivotPixel(pivotX, pivotY));
    bool knobOrItsUnit = false;
    for (const VNode* up = knob; up; up = up->parent)
        knobOrItsUnit = knobOrItsUnit || up == moved;
    EXPECT_TRUE(knobOrItsUnit);
    VMoveGizmo* gizmo = scene->realtimeOverlay()->gizmo();
    QPoint arrow(-1, -1);
    for (int radius = 100; radius >= 30 && arrow.x() < 0; radius -= 5) {
        std::vector<QPoint> hits; // the arrow's run of angles at this radius: its middle
        for (int degrees = 0; degrees < 360; degrees += 2) {
            const double a = degrees * std::numbers::pi / 180.0;
            const QPoint at(int(std::lround(pivotX + radius * std::cos(a))),
                            int(std::lround(pivotY + radius * std::sin(a))));
            if (gizmo->pickHandle(at.x(), size.height() - at.y() - 1) == VMoveTool::TranslateX)
                hits.push_back(at);
        }
        if (!hits.empty())
            arrow = hits[hits.size() / 2];
    }
    ASSERT_GE(arrow.x(), 0) << "no x arrow around the pivot";
    // The scene sits centred in the view's viewport: events and pixels go through the view.
    const auto* graphicsView = qobject_cast<QGraphicsView*>(view->parentWidget());
    ASSERT_NE(graphicsView, nullptr);
    const QPoint arrowInView = graphicsView->mapFromScene(QPointF(arrow));
    const QImage grab = viewPixels(view);
    QDir().mkpath(QStringLiteral(MOVE_TOOL_GRAB_DIR));
    grab.save(QStringLiteral(MOVE_TOOL_GRAB_DIR "/move-part-knob.png"));
    // The red arrow is drawn where it is picked (a ring drawn later may cover the very pixel).
    bool red = false;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const QColor c = grab.pixelColor(arrowInView + QPoint(dx, dy));
            red = red || (c.red() > c.blue() + 60 && c.red() > c.green() + 60);
        }
    EXPECT_TRUE(red) << "the red x arrow is drawn where it is picked";

    // Dragging the arrow 40 pixels sideways moves the part along x only.
    const tvkMatrix before = moved->matrix;
    QTest::mousePress(view, Qt::LeftButton, {}, arrowInView);
    EXPECT_EQ(tool->activeHandle(), int(VMoveTool::TranslateX));
    QTest::mouseMove(view, arrowInView + QPoint(20, 0));
    QTest::mouseMove(view, arrowInView + QPoint(40, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, arrowInView + QPoint(40, 0));
    EXPECT_GT(std::fabs(moved->matrix.m[3][0] - before.m[3][0]), 1e-3);
    EXPECT_NEAR(moved->matrix.m[3][1], before.m[3][1], 1e-9);
    EXPECT_NEAR(moved->matrix.m[3][2], before.m[3][2], 1e-9);

    // Cancel: back where it was, the panel gone.
    panel->cancelToolButton()->click();
    EXPECT_EQ(tool->mode(), int(VMoveTool::Idle));
    EXPECT_FALSE(panel->isVisible());
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(moved->matrix.data()[i], before.data()[i], 1e-9) << "element " << i;
}
