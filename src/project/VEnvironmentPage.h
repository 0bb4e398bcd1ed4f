// The Environment page of the project window: the environment image that lights the scene
// (open, reload, the preview button that also opens an HDR editor plug-in), its contrast,
// brightness, size, height and rotation, the background behind the model (the environment
// itself, a flat colour or a backplate image) and the ground (shadows and their colour,
// reflections, flattening, size). The main window's Environment menu drives the same slots.
//
// Every edit follows the settings-edit pattern: the controls write an edited copy of the
// realtime settings, the copy last applied goes into an undo element under the edited mask,
// the edited copy is applied, and saved becomes edited. An undone element gives its fields
// back to the controls. Image changes go through the render context, which records them.
#pragma once
#include <QList>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QRadioButton;
class QToolButton;
class QtThumbWheel;
class VCheckBox;
class VColorWidget;
class VContext;
class VDoubleEdit;
class VDoubleSliderEdit;
class VHDRPluginInterface;
class VLabel;
class VPlugin;
class VPluginHdrImage;
template <typename T> class VToolTipWrapper;
struct VUndo_elem;
struct tvkRT_settings;

class VEnvironmentPage : public QWidget
{
    Q_OBJECT

  public:
    explicit VEnvironmentPage(VContext* context, QWidget* parent = nullptr);
    ~VEnvironmentPage() override;

    // Contrast c maps to the environment gamma 0.5 + 0.5 (2 - c)^2.5 and back.
    static float gammaFromContrast(float contrast);
    static float contrastFromGamma(float gamma);
    // The live preview's size for a plug-in image: at most 256 wide and 128 high.
    static QSize livePreviewSizeFor(int width, int height);

    const tvkRT_settings& editedSettings() const { return *edited; }
    const tvkRT_settings& savedSettings() const { return *saved; }
    float rotationDegrees() const { return rotation; }
    float committedRotationDegrees() const { return committedRotation; }
    float contrastValue() const { return contrast; }
    bool isInitialised() const { return initialised; }
    const QList<VPlugin*>& offeredPlugins() const { return hdrPlugins; }
    const std::vector<float>& livePreviewPixels() const { return livePreviewBuffer; }
    QSize livePreviewDimensions() const { return livePreviewSize; }
    bool showsLivePreview() const { return livePreview; }
    // The engine image that holds the plug-in's pixels; null without one.
    const VPluginHdrImage* pluginHdrImage() const { return pluginImage.get(); }

    VToolTipWrapper<QToolButton>* hdriButton() const { return hdri; }
    QLineEdit* environmentNameEdit() const { return environmentName; }
    VDoubleSliderEdit* contrastEdit() const { return contrastSlider; }
    VDoubleSliderEdit* brightnessEdit() const { return brightness; }
    VDoubleSliderEdit* sizeEdit() const { return size; }
    VDoubleSliderEdit* heightEdit() const { return height; }
    VDoubleSliderEdit* groundSizeEdit() const { return groundSize; }
    QtThumbWheel* rotationWheel() const { return wheel; }
    VDoubleEdit* rotationEdit() const { return rotationNumber; }
    QRadioButton* lightingEnvironmentButton() const { return lightingEnvironment; }
    QRadioButton* colorButton() const { return color; }
    QRadioButton* backplateImageButton() const { return backplateImage; }
    VColorWidget* backgroundSwatch() const { return backgroundColor; }
    VColorWidget* shadowSwatch() const { return shadowColor; }
    QLineEdit* backplateNameEdit() const { return backplateName; }
    VCheckBox* adjustBackplateBox() const { return adjustBackplate; }
    QToolButton* matchPerspectiveButton() const { return matchPerspective; }
    VCheckBox* groundShadowsBox() const { return groundShadows; }
    VCheckBox* groundReflectionsBox() const { return groundReflections; }
    VCheckBox* flattenGroundBox() const { return flattenGround; }
    // Whether the backplate's own controls are shown (only with "Backplate Image").
    bool backplateControlsShown() const;

    // Hooks of the HDR plug-in link.
    void applySettings(uint32_t mask);
    void updateEnvironmentPreview();
    void setEnvironmentPreview(const QPixmap& pixmap);
    void setLivePreview(const float* pixels, int width, int height);
    // The path itself when a file exists there, else the file found on the engine's search path.
    QString resolveEnvironmentPath(const QString& path) const;
    void openHDRPlugin(const QString& title);

    // The file dialogs (tests answer them); an empty answer is a cancel.
    using FileChooser =
        std::function<QString(const QString& title, const QString& folder, const QString& filter)>;
    void setFileChooser(FileChooser chooser) { chooseFile = std::move(chooser); }

  public slots:
    void reload();
    void cameraSelectionChanged();
    void performanceModeUpdated(bool on);
    void environmentPositionUpdated(float degrees);
    void updateEnvironmentVisibility(bool on);
    void brightnessUpdated(float value);
    // Set a ground flag, show it and apply it (the main window's Environment menu).
    void updateGroundFlatten(bool on);
    void updateGroundShadows(bool on);
    void updateGroundReflections(bool on);
    void backplateVisibilityUpdated(bool on);
    void delayUpdateBackplate(const QString& path);
    void delayUpdateBackplate();
    void environmentImageUpdated(const QString& path);
    void backplateUpdated(const QString& path);
    void refreshEnvironmentAndGroundSize(float environmentSize, float groundSizeValue);
    void undo(VUndo_elem* element);
    void setBackgroundColor(const QColor& colour);
    void setShadowColor(const QColor& colour);

