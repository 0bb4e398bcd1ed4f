// One map slot (colour, specular, bump or opacity) of the edited material: what the slot
// holds (nothing, an image or a procedural texture), an image map's projection, placement,
// flips, repeat and sync, the bump and opacity settings, and a procedural texture's own
// parameter panel. Controls write into the map record and emit valueUpdated(code); the
// material editor commits the change.
#pragma once
#include "VRealtimeContext.h"

#include <QWidget>

// The header needs only pointers to these classes, so a source file that calls into one must
// include its header itself, as the placement code does for tvkMaterial_manager.h.
class QCheckBox;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class VCheckBox;
class VComboBox;
class VContext;
class VDoubleSliderEdit;
class VMaterialPropertiesWidget;
class VScaleWidget;
class tvkMaterial_manager;
class tvkMaterial_texture;

class VMaterialMapPage : public QWidget
{
    Q_OBJECT

  public:
    // Value codes of valueUpdated.
    enum ValueCode : int {
        // Also the default argument of valueUpdated, so an emit without a code counts as a general
        // change.
        CodeGeneral = 0, // sync, brightness, contrast, a procedural texture applied
        CodeTextureType = 1,
        // Sent by positionTexture once a click in the view has moved the map.
        CodeShift = 8,
        CodeScale = 9,
        CodeProjection = 10,
        CodeOpacityMode = 11,
        CodeAngle = 12,
        CodeFlipHorizontal = 13,
        CodeFlipVertical = 14,
        CodeRepeat = 15,
        CodeNormalMap = 16,
        CodeBumpHeight = 17,
    };
    enum PageIndex : int { PageNone = 0, PageImage = 1, PageProcedural = 2 };

    // The map must not be null, because isMovable reads it unchecked. The manager may be null: the
    // placement code tests it before each call. A negative objectId means there is no object to
    // place on and disables the Position button.
    VMaterialMapPage(tvkMaterial_texture* map, tvkMaterial_manager* manager, int objectId, bool bumpPage,
                     bool opacityPage, QWidget* parent = nullptr);

    bool setTexture(const QString& path, int width, int height, bool force, bool autoSync);
    void setMapEnabled(bool enabled);
    void refresh();
    void syncFrom(tvkMaterial_texture* source);

    // The controls, for the editor and for tests.
    VComboBox* textureTypeBox() const { return textureTypeCombo; }
    VComboBox* projectionBox() const { return projectionCombo; }
    VComboBox* opacityModeBox() const { return opacityModeCombo; }
    QToolButton* positionToolButton() const { return positionButton; }
    QToolButton* deleteToolButton() const { return deleteButton; }
    QLineEdit* fileNameField() const { return fileNameEdit; }
    QStackedWidget* pages() const { return pageStack; }
    VScaleWidget* scale() const { return scaleWidget; }
    VDoubleSliderEdit* shiftXEdit() const { return shiftXSlider; }
    VDoubleSliderEdit* shiftYEdit() const { return shiftYSlider; }
    VDoubleSliderEdit* angleEdit() const { return angleSlider; }
    VDoubleSliderEdit* bumpHeightEdit() const { return bumpHeightSlider; }
    VDoubleSliderEdit* brightnessEdit() const { return brightnessSlider; }
    VDoubleSliderEdit* contrastEdit() const { return contrastSlider; }
    VCheckBox* flipHorizontalBox() const { return flipHorizontalCheck; }
    VCheckBox* flipVerticalBox() const { return flipVerticalCheck; }
    VCheckBox* normalMapBox() const { return normalMapCheck; }
    VCheckBox* repeatBox() const { return repeatCheck; }
    QCheckBox* syncBox() const { return syncCheck; }
    VMaterialPropertiesWidget* proceduralPanel() const { return proceduralWidget; }
    // The slot's place in the manager: 0 colour, 1 specular, 2 bump, 3 opacity (-1 none).
    int slotIndex() const;
    // Decides between the move gizmo (true) and a click on the surface (false). An image map
    // answers from its own projection: box, spherical and cylindrical are movable. A procedural
    // map asks its parameter panel and is not movable while no panel exists.
    bool isMovable() const;

