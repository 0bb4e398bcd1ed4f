// A number field bound to a caller's float: a committed typed value is clamped to
// min..max, written, then valueUpdated() is emitted; updateValue() never emits.
#pragma once
#include <QLineEdit>

class VDoubleEdit : public QLineEdit
{
    Q_OBJECT
  public:
    VDoubleEdit(QWidget* parent, double min, double max, float* value);

    void setDecimals(int decimals);

  public slots:
    void updateValue();

  signals:
    void valueUpdated();

  private:
    void commit();

    float m_ownValue = 0.0f;
    float* m_value;
    double m_min, m_max;
    int m_decimals = 2;
    QString m_shownText;
};
