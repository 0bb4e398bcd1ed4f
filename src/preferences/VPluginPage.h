// The "Plugins" page: every plug-in the host knows, with a check box for its enabled state,
// the selected plug-in's details and its own settings dialog. Switches act at once.
#pragma once
#include "VPreferencesPage.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class VPlugin;
class VPluginContext;

class VPluginPage : public VPreferencesPage
{
    Q_OBJECT

  public:
    explicit VPluginPage(VContext* context);

    void apply() override {}
    QString name() const override { return tr("Plugins"); }

    // Lets the host scan again and lists every plug-in, enabled or not.
    void refreshList();

    QListWidget* pluginList() const { return list; }

  public slots:
    void onPluginSelected(QListWidgetItem* current, QListWidgetItem* previous);
    void onPluginClicked(QListWidgetItem* item);
    void onPluginSettingsClicked();

  private:
    void buildDetails();
    void showDetails(VPlugin* plugin);
    VPluginContext* host() const;

    QListWidget* list = nullptr;
    QGroupBox* details = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* idLabel = nullptr;
    QLabel* typeLabel = nullptr;
    QLabel* capabilitiesLabel = nullptr;
    QLabel* descriptionLabel = nullptr;
    QLabel* fileLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* settingsButton = nullptr;
    VPlugin* selected = nullptr;
};
