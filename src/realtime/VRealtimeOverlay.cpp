/*
 * Draws the OpenGL layers over the frame and routes mouse events to whatever floats above it. The
 * constructor creates the gizmo and the perspective helpers only for tools the context has, so
 * later methods test those pointers first. resize records the view size, which box selection then
 * uses. A mouse event goes to the region box while that is on, then to the move tool, then to the
 * perspective tool, each tool being asked only while its panel is visible. A false result means
 * that the event was not used.
 */
#include "VRealtimeOverlay.h"

#include "VBoxSelection.h"
#include "VContext.h"
#include "VContextServices.h"
#include "VMoveControl.h"
#include "VMoveGizmo.h"
#include "VMoveTool.h"
#include "VPerspectiveControl.h"
#include "VPerspectiveDrawing.h"
#include "VPerspectiveProgressDialog.h"
#include "VPerspectiveTool.h"
#include "VRenderContext.h"

#include <QApplication>
#include <QTimer>

VRealtimeOverlay::VRealtimeOverlay(VContext* owner) : context(owner)
{
    if (VMoveTool* tool = context->moveTool()) {
        moveGizmo = new VMoveGizmo(tool);
        tool->setPicker(moveGizmo);
    }
    if (VPerspectiveTool* tool = context->perspectiveTool()) {
        perspectiveLines = new VPerspectiveDrawing(tool);
        perspectiveProgress = new VPerspectiveProgressDialog;
        tool->setPicker(perspectiveLines);
        tool->setProgress(perspectiveProgress);
    }
    cameraLockIcon.load(QStringLiteral(":/res/camera_lock.png"), "PNG");
    performanceIcon.load(QStringLiteral(":/res/performance_icon.png"), "PNG");
    nurbsIcon.load(QStringLiteral(":/res/nurbs_icon.png"), "PNG");
    // The overlay is the timer's receiver, so Qt drops the pending call if the overlay is
    // destroyed first.
    schedulePopupRemoval = [this](int ms) {
        QTimer::singleShot(ms, this, &VRealtimeOverlay::removePopupMessage);
    };
    if (VRenderContext* render = context->renderContext())
        connect(render, &VRenderContext::regionRendering, this, &VRealtimeOverlay::setRegionRendering);
}

// The tools must let go of the picker and progress pointers before the objects behind them are
// deleted. The context has to outlive the overlay, since its tools are asked for here.
VRealtimeOverlay::~VRealtimeOverlay()
{
    if (VMoveTool* tool = context->moveTool())
        tool->setPicker(nullptr);
    delete moveGizmo;
    if (VPerspectiveTool* tool = context->perspectiveTool()) {
        tool->setPicker(nullptr);
        tool->setProgress(nullptr);
    }
    delete perspectiveLines;
    delete perspectiveProgress;
    deleteGlObjects();
}

// The drawing gets copies and the gizmo gets the originals by move, so the gizmo has to come last.
void VRealtimeOverlay::setContextAccess(std::function<bool()> makeCurrent, std::function<void()> doneCurrent)
{
    if (perspectiveLines)
        perspectiveLines->setContextAccess(makeCurrent, doneCurrent);
    if (moveGizmo)
        moveGizmo->setContextAccess(std::move(makeCurrent), std::move(doneCurrent));
}

void VRealtimeOverlay::initGL()
{
    if (moveGizmo)
        moveGizmo->initGL();
    if (perspectiveLines)
        perspectiveLines->initGL();
}

void VRealtimeOverlay::resize(int w, int h)
{
    if (VMoveTool* tool = context->moveTool())
        tool->setViewportSize(w, h);
    if (VPerspectiveTool* tool = context->perspectiveTool())
        tool->resize(w, h);
    width = w;
    height = h;
}

