// The header of the timeline tree: its first section heads the name column (the tree writes the
// current time there), its second is the time ruler with second and frame ticks, the current
// time and the work-area markers. Pressing on the ruler moves the current time or drags a
// work-area marker; the few pixels around the border between the sections resize the name
// column.
#pragma once
#include <QHeaderView>

class QLabel;
class VTimelineContext;

class VTimelineTreeHeaderView : public QHeaderView
{
    Q_OBJECT

  public:
    enum DragMode : int { NoDrag = 0, WorkAreaStartDrag = 1, WorkAreaEndDrag = 2, CurrentTimeDrag = 3 };

    explicit VTimelineTreeHeaderView(VTimelineContext* context);
    ~VTimelineTreeHeaderView() override;

    int dragMode() const { return mode; }
    QWidget* tipWindow() const { return tip; }
    QLabel* tipLabel() const { return label; }
    // Fills the work-area tip and shows it beside the pointer.
    void showWorkAreaTip();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

  private slots:
    void onSectionResized(int logicalIndex, int oldSize, int newSize);

  private:
    // Pixels from the left edge of the ruler section.
    int rulerX(const QMouseEvent* event) const;
    // The frame time under the pointer.
    float snappedTimeAt(int rulerPixel) const;
    void paintTicks(QPainter& painter) const;
    void paintLabels(QPainter& painter) const;
    void paintWorkArea(QPainter& painter, int height) const;

    VTimelineContext* context;
    bool pressed = true;
    int mode = NoDrag;
    QWidget* tip = nullptr;
    QLabel* label = nullptr;
};
