/*
 * Draws the ray-traced frame and the overlay with raw OpenGL underneath a set of embedded Qt
 * panels, and shares out the view's input among the three. A paint runs from the background, with
 * the frame and the overlay's 3D part, through the panels to the overlay's foreground. Mouse
 * presses, moves and releases go the other way: panels first, then the overlay, then the image,
 * each getting only what the one before left. setSceneSize drives the layout and has to run before
 * anything can be placed, since the size starts at -1. The placement flags are shared by all
 * scenes in the process.
 */
#include "VRealtimeScene.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDoneControl.h"
#include "VFramebufferPixels.h"
#include "VMoveControl.h"
#include "VMoveTool.h"
#include "VPerspectiveControl.h"
#include "VPerspectiveTool.h"
#include "VRealtimeContext.h"
#include "VRealtimeImage.h"
#include "VRealtimeOverlay.h"
#include "VRenderContext.h"
#include "VWebCrawler.h"
#include "VWelcomeWidget.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QOpenGLWidget>
#include <QPainter>
#include <QSettings>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace
{

// Each panel is laid out once more the first time it is placed (process-wide, like the view).
bool firstMovePlacement = true;
bool firstPerspectivePlacement = true;
bool firstDonePlacement = true;
// The first time the view is made smaller than the welcome panel, the panel is left as it is.
bool spareFirstTooSmall = true;
// The welcome panel's distance from the top of a view with room for it.
constexpr int kWelcomePanelTop = 50;

// To the nearest integer, halves upward (2.5 gives 3, -2.5 gives -2).
int roundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

int buttonsOf(const QGraphicsSceneMouseEvent* event)
{
    return int(event->buttons());
}

} // namespace

VRealtimeScene::VRealtimeScene(VContext* owner, QWidget* parent) : QGraphicsScene(parent), context(owner)
{
    setBackgroundBrush(Qt::NoBrush);
    // Without an index Qt searches the few items linearly and has no tree to update each time a
    // panel moves.
    setItemIndexMethod(QGraphicsScene::NoIndex);
    realtimeImage = new VRealtimeImage(context, parent);
    overlay = new VRealtimeOverlay(context);
    // Picks outside painting borrow the view's OpenGL context.
    overlay->setContextAccess(
        [this] {
            QOpenGLWidget* gl = viewWidget();
            // There is no context before the OpenGL widget has been initialized, or when no view
            // shows the scene; false reports that nothing was made current.
            if (!gl || !gl->context())
                return false;
            gl->makeCurrent();
            return true;
        },
        [this] {
            if (QOpenGLWidget* gl = viewWidget())
                gl->doneCurrent();
        });

    // Has to exist before the welcome panel, which connects to its finished signal.
    crawler = new VWebCrawler(context->configuration(), this);
    QSettings settings;
    crawler->startIfDue(settings, QDateTime::currentDateTime(), VWelcomeWidget::startPageUrl(),
                        VWelcomeWidget::offlinePath(false));
    if (context->configuration() && context->configuration()->showWelcomeWindow)
        createWelcomePanel();

    perspectivePanel = new VPerspectiveControl(context);
    movePanel = new VMoveControl(context);
    donePanel = new VDoneControl(context);
    if (VRealtimeContext* realtime = context->realtime())
        realtime->setControls(movePanel, donePanel, perspectivePanel);
    // The proxy made by addWidget owns the panel, so the destructor has no delete for it.
    perspectiveItem = addWidget(perspectivePanel);
    overlay->setPerspectivePanel(perspectivePanel);
    connect(perspectivePanel, &VPerspectiveControl::resized, this,
            &VRealtimeScene::perspectiveControlResized);
    moveItem = addWidget(movePanel);
    overlay->setMovePanel(movePanel);
    connect(movePanel, &VMoveControl::resized, this, &VRealtimeScene::moveControlResized);
    doneItem = addWidget(donePanel);
    connect(donePanel, &VDoneControl::resized, this, &VRealtimeScene::doneControlResized);
    if (VMoveTool* tool = context->moveTool()) {
        connect(tool, &VMoveTool::gizmoChanged, this, [this] { update(); });
        // The gizmo is picked in view positions; its drags ask the renderer about image pixels.
        tool->setImagePixelMapping([this](const QPoint& at) { return realtimeImage->imagePixel(at); });
    }
    if (VPerspectiveTool* tool = context->perspectiveTool())
        connect(tool, &VPerspectiveTool::changed, this, [this] { update(); });

    if (VRenderContext* render = context->renderContext()) {
        // These connections only schedule a repaint; the drawing itself happens later in
        // drawBackground and drawForeground.
        connect(render, &VRenderContext::renderPaused, this, [this] { update(); });
        connect(render, &VRenderContext::update_display, this, [this] { update(); });
    }
    connect(realtimeImage, &VRealtimeImage::updateImage, this, [this] { update(); });
    connect(realtimeImage, &VRealtimeImage::box_select, overlay, &VRealtimeOverlay::box_select);
}

