// Shows a pixmap scaled to fit, aspect kept, centred; its size hint is the pixmap's.
#pragma once
#include <QPixmap>
#include <QWidget>

class VPixmapLabel : public QWidget
{
    Q_OBJECT
  public:
    explicit VPixmapLabel(const QPixmap& pixmap, QWidget* parent = nullptr);

    void setPixmap(const QPixmap& pixmap);
    QPixmap pixmap() const { return m_pixmap; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap m_pixmap;
};
