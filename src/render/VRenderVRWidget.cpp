/*
 * Builds the turntable page and keeps its controls in step with one settings object. The slider
 * edits work directly on fields of that object; the other controls are copied into it by
 * readSettings and filled from it by updateFromSettings. The constructor builds, connects and then
 * fills the controls, and rebind fills them again for changed settings. readSettings does nothing
 * until the bound flag is set, which rebind does; from then on it also saves the settings through
 * the render API and refreshes the derived labels.
 */
#include "VRenderVRWidget.h"

#include "LineEdit.h"
#include "VAccordionWidget.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDirEdit.h"
#include "VDoubleSliderEdit.h"
#include "VFileEdit.h"
#include "VGuiHelpers.h"
#include "VIntegerSliderEdit.h"
#include "VPromptService.h"
#include "VRenderContext.h"
#include "VRenderPresetMenu.h"
#include "VRenderRecord.h"
#include "VRender_parm.h"
#include "VTimelineContext.h"
#include "VTurntableServices.h"
#include "VVRSettings.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace
{

// Degrees between neighbouring frames of a span; "N/A" with fewer than two frames.
QString angleIncrement(float begin, float end, int frames, int fullSpan)
{
    if (frames < 2)
        return QStringLiteral("N/A");
    const double span = double(end) - double(begin);
    // On a full span the last frame must not repeat the first, so the frames divide the whole
    // span: 360 degrees and 36 frames give 10.0. On a part span both ends are rendered: 90 degrees
    // and 10 frames have 9 steps, also 10.0.
    const int divisor = int(span) == fullSpan ? frames : frames - 1;
    return QString::number(span / divisor, 'f', 1);
}

QString baseName(const std::string& fileName)
{
    // Drops the folder and only the last suffix: "shots/chair.v2.png" gives "chair.v2".
    return QFileInfo(QString::fromUtf8(fileName.c_str())).completeBaseName();
}

} // namespace

const VRender_parm& VRenderVRWidget::nextSettings() const
{
    // Fetched at each call and not kept, since the record is replaced with the scene.
    return renderSettings(context);
}

VRenderVRWidget::VRenderVRWidget(VContext* owner, QWidget* parent) : QWidget(parent), context(owner)
{
    VRenderContext* render = context->renderContext();
    if (render) {
        // The settings belong to the render context when there is one, otherwise to this widget.
        // Either way the pointer is set before any control is built, and the other methods use it
        // without a check.
        vr = &render->turntableSettings();
    } else {
        ownSettings = std::make_unique<VVRSettings>();
        vr = ownSettings.get();
    }
    aspect = realtimeAspect(render, aspect);
    if (tvkRT_api* api = render ? render->currentApi() : nullptr) {
        tvkRT_settings sceneText{};
        // Settings stored in the scene are loaded before the controls exist, so the slider edits
        // are created on the loaded values. A failed query or a null text leaves the settings as
        // they are.
        if (api->get_settings(&sceneText, RTSET_EXTRA, RTX_SCENE_NAME) && sceneText.extra.text)
            vr->load(sceneText);
    }
    previewRenderer = defaultPreviewRenderer(context);

    auto* content = new QWidget;
    auto* page = new QVBoxLayout(content);
    buildRotationGroup(page);
    page->addWidget(buildSmoothnessGroup());
    page->addWidget(buildAngleGroup());
    page->addWidget(buildOutputGroup());
    page->addWidget(buildAdvancedSection());
    page->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Connected before the controls are filled, so signals that also fire on changes by code, such
    // as a combo box's index change, already reach their slots during the filling.
    connectControls();
    updateFromSettings();
    loadFtpControls();
    viewportWidthChanged();
    viewportHeightChanged();
}

// Defined here, where VVRSettings is a complete type, which deleting ownSettings requires.
VRenderVRWidget::~VRenderVRWidget() = default;

