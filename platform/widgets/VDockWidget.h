// Base of the dock windows the main window arranges. It owns a header (group name,
// header title, float/dock and close buttons) and a contents widget for the caller's
// layout. opened() and closed() follow every show and hide that does not come from
// the window system, so a toolbar button bound to them stays in step however the dock
// was shown or hidden; forceDocking() asks the main window to dock a floating dock.
#pragma once
#include <QDockWidget>

class VDockWidgetHeader;

class VDockWidget : public QDockWidget
{
    Q_OBJECT
  public:
    explicit VDockWidget(const QString& title, QWidget* parent = nullptr);

    void setGroupName(const QString& name);
    QString groupName() const { return m_groupName; }
    void setHeaderTitle(const QString& title);
    QString headerTitle() const { return m_headerTitle; }
    QWidget* contentsWidget() const { return m_contents; }

  signals:
    void opened();
    void closed();
    void forceDocking();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    VDockWidgetHeader* m_header;
    QWidget* m_contents;
    QString m_groupName;
    QString m_headerTitle;
};
