// The timeline dock; the timeline issue fills it.
#pragma once
#include <QDockWidget>

class VContext;

class VTimelineWindow : public QDockWidget
{
    Q_OBJECT

  public:
    VTimelineWindow(VContext* context, QWidget* parent = nullptr) : QDockWidget(parent), context(context) {}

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
};
