// Edits a light's power with its unit (watt or lumen). Changing the unit flips only the
// unit flag; the number stays as it is.
#pragma once
#include "VShaderParameterList.h"

#include <QWidget>

class QComboBox;
class VDoubleSliderEdit;

class VLightIntensityWidget : public QWidget
{
    Q_OBJECT
  public:
    explicit VLightIntensityWidget(const VShaderParameterList& parameters, QWidget* parent = nullptr);

    QComboBox* unitBox() const { return m_unit; }
    VDoubleSliderEdit* powerEdit() const { return m_powerEdit; }

  signals:
    void valueUpdated();

  public slots:
    void lumenChanged(int index);

  private:
    tvkShader_edit_parm* m_power = nullptr;
    tvkShader_edit_parm* m_lumen = nullptr;
    QComboBox* m_unit = nullptr;
    VDoubleSliderEdit* m_powerEdit = nullptr;
};
