// The "Interface" page: language, theme (applied at once), background brightness, outline
// and camera options, two options that ask for a restart, and the 3D mouse.
#pragma once
#include "VPreferencesPage.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class VInterfacePage : public VPreferencesPage
{
    Q_OBJECT

  public:
    explicit VInterfacePage(VContext* context);

    void apply() override;
    QString name() const override { return tr("Interface"); }

    // Whether a 3D mouse is there (the current 3D-mouse device is open); tests replace the
    // probe, an empty one gives the question back to the device.
    static bool spaceNavigatorPresent();
    static void setSpaceNavigatorProbe(std::function<bool()> probe);

    const QString& pendingLanguage() const { return language; }

  public slots:
    void languageSelected(const QString& text);
    void themeSelected(int index);
    void outlineSelected(int index);

  private:
    QWidget* buildInterfaceGroup();
    QWidget* buildSpaceMouseGroup();
    void selectLanguage();

    float sensitivity = 0.5f;
    int outlineMode = 0;
    int outlineLimit = 1000000;
    QString language;

    QComboBox* languageCombo = nullptr;
    QComboBox* themeCombo = nullptr;
    QComboBox* brightnessCombo = nullptr;
    QComboBox* outlineCombo = nullptr;
    QLineEdit* outlineLimitEdit = nullptr;
    QLabel* trianglesLabel = nullptr;
    QCheckBox* outlinesBox = nullptr;
    QCheckBox* cpuOutlinesBox = nullptr;
    QCheckBox* oldPasteBox = nullptr;
    QCheckBox* undoCameraBox = nullptr;
    QCheckBox* reverseScrollBox = nullptr;
    QCheckBox* submenusBox = nullptr;
    QCheckBox* materialListBox = nullptr;
    QCheckBox* experimentalBox = nullptr;
    QGroupBox* spaceMouseGroup = nullptr;
    QCheckBox* majorAxisBox = nullptr;
    QCheckBox* invertBox = nullptr;
};
