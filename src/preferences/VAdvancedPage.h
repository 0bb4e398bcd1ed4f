// The "Advanced" page: realtime and material options (two of them live in the render
// engine), the LiveLink listener, the network proxy and the log.
#pragma once
#include "VPreferencesPage.h"
#include "tvkRT_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

class VAdvancedPage : public VPreferencesPage
{
    Q_OBJECT

  public:
    explicit VAdvancedPage(VContext* context);

    void apply() override;
    QString name() const override { return tr("Advanced"); }

    // The per-user LiveLink port the listener reads ("LiveLinkPort", 3141 when absent).
    static int liveLinkPort();
    static void storeLiveLinkPort(int port);

  public slots:
    void on_proxy_type(int sel);
    void on_proxy_auth_change();

  private:
    QWidget* buildAdvancedGroup();
    QWidget* buildLiveLinkGroup();
    QWidget* buildNetworkGroup();
    QWidget* buildLogGroup();
    void readEngineSettings();

    tvkRT_settings engineSettings;
    QCheckBox* fastUpdatesBox = nullptr;
    QCheckBox* graphicsEffectsBox = nullptr;
    QCheckBox* glossBox = nullptr;
    QCheckBox* linkMaterialsBox = nullptr;
    QCheckBox* orderingBox = nullptr;
    QLineEdit* memoryEdit = nullptr;
    QCheckBox* liveLinkBox = nullptr;
    QLineEdit* liveLinkPortEdit = nullptr;
    QComboBox* proxyCombo = nullptr;
    QLineEdit* proxyHostEdit = nullptr;
    QLineEdit* proxyPortEdit = nullptr;
    QCheckBox* proxyAuthBox = nullptr;
    QLineEdit* proxyUserEdit = nullptr;
    QLineEdit* proxyPasswordEdit = nullptr;
    QComboBox* thresholdCombo = nullptr;
    QCheckBox* showCriticalBox = nullptr;
    QSpinBox* historySpin = nullptr;
};