  signals:
    void valueUpdated(int updateId = 0);
    void loadTexture();
    void refreshTexture();
    void deleteTexture();
    void proceduralTexture(bool enable, tvkMaterial_texture* map);
    void syncWithMatchingProceduralMap(tvkMaterial_texture* map);

  public slots:
    void textureTypeActivated(int index);
    void deleteCurrentTexture();
    void projectionTypeChanged(int index);
    void opacityModeChanged(int index);
    void scaleUpdated(float x, float y);
    void shiftUpdated();
    void angleUpdated();
    void horizontalUpdated();
    void verticalUpdated();
    void repeatUpdated();
    void normalMapUpdated();
    void bumpHeightUpdated();
    void syncTexturesClicked();
    void proceduralParameterUpdated(int type);
    // Reads the button state after the click: up ends the placement, down starts the gizmo or the
    // click mode.
    void onPositionTexture();
    // Ignores clicks of other modes. The order matters: the manager places the map, the shift is
    // reread, and only then is CodeShift emitted, so listeners meet the new position.
    void positionTexture(RealtimeImageClickMode mode, VRealtimeImageClickData& data);
    // Releases the button and rereads the shift, but unlike endPlacement leaves the move tool and
    // the click mode alone.
    void closedDoneControl();
    void closeMoveControl();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void buildTextureTypeCombo();
    QToolButton* flatButton(const char* normal, const char* hover, const QString& toolTip);
    QWidget* createTexturePage(bool bumpPage, bool opacityPage);
    QWidget* createFileRow();
    QWidget* createOpacityModeRow();
    QWidget* createProjectionRow();
    void createSliders(bool bumpPage, bool opacityPage);
    QWidget* createCheckBoxGrid(bool bumpPage);
    void connectRealtime();
    void buildProceduralPanel();
    void replaceProceduralPanel();
    void selectTextureTypeOfMap();
    void applyScaleToWidget();
    float imageAspect() const;
    // Needed after the manager or the gizmo has moved the map, as neither goes through the shift
    // sliders.
    void rereadShift();
    // Picks icon and text from isMovable(), so it has to run again when the projection changes. It
    // can disable the button but does not enable it.
    void updatePositionButton();
    // Unchecks the button before stopping the tools, so a late click fails the check in
    // positionTexture.
    void endPlacement();
    void endMoveAndClickMode();

    VContext* context;
    tvkMaterial_texture* map;
    tvkMaterial_manager* manager;
    // Handed to the move tool with slotIndex() to say which map of which object moves.
    int objectId;
    bool bumpPage;
    bool opacityPage;
    QStackedWidget* pageStack = nullptr;
    VComboBox* textureTypeCombo = nullptr;
    // Its checked state is the only record that this page is placing its map.
    QToolButton* positionButton = nullptr;
    QToolButton* reloadButton = nullptr;
    QToolButton* loadButton = nullptr;
    QToolButton* deleteButton = nullptr;
    QLineEdit* fileNameEdit = nullptr;
    VComboBox* projectionCombo = nullptr;
    VComboBox* opacityModeCombo = nullptr;
    VScaleWidget* scaleWidget = nullptr;
    VDoubleSliderEdit* shiftXSlider = nullptr;
    VDoubleSliderEdit* shiftYSlider = nullptr;
    VDoubleSliderEdit* angleSlider = nullptr;
    VDoubleSliderEdit* bumpHeightSlider = nullptr;
    VDoubleSliderEdit* brightnessSlider = nullptr;
    VDoubleSliderEdit* contrastSlider = nullptr;
    VCheckBox* flipHorizontalCheck = nullptr;
    VCheckBox* flipVerticalCheck = nullptr;
    VCheckBox* normalMapCheck = nullptr;
    VCheckBox* repeatCheck = nullptr;
    QCheckBox* syncCheck = nullptr;
    // Null until a procedural panel is built, so test it before use.
    VMaterialPropertiesWidget* proceduralWidget = nullptr;
    QVBoxLayout* proceduralLayout = nullptr;
};
