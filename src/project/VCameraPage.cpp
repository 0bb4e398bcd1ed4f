// The camera page's controls, its refresh from the camera context, the camera-control slots,
// the picks in the realtime view and the view aids.
#include "VCameraPage.h"

#include "VAccordionWidget.h"
#include "VCameraContext.h"
#include "VCameraListWidget.h"
#include "VCheckBox.h"
#include "VComboBox.h"
#include "VContext.h"
#include "VDoubleSliderEdit.h"
#include "VDoubleSpinBox.h"
#include "VFreeCamera.h"
#include "VGuiHelpers.h"
#include "VNode.h"
#include "VRealtimeContext.h"
#include "VRenderContext.h"
#include "VUndo.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "tvkScene_manager.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace
{

// Upper or lower limit for typed values that should reach far beyond the range of their slider.
constexpr float kLargest = std::numeric_limits<float>::max();

QToolButton* raisedFlatButton(const QString& tooltip, const char* normal, const char* hover)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("FlatButton"));
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setIcon(iconFromFiles(normal, hover));
    return button;
}

// The slider edits with a typed range far beyond the slider widen the slider around a shown
// value and return to it afterwards.
void followWideValues(VDoubleSliderEdit* edit)
{
    edit->autoExtendRange = true;
    edit->autoShrinkRange = true;
}

// Turns a finished layout into a widget without margins. Setting the layout also makes the panel
// the parent of the widgets already placed in it, so callers can fill a layout before any panel
// exists.
QWidget* panelOf(QLayout* layout)
{
    auto* panel = new QWidget;
    layout->setContentsMargins(0, 0, 0, 0);
    panel->setLayout(layout);
    return panel;
}

} // namespace

VCameraPage::VCameraPage(VContext* owner, QWidget* parent)
    : QWidget(parent), context(owner), edited(std::make_unique<tvkRT_settings>()),
      saved(std::make_unique<tvkRT_settings>())
{
    // The settings are read before the controls are built, because the bloom and vignetting edits
    // are bound to fields of edited. Without an API both copies keep their default values.
    if (tvkRT_api* api = context->realtimeApi())
        api->get_settings(edited.get(), tvkRT_settings_mask(RTSET_CAMERA_EFFECTS), RTX_NONE);
    *saved = *edited;
    buildControls();
    connectControls();
    // Checking the radio from code does not emit idClicked, so positionButton does not run here;
    // buildPositionSection has already hidden the absolute panel to match.
    sphericalRadio->setChecked(true);
}

// Defined here because destroying the unique_ptr members needs the complete tvkRT_settings type,
// which the includes above provide.
VCameraPage::~VCameraPage() = default;

// ---------------------------------------------------------------- construction

