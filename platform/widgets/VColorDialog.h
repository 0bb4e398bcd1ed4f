// A colour picker over Qt's own (non-native) colour dialog. With own buttons it is a
// separate modal dialog read after Accepted; without, it is a plain child widget that
// embeds into another dialog. It can offer a colour-temperature slider (Kelvin).
#pragma once
#include <QDialog>

class QColorDialog;
class QSlider;
class QLabel;
class VColor;
Q_MOC_INCLUDE("VColor.h")

class VColorDialog : public QDialog
{
    Q_OBJECT
  public:
    // ownButtons: OK and Cancel of its own (a modal dialog); false: embeddable widget.
    // The two further options are reserved and have no effect.
    VColorDialog(const VColor& color, QWidget* parent, bool ownButtons, bool reserved1, bool reserved2);

    VColor currentColor() const;
    void setCurrentColor(const VColor& color);
    void setShowColorTemperature(bool show);

    // Approximate colour of a black body at the given temperature, 1000 to 40000 K.
    static QColor colorOfTemperature(int kelvin);

  signals:
    void currentColorChanged(const VColor& color);

  private:
    void applyTemperature(int kelvin);

    QColorDialog* m_picker;
    QWidget* m_temperatureRow;
    QSlider* m_temperature;
    QLabel* m_temperatureText;
};