void VRealtimeOverlay::draw3D(double pixelRatio)
{
    drawingPixelRatio = pixelRatio;
    drawSelectionOutline();
    if (moveGizmo)
        moveGizmo->drawGizmo(false, 0, 0, pixelRatio);
    if (perspectiveLines)
        perspectiveLines->draw(false, 0, 0, pixelRatio);
    if (context->groundGridVisible())
        drawGroundGrid();
    if (context->cameraGridKind() != 0)
        drawCameraGrid();
    if (VContextServices::current().configuration().enableCoordinateLegend)
        drawCoordinateLegend();
    // Back to 1.0, because picks outside painting work in view pixels.
    drawingPixelRatio = 1.0;
}

void VRealtimeOverlay::setRegionRendering(bool enable, QRect rect)
{
    regionOn = enable;
    // QRect's right and bottom are inclusive: a box at (10, 20) of size 100 by 50 is stored as 10,
    // 20, 109, 69, and regionRect rebuilds the same rectangle from these corners.
    region[0] = rect.left();
    region[1] = rect.top();
    region[2] = rect.right();
    region[3] = rect.bottom();
    if (VRenderContext* render = context->renderContext())
        emit render->update_display();
    // Override cursors form a stack, so a single restore could merely uncover another one; the
    // loop empties it.
    if (!enable)
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

void VRealtimeOverlay::removePopupMessage()
{
    popupShown = false;
    context->setPopupMessage(QString(), context->popupTime());
}

void VRealtimeOverlay::box_select(int x1, int y1, int x2, int y2)
{
    VBoxSelection selection(context, width, height);
    selection.select(x1, y1, x2, y2);
}

bool VRealtimeOverlay::boxSelectNode(VNode* node)
{
    return VBoxSelection(context, width, height).selectNode(node);
}

// The move tool has the mouse while its panel shows.
bool VRealtimeOverlay::moveToolTakes() const
{
    return movePanel && movePanel->isVisible() && context->moveTool();
}

// The perspective matcher has the mouse while its panel shows (and no move runs).
bool VRealtimeOverlay::perspectiveToolTakes() const
{
    return perspectivePanel && perspectivePanel->isVisible() && context->perspectiveTool();
}

bool VRealtimeOverlay::mousePress(int x, int y, int buttons, int modifiers)
{
    if (regionOn) {
        lastRegionPoint = QPoint(x, y);
        // Reset on each press, so a press with another button or a modifier cannot continue an
        // earlier region drag. A press outside the box falls through to the tools.
        regionDragCode = RegionOutside;
        if (buttons == Qt::LeftButton && modifiers == Qt::NoModifier) {
            regionDragCode = regionHitTest(lastRegionPoint);
            setRegionCursor(regionDragCode);
        }
        if (regionDragCode != RegionOutside)
            return true;
    }
    // While the move tool has the mouse its answer is final: even if it returns false, the
    // perspective tool is not asked.
    if (moveToolTakes())
        return context->moveTool()->mousePress(x, y, buttons, modifiers);
    return perspectiveToolTakes() &&
           context->perspectiveTool()->mouse_press(QPoint(x, y), buttons, modifiers);
}

bool VRealtimeOverlay::mouseMove(int x, int y, int buttons, int modifiers)
{
    if (regionOn && regionDrag(QPoint(x, y), buttons, modifiers))
        return true;
    if (moveToolTakes())
        return context->moveTool()->mouseMove(x, y, buttons, modifiers);
    return perspectiveToolTakes() && context->perspectiveTool()->mouse_move(QPoint(x, y), buttons, modifiers);
}

bool VRealtimeOverlay::mouseRelease(int x, int y, int buttons, int modifiers)
{
    if (regionOn && regionDrag(QPoint(x, y), buttons, modifiers))
        return true;
    if (moveToolTakes())
        return context->moveTool()->mouseRelease(x, y, buttons, modifiers);
    return perspectiveToolTakes() &&
           context->perspectiveTool()->mouse_release(QPoint(x, y), buttons, modifiers);
}
