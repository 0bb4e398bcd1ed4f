// The "General" page: start-up, updates, realtime pause, screenshots, the material
// environment image, backup versions, and the cloud-sharing service's controls (which act
// at once).
#pragma once
#include "VPreferencesPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class VLoftBayService;

// The widget pointers are set by the build functions that the constructor runs, so they are null
// only during construction; Qt's parent-child ownership deletes the widgets.
class VGeneralPage : public VPreferencesPage
{
    Q_OBJECT

  public:
    explicit VGeneralPage(VContext* context);

    void apply() override;
    QString name() const override { return tr("General"); }

    // The pause item for a stored number of seconds (ranges, not exact values).
    static int pauseIndexFor(int seconds);

  public slots:
    // The constructor also calls this once, to give the slider the range of the stored format.
    void formatActivated(const QString& text);
    void compressionSliderChanged(int value);
    void compressionEditChanged();
    void fileBrowseClicked();
    void onLoftBayImportChanged(int state);
    void onLoftBayLogoutClicked();
    void onLoftBayClearCache();
    void onLoftBayClearGeneralCache();
    void onLoftBayClearAppCache();
    void onLoftBayMaxCacheChanged(int index);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* buildGeneralGroup();
    QWidget* buildScreenshotGroup();
    QWidget* buildEnvironmentGroup();
    QWidget* buildBackupGroup();
    QWidget* buildCloudGroup();
    // Does nothing when service() returns null.
    void refreshCloud();
    // `kind` is 0 for everything, 1 for the general and 2 for the application cache.
    void clearCloudCache(int kind);
    VLoftBayService* service() const;
    void setSliderSilently(int value);

    QCheckBox* welcomeBox = nullptr;
    QCheckBox* aspectBox = nullptr;
    QCheckBox* autoUpdateBox = nullptr;
    QComboBox* pauseCombo = nullptr;
    QComboBox* formatCombo = nullptr;
    // Runs from 0 to 100 for JPEG and from 0 to 10 for PNG; its maximum tells the slots which
    // scale is in use.
    QSlider* qualitySlider = nullptr;
    // Holds the quality on the 0 to 100 scale for both formats; apply() reads this and not the
    // slider.
    QLineEdit* qualityEdit = nullptr;
    QCheckBox* promptBox = nullptr;
    QCheckBox* cameraBox = nullptr;
    QLineEdit* environmentEdit = nullptr;
    QCheckBox* backupBox = nullptr;
    QSpinBox* backupDepth = nullptr;
    QLabel* loginLabel = nullptr;
    QPushButton* logoutButton = nullptr;
    QCheckBox* notifyStartBox = nullptr;
    QCheckBox* notifyFinishBox = nullptr;
    QLabel* cacheLabel = nullptr;
    QComboBox* cacheLimitCombo = nullptr;
};
