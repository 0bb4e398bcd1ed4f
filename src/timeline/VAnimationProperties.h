// The editor panel of one animation node: its controls are built from the node's installer
// parameter record, entry by entry, in collapsible sections. Every edit is written back to the
// engine, copied to the linked animations and recorded as one undo step per run of like edits.
#pragma once
#include "VEase.h"
#include "VTime.h"

#include <QColor>
#include <QMap>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLayout;
class QLineEdit;
class QVBoxLayout;
class VColorWidget;
class VContext;
class VDialWidget;
class VDoubleSliderEdit;
class VEaseChooser;
class VElementSelectionDialog;
class VNode;
class VNode_animation;
class VTimeEdit;
class VTimeline;
class tvkInstaller_edit;
struct VUndo_elem;
struct tvkShader_edit_parm;

class VAnimationProperties : public QWidget
{
    Q_OBJECT

  public:
    // The kinds of edit; a run of edits of one kind records one undo step.
    enum EditKind : int {
        EditNone = 0,
        EditDuration = 1,
        EditStart = 2,
        EditTranslation = 3,
        EditEase = 4,
        EditDegrees = 5,
        EditAxis = 6,
        EditWorldSpace = 7,
        EditDirection = 8,
        EditCenter = 9,
        EditNumber = 10,
        EditInteger = 11,
        EditCheck = 12,
        EditPivot = 13,
        EditColor = 14,
        EditCamera = 15,
        EditFade = 16,
    };

    explicit VAnimationProperties(VContext* context, QWidget* parent = nullptr);
    ~VAnimationProperties() override;

    // Shows node; the panel works on its own copy of record when one is given, else on a
    // record fetched from the render API. The node already shown is not rebuilt.
    void setAnimationNode(VNode_animation* node, tvkInstaller_edit* record = nullptr);
    void clearAnimationNode();
    // Takes every item out of layout, nested layouts included, deleting the widgets met.
    static void clearLayout(QLayout* layout);

    // Writes record back (and its values to the linked animations), moves the scene to the
    // current time and starts a new undo step unless kind continues the current run.
    void applyParameters(tvkInstaller_edit* record, int kind);
    void setStart(float seconds);
    void setDuration(float seconds);

    VNode_animation* animationNode() const { return node; }
    tvkInstaller_edit* parameters() const { return record; }
    int lastEditKind() const { return lastKind; }
    const std::vector<VNode*>& linkedAnimations() const { return linked; }

    // The controls of the current build (null when absent).
    QLineEdit* nameEdit() const { return nameField; }
    VTimeEdit* startEdit() const { return startField; }
    VTimeEdit* endEdit() const { return endField; }
    VTimeEdit* durationEdit() const { return durationField; }
    VEaseChooser* easeChooser() const { return ease; }
    VDialWidget* degreesDial() const { return dial; }
    VDoubleSliderEdit* distanceEdit() const { return distance; }
    VDoubleSliderEdit* translateEdit(int axis) const
    {
        return axis >= 0 && axis < 3 ? translate[axis] : nullptr;
    }
    VDoubleSliderEdit* fadeEdit(int which) const { return which == 0 ? fadeFrom : fadeTo; }
    VColorWidget* colorWidget() const { return color; }
    QButtonGroup* axisButtons() const { return axisGroup; }
    QButtonGroup* worldSpaceButtons() const { return worldSpaceGroup; }
    QButtonGroup* directionButtons() const { return directionGroup; }
    QButtonGroup* centerButtons() const { return centerGroup; }
    QButtonGroup* pivotModeButtons() const { return pivotModeGroup; }
    QLineEdit* pivotField() const { return pivotText; }
    QComboBox* cameraCombo() const { return cameraBox; }
    VElementSelectionDialog* pivotSelectionDialog() const { return pivotDialog; }
    // The plain control of an entry, or null.
    QWidget* plainControl(const char* entryName) const;

  public slots:
    void translationChanged();
    void easeChanged(VEase::Kind kind);
    void degreesChanged(double value);
    void axisClicked(int id);
    void worldSpaceClicked(int id);
    void orientationClicked(int id);
    void centerModeClicked(int id);
    void cameraDistanceChanged();
    void floatChanged(double value);
    void intChanged(int value);
    void checkChanged();
    void pivotModeClicked(int id);
    void pivotNodeSelected(VNode* node);
    void disablePivot();
    void pivotDynamicClicked();
    void colorUpdated(const QColor& color);
    void cameraUpdated(const QString& text);
    void fadeChanged();
    void timeChanged(VTime time);
    void nameEditingFinished();
    void pickPivot();