void VCameraPage::buildControls()
{
    // The builders create the widgets that connectControls uses afterwards, so they must all run
    // first. The closing stretch keeps the sections packed at the top when the page is taller than
    // they are.
    auto* column = new QVBoxLayout;
    column->addWidget(buildHeader());
    column->addWidget(dividerLine());
    column->addWidget(buildPositionSection());
    column->addWidget(dividerLine());
    column->addWidget(buildLensSection());
    column->addWidget(dividerLine());
    column->addWidget(buildLensEffectsSection());
    column->addWidget(dividerLine());
    column->addStretch();

    auto* contents = panelOf(column);
    auto* scroll = new QScrollArea;
    scroll->setContentsMargins(0, 0, 0, 0);
    scroll->setFrameShape(QFrame::NoFrame);
    // The contents take on the width of the scroll area, which fits with the horizontal scroll bar
    // being switched off; only the height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(contents);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

QWidget* VCameraPage::buildHeader()
{
    list = new VCameraListWidget(context);
    addCameraMenu = new QMenu(this);
    addCameraMenu->addAction(tr("Add Camera"), this, &VCameraPage::onAddCamera);
    addCameraMenu->addAction(tr("Add Viewset"), this, &VCameraPage::onAddViewset);

    addTool = raisedFlatButton(QString(), ":/ui/project/add_dropdown_icon_inactive.png",
                               ":/ui/project/add_dropdown_icon_hover.png");
    addTool->setMenu(addCameraMenu);
    // A press opens the menu straight away; the button has no click action of its own.
    addTool->setPopupMode(QToolButton::InstantPopup);
    removeTool = raisedFlatButton(tr("Remove current camera"), ":/ui/project/trash_icon_inactive.png",
                                  ":/ui/project/trash_icon_hover.png");
    resetTool = raisedFlatButton(tr("Reset camera"), ":/ui/project/refresh_icon_inactive.png",
                                 ":/ui/project/refresh_icon_hover.png");
    saveTool = raisedFlatButton(tr("Save current camera"), ":/ui/project/save_icon_inactive.png",
                                ":/ui/project/save_icon_hover.png");
    nameField = new QLineEdit;

    auto* header = new QGridLayout;
    // The list covers rows 0 to 6 and columns 0 to 4, the add and remove buttons stand beside it
    // in column 5, and the name row runs below across all six columns.
    header->addWidget(list, 0, 0, 7, 5);
    header->addWidget(addTool, 0, 5);
    header->addWidget(removeTool, 1, 5);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(tr("Name")));
    nameRow->addWidget(nameField);
    nameRow->addWidget(resetTool);
    nameRow->addWidget(saveTool);
    header->addLayout(nameRow, 7, 0, 1, 6);
    return panelOf(header);
}

