// A tab widget with a tab bar of the caller's choice. A bar that shares the widget's width out
// among its tabs (it offers setTabWidgetWidth) is told the width before each resize.
#pragma once
#include <QResizeEvent>
#include <QTabWidget>

template <typename TabBar> class VDecoratedTabWidget : public QTabWidget
{
  public:
    explicit VDecoratedTabWidget(QWidget* parent = nullptr) : QTabWidget(parent), bar(new TabBar)
    {
        setTabBar(bar);
    }

    TabBar* decoratedTabBar() const { return bar; }

  protected:
    void resizeEvent(QResizeEvent* event) override
    {
        if constexpr (requires(TabBar * b) { b->setTabWidgetWidth(0); })
            bar->setTabWidgetWidth(event->size().width());
        QTabWidget::resizeEvent(event);
    }

  private:
    TabBar* bar;
};
