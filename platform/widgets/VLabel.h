// A label that reports a left-button click (press and release inside) with click().
#pragma once
#include <QLabel>

class VLabel : public QLabel
{
    Q_OBJECT
  public:
    explicit VLabel(QWidget* parent = nullptr);
    explicit VLabel(const QString& text, QWidget* parent = nullptr);

  signals:
    void click();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool m_pressed = false;
};