QWidget* VCameraPage::buildPositionSection()
{
    positionBox = new VAccordionWidget(tr("Position and Orientation"), QStringLiteral("camera.position"));
    positionModes = new QButtonGroup(this);
    sphericalRadio = new QRadioButton(tr("Spherical"));
    absoluteRadio = new QRadioButton(tr("Absolute"));
    // These ids reach positionButton through idClicked: 0 shows the spherical panel and 1 the
    // absolute one.
    positionModes->addButton(sphericalRadio, 0);
    positionModes->addButton(absoluteRadio, 1);
    positionBox->addWidget(sphericalRadio);
    positionBox->addWidget(absoluteRadio);

    // The edit is bound to the page's distance field: the slot reads the field after a change, and
    // a refresh writes the field and then calls updateValue. The slider runs to 100, while typed
    // distances may go up to kLargest. The other slider edits are bound to their fields in the
    // same way.
    distanceSlider = new VDoubleSliderEdit(tr("Distance"), 0.00001, 100, &distance, 0.00001f, kLargest);
    distanceSlider->setDecimalsIsAbsolute(false);
    followWideValues(distanceSlider);
    azimuthSlider = new VDoubleSliderEdit(tr("Azimuth"), -180, 180, &azimuth, -180, 180);
    // The limits stop just short of 90 degrees, since straight above or below the target the
    // azimuth no longer sets the viewing direction.
    inclinationSlider =
        new VDoubleSliderEdit(tr("Inclination"), -89.99, 89.99, &inclination, -89.99f, 89.99f);
    twistSlider = new VDoubleSliderEdit(tr("Twist"), -180, 180, &twist, -180, 180);
    auto* sphericalLayout = new QVBoxLayout;
    for (VDoubleSliderEdit* edit : {distanceSlider, azimuthSlider, inclinationSlider, twistSlider})
        sphericalLayout->addWidget(edit);
    spherical = panelOf(sphericalLayout);
    positionBox->addWidget(spherical);

    auto* absoluteLayout = new QGridLayout;
    const QStringList columns = {tr("Position"), tr("Direction"), tr("Up")};
    const QStringList rows = {tr("X"), tr("Y"), tr("Z")};
    for (int c = 0; c < 3; ++c) {
        absoluteLayout->addWidget(new QLabel(columns[c]), 0, c + 1);
        absoluteLayout->setColumnStretch(c + 1, 1);
    }
    for (int r = 0; r < 3; ++r) {
        absoluteLayout->addWidget(new QLabel(rows[r]), r + 1, 0);
        // The first index is the column and the second the axis, so absoluteBoxes[0] is the X, Y
        // and Z of the position. columnValue and showCameraValues rely on this order.
        for (int c = 0; c < 3; ++c) {
            auto* box = new VDoubleSpinBox;
            box->setRange(-100000000, 100000000);
            box->setSingleStep(0.1);
            box->setDecimals(2);
            absoluteBoxes[c][r] = box;
            absoluteLayout->addWidget(box, r + 1, c + 1);
        }
    }
    absolute = panelOf(absoluteLayout);
    // Hidden from the start to agree with the spherical mode the constructor checks.
    absolute->hide();
    positionBox->addWidget(absolute);

    lookAtPick = new QToolButton;
    lookAtPick->setText(tr("Select \"Look at\" Point"));
    lookAtPick->setIcon(QIcon(QStringLiteral(":/ui/project/look_at_icon_inactive.png")));
    lookAtPick->setCheckable(true);
    lookAtPick->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    positionBox->addWidget(lookAtPick);

    viewOrientation = new VComboBox;
    viewOrientation->setObjectName(QStringLiteral("viewOrientation"));
    viewOrientation->setMinimumWidth(90);
    // The number beside each text is handed to setStandardView. The "-" row means that no standard
    // side is being shown, and every refresh returns to it.
    const QList<QPair<QString, int>> sides = {{QStringLiteral("-"), 0}, {tr("Front"), 1}, {tr("Back"), 2},
                                              {tr("Left"), 3},          {tr("Right"), 4}, {tr("Top"), 5},
                                              {tr("Bottom"), 6}};
    for (const auto& [text, side] : sides)
        viewOrientation->addItem(text, side);
    auto* orientationRow = new QHBoxLayout;
    orientationRow->addWidget(new QLabel(tr("View Orientation")), 0, Qt::AlignLeft);
    orientationRow->addWidget(viewOrientation, 0, Qt::AlignRight);
    positionBox->addLayout(orientationRow);

    grid = new VComboBox;
    grid->setMinimumWidth(90);
    // Rows and stored kinds run in different orders.
    const QList<QPair<QString, int>> kinds = {
        {tr("None"), 0}, {tr("Halves"), 3}, {tr("Thirds"), 2}, {tr("Quarters"), 1}};
    for (const auto& [text, kind] : kinds)
        grid->addItem(text, kind);
    auto* gridRow = new QHBoxLayout;
    gridRow->addWidget(new QLabel(tr("Grid")));
    gridRow->addStretch();
    gridRow->addWidget(grid);
    positionBox->addLayout(gridRow);

    stayAboveGround = new QCheckBox(tr("Stay Above Ground"));
    positionBox->addWidget(stayAboveGround);
    return positionBox;
}

QWidget* VCameraPage::buildLensSection()
{
    lensBox = new VAccordionWidget(tr("Lens Settings"), QStringLiteral("camera.lens"));
    perspective = new QRadioButton(tr("Perspective"));
    orthographic = new QRadioButton(tr("Orthographic"));
    // The typed range lets zero and negative lengths through; onPerspectiveChanged turns them
    // back.
    focalLengthSlider = new VDoubleSliderEdit(tr("Perspective") + QStringLiteral(" / ") + tr("Focal Length"),
                                              5, 200, &focalLength, -kLargest, kLargest);
    fieldOfViewSlider = new VDoubleSliderEdit(tr("Field of View"), 0.1, 179.9, &fieldOfView, 0.1f, 179.9f);
    // The box works on the context's own flag, so toggleGroundGrid only has to change the context
    // and call updateValue.
    groundGrid = new VCheckBox(tr("Ground Grid"), context->groundGridFlag());
    for (QWidget* widget : std::initializer_list<QWidget*>{perspective, orthographic, focalLengthSlider,
                                                           fieldOfViewSlider, groundGrid})
        lensBox->addWidget(widget);
    return lensBox;
}

