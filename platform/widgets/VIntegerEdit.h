// A number field bound to a caller's int: it takes an optional sign and digits, and a
// committed value is clamped to min..max, written, then valueUpdated() is emitted;
// updateValue() never emits.
#pragma once
#include <QLineEdit>

class VIntegerEdit : public QLineEdit
{
    Q_OBJECT
  public:
    VIntegerEdit(QWidget* parent, int min, int max, int* value);

  public slots:
    void updateValue();

  signals:
    void valueUpdated();

  private:
    void commit();

    int m_ownValue = 0;
    int* m_value;
    int m_min, m_max;
    QString m_shownText;
};
