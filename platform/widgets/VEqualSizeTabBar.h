// A tab bar that gives all tabs one width: the tab widget's width shared out, but never
// less than the widest tab needs. Its minimum width is that need times the tab count.
#pragma once
#include <QTabBar>

class VEqualSizeTabBar : public QTabBar
{
    Q_OBJECT
  public:
    explicit VEqualSizeTabBar(QWidget* parent = nullptr);

    // Called by the tab widget before each resize.
    void setTabWidgetWidth(int width);
    int minimumTabWidth() const;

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