QWidget* VCameraPage::buildLensEffectsSection()
{
    lensEffectsBox = new VAccordionWidget(tr("Lens Effects"), QStringLiteral("camera.effects"));
    depthOfField = new QCheckBox(tr("Depth of Field"));
    focusPick = new QToolButton;
    focusPick->setText(tr("Select \"Point of Focus\""));
    focusPick->setIcon(
        iconFromFiles(":/ui/project/select_icon_inactive.png", ":/ui/project/select_icon_hover.png"));
    focusPick->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    focusPick->setCheckable(true);
    focusDistanceSlider =
        new VDoubleSliderEdit(tr("Focus Distance"), 0.2, 100, &focusDistance, 0.2f, kLargest);
    followWideValues(focusDistanceSlider);
    fStopSlider = new VDoubleSliderEdit(tr("F-stop"), 0.001, 6, &fStop, 0.001f, 100);
    effects = new QCheckBox(tr("Effects"));
    // This edit and the next two point straight into the object edited owns. Its contents may be
    // overwritten, but replacing the object would leave them pointing at freed memory.
    bloomIntensity =
        new VDoubleSliderEdit(tr("Bloom Intensity"), 0, 1, &edited->bloom_intensity, 0, kLargest);
    bloomRadius = new VDoubleSliderEdit(tr("Bloom Radius"), 1, 20, &edited->bloom_radius, 1, 64);
    vignetting =
        new VDoubleSliderEdit(tr("Vignetting Strength"), 0, 1, &edited->vignetting, -kLargest, kLargest);
    auto* effectsLayout = new QVBoxLayout;
    for (VDoubleSliderEdit* edit : {bloomIntensity, bloomRadius, vignetting})
        effectsLayout->addWidget(edit);
    effectsControls = panelOf(effectsLayout);
    for (QWidget* widget : std::initializer_list<QWidget*>{depthOfField, focusPick, focusDistanceSlider,
                                                           fStopSlider, effects, effectsControls})
        lensEffectsBox->addWidget(widget);
    return lensEffectsBox;
}

