// The job list of the queue page: a tree with a hover tool tip. Resting on an item for 200 ms
// asks for its tip, which is hidden again after 4 s, on empty space or when the pointer leaves.
#pragma once
#include <QTreeWidget>

class QTimer;

class VRenderQueueTreeWidget : public QTreeWidget
{
    Q_OBJECT

  public:
    // The timers are the widget's own unless given (tests fire them by hand).
    explicit VRenderQueueTreeWidget(QWidget* parent = nullptr, QTimer* showTimer = nullptr,
                                    QTimer* hideTimer = nullptr);
    ~VRenderQueueTreeWidget() override;

    QTreeWidgetItem* hoveredItem() const { return hovered; }
    // The hover step for the item under a point of the viewport.
    void hoverAt(const QPoint& position);

  signals:
    void showToolTip(QTreeWidgetItem* item);
    void hideToolTip();

  public slots:
    void showToolTipTimeout();

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    QTimer* showTimer;
    QTimer* hideTimer;
    QTreeWidgetItem* hovered = nullptr;
};
