// A tab bar that gives all tabs one width: the tab widget's width shared out, but never
// less than the widest tab needs. Its minimum width is that need times the tab count.
//
// The tabs' own size hints ask only for that minimum; the bar spreads them over the tab
// widget's width when it lays them out. What a layout around the tab widget may ask for is
// therefore the minimum, never the width the widget has now: a hint that followed the
// current width would grow a dock a little more at every relayout.
#pragma once
#include <QTabBar>

class VEqualSizeTabBar : public QTabBar
{
    Q_OBJECT
  public:
    explicit VEqualSizeTabBar(QWidget* parent = nullptr);

    // The width to spread the tabs over (the tab widget's, told before each of its resizes);
    // 0 for none. A change asks for a new layout unless `relayout` is false.
    void setTabWidgetWidth(int width, bool relayout = true);
    int tabWidgetWidth() const { return m_tabWidgetWidth; }
    int minimumTabWidth() const;
    // The bar with every tab at the minimum width.
    QSize naturalSizeHint() const;
    // The natural size widened to the tab widget's width.
    QSize sizeHint() const override;

  protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void tabLayoutChange() override;
    void changeEvent(QEvent* event) override;

  private:
    void updateMinimumWidth();

    int m_tabWidgetWidth = 0;
};
