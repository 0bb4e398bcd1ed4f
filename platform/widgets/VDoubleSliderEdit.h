// A labelled slider with a number field, bound to a float the caller owns.
// The first range is the slider's, the second the range a typed value may take: a
// typed value is clamped to the typed range and may lie beyond the slider, which then
// pins at its nearer end. A user change writes the float first, then emits
// valueUpdated(); updateValue() never emits.
#pragma once
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QSlider;

class VDoubleSliderEdit : public QWidget
{
    Q_OBJECT
  public:
    VDoubleSliderEdit(const QString& label, double sliderMin, double sliderMax, float* value, float typedMin,
                      float typedMax, QWidget* parent = nullptr, QWidget* companion = nullptr);
    // The label widget (a flip label, for example) is taken into the row in place of a text.
    VDoubleSliderEdit(QWidget* labelWidget, double sliderMin, double sliderMax, float* value, float typedMin,
                      float typedMax, QWidget* parent = nullptr, QWidget* companion = nullptr);

    void setDecimals(int decimals);
    // false: the decimals count significant digits, for values spanning many magnitudes.
    void setDecimalsIsAbsolute(bool absolute);
    void setSuffix(const QString& suffix);
    void setLabel(const QString& text);
    float value() const { return *m_value; }

    // Widen the slider range around a shown value that lies beyond it.
    bool autoExtendRange = false;
    // Return to the slider range given at construction once the value is back inside it.
    bool autoShrinkRange = false;
    // Logarithmic slider mapping (positive slider ranges only).
    bool logScale = false;

  public slots:
    void updateValue();
    void updateValue(float value);

  signals:
    void valueUpdated();
    void sliderReleased();
    void editUpdated();

  private:
    void build(QWidget* labelWidget, const QString& label, QWidget* companion);
    void adaptSliderRange(float v);
    void showValue();
    void onSliderChanged(int position);
    void onSliderReleased();
    void onEditingFinished();
    int positionOf(double v) const;
    double valueAt(int position) const;
    bool usesLogScale() const;

    QLabel* m_label = nullptr;
    QSlider* m_slider = nullptr;
    QLineEdit* m_edit = nullptr;
    float m_ownValue = 0.0f;
    float* m_value;
    double m_sliderMin, m_sliderMax;
    const double m_initialSliderMin, m_initialSliderMax;
    float m_typedMin, m_typedMax;
    int m_decimals = 3;
    bool m_absoluteDecimals = true;
    QString m_suffix;
    QString m_shownText;
    bool m_changedDuringDrag = false;
};
