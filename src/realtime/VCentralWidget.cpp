/*
 * Hosts the realtime view by nesting an OpenGL widget in a graphics view and showing a realtime
 * scene through it. Sizes pass mainly through layoutView, which places the view and sets the scene
 * size; setImageSize does the same for a size given by the caller. A resize counts as the user's
 * only if a filter on the top-level window has marked it, and only then can it reach the undo
 * stack. Shortcuts scale brightness and gamma in the render context, while drags over the view are
 * passed on as signals.
 */
#include "VCentralWidget.h"

#include "VArrowKeyGuard.h"
#include "VContext.h"
#include "VContextServices.h"
#include "VRealtimeScene.h"
#include "VRenderContext.h"
#include "VUndo.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QGestureEvent>
#include <QGraphicsView>
#include <QOpenGLWidget>
#include <QPalette>
#include <QShortcut>
#include <QSurfaceFormat>
#include <QTimer>

#include <memory>

namespace
{

// A QOpenGLWidget draws into a framebuffer object, which has no left and right buffers.
bool viewportHasStereo(const QOpenGLWidget*)
{
    return false;
}

} // namespace

// The factor goes to QColor::darker, where 100 changes nothing, a larger value darkens and a
// smaller one lightens. Level 1 gives 200, half as bright; level -3 gives 25, four times as bright
// as far as the range allows. Level 0 and levels outside -3 to 3 keep 100.
void set_background_shade(QWidget* widget, int level)
{
    if (!widget)
        return;
    int factor = 100;
    switch (level) {
    case -3:
        factor = 25;
        break;
    case -2:
        factor = 60;
        break;
    case -1:
        factor = 80;
        break;
    case 1:
        factor = 200;
        break;
    case 2:
        factor = 500;
        break;
    case 3:
        factor = 1000;
        break;
    default:
        break;
    }
    // The base colour comes from a fresh palette, not the widget's own, so a second call replaces
    // the shade instead of darkening it further.
    const QColor base = QPalette().color(QPalette::Window);
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Window, base.darker(factor));
    widget->setPalette(palette);
    // A plain child widget does not paint its window colour unless this is set.
    widget->setAutoFillBackground(true);
}

VCentralWidget::VCentralWidget(VContext* owner, QWidget* parent) : QWidget(parent), context(owner)
{
    const bool debug = context->debugMode();
    QElapsedTimer clock;
    // The clock runs only in debug mode, so each reading is behind the same test. The times are
    // totals since the start, not the cost of one step.
    if (debug) {
        clock.start();
        qWarning("VCentralWidget start");
    }
    const VCoreConfiguration config = VContextServices::current().configuration();

    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSamples(4);
    // The selection outline's fallback draws through the stencil buffer.
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    if (config.stereoModeEnable)
        format.setStereo(true);
    glWidget = new QOpenGLWidget;
    // The name tests that drive the program find the view's pixels by.
    glWidget->setObjectName(QStringLiteral("RealtimeView"));
    // The format has to be set before the widget creates its OpenGL context; later it would have
    // no effect.
    glWidget->setFormat(format);
    if (config.stereoModeEnable && !viewportHasStereo(glWidget)) {
        // No graphics card setting helps: the view has no left and right buffers in this build.
        VContextServices::current().critical(QStringLiteral("Vistrel"),
                                             tr("Cannot enable stereoscopic rendering in the realtime view.\n"
                                                "This build shows the view in one eye (the left)."));
        VContextServices::current().disableStereoMode();
    }
    if (debug)
        qWarning("QGLWidget: %lld ms", static_cast<long long>(clock.elapsed()));

    view = new QGraphicsView(this);
    view->setFrameShape(QFrame::NoFrame);
    // The view takes ownership of the OpenGL widget, which was made without a parent and is
    // destroyed with the view.
    view->setViewport(glWidget);
    view->setTransformationAnchor(QGraphicsView::NoAnchor);
    glWidget->setContentsMargins(0, 0, 0, 0);
    // An OpenGL viewport cannot be repainted in parts, so each update redraws it whole.
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    if (debug)
        qWarning("QGraphicsView: %lld ms", static_cast<long long>(clock.elapsed()));

    scene = new VRealtimeScene(context, this);
    connect(scene, &VRealtimeScene::openClicked, this, &VCentralWidget::openClicked);
    connect(scene, &VRealtimeScene::importClicked, this, &VCentralWidget::importClicked);
    connect(scene, &VRealtimeScene::openBIP, this, &VCentralWidget::openBIP);
    if (debug)
        qWarning("VRealtimeScene: %lld ms", static_cast<long long>(clock.elapsed()));

    view->setRenderHint(QPainter::Antialiasing);
    view->setScene(scene);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    grabGesture(Qt::PanGesture);
    grabGesture(Qt::PinchGesture);
    grabGesture(Qt::SwipeGesture);

    // This colour shows around the view wherever the view is smaller than this widget.
    set_background_shade(this, config.backgroundBrightness);
    setAcceptDrops(true);
    createShortcuts();
    if (debug)
        qWarning("VCentralWidget done: %lld ms", static_cast<long long>(clock.elapsed()));
}

