// A check box bound to a caller's bool: a user toggle writes the bool, then emits
// valueUpdated(); updateValue() shows the bool again without emitting.
#pragma once
#include <QCheckBox>

class VCheckBox : public QCheckBox
{
    Q_OBJECT
  public:
    VCheckBox(const QString& label, bool* value, QWidget* parent = nullptr);

  public slots:
    void updateValue();

  signals:
    void valueUpdated();

  private:
    bool m_ownValue = false;
    bool* m_value;
};
