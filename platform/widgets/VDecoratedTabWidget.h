// A tab widget with a tab bar of the caller's choice. A bar that shares the widget's width out
// among its tabs (it offers setTabWidgetWidth) is told the width before each resize, and the
// widget's own size hint is measured with the bar at its natural size, so a layout around the
// widget never asks for the width the tabs were spread over.
#pragma once
#include <QResizeEvent>
#include <QTabWidget>

template <typename TabBar> class VDecoratedTabWidget : public QTabWidget
{
    static constexpr bool sharesWidth = requires(TabBar * b)
    {
        b->setTabWidgetWidth(0, false);
        b->tabWidgetWidth();
    };

  public:
    explicit VDecoratedTabWidget(QWidget* parent = nullptr) : QTabWidget(parent), bar(new TabBar)
    {
        setTabBar(bar);
    }

    TabBar* decoratedTabBar() const { return bar; }

    QSize sizeHint() const override
    {
        if constexpr (sharesWidth) {
            const int spread = bar->tabWidgetWidth();
            bar->setTabWidgetWidth(0, false);
            const QSize hint = QTabWidget::sizeHint();
            bar->setTabWidgetWidth(spread, false);
            return hint;
        } else {
            return QTabWidget::sizeHint();
        }
    }

  protected:
    void resizeEvent(QResizeEvent* event) override
    {
        if constexpr (sharesWidth)
            bar->setTabWidgetWidth(event->size().width());
        QTabWidget::resizeEvent(event);
    }

  private:
    TabBar* bar;
};
