// A search field: placeholder "Search", a clear button, and a leading magnifier that
// pops up the caller's menu (filter choices) under the field.
#pragma once
#include <QLineEdit>
#include <QPointer>

class QMenu;

class VSearchLineEdit : public QLineEdit
{
    Q_OBJECT
  public:
    explicit VSearchLineEdit(QWidget* parent = nullptr);

    // Not owned.
    void setMenu(QMenu* menu);
    QMenu* menu() const;

  private:
    void popupMenu();

    QPointer<QMenu> m_menu;
};
