// A combo box for the ease of an animation step. While the list is open the chosen and
// the highlighted item preview their curve with a sliding picture.
#pragma once
#include "VEase.h"

#include <QComboBox>
#include <QTimer>

class VEaseChooserItemDelegate;

class VEaseChooser : public QComboBox
{
    Q_OBJECT
  public:
    explicit VEaseChooser(QWidget* parent = nullptr);

    void setEase(int kind);
    VEaseChooserItemDelegate* itemDelegateOfList() const { return m_delegate; }
    QTimer* previewTimer() { return &m_timer; }

    // One preview step and the bounds of the phase's cycle.
    static constexpr double kPhaseStep = 0.012;
    static constexpr double kPhaseStart = -0.2;
    static constexpr double kPhaseEnd = 1.2;

  signals:
    void easeChanged(VEase::Kind kind);

  public slots:
    void onTimeout();
    void onChanged();
    void onSelected(int index);

  private:
    VEaseChooserItemDelegate* m_delegate;
    QTimer m_timer;
};
