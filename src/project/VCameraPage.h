// The Camera page of the project window: the scene's cameras and viewsets in a list, the
// active camera's name, position, orientation, lens and depth of field, the view aids of the
// realtime view (composition grid, ground grid, stay above ground) and the realtime camera
// effects. The page keeps no camera data of its own: every control reads from and writes to
// the camera context, list actions go through the scene manager, and the page rebuilds itself
// whenever the camera context reports a change. The main window's Camera menu and shortcuts
// drive the same slots.
#pragma once
#include "VRealtimeContext.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidgetItem;
class QMenu;
class QRadioButton;
class QToolButton;
class VAccordionWidget;
class VCameraListWidget;
class VCheckBox;
class VComboBox;
class VContext;
class VDoubleSliderEdit;
class VDoubleSpinBox;
class VNode;
struct VUndo_elem;
struct tvkRT_settings;

class VCameraPage : public QWidget
{
    Q_OBJECT

  public:
    explicit VCameraPage(VContext* context, QWidget* parent = nullptr);
    ~VCameraPage() override;

    // Makes the camera the active one through its row; a camera without a row changes nothing.
    void selectCamera(VNode* node);

    VCameraListWidget* cameraList() const { return list; }
    QToolButton* addButton() const { return addTool; }
    QMenu* addMenu() const { return addCameraMenu; }
    QToolButton* removeButton() const { return removeTool; }
    QToolButton* resetButton() const { return resetTool; }
    QToolButton* saveButton() const { return saveTool; }
    QLineEdit* nameEdit() const { return nameField; }
    VAccordionWidget* positionSection() const { return positionBox; }
    VAccordionWidget* lensSection() const { return lensBox; }
    QWidget* sphericalPanel() const { return spherical; }
    QWidget* absolutePanel() const { return absolute; }
    QRadioButton* sphericalButton() const { return sphericalRadio; }
    QRadioButton* absoluteButton() const { return absoluteRadio; }
    VDoubleSliderEdit* distanceEdit() const { return distanceSlider; }
    VDoubleSliderEdit* azimuthEdit() const { return azimuthSlider; }
    VDoubleSliderEdit* inclinationEdit() const { return inclinationSlider; }
    VDoubleSliderEdit* twistEdit() const { return twistSlider; }
    VDoubleSliderEdit* focalLengthEdit() const { return focalLengthSlider; }
    VDoubleSliderEdit* fieldOfViewEdit() const { return fieldOfViewSlider; }
    VDoubleSliderEdit* focusDistanceEdit() const { return focusDistanceSlider; }
    VDoubleSliderEdit* fStopEdit() const { return fStopSlider; }
    // Position, direction, up (columns) by x, y, z (rows).
    VDoubleSpinBox* absoluteBox(int column, int row) const { return absoluteBoxes[column][row]; }
    QToolButton* lookAtButton() const { return lookAtPick; }
    QToolButton* focusButton() const { return focusPick; }
    VComboBox* viewOrientationBox() const { return viewOrientation; }
    VComboBox* gridBox() const { return grid; }
    QCheckBox* stayAboveGroundBox() const { return stayAboveGround; }
    QRadioButton* perspectiveButton() const { return perspective; }
    QRadioButton* orthographicButton() const { return orthographic; }
    VCheckBox* groundGridBox() const { return groundGrid; }
    QCheckBox* depthOfFieldBox() const { return depthOfField; }
    QCheckBox* effectsBox() const { return effects; }
    QWidget* effectsPanel() const { return effectsControls; }
    VDoubleSliderEdit* bloomIntensityEdit() const { return bloomIntensity; }
    VDoubleSliderEdit* bloomRadiusEdit() const { return bloomRadius; }
    VDoubleSliderEdit* vignettingEdit() const { return vignetting; }
    const tvkRT_settings& editedSettings() const { return *edited; }
    const tvkRT_settings& savedSettings() const { return *saved; }

  public slots:
    // The camera context changed: rebuild the list and show the active camera's values.
    void onCurrentCameraChanged();
    void sceneUpdated();

    // Camera controls: each writes one value into the camera context.
    void onDistanceChanged();
    void onAzimuthChanged();
    void onInclinationChanged();
    void onTwistChanged();
    void onPerspectiveChanged();
    void onFovChanged();
    void onOrthographicChanged();
    void toggleOrthographic();
    void onDOFChanged();
    void onFocalDistanceChanged();
    void onFStopChanged();
    void onPostionChanged(double);
    void onDirectionChanged(double);
    void onUpChanged(double);
    void positionButton(int id);