void VCameraPage::connectControls()
{
    // The camera, realtime and render contexts may each be missing; their connections are then
    // left out, while the rest of the page is still connected.
    VCameraContext* camera = context->camera();
    if (camera) {
        connect(camera, &VCameraContext::cameraUpdated, this, &VCameraPage::onCurrentCameraChanged);
        connect(camera, &VCameraContext::cameraListUpdated, this, &VCameraPage::onCameraListUpdated);
    }
    connect(context, &VContext::sceneUpdated, this, &VCameraPage::sceneUpdated);
    connect(context, &VContext::undoAction, this, &VCameraPage::undo);
    if (VRealtimeContext* realtime = context->realtime()) {
        connect(realtime, &VRealtimeContext::imageClicked, this, &VCameraPage::imageClickSet);
        connect(realtime, &VRealtimeContext::doneControlClosed, this, &VCameraPage::doneClosed);
    }
    if (VRenderContext* render = context->renderContext()) {
        // onUpdateViewset has an overload without an argument and one taking a string, so each
        // connection has to name the one it means.
        connect(render, &VRenderContext::environmentSettingsUpdated, this,
                qOverload<>(&VCameraPage::onUpdateViewset));
        connect(render, &VRenderContext::backplateChanged, this,
                qOverload<const QString&>(&VCameraPage::onUpdateViewset));
        connect(render, &VRenderContext::backplateVisibilityChanged, this,
                &VCameraPage::backplateVisibilityChanged);
        connect(render, &VRenderContext::firstFrameRendered, this, &VCameraPage::reload);
    }
    // Rebuilding the list changes its selection too, which is why onCurrentCameraChanged blocks
    // the list's signals while it works.
    connect(list, &QListWidget::itemSelectionChanged, this, &VCameraPage::onSelectedCameraChanged);
    connect(list, &VCameraListWidget::toggleLock, this, &VCameraPage::toggleLock);
    connect(list, &VCameraListWidget::deleteCamera, this, &VCameraPage::deleteCamera);
    connect(saveTool, &QToolButton::clicked, this, &VCameraPage::onSaveClicked);
    connect(removeTool, &QToolButton::clicked, this, &VCameraPage::onRemoveCamera);
    connect(resetTool, &QToolButton::clicked, this, &VCameraPage::resetCamera);
    connect(nameField, &QLineEdit::editingFinished, this, &VCameraPage::cameraNameEditFinished);
    connect(positionModes, &QButtonGroup::idClicked, this, &VCameraPage::positionButton);

    // The slots take no value because the bound field already holds the new one when valueUpdated
    // arrives. The three effects edits share one slot.
    const QList<QPair<VDoubleSliderEdit*, void (VCameraPage::*)()>> sliders = {
        {distanceSlider, &VCameraPage::onDistanceChanged},
        {azimuthSlider, &VCameraPage::onAzimuthChanged},
        {inclinationSlider, &VCameraPage::onInclinationChanged},
        {twistSlider, &VCameraPage::onTwistChanged},
        {focalLengthSlider, &VCameraPage::onPerspectiveChanged},
        {fieldOfViewSlider, &VCameraPage::onFovChanged},
        {focusDistanceSlider, &VCameraPage::onFocalDistanceChanged},
        {fStopSlider, &VCameraPage::onFStopChanged},
        {bloomIntensity, &VCameraPage::effectsUpdated},
        {bloomRadius, &VCameraPage::effectsUpdated},
        {vignetting, &VCameraPage::effectsUpdated}};
    for (const auto& [edit, slot] : sliders)
        connect(edit, &VDoubleSliderEdit::valueUpdated, this, slot);
    // The order must match the columns filled in buildPositionSection: position, direction, up.
    void (VCameraPage::*columns[3])(double) = {&VCameraPage::onPostionChanged,
                                               &VCameraPage::onDirectionChanged, &VCameraPage::onUpChanged};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            connect(absoluteBoxes[c][r], &QDoubleSpinBox::valueChanged, this, columns[c]);
    connect(lookAtPick, &QToolButton::clicked, this, &VCameraPage::onLookAtClicked);
    connect(focusPick, &QToolButton::clicked, this, &VCameraPage::onFocusClicked);
    // The activated signal comes only from a choice by the user, so a refresh that sets the index
    // back to "-" does not turn the camera. The grid box below depends on the same rule.
    connect(viewOrientation, &QComboBox::activated, this, &VCameraPage::selectViewOrientation);
    connect(grid, &QComboBox::activated, this, &VCameraPage::cameraGridActivated);
    // The clicked signal stays silent when setChecked is called from code, so showCameraValues can
    // set this box and the ones below without changing the camera. The toggle methods therefore
    // have to call the context or the slot themselves.
    connect(stayAboveGround, &QCheckBox::clicked, this, &VCameraPage::onStayAboveGround);
    connect(perspective, &QRadioButton::clicked, this, &VCameraPage::onOrthographicChanged);
    connect(orthographic, &QRadioButton::clicked, this, &VCameraPage::onOrthographicChanged);
    connect(depthOfField, &QCheckBox::clicked, this, &VCameraPage::onDOFChanged);
    connect(effects, &QCheckBox::clicked, this, &VCameraPage::effectsUpdated);
}

// ---------------------------------------------------------------- refresh

void VCameraPage::sceneUpdated()
{
    onCurrentCameraChanged();
}