VCentralWidget::~VCentralWidget()
{
    // The view goes first: its viewport must not paint a scene that is being destroyed.
    delete view;
    // Cleared because sizeHint tests the pointer.
    view = nullptr;
    delete scene;
    scene = nullptr;
}

// Plain arrows scale the environment brightness, Alt the image brightness and Shift the gamma; Up
// and Down take large steps, Right and Left small ones. Alt+Right, for example, multiplies the
// image brightness by 1.1. A modifier added to this table also needs adding to VArrowKeyGuard,
// which lets other combinations through to the shortcuts.
void VCentralWidget::createShortcuts()
{
    struct Entry {
        QKeyCombination keys;
        void (VCentralWidget::*slot)();
    };
    const Entry table[] = {
        {Qt::Key_Up, &VCentralWidget::envBrightnessLargeUpAction},
        {Qt::Key_Down, &VCentralWidget::envBrightnessLargeDownAction},
        {Qt::Key_Right, &VCentralWidget::envBrightnessSmallUpAction},
        {Qt::Key_Left, &VCentralWidget::envBrightnessSmallDownAction},
        {Qt::ALT | Qt::Key_Up, &VCentralWidget::brightnessLargeUpAction},
        {Qt::ALT | Qt::Key_Down, &VCentralWidget::brightnessLargeDownAction},
        {Qt::ALT | Qt::Key_Right, &VCentralWidget::brightnessSmallUpAction},
        {Qt::ALT | Qt::Key_Left, &VCentralWidget::brightnessSmallDownAction},
        {Qt::SHIFT | Qt::Key_Up, &VCentralWidget::gammaLargeUpAction},
        {Qt::SHIFT | Qt::Key_Down, &VCentralWidget::gammaLargeDownAction},
        {Qt::SHIFT | Qt::Key_Right, &VCentralWidget::gammaSmallUpAction},
        {Qt::SHIFT | Qt::Key_Left, &VCentralWidget::gammaSmallDownAction},
    };
    for (const Entry& entry : table) {
        auto* shortcut = new QShortcut(QKeySequence(entry.keys), this);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, entry.slot);
    }
    arrowKeyGuard = new VArrowKeyGuard(this);
    // Installed on the application because the focus may be in any window or panel, not just in
    // this widget. The guard is a child of this widget and stops filtering when it is destroyed.
    qApp->installEventFilter(arrowKeyGuard);
}

// Steps multiply the current value, so they grow with it and zero stays zero. Up and Down are not
// exact opposites: 1.0 goes to 1.2 and then back to 0.96.
void VCentralWidget::scaleEnvironmentBrightness(float factor)
{
    if (VRenderContext* render = context->renderContext())
        render->setEnvironmentBrightness(render->environmentBrightness() * factor);
}

void VCentralWidget::scaleImageBrightness(float factor)
{
    VRenderContext* render = context->renderContext();
    if (!render)
        return;
    // Gamma and brightness are read and written as a pair, so the one that is not scaled must be
    // read first and handed back unchanged.
    float gamma = 1.0f;
    float brightness = 1.0f;
    render->imageGammaBrightness(gamma, brightness);
    render->setImageGammaBrightness(gamma, brightness * factor);
}

void VCentralWidget::scaleImageGamma(float factor)
{
    VRenderContext* render = context->renderContext();
    if (!render)
        return;
    float gamma = 1.0f;
    float brightness = 1.0f;
    render->imageGammaBrightness(gamma, brightness);
    render->setImageGammaBrightness(gamma * factor, brightness);
}

