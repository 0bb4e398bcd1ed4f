// The central widget of the main window: the frame that holds the realtime view (a graphics
// view over an OpenGL viewport showing the realtime scene), keeps it at the realtime
// resolution or fits it to the window, reads the shown frame back for screenshots, and
// carries the twelve application-wide brightness and gamma shortcuts.
#pragma once
#include <QByteArray>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QGestureEvent;
class QGraphicsView;
class QOpenGLWidget;
class VContext;
class VRealtimeScene;

// Shades the widget's window colour in every colour group by the level (-3 lightest .. 3 darkest).
void set_background_shade(QWidget* widget, int level);

class VCentralWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit VCentralWidget(VContext* context, QWidget* parent = nullptr);
    ~VCentralWidget() override;

    void closeWelcomeWidget();
    // The shown realtime frame encoded in the format ("PNG", "JPG", ...), scaled to fit inside
    // the size unless it has a negative side; false when no frame can be read.
    bool grabImage(QByteArray& bytes, const QSize& size, const char* format);
    // Shows the view at width x height; the widget itself grows when that does not fit or
    // when forced.
    void setImageSize(int width, int height, bool force);
    // A scene opened in a window the user has arranged: the window keeps its size. A scene that
    // locks its resolution shows at width x height; any other view fills this widget (keeping
    // the aspect ratio when asked) and the realtime resolution follows.
    void showSceneInPlace(int width, int height);
    QSize sizeHint() const override;
    // Off while an undo step restores the size: that resize is the undo, not a new step.
    // Only resizes the user makes with the window's frame are recorded at all: the layout's
    // (docks, panels, tool bars) are not the user's steps, and a resolution the program sets
    // records its own step.
    void setResizesRecorded(bool on) { resizesRecorded = on; }

    VRealtimeScene* realtimeScene() const { return scene; }
    QGraphicsView* graphicsView() const { return view; }
    QOpenGLWidget* glViewport() const { return glWidget; }

  public slots:
    // Locked: the widget cannot shrink below the realtime resolution.
    void lockResolution(bool locked);
    void envBrightnessLargeUpAction();
    void envBrightnessLargeDownAction();
    void envBrightnessSmallUpAction();
    void envBrightnessSmallDownAction();
    void brightnessLargeUpAction();
    void brightnessLargeDownAction();
    void brightnessSmallUpAction();
    void brightnessSmallDownAction();
    void gammaLargeUpAction();
    void gammaLargeDownAction();
    void gammaSmallUpAction();
    void gammaSmallDownAction();

  signals:
    void dragEnter(QDragEnterEvent* event, QWidget* view);
    void dragMove(QDragMoveEvent* event, QWidget* view);
    void dragLeave(QDragLeaveEvent* event, QWidget* view);
    void drop(QDropEvent* event, QWidget* view);
    void openClicked();
    void importClicked();
    void openBIP(const QString& path);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void createShortcuts();
    bool gestureEvent(QGestureEvent* event);
    void scaleEnvironmentBrightness(float factor);
    void scaleImageBrightness(float factor);
    void scaleImageGamma(float factor);
    bool insideView(const QPoint& position) const;
    void watchWindow();
    void recordResize(int oldWidth, int oldHeight);
    // Places the view in this widget: the realtime resolution when it is locked, else the
    // widget's size (within the aspect ratio when kept). Returns the view's size.
    QSize layoutView();

    VContext* context;
    QOpenGLWidget* glWidget = nullptr;
    QGraphicsView* view = nullptr;
    VRealtimeScene* scene = nullptr;
    QObject* arrowKeyGuard = nullptr;
    bool resizesRecorded = true;
    // The top-level window whose resizes by the window system are the user's.
    QPointer<QWidget> watchedWindow;
    // Set while the window system's resize of the window is being laid out.
    bool windowResizedByUser = false;
};
