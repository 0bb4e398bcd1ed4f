// The header label of a collapsible group: an arrow (right when closed, down when
// open) before the title. It is made closed; the owner opens and closes it as its
// group shows and hides, and listens to clicked().
#pragma once
#include <QLabel>

class VFlipLabel : public QLabel
{
    Q_OBJECT
  public:
    explicit VFlipLabel(const QString& title, QWidget* parent = nullptr);

    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    void setTitle(const QString& title);
    QString title() const { return m_title; }

  signals:
    void clicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void showTitle();

    QString m_title;
    bool m_open = false;
    bool m_pressed = false;
};