void VCentralWidget::envBrightnessLargeUpAction()
{
    scaleEnvironmentBrightness(1.2f);
}
void VCentralWidget::envBrightnessLargeDownAction()
{
    scaleEnvironmentBrightness(0.8f);
}
void VCentralWidget::envBrightnessSmallUpAction()
{
    scaleEnvironmentBrightness(1.1f);
}
void VCentralWidget::envBrightnessSmallDownAction()
{
    scaleEnvironmentBrightness(0.9f);
}
void VCentralWidget::brightnessLargeUpAction()
{
    // Paired with the 0.5 of the large step down, so one step up and one down return to the same
    // value.
    scaleImageBrightness(2.0f);
}
void VCentralWidget::brightnessLargeDownAction()
{
    scaleImageBrightness(0.5f);
}
void VCentralWidget::brightnessSmallUpAction()
{
    scaleImageBrightness(1.1f);
}
void VCentralWidget::brightnessSmallDownAction()
{
    scaleImageBrightness(0.9f);
}
void VCentralWidget::gammaLargeUpAction()
{
    scaleImageGamma(1.2f);
}
void VCentralWidget::gammaLargeDownAction()
{
    scaleImageGamma(0.8f);
}
void VCentralWidget::gammaSmallUpAction()
{
    scaleImageGamma(1.1f);
}
void VCentralWidget::gammaSmallDownAction()
{
    scaleImageGamma(0.9f);
}

void VCentralWidget::closeWelcomeWidget()
{
    scene->closeWelcomeWidget();
}

bool VCentralWidget::grabImage(QByteArray& bytes, const QSize& size, const char* format)
{
    // There is no context until the OpenGL widget has been initialised, so a grab before that
    // returns false.
    if (!glWidget->context())
        return false;
    // The context must be current while the scene reads the frame, and it is released whether or
    // not the grab succeeded.
    glWidget->makeCurrent();
    const bool grabbed = scene->grabFrame(bytes, size, format);
    glWidget->doneCurrent();
    return grabbed;
}

void VCentralWidget::setImageSize(int width, int height, bool force)
{
    scene->setSceneSize(width, height);
    view->resize(width, height);
    // A size that fits is centred and leaves this widget alone: 600 x 400 in 1000 x 800 goes to
    // (200, 200). Otherwise the widget itself is resized, and its resize event lays the view out
    // again.
    if (!force && width <= this->width() && height <= this->height()) {
        view->move((this->width() - width) / 2, (this->height() - height) / 2);
        return;
    }
    resize(width, height);
}

QSize VCentralWidget::sizeHint() const
{
    return view ? view->size() : QWidget::sizeHint();
}

void VCentralWidget::lockResolution(bool locked)
{
    // Without a render context there is no resolution to hold, so the minimum is lifted even when
    // locking is asked for.
    VRenderContext* render = context->renderContext();
    if (locked && render)
        setMinimumSize(render->realtimeWidth(), render->realtimeHeight());
    else
        setMinimumSize(0, 0);
}

void VCentralWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done on showing, because the widget may have been put into another window since it was
    // built.
    watchWindow();
}

void VCentralWidget::watchWindow()
{
    QWidget* top = window();
    // A widget that is its own window needs no filter, since resizeEvent reads the event directly.
    // The filter is also not installed again on the same window.
    if (top == this || top == watchedWindow)
        return;
    // The pointer turns null by itself if the old window has been destroyed.
    if (watchedWindow)
        watchedWindow->removeEventFilter(this);
    watchedWindow = top;
    top->installEventFilter(this);
}

bool VCentralWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A resize the window system sends (the user dragged the frame, maximised the window) is
    // spontaneous; one the program makes (a layout, a resolution set or undone) is not. The
    // window's layout resizes this widget while the event is delivered.
    if (watched == watchedWindow && event->type() == QEvent::Resize && event->spontaneous()) {
        // The filter runs before the window handles the event, so the flag is already up when the
        // layout resizes this widget. The zero timer lowers it once control is back in the event
        // loop, after that layout, and is dropped if this widget is destroyed first.
        windowResizedByUser = true;
        QTimer::singleShot(0, this, [this] { windowResizedByUser = false; });
    }
    return QWidget::eventFilter(watched, event);
}

