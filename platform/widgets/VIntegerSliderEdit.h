// A labelled slider with a number field, bound to an int the caller owns; the integer
// twin of VDoubleSliderEdit with the same two ranges and emission rules.
// valueUpdated() follows every user change, also each step of a drag; sliderReleased()
// marks a finished slider change (drag released, or a key, wheel or groove step);
// editUpdated() follows a committed typed value.
#pragma once
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QSlider;

class VIntegerSliderEdit : public QWidget
{
    Q_OBJECT
  public:
    VIntegerSliderEdit(const QString& label, int sliderMin, int sliderMax, int* value, int typedMin,
                       int typedMax, QWidget* parent = nullptr);
    VIntegerSliderEdit(QWidget* labelWidget, int sliderMin, int sliderMax, int* value, int typedMin,
                       int typedMax, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    int value() const { return *m_value; }
    // New slider and typed ranges; the value is shown again, not changed.
    void setRanges(int sliderMin, int sliderMax, int typedMin, int typedMax);

  public slots:
    void updateValue();
    void updateValue(int value);

  signals:
    void valueUpdated();
    void sliderReleased();
    void editUpdated();

  private:
    void build(QWidget* labelWidget, const QString& label);
    void showValue();
    void onSliderChanged(int position);
    void onSliderReleased();
    void onEditingFinished();

    QLabel* m_label = nullptr;
    QSlider* m_slider = nullptr;
    QLineEdit* m_edit = nullptr;
    int m_ownValue = 0;
    int* m_value;
    int m_sliderMin, m_sliderMax;
    int m_typedMin, m_typedMax;
    QString m_shownText;
    bool m_changedDuringDrag = false;
};
