// The graphics scene of the realtime view: paints the ray-traced frame as its background,
// hosts the floating panels as proxy items, and routes the view's input to them first and
// then to the frame's input handling.
#pragma once
#include <QGraphicsScene>
#include <QString>

class QGraphicsProxyWidget;
class QOpenGLWidget;
class QPanGesture;
class QPinchGesture;
class VContext;
class VDoneControl;
class VMoveControl;
class VPerspectiveControl;
class VRealtimeImage;
class VRealtimeOverlay;
class VWebCrawler;
class VWelcomeWidget;

class VRealtimeScene : public QGraphicsScene
{
    Q_OBJECT

  public:
    VRealtimeScene(VContext* context, QWidget* parent);
    ~VRealtimeScene() override;

    void setSceneSize(int width, int height);
    QSize sceneSize() const { return {sceneWidth, sceneHeight}; }
    void closeWelcomeWidget();
    bool grabFrame(QByteArray& out, const QSize& size, const char* format);
    void panGesture(QPanGesture* gesture);
    void pinchGesture(QPinchGesture* gesture);

    VRealtimeImage* image() const { return realtimeImage; }
    VDoneControl* doneControl() const { return donePanel; }
    QGraphicsProxyWidget* doneProxy() const { return doneItem; }
    VMoveControl* moveControl() const { return movePanel; }
    QGraphicsProxyWidget* moveProxy() const { return moveItem; }
    VRealtimeOverlay* realtimeOverlay() const { return overlay; }
    VPerspectiveControl* perspectiveControl() const { return perspectivePanel; }
    QGraphicsProxyWidget* perspectiveProxy() const { return perspectiveItem; }
    VWelcomeWidget* welcomeWidget() const { return welcomePanel; }
    QGraphicsProxyWidget* welcomeProxy() const { return welcomeItem; }
    VWebCrawler* webCrawler() const { return crawler; }

  signals:
    void openClicked();
    void importClicked();
    void openBIP(const QString& path);

  public slots:
    void moveControlResized();
    void perspectiveControlResized();
    void doneControlResized();

  protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;

  private:
    // Places a panel's proxy centred above `below` pixels of other panels; the first time,
    // the proxy is shown and hidden once more so the embedded widget lays itself out.
    void placePanel(QGraphicsProxyWidget* proxy, int below, bool& firstPlacement);
    static int visibleHeight(const QGraphicsProxyWidget* proxy);
    QOpenGLWidget* viewWidget() const;
    void createWelcomePanel();
    // The welcome panel turns compact when the view is smaller than it, then closes.
    void fitWelcomePanel(int width, int height);
    void placeWelcomePanel();

    VContext* context;
    VRealtimeImage* realtimeImage = nullptr;
    VRealtimeOverlay* overlay = nullptr;
    VMoveControl* movePanel = nullptr;
    VDoneControl* donePanel = nullptr;
    VPerspectiveControl* perspectivePanel = nullptr;
    QGraphicsProxyWidget* moveItem = nullptr;
    QGraphicsProxyWidget* perspectiveItem = nullptr;
    QGraphicsProxyWidget* doneItem = nullptr;
    VWelcomeWidget* welcomePanel = nullptr;
    QGraphicsProxyWidget* welcomeItem = nullptr;
    VWebCrawler* crawler = nullptr;
    bool firstPaint = true;
    int sceneWidth = -1;
    int sceneHeight = -1;
};
