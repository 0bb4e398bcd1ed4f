// A combo box that leaves the mouse wheel to its parent, so that turning the wheel over a
// page full of boxes scrolls the page instead of changing a choice.
#pragma once
#include <QComboBox>

class VComboBox : public QComboBox
{
    Q_OBJECT
  public:
    explicit VComboBox(QWidget* parent = nullptr);

  protected:
    void wheelEvent(QWheelEvent* event) override;
};