// Combines the next render's file name with the screenshot number: "chair.png" and 7 give
// "chair_VR.7". Without a configuration the number is 0.
QString VRenderVRWidget::proposedName() const
{
    const VConfigurationContext* configuration = context->configuration();
    return QStringLiteral("%1_VR.%2")
        .arg(baseName(nextSettings().file_name))
        .arg(configuration ? configuration->screenshotNumber : 0);
}

void VRenderVRWidget::rebind()
{
    bound = true;
    // Only the field gets the proposal; the settings take it over with the next readSettings.
    // updateFromSettings leaves the field alone while the stored name is empty.
    if (vr->name.isEmpty())
        nameField->setText(proposedName());
    updateFromSettings();
    // Cleared before loading, in this order, because clearing afterwards would undo the load.
    clearFtpControls();
    loadFtpControls();
}

void VRenderVRWidget::buildRotationGroup(QLayout* page)
{
    VTurntableServices* services = VTurntableServices::current();
    centerChooser = services ? services->createRotationCenterChooser(this) : nullptr;
    // Without the services or a chooser the page has no rotation group. The pointer then stays
    // null, which showEvent checks for.
    if (!centerChooser)
        return;
    auto* group = new QGroupBox(tr("Rotation Control"));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(centerChooser->widget());
    // The chooser reports through plain callbacks that capture this widget, so they must not be
    // called after it is gone.
    centerChooser->rotationCenterModeChanged = [this](int mode) { rotationCenterMode(mode); };
    centerChooser->selectedNodeIdChanged = [this](int id) { selectedNodeId(id); };
    page->addWidget(group);
}

QGroupBox* VRenderVRWidget::buildSmoothnessGroup()
{
    framesEnabled = new QCheckBox(tr("Animation Frames"));
    timeRangeLabel = new QLabel(tr("Time Range:"));
    entireDuration = new QRadioButton(tr("Entire duration"));
    workArea = new QRadioButton(tr("Work area"));
    timeRange = new QButtonGroup(this);
    // The ids tell the two ranges apart: 0 is the entire duration, 1 the work area.
    timeRange->addButton(entireDuration, 0);
    timeRange->addButton(workArea, 1);
    loopCheck = new QCheckBox(tr("Loop animation"));
    // Given the address of the setting, so a change by the user is in the settings before
    // valueUpdated is handled; readSettings does not copy these fields.
    hFramesEdit = new VIntegerSliderEdit(tr("Horizontal Frames"), 1, 36, &vr->hFrames, 1, 360);
    vFramesEdit = new VIntegerSliderEdit(tr("Vertical Frames"), 1, 36, &vr->vFrames, 1, 360);
    imageCount = new QLabel;
    hIncrement = new QLabel;
    vIncrement = new QLabel;
    fpsCaption = new QLabel(tr("Resulting FPS"));
    fpsValue = new QLabel;
    durationCaption = new QLabel(tr("Duration"));
    durationValue = new QLabel;

    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(timeRangeLabel);
    rangeRow->addWidget(entireDuration);
    rangeRow->addWidget(workArea);
    rangeRow->addStretch();
    auto* information = new QGridLayout;
    const std::pair<QLabel*, QLabel*> rows[] = {
        {new QLabel(tr("Number of images to be rendered")), imageCount},
        {new QLabel(tr("Horizontal angle increments")), hIncrement},
        {new QLabel(tr("Vertical angle increments")), vIncrement},
        {fpsCaption, fpsValue},
        {durationCaption, durationValue},
    };
    int row = 0;
    for (const auto& [caption, value] : rows) {
        information->addWidget(caption, row, 0);
        // The row advances only after both cells of the pair are placed.
        information->addWidget(value, row++, 1);
    }
    auto* group = new QGroupBox(tr("Smoothness Control"));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(framesEnabled);
    layout->addLayout(rangeRow);
    layout->addWidget(loopCheck);
    layout->addWidget(hFramesEdit);
    layout->addWidget(vFramesEdit);
    layout->addLayout(information);
    return group;
}