    // The bound controls changed the edited copy: apply one setting.
    void updateGroundShadows();
    void updateGroundReflections();
    void updateGroundFlatten();
    void updateHeight();
    void updateSize();
    void updateGroundSize();
    void adjustBackplateBrightness();
    void updateGamma();
    void updateBrightness();
    void updateRotationDynamic(int wheelValue);
    void updateRotation();

    void updateLightingEnvironment();
    void updateColor();
    void updateBackplateImage();

    void loadEnvironment();
    void reloadEnvironment();
    void delayLoadEnvironmentImage();
    // True when a file was chosen and the engine took it.
    bool loadBackplate();
    void clearBackplate();
    void refreshBackplate();
    void openPerspectiveMatcher();
    // Shows the backplate (asking for one when there is none) and starts matching the camera
    // to its perspective.
    void cameraMatchBackplate();
    void calcCamera(float focalLength, float azimuth, float inclination, float twist);

    // The HDR plug-in link.
    void showHDREditor();
    void editPopupMenu();
    void onHDRPluginUpdate(int width, int height, float* pixels, bool owned);
    void onHDRPluginFileUpdate(const QString& path, bool resetAdjustments);
    void onHDRPluginWindowClosed();
    void onHDRPluginUnload();
    void onHDRPluginHighlightMode();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The two background switches: the environment and the backplate shown behind the scene.
    static const uint32_t kBackgroundMask;

    void buildControls();
    QWidget* buildEnvironmentRow();
    QWidget* buildSettingsSection();
    QWidget* buildBackgroundSection();
    QWidget* buildGroundSection();
    void connectControls();
    // First show and reload: read the engine and show everything.
    void refreshFromEngine();
    void refreshAllControls();
    void setRadiosFromFlags();
    void showBackplateControls(bool shown);
    // "Backplate Image" was refused: the radio returns to the mode of the edited copy.
    void restoreBackgroundRadio();
    void applyBackground(bool environmentVisible, bool backplateVisible);
    void setGroundFlag(uint32_t mask, bool on);
    void loadFlags();
    void storeFlags();
    void setWheelSilently(float degrees);
    void commitRotation(float degrees);
    // The enabled environment plug-ins, after a scan of the plug-in folders.
    QList<VPlugin*> scanHdrPlugins();
    // Enabled environment plug-ins whose interface is loaded.
    QList<VHDRPluginInterface*> loadedHdrInterfaces() const;
    void connectPlugin(VHDRPluginInterface* plugin, VPlugin* handle);
    void tellPluginsNewFile(const QString& path);
    void tellPlugins(int key, void* value);
    void releasePluginImage();
    // The file dialog of the program, with the context's open-dialog flag set meanwhile.
    void setChooserDefault();

    VContext* context;
    QList<VPlugin*> hdrPlugins;
    std::unique_ptr<tvkRT_settings> edited;
    std::unique_ptr<tvkRT_settings> saved;
    bool initialised = false;
    bool fileUpdateInProgress = false;
    float rotation = 0.0f;
    float committedRotation = 0.0f;
    std::unique_ptr<VPluginHdrImage> pluginImage;
    QSize pluginImageSize{0, 0};
    int pluginImageCounter = 0;
    float contrast = 1.0f;
    // The bool controls are bound to bools kept beside the copy (its fields are bytes).
    struct Flags {
        bool groundShadows = false;
        bool groundReflections = false;
        bool flattenGround = false;
        bool adjustBackplate = false;
    } flags;
    std::vector<float> livePreviewBuffer;
    QSize livePreviewSize{-1, -1};
    bool livePreview = false;
    FileChooser chooseFile;

    VToolTipWrapper<QToolButton>* hdri = nullptr;
    QLineEdit* environmentName = nullptr;
    VDoubleSliderEdit* contrastSlider = nullptr;
    VDoubleSliderEdit* brightness = nullptr;
    VDoubleSliderEdit* size = nullptr;
    VDoubleSliderEdit* height = nullptr;
    QtThumbWheel* wheel = nullptr;
    VDoubleEdit* rotationNumber = nullptr;
    QRadioButton* lightingEnvironment = nullptr;
    QRadioButton* color = nullptr;
    QRadioButton* backplateImage = nullptr;
    VColorWidget* backgroundColor = nullptr;
    VToolTipWrapper<VLabel>* backplatePreview = nullptr;
    QLineEdit* backplateName = nullptr;
    QList<QWidget*> backplateControls;
    VCheckBox* adjustBackplate = nullptr;
    QToolButton* matchPerspective = nullptr;
    VCheckBox* groundShadows = nullptr;
    VColorWidget* shadowColor = nullptr;
    VCheckBox* groundReflections = nullptr;
    VCheckBox* flattenGround = nullptr;
    VDoubleSliderEdit* groundSize = nullptr;
};
