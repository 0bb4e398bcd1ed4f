// A colour-channel slider with a spin box: the groove shows the channel's gradient over
// the base colour. Modes: 0 red, 1 green, 2 blue, 5 value (0 to 255); 3 hue (0 to 360
// degrees); 4 saturation (0 to 100 percent). valueChanged(int) follows every change,
// setValue() included, as a QSlider's does.
#pragma once
#include <QColor>
#include <QWidget>

class QLabel;
class QSlider;
class QSpinBox;

class VColorSliderEdit : public QWidget
{
    Q_OBJECT
  public:
    enum Mode { Red = 0, Green = 1, Blue = 2, Hue = 3, Saturation = 4, Value = 5 };

    VColorSliderEdit(int mode, const QColor& baseColor, QWidget* parent = nullptr);

    int value() const;
    int mode() const { return m_mode; }
    void setBaseColor(const QColor& color);
    void setLabel(const QString& text);

  public slots:
    void setValue(int value);

  signals:
    void valueChanged(int value);

  private:
    void paintGroove();
    QColor colorAt(int value) const;

    int m_mode;
    QColor m_base;
    QLabel* m_label;
    QSlider* m_slider;
    QSpinBox* m_spin;
};