QGroupBox* VRenderVRWidget::buildAngleGroup()
{
    // The four angle edits work directly on the settings too. The rule that begin stays at or
    // below end is kept by their slots, as each edit knows only its own value.
    uBegin =
        new VDoubleSliderEdit(tr("Horizontal Angle Begin"), -180, 180, &vr->uAngleBegin, -180000, 180000);
    uEnd = new VDoubleSliderEdit(tr("Horizontal Angle End"), -180, 180, &vr->uAngleEnd, -180000, 180000);
    vBegin = new VDoubleSliderEdit(tr("Vertical Angle Begin"), -90, 270, &vr->vAngleBegin, -90000, 270000);
    vEnd = new VDoubleSliderEdit(tr("Vertical Angle End"), -90, 90, &vr->vAngleEnd, -90000, 270000);
    auto* group = new QGroupBox(tr("Angle Control"));
    auto* layout = new QVBoxLayout(group);
    for (VDoubleSliderEdit* edit : {uBegin, uEnd, vBegin, vEnd})
        layout->addWidget(edit);
    return group;
}

QGroupBox* VRenderVRWidget::buildOutputGroup()
{
    const VConfigurationContext* configuration = context->configuration();
    nameField = new VFileEdit;
    nameField->setMinimumWidth(140);
    nameField->setText(proposedName());
    nameField->setObjectName(QStringLiteral("TurntableOutputName"));
    nameNote = new QLabel;
    nameNote->setWordWrap(true);
    QFont noteFont = nameNote->font();
    noteFont.setItalic(true);
    nameNote->setFont(noteFont);
    folderField = new VDirEdit;
    // Without a configuration the folder field starts empty.
    if (configuration)
        folderField->setText(configuration->animationFolder);
    folderButton = new QToolButton;
    folderButton->setObjectName(QStringLiteral("FlatButton"));
    folderButton->setAutoRaise(true);
    folderButton->setIcon(
        iconFromFiles(":/ui/project/open_icon_inactive.png", ":/ui/project/open_icon_hover.png"));

    const VRenderContext* render = context->renderContext();
    // Starting values only: updateFromSettings puts the stored size in their place before the
    // constructor ends.
    widthField = new QLineEdit(QString::number(render ? render->realtimeWidth() : vr->width));
    heightField = new QLineEdit(QString::number(render ? render->realtimeHeight() : vr->height));
    // The range check holds back editingFinished for an empty or zero size. Each validator is a
    // child of its field and is deleted with it.
    for (QLineEdit* field : {widthField, heightField})
        field->setValidator(new QIntValidator(1, 500000, field));

    formats = new QComboBox;
    // The format code is kept as item data, so showEvent finds the entry by the record's output
    // type and not by its place in the list.
    formats->addItem(QStringLiteral("JPEG"), int(VRENDER_JPEG));
    formats->addItem(QStringLiteral("PNG"), int(VRENDER_PNG));
    alphaCheck = new QCheckBox(tr("Alpha channel"));
    alphaCheck->setVisible(false);

    qualitySliderControl = new QSlider(Qt::Horizontal);
    qualitySliderControl->setRange(0, 100);
    qualityField = new QLineEdit;
    qualityField->setFixedWidth(50);
    qualityField->setValidator(new QIntValidator(0, 100, qualityField));
    preview = new QPushButton(tr("Preview"));
    preview->setAutoDefault(false);

    iBooksCheck = new QCheckBox(tr("Create iBooks widget"));
    iBooksCheck->setToolTip(tr("Create iBooks widget to use with iBooks author"));
    iBooksResolution = new QComboBox;
    iBooksResolution->addItem(tr("iPad Retina"), 0);
    iBooksResolution->addItem(tr("iPad & iPad Mini"), 1);

    auto* grid = new QGridLayout;
    // Puts the caption in column 0 and all widgets of the row side by side in column 1. An empty
    // caption adds no label, yet its widgets stay aligned with the other rows.
    const auto addRow = [grid](int row, const QString& caption, std::initializer_list<QWidget*> widgets) {
        if (!caption.isEmpty())
            grid->addWidget(new QLabel(caption), row, 0);
        auto* line = new QHBoxLayout;
        for (QWidget* widget : widgets)
            line->addWidget(widget);
        grid->addLayout(line, row, 1);
    };
    addRow(0, tr("Name"), {nameField});
    addRow(1, QString(), {nameNote});
    addRow(2, tr("Folder"), {folderField, folderButton});
    addRow(3, tr("Resolution"), {widthField, new QLabel(QStringLiteral("X")), heightField});
    addRow(4, tr("Format"), {formats, alphaCheck});
    addRow(5, tr("Image Quality"), {qualitySliderControl, qualityField, preview});
    addRow(6, QString(), {iBooksCheck, new QLabel(tr("for")), iBooksResolution});
    auto* group = new QGroupBox(tr("VistrelVR Output"));
    // The controls were created without a parent; setting the layout makes them children of the
    // group, which then deletes them.
    group->setLayout(grid);
    return group;
}