// Brings the whole page in line with the active camera: the list, the buttons, the name, the
// values and the lock. It does nothing until both a scene and a camera context exist.
void VCameraPage::onCurrentCameraChanged()
{
    tvkScene_manager* scene = context->sceneManager();
    VCameraContext* camera = context->camera();
    if (!scene || !camera)
        return;
    // Clearing the list and selecting the active row would otherwise call onSelectedCameraChanged
    // in the middle of the refresh.
    const bool listSignals = list->blockSignals(true);
    // Tells the absolute position slots that the values now being set come from the camera, not
    // from the user.
    updating = true;
    rebuildList();
    VNode* active = scene->active_camera();
    const bool free = active && active->name == kFreeCamera;
    // Saving and resetting make sense only for a stored camera with changes, so the free camera
    // never offers them.
    saveTool->setEnabled(!free && camera->isModified());
    resetTool->setEnabled(!free && camera->isModified());
    removeTool->setEnabled(!free);
    nameField->setText(active ? QString::fromUtf8(active->name) : QString());
    nameField->setEnabled(!free);
    showCameraValues();
    applyLock(camera->isLocked());
    updating = false;
    // Puts back the earlier state instead of simply unblocking, so a caller that had blocked the
    // list itself keeps it blocked.
    list->blockSignals(listSignals);
}

void VCameraPage::rebuildList()
{
    // Clearing deletes the row items, so row pointers taken before a refresh must not be used
    // after it.
    list->clear();
    if (tvkScene_manager* scene = context->sceneManager())
        for (VNode* node : scene->camera_nodes())
            if (node && !node->deleted)
                list->addCameraListItem(node);
}

// Copies the camera's state into the bound fields and then has the edits show it. The caller must
// have checked the camera context and set updating, because the absolute boxes report every value
// set here.
void VCameraPage::showCameraValues()
{
    VCameraContext* camera = context->camera();
    distance = camera->distance();
    azimuth = camera->azimuth();
    inclination = camera->inclination();
    focalLength = camera->focalLength();
    fieldOfView = camera->fieldOfView();
    twist = camera->twist();
    // Set again before the values go in, so that a distance above the slider's end of 100 widens
    // the slider.
    followWideValues(distanceSlider);
    for (VDoubleSliderEdit* edit : {distanceSlider, azimuthSlider, inclinationSlider, focalLengthSlider,
                                    fieldOfViewSlider, twistSlider})
        edit->updateValue();

    const bool ortho = camera->isOrthographic();
    (ortho ? orthographic : perspective)->setChecked(true);
    // Position, direction and up stand in the same order as the columns of absoluteBoxes.
    const float* columns[3] = {camera->position(), camera->direction(), camera->up()};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            absoluteBoxes[c][r]->setValue(columns[c][r]);
    // Focal length and field of view have no meaning in an orthographic view, so both edits are
    // hidden there.
    focalLengthSlider->setVisible(!ortho);
    fieldOfViewSlider->setVisible(!ortho);

    depthOfField->setChecked(camera->depthOfField());
    focusDistance = camera->focusDistance();
    fStop = camera->fStop();
    followWideValues(focusDistanceSlider);
    focusDistanceSlider->updateValue();
    fStopSlider->updateValue();
    // After any camera change the view is taken as no standard side; selectViewOrientation puts
    // its choice back after this has run.
    viewOrientation->setCurrentIndex(0);
    stayAboveGround->setChecked(camera->stayAboveGround());
}

// The position and lens sections are switched as a whole, but only the depth of field controls of
// the lens effects. The Effects box with its bloom and vignetting edits is left as it is on a
// locked camera.
void VCameraPage::applyLock(bool locked)
{
    positionBox->setEnableWidget(!locked);
    lensBox->setEnableWidget(!locked);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{focusDistanceSlider, fStopSlider, focusPick, depthOfField})
        widget->setEnabled(!locked);
}

// ---------------------------------------------------------------- camera controls

void VCameraPage::pollSoon()
{
    // The slots call this after the context has taken the new value, so that the poll restarts
    // with the change already made.
    context->restartFramePoll(5, false);
}

void VCameraPage::onDistanceChanged()
{
    // By the time this runs, the edit has already written the new value into the bound field.
    context->camera()->setDistance(distance, false);
    pollSoon();
}