VRealtimeScene::~VRealtimeScene()
{
    // The realtime context and the move tool outlive this call, so they must let go first: one was
    // handed the panels, the other a function that captures this scene and reads realtimeImage.
    if (VRealtimeContext* realtime = context->realtime())
        realtime->setControls(nullptr, nullptr, nullptr);
    if (VMoveTool* tool = context->moveTool())
        tool->setImagePixelMapping({});
    delete overlay;
    delete realtimeImage;
}

QOpenGLWidget* VRealtimeScene::viewWidget() const
{
    // Only the first view counts. The cast gives null when its viewport is not an OpenGL widget,
    // so callers have to test the result.
    const QList<QGraphicsView*> shown = views();
    return shown.isEmpty() ? nullptr : qobject_cast<QOpenGLWidget*>(shown.first()->viewport());
}

int VRealtimeScene::visibleHeight(const QGraphicsProxyWidget* proxy)
{
    // A hidden panel takes no room, so the panels above it move down.
    return proxy && proxy->isVisible() ? int(proxy->boundingRect().height()) : 0;
}

void VRealtimeScene::placePanel(QGraphicsProxyWidget* proxy, int below, bool& firstPlacement)
{
    if (!proxy)
        return;
    const QRectF box = proxy->boundingRect();
    const QRectF area = sceneRect();
    // Centred, with a 2 pixel gap under the lowest panel. In an 800 by 600 view, a 301 by 40 panel
    // above 30 pixels of others gets x = 249.5, rounded to 250, and y = 600 - 40 - 30 - 2 = 528.
    proxy->setPos(roundHalfUp((area.width() - box.width()) / 2.0), area.height() - box.height() - below - 2);
    if (firstPlacement) {
        // The visibility is noted first, so that a panel that was hidden ends up hidden again.
        const bool wasVisible = proxy->isVisible();
        proxy->hide();
        proxy->show();
        if (!wasVisible)
            proxy->hide();
        firstPlacement = false;
    }
}

// The panels stack upward from the bottom: move, perspective, done. A change in one shifts those
// above it, so each handler goes on to the next one up.
void VRealtimeScene::moveControlResized()
{
    if (moveItem && moveItem->isVisible())
        placePanel(moveItem, 0, firstMovePlacement);
    perspectiveControlResized();
    doneControlResized();
}

void VRealtimeScene::perspectiveControlResized()
{
    if (perspectiveItem && perspectiveItem->isVisible())
        placePanel(perspectiveItem, visibleHeight(moveItem), firstPerspectivePlacement);
    doneControlResized();
}

void VRealtimeScene::doneControlResized()
{
    // Placed even while hidden, unlike the other two. With a move panel 40 high and a perspective
    // panel 30 high, it sits 72 pixels above the bottom.
    placePanel(doneItem, visibleHeight(moveItem) + visibleHeight(perspectiveItem), firstDonePlacement);
}

void VRealtimeScene::setSceneSize(int width, int height)
{
    // The size and scene rectangle are set first because the placing below reads them. The welcome
    // panel is fitted before it is placed, as fitting can resize or close it.
    sceneWidth = width;
    sceneHeight = height;
    setSceneRect(0, 0, width, height);
    realtimeImage->resize(width, height);
    overlay->resize(width, height);
    fitWelcomePanel(width, height);
    placeWelcomePanel();
    moveControlResized();
    doneControlResized();
    perspectiveControlResized();
}