    void timelineChanged(VTimeline* timeline);
    void timelineDeleted(VNode_animation* node);
    void refreshAnimationNode(VNode_animation* node);
    void undo(VUndo_elem* element);

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    struct Remembered {
        tvkShader_edit_parm* translation = nullptr;
        tvkShader_edit_parm* color2 = nullptr;
        tvkShader_edit_parm* degrees = nullptr;
        tvkShader_edit_parm* axis = nullptr;
        tvkShader_edit_parm* worldSpace = nullptr;
        tvkShader_edit_parm* ease = nullptr;
        tvkShader_edit_parm* pivotId = nullptr;
        tvkShader_edit_parm* pivotMode = nullptr;
        tvkShader_edit_parm* centerMode = nullptr;
        tvkShader_edit_parm* materialId = nullptr;
        tvkShader_edit_parm* camera1 = nullptr;
        tvkShader_edit_parm* camera2 = nullptr;
        tvkShader_edit_parm* fadeFrom = nullptr;
        tvkShader_edit_parm* fadeTo = nullptr;
    };

    // Building (VAnimationPropertiesBuild.cpp).
    void resetControls();
    void buildTimeEdits();
    QLayout* buildNameRow();
    void buildEntry(tvkShader_edit_parm& entry, QVBoxLayout* plain);
    void buildColorEntry(tvkShader_edit_parm& entry);
    void buildFloatEntry(tvkShader_edit_parm& entry, QVBoxLayout* plain);
    void buildIntEntry(tvkShader_edit_parm& entry, QVBoxLayout* plain);
    void buildBoolEntry(tvkShader_edit_parm& entry, QVBoxLayout* plain);
    QButtonGroup* radioGroup(const QStringList& captions, int checkedId);
    void buildContent();
    void addSection(QVBoxLayout* sections, QWidget* section);
    QWidget* cameraSwitchSection();
    QWidget* materialSection();
    QWidget* translationSection();
    QWidget* rotationSection();
    QWidget* pivotSection();
    QWidget* timeSection();
    void showPivotSelf();
    void closePivotDialog();

    // Edits (VAnimationPropertiesEdits.cpp).
    tvkShader_edit_parm* entryOf(QObject* sender) const;
    void setPivotModeBit(int bit, bool on);
    void showTimes();
    void moveSceneToCurrentTime();
    void releaseRecords();
    void restoreFromSnapshot(VUndo_elem* element);
    void restoreTimes(VUndo_elem* element);

    VContext* context;
    QVBoxLayout* contentLayout;
    VNode_animation* node = nullptr;
    std::vector<VNode*> linked;
    tvkInstaller_edit* record = nullptr;
    tvkInstaller_edit* undoSnapshot = nullptr;
    int lastKind = EditNone;
    VElementSelectionDialog* pivotDialog = nullptr;
    QMap<QObject*, tvkShader_edit_parm*> parameterOfWidget;
    bool pivotChosen = false;
    bool cameraSwitch = false;
    bool onCamera = false;
    Remembered remembered;
    float fadePercent[2] = {0.0f, 0.0f};

    QLineEdit* nameField = nullptr;
    VTimeEdit* startField = nullptr;
    VTimeEdit* endField = nullptr;
    VTimeEdit* durationField = nullptr;
    VEaseChooser* ease = nullptr;
    VDoubleSliderEdit* translate[3] = {nullptr, nullptr, nullptr};
    VDoubleSliderEdit* distance = nullptr;
    VDoubleSliderEdit* fadeFrom = nullptr;
    VDoubleSliderEdit* fadeTo = nullptr;
    VColorWidget* color = nullptr;
    VDialWidget* dial = nullptr;
    QButtonGroup* axisGroup = nullptr;
    QButtonGroup* worldSpaceGroup = nullptr;
    QButtonGroup* directionGroup = nullptr;
    QButtonGroup* centerGroup = nullptr;
    QButtonGroup* pivotModeGroup = nullptr;
    QLineEdit* pivotText = nullptr;
    QComboBox* cameraBox = nullptr;
    QList<QWidget*> plainControls;
    QList<QAbstractButton*> pendingButtons;
};