    // Picks in the realtime view.
    void onLookAtClicked();
    void onFocusClicked();
    void imageClickSet(RealtimeImageClickMode mode, VRealtimeImageClickData& data);
    void doneClosed();

    // View aids.
    void selectViewOrientation(int index);
    void cameraGridActivated(int index);
    // The grid kind of the main window's Grid menu (0 none, 1 quarters, 2 thirds, 3 halves);
    // a kind the box does not list changes nothing.
    void selectCameraGrid(int gridType);
    void toggleGroundGrid();
    void onStayAboveGround();
    void toggleStayAboveGround();

    // The cameras as a set.
    void onCameraListUpdated();
    void onSelectedCameraChanged();
    void previousCamera();
    void nextCamera();
    void onAddCamera();
    void onAddViewset();
    void onRemoveCamera();
    void onRemoveViewset();
    void deleteCamera(QListWidgetItem* row);
    void cameraNameEditFinished();
    void onSaveClicked();
    void resetCamera();
    void toggleLock(QListWidgetItem* row);
    void onLockedChanged();
    // An environment or backplate change while a viewset is active leaves it unsaved.
    void onUpdateViewset(const QString& backplate);
    void onUpdateViewset();
    void backplateVisibilityChanged(bool visible);

    // Camera effects.
    void effectsUpdated();
    void undo(VUndo_elem* element);
    void reload();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildControls();
    QWidget* buildHeader();
    QWidget* buildPositionSection();
    QWidget* buildLensSection();
    QWidget* buildLensEffectsSection();
    void connectControls();
    void rebuildList();
    void showCameraValues();
    // The controls a locked camera disables.
    void applyLock(bool locked);
    // Restarts the realtime frame poll so the changed view is fetched soon.
    void pollSoon();
    // Lets go of the environment editors before another camera becomes active.
    void releaseEnvironmentPlugins();
    // Steps from the selected row by one (wrapping, skipping the free camera) and activates
    // that camera.
    void stepCamera(int direction);
    bool addCameraNamed(const QString& baseName);
    void markViewsetUnsaved();
    void applyEffects(uint32_t mask);
    void refreshEffects();
    void showEffectsFlag();

    VContext* context;
    std::unique_ptr<tvkRT_settings> edited;
    std::unique_ptr<tvkRT_settings> saved;
    // Values the slider edits are bound to.
    float distance = 0.0f;
    float azimuth = 0.0f;
    float inclination = 0.0f;
    float focalLength = 0.0f;
    float fieldOfView = 0.0f;
    float twist = 0.0f;
    float focusDistance = 0.0f;
    float fStop = 0.0f;
    // Set while the page itself writes camera values into its controls.
    bool updating = false;

    VCameraListWidget* list = nullptr;
    QMenu* addCameraMenu = nullptr;
    QToolButton* addTool = nullptr;
    QToolButton* removeTool = nullptr;
    QToolButton* resetTool = nullptr;
    QToolButton* saveTool = nullptr;
    QLineEdit* nameField = nullptr;
    VAccordionWidget* positionBox = nullptr;
    QButtonGroup* positionModes = nullptr;
    QRadioButton* sphericalRadio = nullptr;
    QRadioButton* absoluteRadio = nullptr;
    QWidget* spherical = nullptr;
    QWidget* absolute = nullptr;
    VDoubleSliderEdit* distanceSlider = nullptr;
    VDoubleSliderEdit* azimuthSlider = nullptr;
    VDoubleSliderEdit* inclinationSlider = nullptr;
    VDoubleSliderEdit* twistSlider = nullptr;
    VDoubleSpinBox* absoluteBoxes[3][3] = {};
    QToolButton* lookAtPick = nullptr;
    VComboBox* viewOrientation = nullptr;
    VComboBox* grid = nullptr;
    QCheckBox* stayAboveGround = nullptr;
    VAccordionWidget* lensBox = nullptr;
    QRadioButton* perspective = nullptr;
    QRadioButton* orthographic = nullptr;
    VDoubleSliderEdit* focalLengthSlider = nullptr;
    VDoubleSliderEdit* fieldOfViewSlider = nullptr;
    VCheckBox* groundGrid = nullptr;
    VAccordionWidget* lensEffectsBox = nullptr;
    QCheckBox* depthOfField = nullptr;
    QToolButton* focusPick = nullptr;
    VDoubleSliderEdit* focusDistanceSlider = nullptr;
    VDoubleSliderEdit* fStopSlider = nullptr;
    QCheckBox* effects = nullptr;
    QWidget* effectsControls = nullptr;
    VDoubleSliderEdit* bloomIntensity = nullptr;
    VDoubleSliderEdit* bloomRadius = nullptr;
    VDoubleSliderEdit* vignetting = nullptr;
};
