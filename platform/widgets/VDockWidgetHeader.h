// The header of a VDockWidget: group name, header title, and buttons to float (or dock
// again) and to close. A double-click on the header of a floating dock asks for docking.
#pragma once
#include <QWidget>

class QLabel;
class QToolButton;

class VDockWidgetHeader : public QWidget
{
    Q_OBJECT
  public:
    explicit VDockWidgetHeader(QWidget* parent = nullptr);

    void setGroupName(const QString& name);
    void setTitle(const QString& title);
    void setFloating(bool floating);

  signals:
    void floatClicked();
    void dockRequested();
    void closeClicked();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QLabel* m_group;
    QLabel* m_title;
    QToolButton* m_float;
    QToolButton* m_close;
    bool m_floating = false;
};
