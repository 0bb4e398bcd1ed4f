// A tab bar that shows each tab as icon only, text only, icon beside text or icon
// above text; the user picks the style from the bar's context menu. The current tab's
// icon is drawn in QIcon::Selected mode and the one under the mouse in QIcon::Active.
#pragma once
#include <QTabBar>

class VTextIconTabBar : public QTabBar
{
    Q_OBJECT
  public:
    enum Style { IconOnly = 0, TextOnly = 1, IconBesideText = 2, IconAboveText = 3 };

    explicit VTextIconTabBar(QWidget* parent = nullptr);

    // Sets the style without tabHeaderStyleUpdated(): callers restore a stored style.
    void setTabHeaderStyle(int style);
    int tabHeaderStyle() const { return m_style; }
    // What a pick in the context menu does: sets the style and announces a change.
    void chooseTabHeaderStyle(int style);

  signals:
    void tabHeaderStyleUpdated(int style);

  protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QIcon::Mode iconMode(int index) const;

    int m_style = IconAboveText;
    int m_hovered = -1;
};
