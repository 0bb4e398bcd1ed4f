// The bar of one timeline row on the time axis: a bar for an animation or folder, a circle for
// an instantaneous event (a camera switch). Its edges and body are dragged with the mouse: the
// other selected bars follow, times snap to frames (to whole seconds with Shift), the axis
// scrolls when the pointer reaches the column's edge, and a tip beside the pointer shows the
// times. The bar does the moving; drags record no undo.
#pragma once
#include <QWidget>

class QLabel;
class QTreeView;
class VTimeline;
class VTimelineContext;

class VTimelineEditor : public QWidget
{
    Q_OBJECT

  public:
    enum DragMode : int { NoDrag = 0, StartEdgeDrag = 1, EndEdgeDrag = 2, MoveDrag = 3 };

    VTimelineEditor(QTreeView* tree, VTimeline* bar, VTimelineContext* context);
    ~VTimelineEditor() override;

    VTimeline* timeline() const { return bar; }
    int dragMode() const { return mode; }
    bool isDragging() const { return dragging; }
    QLabel* tipLabel() const { return label; }
    QWidget* tipWindow() const { return tip; }
    void paintBar(QPainter& painter, const QRect& rect);
    void showTip();

  signals:
    void editingFinished();

  public slots:
    void timelineUpdated(VTimeline* updated);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void hover(int x);
    // Scrolls the axis when x lies in a margin of the bar column.
    void autoScroll(int x);
    void dragStartEdge(float snapped, bool multi);
    void dragEndEdge(float snapped, bool multi);
    void dragMove(float unsnapped, float snapped, bool multi);
    void moveSelection(float delta);
    bool isSelected() const;
    void paintInstant(QPainter& painter, const QColor& color, int bx, bool selected);
    void paintDuration(QPainter& painter, const QRect& rect, const QColor& color, int bx, bool selected);

    VTimelineContext* context;
    VTimeline* bar;
    bool dragging = false;
    int pressX = 0;
    float pressTime = 0.0f;
    int mode = NoDrag;
    QWidget* tip = nullptr;
    QLabel* label = nullptr;
    QTreeView* tree;
    int barHeight = 0;
};