void VCentralWidget::recordResize(int oldWidth, int oldHeight)
{
    // Consecutive resizes coalesce into one step (the stack merges a resolution change
    // into the one below it).
    VUndo* undo = context->undo();
    if (!undo || !resizesRecorded)
        return;
    // The size from before the resize is what gets stored.
    undo->pushResolution(oldWidth, oldHeight);
}

void VCentralWidget::showSceneInPlace(int width, int height)
{
    if (context->fullScreen() || context->resolutionLocked()) {
        setImageSize(width, height, false);
        return;
    }
    // The given size is not used here; the view takes its size from this widget.
    layoutView();
}

QSize VCentralWidget::layoutView()
{
    VRenderContext* render = context->renderContext();
    const int w = width();
    const int h = height();
    int targetWidth = w;
    int targetHeight = h;
    if (context->fullScreen() || context->resolutionLocked()) {
        targetWidth = render ? render->realtimeWidth() : 0;
        targetHeight = render ? render->realtimeHeight() : 0;
        setMinimumSize(targetWidth, targetHeight);
    } else {
        setMinimumSize(0, 0);
        // The ratio is height divided by width. In a widget of 1600 x 1000, a ratio of 0.5 allows
        // a height of 800, so the height is cut and the view sits 100 down. A ratio of 0.75 would
        // need 1200, so the width is cut to 1333 instead. A ratio of zero or less is ignored,
        // which also avoids dividing by zero.
        const double ratio = context->aspectRatio();
        if (context->keepAspect() && ratio > 0.0) {
            if (h > w * ratio)
                targetHeight = int(w * ratio);
            else
                targetWidth = int(h / ratio);
        }
    }
    view->move(int((w - targetWidth) * 0.5), int((h - targetHeight) * 0.5));
    view->resize(targetWidth, targetHeight);
    scene->setSceneSize(targetWidth, targetHeight);
    return {targetWidth, targetHeight};
}

void VCentralWidget::resizeEvent(QResizeEvent* event)
{
    VRenderContext* render = context->renderContext();
    // Read before layoutView, which changes the scene size and with it the realtime resolution;
    // afterwards the old size would be lost.
    const int oldWidth = render ? render->realtimeWidth() : 0;
    const int oldHeight = render ? render->realtimeHeight() : 0;
    const QSize target = layoutView();
    // As a window, this widget gets the window system's resize itself. As a child it is resized by
    // the layout, so the flag set in eventFilter has to tell.
    const bool byUser = isWindow() ? event->spontaneous() : windowResizedByUser;
    // A user resize that leaves the view's size as it was, as when only the free space around a
    // locked view changes, makes no undo step.
    if (byUser && (target.width() != oldWidth || target.height() != oldHeight))
        recordResize(oldWidth, oldHeight);
}

bool VCentralWidget::event(QEvent* event)
{
    // QWidget has no handler of its own for gestures, so they are picked out here.
    if (event->type() == QEvent::Gesture)
        return gestureEvent(static_cast<QGestureEvent*>(event));
    return QWidget::event(event);
}

bool VCentralWidget::gestureEvent(QGestureEvent* event)
{
    // A swipe is consumed without action, even if a pan comes in the same event. A pan in turn
    // takes precedence over a pinch.
    if (event->gesture(Qt::SwipeGesture))
        return true;
    if (auto* pan = static_cast<QPanGesture*>(event->gesture(Qt::PanGesture)))
        scene->panGesture(pan);
    else if (auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture)))
        scene->pinchGesture(pinch);
    return true;
}

bool VCentralWidget::insideView(const QPoint& position) const
{
    // The position is in this widget's coordinates and is moved into the view's first: with the
    // view at (200, 100), the point (250, 120) becomes (50, 20).
    return view->rect().contains(view->mapFrom(this, position));
}

void VCentralWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (!insideView(event->position().toPoint())) {
        event->setAccepted(false);
        return;
    }
    // Whether the drag is accepted is left to the receivers of the signal.
    emit dragEnter(event, view);
}

void VCentralWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (!insideView(event->position().toPoint())) {
        event->setAccepted(false);
        return;
    }
    emit dragMove(event, view);
}

void VCentralWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    // A leave event carries no position, so it is passed on without the inside test.
    emit dragLeave(event, view);
}

void VCentralWidget::dropEvent(QDropEvent* event)
{
    if (!insideView(event->position().toPoint())) {
        event->setAccepted(false);
        return;
    }
    emit drop(event, view);
}
