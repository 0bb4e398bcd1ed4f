// Edits a roughness entry, shown as gloss (0..100) when the configuration asks for it,
// with an optional integer companion (a sample count, for example) behind a flip label.
#pragma once
#include "VShaderParameterList.h"

#include <QWidget>

class VDoubleSliderEdit;
class VIntegerSliderEdit;
class VFlipLabel;

class VRoughnessWidget : public QWidget
{
    Q_OBJECT
  public:
    VRoughnessWidget(const VShaderParameterList& parameters, bool alwaysRoughness, QWidget* parent = nullptr);

    bool glossMode() const { return m_glossMode; }
    float gloss() const { return m_gloss; }
    VDoubleSliderEdit* mainEdit() const { return m_mainEdit; }
    VIntegerSliderEdit* integerEdit() const { return m_integerEdit; }
    VFlipLabel* flipLabel() const { return m_flipLabel; }
    QWidget* integerPart() const { return m_integerPart; }
    QString title() const { return m_title; }

    // The gloss view of a roughness entry's name.
    static QString glossTitle(const QString& roughnessName);

  signals:
    void valueUpdated();

  public slots:
    void roughnessUpdated();
    void widgetFlip();

  private:
    void scan(const VShaderParameterList& parameters);
    void buildMainEdit();
    void buildIntegerPart();

    bool m_useGloss = false;
    bool m_glossMode = false;
    tvkShader_edit_parm* m_roughness = nullptr;
    tvkShader_edit_parm* m_integer = nullptr;
    QString m_title;
    QString m_integerTitle;
    float m_gloss = 0.0f;
    VDoubleSliderEdit* m_mainEdit = nullptr;
    VIntegerSliderEdit* m_integerEdit = nullptr;
    VFlipLabel* m_flipLabel = nullptr;
    QWidget* m_mainPart = nullptr;
    QWidget* m_integerPart = nullptr;
};
