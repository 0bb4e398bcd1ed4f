// A horizontal slider over a double range, keeping a caller's float equal to its value.
// valueUpdated() follows user changes only; updateValue() and setRange() never emit,
// so a caller may refresh the slider from inside its own change handler.
#pragma once
#include <QSlider>

class VDoubleSlider : public QSlider
{
    Q_OBJECT
  public:
    VDoubleSlider(QWidget* parent, double min, double max, float* value);

    // Clamps the bound float into the new range and writes it back.
    void setRange(double min, double max);
    float value() const { return *m_value; }
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }

  public slots:
    void updateValue();

  signals:
    void valueUpdated();

  private:
    void onPositionChanged(int position);
    int positionOf(double v) const;

    float m_ownValue = 0.0f;
    float* m_value;
    double m_min, m_max;
};
