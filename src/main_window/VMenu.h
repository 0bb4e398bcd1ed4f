// A menu that reports the entry the pointer rests on and when the pointer leaves the entries,
// so that its owner can show a tooltip of its own for an entry and take it away again.
#pragma once
#include <QMenu>

class VMenu : public QMenu
{
    Q_OBJECT

  public:
    explicit VMenu(const QString& title, QWidget* parent = nullptr);

  signals:
    void showTooltip(QAction* action);
    void hideTooltip();

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // The entry last reported with showTooltip; not owned.
    QAction* hoveredAction = nullptr;
};