void VCameraPage::onAzimuthChanged()
{
    context->camera()->setAzimuth(azimuth);
    pollSoon();
}

void VCameraPage::onInclinationChanged()
{
    context->camera()->setInclination(inclination);
    pollSoon();
}

void VCameraPage::onTwistChanged()
{
    context->camera()->setTwist(twist);
    pollSoon();
}

void VCameraPage::onPerspectiveChanged()
{
    VCameraContext* camera = context->camera();
    // A lens of no length or less has no field of view: the typed value is refused.
    if (!(focalLength > 0.0f)) {
        // The field still holds the refused number, so the camera's own length is put back and
        // shown. Because the test above is negated, it catches a value that is not a number as
        // well.
        focalLength = camera->focalLength();
        focalLengthSlider->updateValue();
        return;
    }
    camera->setFocalLengthKeepFraming(focalLength);
    pollSoon();
}

void VCameraPage::onFovChanged()
{
    context->camera()->setFieldOfView(fieldOfView);
    pollSoon();
}

void VCameraPage::onOrthographicChanged()
{
    VCameraContext* camera = context->camera();
    const bool ortho = orthographic->isChecked();
    // Both radio buttons lead here, and clicking the one already checked changes nothing, so the
    // camera is left alone and no poll is restarted.
    if (ortho == camera->isOrthographic())
        return;
    camera->setOrthographic(ortho);
    pollSoon();
}

void VCameraPage::toggleOrthographic()
{
    (orthographic->isChecked() ? perspective : orthographic)->setChecked(true);
    // Checking a radio from code emits no clicked signal, so the slot is called by hand to pass
    // the new mode on to the camera.
    onOrthographicChanged();
}

void VCameraPage::onDOFChanged()
{
    // The box already has its new state when clicked arrives, so that state is passed on as it is.
    context->camera()->setDepthOfField(depthOfField->isChecked());
    pollSoon();
}

void VCameraPage::onFocalDistanceChanged()
{
    context->camera()->setFocusDistance(focusDistance);
    pollSoon();
}

void VCameraPage::onFStopChanged()
{
    context->camera()->setFStop(fStop);
    pollSoon();
}

namespace
{

// Expects one column of absoluteBoxes, in the order X, Y, Z.
tvkVector columnValue(VDoubleSpinBox* const boxes[3])
{
    return tvkVector(boxes[0]->value(), boxes[1]->value(), boxes[2]->value());
}

} // namespace

void VCameraPage::onPostionChanged(double)
{
    // A refresh fills the boxes one by one, and each one reports its change. Going from (1, 2, 3)
    // to (4, 5, 6), the first report would send (4, 2, 3) to the camera, so the slot stays quiet
    // while updating is set.
    if (!updating)
        context->camera()->setPosition(columnValue(absoluteBoxes[0]));
}

void VCameraPage::onDirectionChanged(double)
{
    // Sends the whole direction even if only one axis was typed, and stays quiet during a refresh
    // for the same reason as the position.
    if (!updating)
        context->camera()->setDirection(columnValue(absoluteBoxes[1]));
}

void VCameraPage::onUpChanged(double)
{
    if (!updating)
        context->camera()->setUp(columnValue(absoluteBoxes[2]));
}

void VCameraPage::positionButton(int id)
{
    // Only the visible panel changes here; the camera is untouched, and a refresh fills both
    // panels whichever one is shown.
    spherical->setVisible(id == 0);
    absolute->setVisible(id == 1);
}

// ---------------------------------------------------------------- picks

namespace
{

// Shared by the two pick buttons. They are checkable, so the click has already flipped the state:
// checked now means the pick starts, unchecked means the user called it off.
void pickButtonClicked(VContext* context, QToolButton* button, int mode)
{
    VRealtimeContext* realtime = context->realtime();
    if (!realtime)
        return;
    if (button->isChecked()) {
        // The button stays checked while the mode lasts; the page unchecks it in doneClosed, not
        // after a click in the image.
        realtime->setClickMode(mode);
        return;
    }
    realtime->clearClickMode();
    // Camera editing shows its own done control again.
    tvkScene_manager* scene = context->sceneManager();
    // Editing is already on here; it is switched on once more only to bring its control back after
    // the pick.
    if (scene && scene->camera_editing())
        scene->set_camera_editing(true, true);
}

} // namespace

