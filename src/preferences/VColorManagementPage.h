// The "Color Management" page: gamma correction of colour dialogs and the colour library,
// and the display profile with its on/off switch.
#pragma once
#include "VPreferencesPage.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;

class VColorManagementPage : public VPreferencesPage
{
    Q_OBJECT

  public:
    explicit VColorManagementPage(VContext* context);

    void apply() override;
    QString name() const override { return tr("Color Management"); }

  public slots:
    void fileBrowseClicked();

  private:
    void showStatus(const QString& path);

    QCheckBox* dialogGammaBox = nullptr;
    QCheckBox* libraryGammaBox = nullptr;
    QGroupBox* managementGroup = nullptr;
    QLineEdit* profileEdit = nullptr;
    QPlainTextEdit* statusBox = nullptr;
};