void VRealtimeScene::createWelcomePanel()
{
    welcomePanel = new VWelcomeWidget(context->configuration());
    welcomeItem = addWidget(welcomePanel);
    connect(welcomePanel, &VWelcomeWidget::openClicked, this, &VRealtimeScene::openClicked);
    connect(welcomePanel, &VWelcomeWidget::importClicked, this, &VRealtimeScene::importClicked);
    connect(welcomePanel, &VWelcomeWidget::openBIP, this, &VRealtimeScene::openBIP);
    // The panel changes its size when it turns compact or back.
    connect(welcomeItem, &QGraphicsWidget::geometryChanged, this, &VRealtimeScene::placeWelcomePanel);
    // A copy written while the panel shows the built-in page replaces it.
    connect(crawler, &VWebCrawler::finished, this, [this] {
        if (welcomePanel && QFileInfo::exists(VWelcomeWidget::offlinePath(true)))
            welcomePanel->loadLocal();
    });
}

void VRealtimeScene::placeWelcomePanel()
{
    // The width is still -1 until the first setSceneSize, which then does the placing.
    if (!welcomeItem || sceneWidth < 0)
        return;
    // 50 pixels below the top where the view has room for that; in a lower view the panel moves
    // up, so that its buttons at the bottom stay in view.
    const QRectF bounds = welcomeItem->boundingRect();
    // For a panel 480 high, a view of 600 gives 50, one of 500 gives 20, and one of 400 gives 0,
    // so the top never goes above the view.
    const int top = std::clamp(sceneHeight - int(std::ceil(bounds.height())), 0, kWelcomePanelTop);
    welcomeItem->setPos(roundHalfUp((sceneWidth - bounds.width()) / 2.0), top);
}

void VRealtimeScene::fitWelcomePanel(int width, int height)
{
    if (!welcomePanel)
        return;
    // Each call takes at most one step: a full panel that does not fit turns compact, and only a
    // later call that finds the compact one too large closes it.
    if (width < welcomePanel->width() || height < welcomePanel->height()) {
        if (spareFirstTooSmall)
            spareFirstTooSmall = false;
        else if (welcomePanel->isCompact())
            closeWelcomeWidget();
        else
            welcomePanel->setCompact(true);
    } else if (welcomePanel->isCompact() && welcomePanel->savedSize().width() < width) {
        // Going back needs a view strictly wider than the saved full width: for 700, at least 701.
        // The saved height is not tested here.
        welcomePanel->setCompact(false);
    }
}

void VRealtimeScene::closeWelcomeWidget()
{
    if (!welcomeItem)
        return;
    // The panel is detached before its proxy goes, because a proxy deletes the widget it still
    // holds. Deferred deletion lets a call made from one of the panel's own events return first,
    // and the null pointers turn later placing, fitting and crawler results into no-ops.
    removeItem(welcomeItem);
    welcomeItem->setWidget(nullptr);
    welcomeItem->deleteLater();
    welcomePanel->deleteLater();
    welcomeItem = nullptr;
    welcomePanel = nullptr;
}

bool VRealtimeScene::grabFrame(QByteArray& out, const QSize& size, const char* format)
{
    return realtimeImage->grabFrame(out, size, format);
}

void VRealtimeScene::panGesture(QPanGesture* gesture)
{
    realtimeImage->panGesture(gesture);
}

void VRealtimeScene::pinchGesture(QPinchGesture* gesture)
{
    realtimeImage->pinchGesture(gesture);
}