VAccordionWidget* VRenderVRWidget::buildAdvancedSection()
{
    downScale = new QCheckBox(tr("Down-scale with browser width"));
    downScale->setToolTip(tr("If the width of the browser gets too small then scale VR down to fit."));
    downScaleButton = new QCheckBox(tr("Add down-scale GUI button"));
    playButton = new QCheckBox(tr("Add play GUI button"));
    fullscreen = new QCheckBox(tr("Allow fullscreen mode by double-click"));
    fullscreen->setChecked(vr->allowFullscreen);
    advancedOptions = new QGroupBox;
    auto* options = new QVBoxLayout(advancedOptions);
    for (QCheckBox* box : {downScale, downScaleButton, playButton, fullscreen})
        options->addWidget(box);

    divGroup = new QGroupBox;
    divName = new QLineEdit(QStringLiteral("VistrelVR"));
    auto* divRow = new QHBoxLayout(divGroup);
    divRow->addWidget(new QLabel(tr("Name Of Div")));
    divRow->addWidget(divName);

    damping =
        new VIntegerSliderEdit(tr("Rotation Damping"), 0, 100, &vr->rotationDamping, -2147483647, 2147483647);
    sensitivity = new VIntegerSliderEdit(tr("Mouse Sensitivity"), 0, 200, &vr->mouseSensitivity, -2147483647,
                                         2147483647);
    zoomBox = new QGroupBox(tr("Zoom-In"));
    // The group's own check mark is the zoom setting: updateFromSettings sets it and readSettings
    // takes it back.
    zoomBox->setCheckable(true);
    zoomEdit = new VIntegerSliderEdit(tr("Maximum Allowed Zoom-In Percent"), 100, 1000, &vr->zoomIn,
                                      -2147483647, 2147483647);
    auto* zoomLayout = new QVBoxLayout(zoomBox);
    zoomLayout->addWidget(zoomEdit);

    auto* advanced = new VAccordionWidget(tr("Advanced"), QStringLiteral("vistrelvr.advanced"));
    advanced->addWidget(advancedOptions);
    // The loading and FTP groups are built in the middle of this list, so the order of these calls
    // is the order in which the sections appear.
    advanced->addWidget(buildLoadingGroup());
    advanced->addWidget(divGroup);
    advanced->addWidget(damping);
    advanced->addWidget(sensitivity);
    advanced->addWidget(zoomBox);
    advanced->addWidget(buildFtpGroup());
    return advanced;
}

