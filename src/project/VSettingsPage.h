// The Settings page of the project window: the realtime settings of the current render API
// (resolution and its presets, image brightness and gamma, ray bounces, shadows, global and
// ground illumination, caustics, motion blur, NURBS, performance or quality mode). The main
// window's Settings menu drives the same slots.
//
// Every edit follows one pattern: the controls write an edited copy of the settings, the
// copy last applied (the saved copy) goes into an undo element under the edited mask, the
// edited copy is applied, and saved becomes edited. An undone settings element gives its
// fields back to the controls.
#pragma once
#include <QWidget>

#include <cstdint>
#include <memory>

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolButton;
class VCheckBox;
class VContext;
class VDoubleSliderEdit;
class VIntegerSliderEdit;
struct VUndo_elem;
struct tvkRT_settings;

class VSettingsPage : public QWidget
{
    Q_OBJECT

  public:
    explicit VSettingsPage(VContext* context, QWidget* parent = nullptr);
    ~VSettingsPage() override;

    // The copy the controls edit and the copy last applied.
    const tvkRT_settings& editedSettings() const { return *edited; }
    const tvkRT_settings& savedSettings() const { return *saved; }
    int indirectBounces() const { return indirectBounceCount; }

    QLineEdit* widthEdit() const { return widthField; }
    QLineEdit* heightEdit() const { return heightField; }
    QMenu* presetsMenu() const { return presets; }
    VDoubleSliderEdit* brightnessEdit() const { return brightness; }
    VDoubleSliderEdit* gammaEdit() const { return gamma; }
    VDoubleSliderEdit* shadowQualityEdit() const { return shadowQuality; }
    VIntegerSliderEdit* rayBouncesEdit() const { return rayBounces; }
    // Null unless experimental features are on.
    VIntegerSliderEdit* indirectBouncesEdit() const { return indirectBouncesSlider; }
    QRadioButton* performanceButton() const { return performance; }
    QRadioButton* qualityButton() const { return quality; }
    VCheckBox* lockAspectBox() const { return lockAspect; }
    VCheckBox* lockResolutionBox() const { return lockResolution; }
    VCheckBox* selfShadowsBox() const { return selfShadows; }
    VCheckBox* globalIlluminationBox() const { return globalIllumination; }
    VCheckBox* groundIlluminationBox() const { return groundIllumination; }
    VCheckBox* focusedCausticsBox() const { return focusedCaustics; }
    QCheckBox* motionBlurBox() const { return motionBlur; }
    QCheckBox* renderNurbsBox() const { return renderNurbs; }

  signals:
    void changeResolution(int width, int height);
    void resolutionLocked(bool locked);

  public slots:
    // Set a value, show it and apply it (the main window's Settings menu and the render
    // context call these).
    void setKeepAspectRatio(bool on);
    void setLockResolution(bool on);
    void setDetailedShadows(bool on);
    void setGlobalIllumination(bool on);
    void setGroundIllumination(bool on);
    void setFocusedCaustics(bool on);
    void setMotionBlur(bool on);
    void setRenderNurbs(bool on);
    // A preset chosen here or in the main window's "Resolution Presets" menu, by its text.
    void resolutionPresetAction(QAction* action);

    // The controls changed the edited copy: apply one setting.
    void intensityUpdated();
    void shadowQualityUpdated();
    void rayBounceUpdated();
    void indirectBounceUpdated();
    void qualityUpdated();
    void keepAspectUpdated();
    void lockResolutionUpdated();
    void resolutionUpdated();
    void detailedShadowsUpdated();
    void detailedIndirectIlluminationUpdated();
    void groundIndirectIlluminationUpdated();
    void focusedCausticsUpdated();
    void onMotionBlurClicked();
    void checkNurbsRender();

    // The render context changed a setting itself.
    void performanceModeUpdated(bool on);
    void detailedIndirectIlluminationUpdated(bool on);
    void sharpShadowsUpdated(bool on);
    void intensityUpdated(float gammaValue, float brightnessValue);
    void updateNurbsCheck(bool on);
    void resolutionChanged();
    // A step was undone: the fields of a settings element go back to the controls.
    void undo(VUndo_elem* element);
    // Reads everything again when the page is shown (after a scene's first frame).
    void reload();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildControls();
    QWidget* buildResolutionRow();
    QWidget* buildAdvancedBlock(bool experimental);
    void connectControls();
    // Reads the edited copy with every field the page shows.
    void readSettings();
    // What every show does: read, show and re-sync everything.
    void refreshOnShow();
    void refreshControls();
    // The settings-edit pattern for one mask.
    void applySettings(uint32_t mask);
    void tellEnvironmentPlugins();
    // The six check boxes are bound to bools kept beside the copy (its fields are bytes).
    void loadFlags();
    void storeFlags();
    void refreshFlagBoxes();
    // Emits changeResolution with the resolution lock held, so the window resizes freely.
    void requestResolution(int width, int height);
    void releaseViewMinimumSize();
    void writeExtra(int code, bool value);
    bool readExtraFlag(int code) const;

    VContext* context;
    std::unique_ptr<tvkRT_settings> edited;
    std::unique_ptr<tvkRT_settings> saved;
    int indirectBounceCount = 0;
    struct Flags {
        bool keepAspect = false;
        bool lockResolution = false;
        bool sharpShadows = false;
        bool globalIllumination = false;
        bool groundIllumination = false;
        bool focusedCaustics = false;
    } flags;

    QLineEdit* widthField = nullptr;
    QLineEdit* heightField = nullptr;
    QToolButton* presetsButton = nullptr;
    QMenu* presets = nullptr;
    VDoubleSliderEdit* brightness = nullptr;
    VDoubleSliderEdit* gamma = nullptr;
    VDoubleSliderEdit* shadowQuality = nullptr;
    VIntegerSliderEdit* rayBounces = nullptr;
    VIntegerSliderEdit* indirectBouncesSlider = nullptr;
    QRadioButton* performance = nullptr;
    QRadioButton* quality = nullptr;
    VCheckBox* lockAspect = nullptr;
    VCheckBox* lockResolution = nullptr;
    VCheckBox* selfShadows = nullptr;
    VCheckBox* globalIllumination = nullptr;
    VCheckBox* groundIllumination = nullptr;
    VCheckBox* focusedCaustics = nullptr;
    QCheckBox* motionBlur = nullptr;
    QCheckBox* renderNurbs = nullptr;
};
