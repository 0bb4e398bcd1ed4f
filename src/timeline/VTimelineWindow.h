// The timeline dock: for now it holds the timeline tree with its ruler and bars.
#pragma once
#include <QDockWidget>

class VContext;
class VTimelineTree;

class VTimelineWindow : public QDockWidget
{
    Q_OBJECT

  public:
    VTimelineWindow(VContext* context, QWidget* parent = nullptr);

    // Null while the context has no timeline.
    VTimelineTree* timelineTree() const { return tree; }

    void loadGeometry() {}

  public slots:
    // Shows the dock and announces it.
    void open()
    {
        QDockWidget::show();
        emit opened();
    }
    void show() { QDockWidget::show(); }

  signals:
    void opened();
    void closed();
    void forceDocking();

  private:
    VContext* context;
    VTimelineTree* tree = nullptr;
};
