// The material editor's "Labels" tab: the decals laid over the edited material, first on top.
// Adds, duplicates, deletes, reorders and reloads them and edits the current one's projection,
// placement and optical properties; every change goes straight into the manager's label
// record, is recorded as a material undo step and rebuilds the material.
#pragma once
#include "VRealtimeContext.h"

#include <QWidget>

// The loadTextureFromDrop slot takes a QMimeData pointer, and the code moc generates needs the
// full type to register that argument. This include reaches only the moc output, so users of the
// header still get by with the forward declaration below.
Q_MOC_INCLUDE(<QMimeData>)
class QCheckBox;
// Forward declarations are enough for types used here through pointers. VRealtimeContext.h is
// included in full because positionLabel takes a RealtimeImageClickMode by value.
class QLineEdit;
class QMimeData;
class QToolButton;
class VAccordionWidget;
class VColorWidget;
class VComboBox;
class VContext;
class VDoubleSliderEdit;
class VLabelListWidget;
class VScaleWidget;
class VTextureButton;
class tvkMaterial_manager;
class tvkMaterial_texture;

class VMaterialLabelPage : public QWidget
{
    Q_OBJECT

  public:
    // There is no parent argument, so the creator has to put the page into a layout or another
    // widget, or delete it itself.
    VMaterialLabelPage(VContext* context, tvkMaterial_manager* manager, int objectId);
    ~VMaterialLabelPage() override;

    int currentLabelRow() const;
    void setCurrentLabelRow(int row);

    // The controls, for tests.
    VTextureButton* labelButton() const { return textureButton; }
    VLabelListWidget* list() const { return labelList; }
    QToolButton* addButton() const { return addLabelButton; }
    QToolButton* deleteButton() const { return deleteLabelButton; }
    QToolButton* upButton() const { return moveUpButton; }
    QToolButton* downButton() const { return moveDownButton; }
    QToolButton* positionToolButton() const { return positionButton; }
    QLineEdit* fileNameField() const { return fileNameEdit; }
    VComboBox* projectionBox() const { return projectionCombo; }
    VDoubleSliderEdit* shiftXEdit() const { return shiftXSlider; }
    VDoubleSliderEdit* shiftYEdit() const { return shiftYSlider; }
    VDoubleSliderEdit* angleEdit() const { return angleSlider; }
    VDoubleSliderEdit* intensityEdit() const { return intensitySlider; }
    VDoubleSliderEdit* contrastEdit() const { return contrastSlider; }
    VDoubleSliderEdit* depthEdit() const { return depthSlider; }
    VDoubleSliderEdit* refractionEdit() const { return refractionSlider; }
    VAccordionWidget* mappingSection() const { return mappingAccordion; }
    VAccordionWidget* propertiesSection() const { return propertiesAccordion; }
    // Unlike the getters above, this hands out the label record and not a control. It can be null,
    // and a write through it changes the label behind the page's back.
    tvkMaterial_texture* current() const { return currentLabel; }

  public slots:
    void addLabel();
    void duplicateLabel();
    void deleteLabel();
    void moveUp();
    void moveDown();
    void position();
    // The click data is a non-const reference, so the slot can write an answer back to the sender.
    // Qt cannot queue such an argument, so the connection has to be a direct one.
    void positionLabel(RealtimeImageClickMode mode, VRealtimeImageClickData& data);
    void closeMoveControl();
    void labelSelectionChanged();
    void scaleUpdated(float x, float y);
    void parametersChanged(int key);
    // Stands for key 0, so signals without arguments can be connected too. As the name is
    // overloaded, a connect by member pointer must choose one with qOverload.
    void parametersChanged() { parametersChanged(0); }
    void projectionChanged(int index);
    void flipClicked();
    void repeatClicked();
    void twoSidedClicked();
    void specularColorUpdated(const QColor& color);
    void loadLabel();
    void visibleLabel();
    void refreshLabel();
    void loadTextureFromDrop(const QMimeData* data);
    void texturePositionUpdated(tvkMaterial_texture* record);

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* createListRow();
    QWidget* createFileRow();
    VAccordionWidget* createMappingSection();
    VAccordionWidget* createPropertiesSection();
    QToolButton* iconButton(const QString& toolTip, const char* normal, const char* hover);
    void connectRealtime();
    void refreshLabelList();
    void showLabel();
    void updatePositionButton();
    bool loadLabelThumbnail(tvkMaterial_texture* label, bool force);
    void commit();
    void endPlacement();
    void insertRowAtTop(const QString& path);
    void selectRow(int row);
    void refreshBoundControls();
    void applyScaleToWidget();
    QString askLabelFile();
    void swapWith(int offset);

    // These three have no default value, so the constructor has to set them; the members below
    // start in a known state.
    VContext* context;
    tvkMaterial_manager* manager;
    int objectId;
    // The control pointers start as null, so a method that runs while the page is still being
    // built meets null and not a stray address.
    VTextureButton* textureButton = nullptr;
    VLabelListWidget* labelList = nullptr;
    QToolButton* addLabelButton = nullptr;
    QToolButton* deleteLabelButton = nullptr;
    QToolButton* moveUpButton = nullptr;
    QToolButton* moveDownButton = nullptr;
    QLineEdit* fileNameEdit = nullptr;
    QToolButton* loadButton = nullptr;
    QToolButton* refreshButton = nullptr;
    QToolButton* positionButton = nullptr;
    VAccordionWidget* mappingAccordion = nullptr;
    VAccordionWidget* propertiesAccordion = nullptr;
    VComboBox* projectionCombo = nullptr;
    VScaleWidget* scaleWidget = nullptr;
    VDoubleSliderEdit* shiftXSlider = nullptr;
    VDoubleSliderEdit* shiftYSlider = nullptr;
    VDoubleSliderEdit* angleSlider = nullptr;
    QCheckBox* flipHorizontalCheck = nullptr;
    QCheckBox* flipVerticalCheck = nullptr;
    QCheckBox* repeatCheck = nullptr;
    VDoubleSliderEdit* intensitySlider = nullptr;
    VDoubleSliderEdit* contrastSlider = nullptr;
    VDoubleSliderEdit* depthSlider = nullptr;
    VDoubleSliderEdit* refractionSlider = nullptr;
    VColorWidget* specularSwatch = nullptr;
    QCheckBox* twoSidedCheck = nullptr;
    QString pendingLabelPath;
    tvkMaterial_texture* currentLabel = nullptr;
    // These numbers live in the page, apart from the label record. They start at zero and say
    // nothing about a label until they are filled from one.
    float shiftX = 0.0f;
    float shiftY = 0.0f;
    float angle = 0.0f;
    float intensity = 0.0f;
    float depth = 0.0f;
    float refractionIndex = 0.0f;
    float contrast = 0.0f;
    // The source of the last slider edit (its address, or the key of a direct call), so a run
    // of edits from one control is one undo step. Empty in every new page: a rebuilt page may
    // reuse an old control's address.
    bool hasRememberedSource = false;
    // Wide enough for a pointer, so an address and an int key share one field. It means something
    // only while hasRememberedSource is true: 0 is also the key of a plain parametersChanged()
    // call and so cannot mark an empty state.
    quintptr rememberedSource = 0;
};