QGroupBox* VRenderVRWidget::buildLoadingGroup()
{
    loadingBox = new QGroupBox(tr("Show loading screen"));
    loadingBox->setCheckable(true);
    loadingIconPreview = new QLabel;
    loadingIconPreview->setFixedSize(80, 80);
    loadingIconPreview->setVisible(false);
    auto* note = new QLabel(tr("Maximum image size: 80x80"));
    QFont noteFont = note->font();
    noteFont.setPixelSize(11);
    noteFont.setItalic(true);
    note->setFont(noteFont);
    loadingIconName = new QLabel;
    loadingBrowse = new QPushButton(tr("Browse"));
    loadingReset = new QPushButton(tr("Reset"));
    auto* layout = new QGridLayout(loadingBox);
    // The preview spans both text rows, beside the size note and the icon's name.
    layout->addWidget(loadingIconPreview, 0, 0, 2, 1);
    layout->addWidget(note, 0, 1);
    layout->addWidget(loadingIconName, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(loadingBrowse);
    buttons->addWidget(loadingReset);
    buttons->addStretch();
    layout->addLayout(buttons, 2, 0, 1, 2);
    return loadingBox;
}

void VRenderVRWidget::connectControls()
{
    connect(folderField, &QLineEdit::editingFinished, this, &VRenderVRWidget::vrSettingChanged);
    connect(divName, &QLineEdit::editingFinished, this, &VRenderVRWidget::vrSettingChanged);
    for (VIntegerSliderEdit* edit : {hFramesEdit, vFramesEdit, damping, sensitivity, zoomEdit})
        connect(edit, &VIntegerSliderEdit::valueUpdated, this, &VRenderVRWidget::vrSettingChanged);
    // clicked fires only for the user, so filling the boxes from the settings does not write them
    // back.
    connect(zoomBox, &QGroupBox::clicked, this, &VRenderVRWidget::vrSettingChanged);
    for (QCheckBox* box : {downScale, downScaleButton, playButton, fullscreen})
        connect(box, &QCheckBox::clicked, this, &VRenderVRWidget::vrSettingChanged);
    connect(advancedOptions, &QGroupBox::clicked, this, &VRenderVRWidget::vrSettingChanged);
    // textEdited reports only typing. Names set by rebind or nextName therefore do not count as
    // typed.
    connect(nameField, &QLineEdit::textEdited, this, &VRenderVRWidget::onVRNameEdited);
    // The angles have their own slots because a change may have to move the opposite end before
    // the settings are read.
    connect(uBegin, &VDoubleSliderEdit::valueUpdated, this, &VRenderVRWidget::uAngleBeginChanged);
    connect(uEnd, &VDoubleSliderEdit::valueUpdated, this, &VRenderVRWidget::uAngleEndChanged);
    connect(vBegin, &VDoubleSliderEdit::valueUpdated, this, &VRenderVRWidget::vAngleBeginChanged);
    connect(vEnd, &VDoubleSliderEdit::valueUpdated, this, &VRenderVRWidget::vAngleEndChanged);
    connect(loadingBox, &QGroupBox::clicked, this, &VRenderVRWidget::showLoading);
    connect(loadingBrowse, &QPushButton::clicked, this, &VRenderVRWidget::loadingIconChooseClicked);
    connect(loadingReset, &QPushButton::clicked, this, &VRenderVRWidget::loadingIconClearClicked);
    if (VRenderContext* render = context->renderContext())
        connect(render, &VRenderContext::realtimeResolutionChanged, this,
                &VRenderVRWidget::update_resolution);
    connectOutputControls();
    connectAnimationControls();
    connectFtpControls();
}

void VRenderVRWidget::connectOutputControls()
{
    connect(widthField, &QLineEdit::editingFinished, this, &VRenderVRWidget::viewportWidthChanged);
    connect(heightField, &QLineEdit::editingFinished, this, &VRenderVRWidget::viewportHeightChanged);
    connect(folderButton, &QToolButton::clicked, this, &VRenderVRWidget::folderClicked);
    // Unlike clicked, the index, value and state signals used here also fire when code changes the
    // control, so updateFromSettings and showEvent can run these slots.
    connect(formats, &QComboBox::currentIndexChanged, this, &VRenderVRWidget::onVRFormatChanged);
    connect(alphaCheck, &QCheckBox::toggled, this, &VRenderVRWidget::onVRFormatAlphaToggled);
    connect(qualitySliderControl, &QSlider::valueChanged, this, &VRenderVRWidget::onQualitySliderChanged);
    connect(qualityField, &QLineEdit::editingFinished, this, &VRenderVRWidget::onQualityEditChanged);
    connect(preview, &QPushButton::clicked, this, &VRenderVRWidget::qualityPreview);
    connect(iBooksCheck, &QCheckBox::stateChanged, this, &VRenderVRWidget::onVRIBooksWidgetChanged);
    connect(iBooksResolution, &QComboBox::currentIndexChanged, this,
            &VRenderVRWidget::onVRIBooksResolutionChanged);
}

// Fills the controls from the settings without reading any back. The labels come last because they
// are computed from the finished state.
void VRenderVRWidget::updateFromSettings()
{
    hFramesEdit->updateValue();
    vFramesEdit->updateValue();
    qualityField->setText(QString::number(vr->quality));
    // An empty stored name leaves the proposed one standing in the field.
    if (!vr->name.isEmpty())
        nameField->setText(vr->name);
    showNameNote();
    // A stored folder that does not exist here is not shown; the configured animation folder takes
    // its place. An empty path is tested separately, before the file system is asked.
    if (!vr->folder.isEmpty() && QFileInfo(vr->folder).isDir())
        folderField->setText(vr->folder);
    else if (const VConfigurationContext* configuration = context->configuration())
        folderField->setText(configuration->animationFolder);
    {
        // Blocked so that filling the box does not start its slot. The mode is shown by the direct
        // call below, which also runs when the check mark did not change.
        const QSignalBlocker block(framesEnabled);
        framesEnabled->setChecked(vr->vrType == VVRSettings::Animation);
    }
    showAnimationMode(vr->vrType == VVRSettings::Animation);
    loopCheck->setChecked(vr->animLoop);
    setLoadingIcon(QString());
    widthField->setText(QString::number(vr->width));
    heightField->setText(QString::number(vr->height));
    for (VDoubleSliderEdit* edit : {uBegin, uEnd, vBegin, vEnd})
        edit->updateValue();
    downScale->setChecked(vr->downScale);
    downScaleButton->setChecked(vr->addDownScaleGUIButton);
    playButton->setChecked(vr->addPlayGUIButton);
    fullscreen->setChecked(vr->allowFullscreen);
    divName->setText(vr->name_of_div);
    iBooksCheck->setChecked(vr->iBooksWidget);
    // The viewport width selects the device entry: 2048 is the first, 1024 the second. Any other
    // width leaves the selection as it was.
    if (vr->iBooksWidget) {
        if (vr->viewport_width == 2048)
            iBooksResolution->setCurrentIndex(0);
        else if (vr->viewport_width == 1024)
            iBooksResolution->setCurrentIndex(1);
    }
    damping->updateValue();
    sensitivity->updateValue();
    zoomBox->setChecked(vr->zoomInEnabled);
    zoomEdit->updateValue();
    refreshLabels();
}

void VRenderVRWidget::readSettings()
{
    // Until the page is bound, the controls may not match the settings, so copying them would
    // overwrite stored values.
    if (!bound)
        return;
    vr->name = nameField->text();
    vr->folder = folderField->text();
    // Text that is not a number, such as an empty field, reads as 0.
    vr->width = widthField->text().toInt();
    vr->height = heightField->text().toInt();
    vr->downScale = downScale->isChecked();
    vr->addDownScaleGUIButton = downScaleButton->isChecked();
    vr->addPlayGUIButton = playButton->isChecked();
    vr->allowFullscreen = fullscreen->isChecked();
    vr->name_of_div = divName->text();
    vr->zoomInEnabled = zoomBox->isChecked();
    vr->iBooksWidget = iBooksCheck->isChecked();
    readFtpSettings();
    // Each read is also saved through the current render API, after all fields are copied, so the
    // saved state is complete.
    if (VRenderContext* render = context->renderContext())
        vr->save(render->currentApi());
    refreshLabels();
}

void VRenderVRWidget::vrSettingChanged()
{
    readSettings();
    // A direction with a single frame has no span to divide, so its begin and end angles are
    // locked. They keep their values for when more frames are chosen.
    const bool horizontal = vr->hFrames > 1;
    const bool vertical = vr->vFrames > 1;
    uBegin->setEnabled(horizontal);
    uEnd->setEnabled(horizontal);
    vBegin->setEnabled(vertical);
    vEnd->setEnabled(vertical);
    // The horizontal frame count sets the rate of an animation over its duration, so it is applied
    // again after a change.
    if (vr->vrType == VVRSettings::Animation)
        applyAnimationFrameRate();
}

// Runs at every keystroke. Text made only of spaces counts as emptied, so the name is numbered
// again.
void VRenderVRWidget::onVRNameEdited()
{
    // A name the user typed is kept as typed; an emptied one is numbered again from the next render.
    vr->nameTyped = !nameField->text().trimmed().isEmpty();
    // Called after the flag is set, so the settings are saved with the name and its kind already
    // in agreement.
    vrSettingChanged();
    showNameNote();
}

void VRenderVRWidget::showNameNote()
{
    nameNote->setText(vr->nameTyped
                          ? tr("Written as typed.")
                          : tr("Numbered: a name ending in a number takes the next one after each render. A "
                               "name you type is written as typed."));
}

void VRenderVRWidget::refreshLabels()
{
    const bool animation = vr->vrType == VVRSettings::Animation;
    // Widened before the multiplication so that large frame counts do not overflow an int: 36 by
    // 10 frames are 360 images.
    imageCount->setText(QString::number(qint64(vr->hFrames) * vr->vFrames));
    const QString notApplicable = QStringLiteral("N/A");
    // The angle steps have no meaning for an animation. Otherwise a full turn is 360 degrees
    // horizontally and 180 vertically.
    hIncrement->setText(animation ? notApplicable
                                  : angleIncrement(vr->uAngleBegin, vr->uAngleEnd, vr->hFrames, 360));
    vIncrement->setText(animation ? notApplicable
                                  : angleIncrement(vr->vAngleBegin, vr->vAngleEnd, vr->vFrames, 180));
    // Outside animation mode the rate and duration texts keep their last content.
    if (!animation)
        return;
    const double duration = animationDuration();
    // Guards the division: a duration of zero or less shows "N/A". Otherwise 120 frames over 4
    // seconds show 30, and 100 over 3 show 33.3333.
    if (duration > 0.0) {
        fpsValue->setText(QString::number(vr->hFrames / duration, 'g', 6));
        durationValue->setText(VTime(float(duration)).toString());
    } else {
        fpsValue->setText(notApplicable);
        durationValue->setText(notApplicable);
    }
}

void VRenderVRWidget::uAngleBeginChanged()
{
    // The angle just edited wins and pushes the other one: begin 50 with end 40 moves the end to
    // 51. Equal angles are left alone.
    if (vr->uAngleBegin > vr->uAngleEnd) {
        vr->uAngleEnd = vr->uAngleBegin + 1.0f;
        uEnd->updateValue();
    }
    readSettings();
}

void VRenderVRWidget::uAngleEndChanged()
{
    // The mirror case: end 20 with begin 30 moves the begin to 19.
    if (vr->uAngleEnd < vr->uAngleBegin) {
        vr->uAngleBegin = vr->uAngleEnd - 1.0f;
        uBegin->updateValue();
    }
    readSettings();
}

void VRenderVRWidget::vAngleBeginChanged()
{
    if (vr->vAngleBegin > vr->vAngleEnd) {
        vr->vAngleEnd = vr->vAngleBegin + 1.0f;
        // The vertical end may not pass 270, so near the limit both angles move: begin 269.5 would
        // need end 270.5 and becomes 269 with end 270.
        if (vr->vAngleEnd > 270.0f) {
            vr->vAngleEnd = 270.0f;
            vr->vAngleBegin = 269.0f;
        }
        // Both edits are refreshed because the limit case changes the edited angle as well.
        vBegin->updateValue();
        vEnd->updateValue();
    }
    readSettings();
}

void VRenderVRWidget::vAngleEndChanged()
{
    if (vr->vAngleEnd < vr->vAngleBegin) {
        vr->vAngleBegin = vr->vAngleEnd - 1.0f;
        // The lower limit is handled likewise: end -89.5 would need begin -90.5, so the pair
        // becomes -90 and -89.
        if (vr->vAngleBegin < -90.0f) {
            vr->vAngleBegin = -90.0f;
            vr->vAngleEnd = -89.0f;
        }
        vBegin->updateValue();
        vEnd->updateValue();
    }
    readSettings();
}

void VRenderVRWidget::rotationCenterMode(int mode)
{
    // Stored only; the next readSettings saves it.
    vr->vrCenterType = mode;
}

void VRenderVRWidget::selectedNodeId(int id)
{
    vr->centerNodeId = id;
}

void VRenderVRWidget::showLoading()
{
    vr->showLoading = !vr->showLoading;
}

void VRenderVRWidget::folderClicked()
{
    const QString folder = VPromptService::existingDirectory(this, tr("Select folder"), folderField->text());
    // A cancelled dialog returns an empty path, and the old folder then stays.
    if (!folder.isEmpty())
        folderField->setText(folder);
}

void VRenderVRWidget::applyOutputName()
{
    // Stored as UTF-8, the encoding in which baseName reads the file name back.
    setRenderSetting(context, &VRender_parm::file_name, vr->name.toUtf8().toStdString());
}

// Replaces the whole run of digits at the end of the name by the current screenshot number:
// "chair_VR.7" becomes "chair_VR.8" when the number is 8. Leading zeros are not kept, so "shot007"
// becomes "shot8". A typed name is left unchanged.
void VRenderVRWidget::nextName()
{
    if (vr->nameTyped)
        return;
    qsizetype digitsStart = vr->name.size();
    // Compares with '0' to '9' only, so digits of other scripts stay part of the name.
    while (digitsStart > 0 && vr->name.at(digitsStart - 1) >= QLatin1Char('0') &&
           vr->name.at(digitsStart - 1) <= QLatin1Char('9'))
        --digitsStart;
    // No digits at the end, or an empty name: nothing to count up.
    if (digitsStart == vr->name.size())
        return;
    const VConfigurationContext* configuration = context->configuration();
    vr->name = QStringLiteral("%1%2")
                   .arg(vr->name.left(digitsStart))
                   .arg(configuration ? configuration->screenshotNumber : 0);
    nameField->setText(vr->name);
}

void VRenderVRWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (centerChooser) {
        // Filled again at each showing, with the stored node handed over before the centre type is
        // set.
        centerChooser->populate(vr->centerNodeId);
        centerChooser->setCenterType(vr->vrCenterType, vr->cameraSettingsChanged);
    }
    // Going through -1 makes the next call a real change, so the format slot runs even when the
    // same format is chosen again.
    formats->setCurrentIndex(-1);
    // findData gives -1 for a format this page does not offer, such as TIFF; the first entry,
    // JPEG, is then selected.
    formats->setCurrentIndex(qMax(0, formats->findData(nextSettings().output_type)));
    updateAnimationAvailability();
}