void VRealtimeScene::drawBackground(QPainter* painter, const QRectF&)
{
    // Raw OpenGL calls are only allowed between this and endNativePainting, which lets the painter
    // restore the state it relies on.
    painter->beginNativePainting();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Pixel-store state is client state: the frame's uploads change the row alignment, which
    // Qt's glyph uploads for the panels' text rely on.
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    // Set up here and not in the constructor, because the view's OpenGL context is sure to be
    // current while painting.
    if (firstPaint) {
        firstPaint = false;
        realtimeImage->initializeGL();
        overlay->initGL();
    }
    // The framebuffer has the screen's pixel ratio times the view's widget pixels.
    const qreal pixelRatio = painter->device()->devicePixelRatioF();
    realtimeImage->paint(pixelRatio);
    // For the test probe: whether the picture drawn belongs to the view's present size.
    for (QGraphicsView* view : views())
        view->viewport()->setProperty("showsFrameOfItsSize", realtimeImage->showsFrameOfViewSize());
    if (sceneWidth > 0 && sceneHeight > 0) {
        // Set again after the frame is painted, so the overlay covers the whole view in
        // framebuffer pixels whatever viewport the frame left.
        glViewport(0, 0, framebufferPixels(sceneWidth, pixelRatio),
                   framebufferPixels(sceneHeight, pixelRatio));
        overlay->draw3D(pixelRatio);
    }
    glPopClientAttrib();
    glPopAttrib();
    // Leave GL in the scene's own coordinates: origin top left, y down.
    glMatrixMode(GL_PROJECTION);
    // glPopAttrib does not bring back matrix contents, so the matrices are set after it. The
    // projection maps y to height - y: in a view 600 high, scene y 0 lands at 600, the top in
    // OpenGL, and y 100 at 500. An empty view skips glOrtho, which rejects a zero extent.
    glLoadIdentity();
    if (sceneWidth > 0 && sceneHeight > 0)
        glOrtho(0.0, sceneWidth, 0.0, sceneHeight, -1.0, 1.0);
    glScalef(1.0f, -1.0f, 1.0f);
    glTranslatef(0.0f, float(-sceneHeight), 0.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    painter->endNativePainting();
}

// Qt calls this after the items are drawn, so the overlay's foreground lies on top of the panels.
void VRealtimeScene::drawForeground(QPainter* painter, const QRectF&)
{
    if (sceneWidth > 0 && sceneHeight > 0)
        overlay->paintForeground(painter, QSize(sceneWidth, sceneHeight));
}

void VRealtimeScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // The base class offers the event to the panels and leaves it ignored when none takes it; only
    // then does it go further down.
    QGraphicsScene::mousePressEvent(event);
    if (event->isAccepted())
        return;
    const QPoint p = event->scenePos().toPoint();
    if (!overlay->mousePress(p.x(), p.y(), buttonsOf(event), int(event->modifiers())))
        realtimeImage->mousePress(p.x(), p.y(), buttonsOf(event), int(event->modifiers()));
    event->accept();
}

void VRealtimeScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mouseMoveEvent(event);
    if (event->isAccepted())
        return;
    const QPoint p = event->scenePos().toPoint();
    // The image gets the move only when the overlay returns false, so a drag the overlay handles
    // does not also reach the image.
    if (!overlay->mouseMove(p.x(), p.y(), buttonsOf(event), int(event->modifiers())))
        realtimeImage->mouseMove(p.x(), p.y(), buttonsOf(event), int(event->modifiers()));
    event->accept();
}

void VRealtimeScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mouseReleaseEvent(event);
    if (event->isAccepted())
        return;
    const QPoint p = event->scenePos().toPoint();
    // In a release, buttons() no longer includes the button that was let go, only those still
    // held.
    if (!overlay->mouseRelease(p.x(), p.y(), buttonsOf(event), int(event->modifiers())))
        realtimeImage->mouseRelease(p.x(), p.y(), buttonsOf(event), int(event->modifiers()));
    event->accept();
}

void VRealtimeScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mouseDoubleClickEvent(event);
    if (event->isAccepted())
        return;
    const QPoint p = event->scenePos().toPoint();
    // Goes straight from the panels to the image; the overlay is not asked about double clicks.
    realtimeImage->mouseDoubleClick(p.x(), p.y(), buttonsOf(event), int(event->modifiers()));
    event->accept();
}

void VRealtimeScene::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    QGraphicsScene::wheelEvent(event);
    if (event->isAccepted())
        return;
    // The delta is in eighths of a degree, 120 for a notch of a common mouse wheel. No position is
    // passed on.
    realtimeImage->wheel(event->delta(), int(event->modifiers()));
    event->accept();
}

// Drags go to the frame's drop handling; a drag it refuses travels on to the central widget
// and the main window.
void VRealtimeScene::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    // The base class is not called in the four drag handlers, so the embedded panels get no drags
    // or drops.
    event->setAccepted(realtimeImage->dragEnter(event->mimeData(), event->scenePos().toPoint()));
}

void VRealtimeScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    event->setAccepted(realtimeImage->dragMove(event->mimeData(), event->scenePos().toPoint()));
}

void VRealtimeScene::dragLeaveEvent(QGraphicsSceneDragDropEvent* event)
{
    event->setAccepted(realtimeImage->dragLeave(event->mimeData(), event->scenePos().toPoint()));
}

void VRealtimeScene::dropEvent(QGraphicsSceneDragDropEvent* event)
{
    event->setAccepted(realtimeImage->drop(event->mimeData(), event->scenePos().toPoint()));
}