void VCameraPage::onLookAtClicked()
{
    pickButtonClicked(context, lookAtPick, ClickModeLookAt);
}

void VCameraPage::onFocusClicked()
{
    pickButtonClicked(context, focusPick, ClickModeFocus);
}

void VCameraPage::imageClickSet(RealtimeImageClickMode mode, VRealtimeImageClickData& data)
{
    // The mode that was active decides what the clicked image position does: it sets the point to
    // look at or the focus distance. Other modes leave the camera alone.
    VCameraContext* camera = context->camera();
    if (mode == ClickModeLookAt)
        camera->pickLookAt(data.position.x(), data.position.y());
    else if (mode == ClickModeFocus)
        camera->pickFocusDistance(data.position.x(), data.position.y());
    pollSoon();
}

// Serves both camera editing and the picks, since they share one done control. The previous click
// mode tells which of them has just ended.
void VCameraPage::doneClosed()
{
    VRealtimeContext* realtime = context->realtime();
    tvkScene_manager* scene = context->sceneManager();
    if (!realtime)
        return;
    // No click mode at that moment: the done control was camera editing's.
    if (realtime->previousClickMode() == ClickModeNone && scene)
        scene->set_camera_editing(false, false);
    // Must come after previousClickMode has been read above, as that answer decides whether camera
    // editing ends.
    realtime->clearClickMode();
    lookAtPick->setChecked(false);
    focusPick->setChecked(false);
    // Camera editing that is still on at this point outlasted a pick, so its done control is shown
    // again with the active camera's name.
    if (scene && scene->camera_editing() && scene->active_camera())
        emit realtime->showDoneControl(QCoreApplication::translate("MISC", "Editing %1 camera")
                                           .arg(QString::fromUtf8(scene->active_camera()->name)));
}

// ---------------------------------------------------------------- view aids

void VCameraPage::selectViewOrientation(int index)
{
    // The side is taken from the row's data, not from its position in the box.
    context->camera()->setStandardView(viewOrientation->itemData(index).toInt());
    // The refresh the move caused showed "-"; the chosen side stays until the camera moves.
    viewOrientation->setCurrentIndex(index);
}

void VCameraPage::cameraGridActivated(int index)
{
    // The row's data carries the stored kind: choosing "Halves" in row 1 passes kind 3.
    context->setCameraGridKind(grid->itemData(index).toInt());
    if (VRenderContext* render = context->renderContext())
        render->emitUpdateDisplay();
}

// Selects the grid by its stored kind instead of its row: kind 3 is found in row 1, "Halves". A
// kind the box does not hold gives -1 and leaves the current grid in place.
void VCameraPage::selectCameraGrid(int gridType)
{
    const int row = grid->findData(gridType);
    if (row < 0)
        return;
    grid->setCurrentIndex(row);
    // Setting the index from code does not emit activated, so the slot is called here to store the
    // kind and redraw the view.
    cameraGridActivated(row);
}

void VCameraPage::toggleGroundGrid()
{
    // The context holds the state, so it is flipped there first; the box then reads it again.
    context->setGroundGridVisible(!context->groundGridVisible());
    groundGrid->updateValue();
}

void VCameraPage::onStayAboveGround()
{
    context->camera()->setStayAboveGround(stayAboveGround->isChecked());
}

void VCameraPage::toggleStayAboveGround()
{
    // Flipping the box from code emits no clicked signal, so the new state is handed to the camera
    // context in the next line.
    stayAboveGround->setChecked(!stayAboveGround->isChecked());
    context->camera()->setStayAboveGround(stayAboveGround->isChecked());
}
