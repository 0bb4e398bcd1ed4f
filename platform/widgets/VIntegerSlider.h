// A horizontal slider keeping a caller's int equal to its value after every change of
// any origin (user, setValue, setRange clamps, the step slots), which all emit
// valueChanged(int); updateValue() re-reads the int without emitting.
#pragma once
#include <QSlider>

class VIntegerSlider : public QSlider
{
    Q_OBJECT
  public:
    VIntegerSlider(QWidget* parent, int min, int max, int* value);

  public slots:
    void singleStepDecrease();
    void singleStepIncrease();
    void updateValue();

  private:
    int m_ownValue = 0;
    int* m_value;
};
