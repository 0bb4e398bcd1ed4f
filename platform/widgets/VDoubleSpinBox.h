// A double spin box that reports one valueChanged(double) per committed entry, not per
// keystroke, so each typed number is one edit.
#pragma once
#include <QDoubleSpinBox>

class VDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
  public:
    explicit VDoubleSpinBox(QWidget* parent = nullptr);
};
