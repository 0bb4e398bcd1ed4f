/*
 * Shows the labels of the manager's material as a list and edits the selected one. Row n of the
 * list stands for manager->labels[n], and currentLabel points into that vector, so code that
 * inserts, erases or swaps labels has to bring the rows and the pointer back in step. Selecting a
 * row copies the record into member floats bound to the sliders; an edit copies them back, pushes
 * an undo step where one is due and rebuilds the composite. Placement runs either through the move
 * tool or through clicks in the rendered image, depending on the projection, and is ended before
 * the list changes.
 */
#include "VMaterialLabelPage.h"

#include "VAccordionWidget.h"
#include "VColorWidget.h"
#include "VComboBox.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDragFormats.h"
#include "VDoubleSliderEdit.h"
#include "VEngineImages.h"
#include "VLabelListWidget.h"
#include "VLibraryContext.h"
#include "VMapThumbnail.h"
#include "VMoveTool.h"
#include "VPromptService.h"
#include "VScaleWidget.h"
#include "VTextureButton.h"
#include "tvkMaterial_manager.h"
#include "tvkRT_api.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cfloat>
#include <utility>

namespace
{

// Pairs a combo box text with its projection code. The code is stored as item data, so the order
// of the entries can change without touching the saved values.
struct ProjectionItem {
    const char* label;
    int code;
};
// The macro only marks the texts for translation; createMappingSection translates them with tr
// when it fills the combo box. The context given here must stay the class name for that lookup to
// succeed.
const ProjectionItem kLabelProjections[] = {
    {QT_TRANSLATE_NOOP("VMaterialLabelPage", "Planar X"), ProjectionPlanarX},
    {QT_TRANSLATE_NOOP("VMaterialLabelPage", "Planar Y"), ProjectionPlanarY},
    {QT_TRANSLATE_NOOP("VMaterialLabelPage", "Planar Z"), ProjectionPlanarZ},
    {QT_TRANSLATE_NOOP("VMaterialLabelPage", "UV coordinates"), ProjectionUV},
    {QT_TRANSLATE_NOOP("VMaterialLabelPage", "Box map"), ProjectionBox},
    {QT_TRANSLATE_NOOP("VMaterialLabelPage", "Spherical"), ProjectionSpherical},
    {QT_TRANSLATE_NOOP("VMaterialLabelPage", "Cylindrical"), ProjectionCylindrical},
    {QT_TRANSLATE_NOOP("VMaterialLabelPage", "Normal projection"), ProjectionPlanar},
};

// Decides between the two ways of placing a label: these three projections use the move tool, the
// others a click in the image. The button's icon and text follow the same test.
bool movedByGizmo(int projection)
{
    return projection == ProjectionBox || projection == ProjectionSpherical ||
           projection == ProjectionCylindrical;
}

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// Builds the widgets, fills the list from the manager and selects the first label. The signals of
// the list and buttons are connected only afterwards, so filling triggers no handler; the explicit
// labelSelectionChanged at the end then sets up currentLabel and the controls once.
VMaterialLabelPage::VMaterialLabelPage(VContext* owner, tvkMaterial_manager* materials, int object)
    : context(owner), manager(materials), objectId(object)
{
    auto* inner = new QWidget;
    auto* layout = new QVBoxLayout(inner);
    layout->addWidget(createListRow());
    layout->addWidget(createFileRow());
    positionButton = new QToolButton;
    positionButton->setCheckable(true);
    positionButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    positionButton->setIconSize(QSize(32, 32));
    layout->addWidget(positionButton, 0, Qt::AlignHCenter);
    layout->addWidget(createMappingSection());
    layout->addWidget(createPropertiesSection());
    layout->addStretch(1);
    auto* area = new QScrollArea;
    area->setWidget(inner);
    area->setWidgetResizable(true);
    area->setFrameStyle(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* own = new QVBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    own->addWidget(area);

    if (manager)
        for (const tvkMaterial_texture& label : manager->labels) {
            auto* item = new QListWidgetItem(fileNameOf(label.path));
            // The row shows just the file name, so the full path is kept as item data.
            item->setData(Qt::UserRole, label.path);
            labelList->addItem(item);
        }
    refreshLabelList();
    if (labelList->count() > 0)
        labelList->setCurrentRow(0);

    connect(textureButton, &VTextureButton::checkClicked, this, &VMaterialLabelPage::visibleLabel);
    connect(textureButton, &VTextureButton::doubleClicked, this, &VMaterialLabelPage::loadLabel);
    connect(textureButton, &VTextureButton::gotDropData, this,
            [this](const QMimeData* data, QWidget*) { loadTextureFromDrop(data); });
    connect(labelList, &QListWidget::itemSelectionChanged, this, &VMaterialLabelPage::labelSelectionChanged);
    connect(labelList, &VListWidget::gotDropData, this, &VMaterialLabelPage::loadTextureFromDrop);
    connect(addLabelButton, &QToolButton::clicked, this, &VMaterialLabelPage::addLabel);
    connect(deleteLabelButton, &QToolButton::clicked, this, &VMaterialLabelPage::deleteLabel);
    connect(moveUpButton, &QToolButton::clicked, this, &VMaterialLabelPage::moveUp);
    connect(moveDownButton, &QToolButton::clicked, this, &VMaterialLabelPage::moveDown);
    connect(loadButton, &QToolButton::clicked, this, &VMaterialLabelPage::loadLabel);
    connect(refreshButton, &QToolButton::clicked, this, &VMaterialLabelPage::refreshLabel);
    connect(positionButton, &QToolButton::clicked, this, &VMaterialLabelPage::position);
    connectRealtime();
    labelSelectionChanged();
    updatePositionButton();
}

VMaterialLabelPage::~VMaterialLabelPage() = default;

// The hover picture is stored under the Active mode, which Qt styles use for a tool button under
// the mouse only when it is auto-raised. Without setAutoRaise the second picture would not appear
// on hover.
QToolButton* VMaterialLabelPage::iconButton(const QString& toolTip, const char* normal, const char* hover)
{
    auto* button = new QToolButton;
    QIcon icon;
    icon.addPixmap(QPixmap(QString::fromLatin1(normal)), QIcon::Normal);
    icon.addPixmap(QPixmap(QString::fromLatin1(hover)), QIcon::Active);
    button->setIcon(icon);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    return button;
}

QWidget* VMaterialLabelPage::createListRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    textureButton = new VTextureButton(tr("Label"), 1);
    textureButton->setPlaceholder(tr("No\nLabel\nLoaded"));
    textureButton->setFixedWidth(64);
    layout->addWidget(textureButton, 0, Qt::AlignTop);
    labelList = new VLabelListWidget(context);
    labelList->setSelectionMode(QAbstractItemView::SingleSelection);
    labelList->setStyleSheet(
        QStringLiteral("QListWidget { border: 2px solid lightgray; border-radius: 4px; }"));
    layout->addWidget(labelList, 1);
    auto* column = new QVBoxLayout;
    addLabelButton = iconButton(tr("Add label"), ":/ui/project/add_dropdown_icon_inactive.png",
                                ":/ui/project/add_dropdown_icon_hover.png");
    deleteLabelButton = iconButton(tr("Delete label"), ":ui/project/trash_icon_inactive.png",
                                   ":ui/project/trash_icon_hover.png");
    moveUpButton = iconButton(tr("Move label up in hierarchy"), ":/ui/project/move_up_icon_inactive.png",
                              ":/ui/project/move_up_icon_hover.png");
    moveDownButton =
        iconButton(tr("Move label down in hierarchy"), ":/ui/project/move_down_icon_inactive.png",
                   ":/ui/project/move_down_icon_hover.png");
    for (QToolButton* button : {addLabelButton, deleteLabelButton, moveUpButton, moveDownButton})
        column->addWidget(button);
    column->addStretch(1);
    layout->addLayout(column);
    return row;
}

QWidget* VMaterialLabelPage::createFileRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 0, 20, 0);
    fileNameEdit = new QLineEdit;
    fileNameEdit->setReadOnly(true);
    fileNameEdit->setMinimumWidth(150);
    layout->addWidget(fileNameEdit, 1);
    loadButton = new QToolButton;
    loadButton->setToolTip(tr("Load label"));
    loadButton->setIcon(QIcon(QStringLiteral(":/ui/project/open_icon_inactive.png")));
    refreshButton = new QToolButton;
    refreshButton->setToolTip(tr("Refresh label"));
    refreshButton->setIcon(QIcon(QStringLiteral(":/ui/project/refresh_icon_inactive.png")));
    for (QToolButton* button : {loadButton, refreshButton}) {
        // The height is taken from the line edit, so the field has to exist before its buttons are
        // sized.
        button->setFixedSize(16, fileNameEdit->sizeHint().height());
        layout->addWidget(button);
    }
    return row;
}

VAccordionWidget* VMaterialLabelPage::createMappingSection()
{
    mappingAccordion = new VAccordionWidget(tr("Mapping"), QStringLiteral("label.mapping"));
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(tr("Type")));
    projectionCombo = new VComboBox;
    for (const ProjectionItem& item : kLabelProjections)
        projectionCombo->addItem(tr(item.label), item.code);
    // activated fires for a choice by the user, not for setCurrentIndex, so showLabel can set the
    // entry without refitting the label.
    connect(projectionCombo, &QComboBox::activated, this, &VMaterialLabelPage::projectionChanged);
    typeRow->addWidget(projectionCombo, 1);
    mappingAccordion->addLayout(typeRow);
    scaleWidget = new VScaleWidget(1, 1);
    connect(scaleWidget, qOverload<float, float>(&VScaleWidget::scaleUpdated), this,
            &VMaterialLabelPage::scaleUpdated);
    mappingAccordion->addWidget(scaleWidget);
    const float most = FLT_MAX;
    // Each control is given the address of a member float. parametersChanged reads those floats
    // and not the widgets, so a new value has to be written to the float first and then shown with
    // updateValue.
    shiftXSlider = new VDoubleSliderEdit(tr("Shift X"), -10.0, 10.0, &shiftX, -most, most);
    shiftYSlider = new VDoubleSliderEdit(tr("Shift Y"), -10.0, 10.0, &shiftY, -most, most);
    angleSlider = new VDoubleSliderEdit(tr("Angle"), -180.0, 180.0, &angle, -180.0f, 180.0f);
    for (VDoubleSliderEdit* edit : {shiftXSlider, shiftYSlider, angleSlider}) {
        connect(edit, &VDoubleSliderEdit::valueUpdated, this,
                qOverload<>(&VMaterialLabelPage::parametersChanged));
        mappingAccordion->addWidget(edit);
    }
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    flipHorizontalCheck = new QCheckBox(tr("Flip horizontal"));
    flipVerticalCheck = new QCheckBox(tr("Flip vertical"));
    repeatCheck = new QCheckBox(tr("Repeat"));
    grid->addWidget(flipHorizontalCheck, 0, 0);
    grid->addWidget(flipVerticalCheck, 1, 0);
    grid->addWidget(repeatCheck, 0, 1);
    // clicked, unlike toggled, is not emitted by setChecked, so showing another label does not
    // commit its flags as an edit.
    connect(flipHorizontalCheck, &QCheckBox::clicked, this, &VMaterialLabelPage::flipClicked);
    connect(flipVerticalCheck, &QCheckBox::clicked, this, &VMaterialLabelPage::flipClicked);
    connect(repeatCheck, &QCheckBox::clicked, this, &VMaterialLabelPage::repeatClicked);
    mappingAccordion->addLayout(grid);
    return mappingAccordion;
}

VAccordionWidget* VMaterialLabelPage::createPropertiesSection()
{
    propertiesAccordion = new VAccordionWidget(tr("Label Properties"), QStringLiteral("label.properties"));
    const float most = FLT_MAX;
    intensitySlider = new VDoubleSliderEdit(tr("Intensity"), 0.0, 5.0, &intensity, -most, most);
    contrastSlider = new VDoubleSliderEdit(tr("Contrast"), 0.0, 2.0, &contrast, -most, most);
    depthSlider = new VDoubleSliderEdit(tr("Depth"), 0.0, 5.0, &depth, -most, most);
    refractionSlider = new VDoubleSliderEdit(tr("Refraction Index"), 1.0, 3.0, &refractionIndex, 1.0f, 10.0f);
    // These sliders share one handler with the mapping sliders; parametersChanged tells them apart
    // by sender when it decides on an undo step.
    for (VDoubleSliderEdit* edit : {intensitySlider, contrastSlider, depthSlider, refractionSlider}) {
        connect(edit, &VDoubleSliderEdit::valueUpdated, this,
                qOverload<>(&VMaterialLabelPage::parametersChanged));
        propertiesAccordion->addWidget(edit);
    }
    auto* specularRow = new QHBoxLayout;
    specularRow->addWidget(new QLabel(tr("Specular")));
    specularSwatch = new VColorWidget(QSize(64, 24), Qt::white);
    connect(specularSwatch, qOverload<const QColor&>(&VColorWidget::colorUpdated), this,
            &VMaterialLabelPage::specularColorUpdated);
    specularRow->addWidget(specularSwatch);
    specularRow->addStretch(1);
    propertiesAccordion->addLayout(specularRow);
    twoSidedCheck = new QCheckBox(tr("Two sided"));
    connect(twoSidedCheck, &QCheckBox::clicked, this, &VMaterialLabelPage::twoSidedClicked);
    propertiesAccordion->addWidget(twoSidedCheck);
    return propertiesAccordion;
}

// Each source may be absent and is then skipped. The move tool and the realtime context both
// report the end of a placement to closeMoveControl, and the manager reports shifts changed
// outside this page's sliders.
void VMaterialLabelPage::connectRealtime()
{
    if (VMoveTool* move = context->moveTool())
        connect(move, &VMoveTool::closed, this, &VMaterialLabelPage::closeMoveControl);
    if (VRealtimeContext* realtime = context->realtime()) {
        connect(realtime, &VRealtimeContext::imageClicked, this, &VMaterialLabelPage::positionLabel);
        connect(realtime, &VRealtimeContext::doneControlClosed, this, &VMaterialLabelPage::closeMoveControl);
    }
    if (manager)
        connect(manager, &tvkMaterial_manager::texturePositionChanged, this,
                &VMaterialLabelPage::texturePositionUpdated);
}

// ---------------------------------------------------------------- showing

int VMaterialLabelPage::currentLabelRow() const
{
    return labelList->currentRow();
}

// A negative row is ignored, so a caller with no row to restore keeps the present selection.
void VMaterialLabelPage::setCurrentLabelRow(int row)
{
    if (row >= 0)
        selectRow(row);
}

// Reaches labelSelectionChanged through the list's signal only when the selection really changes.
// Code that has altered the labels under an unchanged row must call that handler itself.
void VMaterialLabelPage::selectRow(int row)
{
    labelList->setCurrentRow(row);
}

// Takes currentLabel afresh from the selected row, which makes it the call that repairs the
// pointer after the vector has changed. A row outside the vector counts as no selection. Since the
// pointer is set only from the manager's labels, a non-null currentLabel also means there is a
// manager.
void VMaterialLabelPage::labelSelectionChanged()
{
    const int row = labelList->currentRow();
    const bool has = manager && row >= 0 && row < int(manager->labels.size());
    currentLabel = has ? &manager->labels[size_t(row)] : nullptr;
    if (has)
        showLabel();
    else
        textureButton->setCheckBoxChecked(false);
    // The add button and the texture button are not in this list, so a first label can still be
    // added when nothing is selected.
    for (QWidget* control : std::initializer_list<QWidget*>{deleteLabelButton, moveUpButton, moveDownButton,
                                                            mappingAccordion, propertiesAccordion, loadButton,
                                                            refreshButton, fileNameEdit, positionButton})
        control->setEnabled(has);
    updatePositionButton();
    if (has)
        return;
    textureButton->clearTexture();
    fileNameEdit->clear();
    if (VRealtimeContext* realtime = context->realtime())
        realtime->clearClickMode();
}

// Copies the record into the controls without committing anything. The bound floats are filled
// before refreshBoundControls, which only makes the sliders read them again.
void VMaterialLabelPage::showLabel()
{
    if (!currentLabel)
        return;
    // A dropped path that was not taken up is forgotten here, so it cannot answer a later request
    // for a file.
    pendingLabelPath.clear();
    textureButton->setCheckBoxChecked(currentLabel->visible);
    fileNameEdit->setText(fileNameOf(currentLabel->path));
    fileNameEdit->setToolTip(currentLabel->path);
    projectionCombo->setCurrentIndex(projectionCombo->findData(currentLabel->projection));
    // Comes before applyScaleToWidget because a successful load stores the picture's size in the
    // record, and the aspect ratio is worked out from that size.
    loadLabelThumbnail(currentLabel, false);
    applyScaleToWidget();
    shiftX = currentLabel->shift_u;
    shiftY = currentLabel->shift_v;
    angle = currentLabel->angle;
    intensity = currentLabel->intensity;
    depth = currentLabel->texture_depth;
    refractionIndex = currentLabel->ior;
    contrast = currentLabel->contrast;
    refreshBoundControls();
    flipHorizontalCheck->setChecked(currentLabel->flip_u);
    flipVerticalCheck->setChecked(currentLabel->flip_v);
    repeatCheck->setChecked(currentLabel->repeat);
    twoSidedCheck->setChecked(currentLabel->two_sided);
    // Depth can be edited only for the entry shown as "Normal projection"; projectionChanged
    // applies the same rule.
    depthSlider->setEnabled(currentLabel->projection == ProjectionPlanar);
    specularSwatch->setColor(QColor::fromRgbF(currentLabel->specular[0], currentLabel->specular[1],
                                              currentLabel->specular[2], 1.0f));
}

void VMaterialLabelPage::refreshBoundControls()
{
    for (VDoubleSliderEdit* edit : {shiftXSlider, shiftYSlider, angleSlider, intensitySlider, contrastSlider,
                                    depthSlider, refractionSlider})
        edit->updateValue();
}

// Expects a current label; both callers check for one. The widget works with "non-uniform", the
// opposite of the record's scale_locked, hence the negation.
void VMaterialLabelPage::applyScaleToWidget()
{
    // Height over width: an image of 200 by 100 gives 0.5. A width of zero, as before the size is
    // known, gives 1 and avoids the division.
    const float aspect = currentLabel->image_width > 0
                             ? float(currentLabel->image_height) / float(currentLabel->image_width)
                             : 1.0f;
    scaleWidget->setScale(currentLabel->scale_u, currentLabel->scale_v, !currentLabel->scale_locked, aspect,
                          false);
}

// Shows the thumbnail and records the source size in the label, but only on success; a failed load
// leaves the button and the stored size as they were. force asks for a fresh read, as refreshLabel
// needs.
bool VMaterialLabelPage::loadLabelThumbnail(tvkMaterial_texture* label, bool force)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QPixmap picture;
    QSize source;
    const bool loaded = label && loadMapThumbnail(context, label->path, picture, source, force);
    if (loaded) {
        textureButton->setTexture(picture, label->path);
        label->image_width = source.width();
        label->image_height = source.height();
    }
    // Override cursors form a stack, so each call must restore exactly once; an early return added
    // above would leave the wait cursor on.
    QApplication::restoreOverrideCursor();
    return loaded;
}

void VMaterialLabelPage::updatePositionButton()
{
    const bool gizmo = currentLabel && movedByGizmo(currentLabel->projection);
    positionButton->setIcon(QIcon(gizmo ? QStringLiteral(":/ui/project/mapping_tool.png")
                                        : QStringLiteral(":/ui/project/position_tool.png")));
    positionButton->setText(gizmo ? tr("Mapping Tool") : tr("Position"));
    positionButton->setIconSize(QSize(32, 32));
}

// Rewrites the row texts from the records by index, so it has to run after rows and vector have
// the same order again. A visible label whose image cannot be loaded is hidden, not removed.
void VMaterialLabelPage::refreshLabelList()
{
    if (!manager)
        return;
    bool hidden = false;
    for (int row = 0; row < labelList->count() && row < int(manager->labels.size()); ++row) {
        tvkMaterial_texture& label = manager->labels[size_t(row)];
        QListWidgetItem* item = labelList->item(row);
        item->setText(fileNameOf(label.path));
        item->setData(Qt::UserRole, label.path);
        QPixmap picture;
        QSize source;
        // The load comes first in the test, so it is tried for hidden labels too, while only
        // visible ones are changed.
        if (!loadMapThumbnail(context, label.path, picture, source, false) && label.visible) {
            label.visible = false;
            hidden = true;
        }
    }
    // One rebuild serves however many labels were hidden, and none is done when nothing changed.
    if (hidden)
        manager->rebuild_composite();
}

// ---------------------------------------------------------------- editing values

void VMaterialLabelPage::commit()
{
    manager->push_material_undo();
    manager->rebuild_composite();
}

// Writes all seven bound floats into the record, so they must match it beforehand or an unrelated
// edit would overwrite newer values. Undo steps are grouped by source: dragging Shift X sends many
// updates but pushes once, and moving Angle next pushes again. The composite is rebuilt every
// time.
void VMaterialLabelPage::parametersChanged(int key)
{
    if (!currentLabel || !manager)
        return;
    currentLabel->shift_u = shiftX;
    currentLabel->shift_v = shiftY;
    currentLabel->angle = angle;
    currentLabel->intensity = intensity;
    currentLabel->contrast = contrast;
    currentLabel->texture_depth = depth;
    currentLabel->ior = refractionIndex;
    const QObject* source = sender();
    // In a nested call sender() is still the object whose signal started it, for example the scale
    // widget during scaleUpdated. The key therefore counts only when the call does not come from a
    // signal.
    const quintptr identity = source ? quintptr(source) : quintptr(key);
    if (!hasRememberedSource || identity != rememberedSource) {
        manager->push_material_undo();
        rememberedSource = identity;
        hasRememberedSource = true;
    }
    manager->rebuild_composite();
}

void VMaterialLabelPage::flipClicked()
{
    if (!currentLabel)
        return;
    // Only the box that was clicked is written, so the other flag keeps the value in the record.
    if (sender() == flipHorizontalCheck)
        currentLabel->flip_u = flipHorizontalCheck->isChecked();
    else if (sender() == flipVerticalCheck)
        currentLabel->flip_v = flipVerticalCheck->isChecked();
    commit();
}

void VMaterialLabelPage::repeatClicked()
{
    if (!currentLabel)
        return;
    currentLabel->repeat = repeatCheck->isChecked();
    commit();
}

void VMaterialLabelPage::twoSidedClicked()
{
    if (!currentLabel)
        return;
    currentLabel->two_sided = twoSidedCheck->isChecked();
    commit();
}

// The colour is not among the bound floats, so it goes straight into the record; parametersChanged
// then handles undo and rebuild, so repeated changes from the swatch are grouped.
void VMaterialLabelPage::specularColorUpdated(const QColor& color)
{
    if (!currentLabel)
        return;
    currentLabel->specular[0] = float(color.redF());
    currentLabel->specular[1] = float(color.greenF());
    currentLabel->specular[2] = float(color.blueF());
    parametersChanged(7);
}

// The scale also bypasses the bound floats. The lock is stored with it, as the opposite of the
// widget's non-uniform state, and applyScaleToWidget turns it back.
void VMaterialLabelPage::scaleUpdated(float x, float y)
{
    if (!currentLabel)
        return;
    currentLabel->scale_u = x;
    currentLabel->scale_v = y;
    currentLabel->scale_locked = !scaleWidget->isNonUniform();
    parametersChanged(5);
}

// Stores the code behind the chosen entry and refits the label to the object. The placement is
// ended because the new projection may need the other placing method, which updatePositionButton
// then shows.
void VMaterialLabelPage::projectionChanged(int index)
{
    if (!currentLabel || !manager)
        return;
    currentLabel->projection = projectionCombo->itemData(index).toInt();
    manager->fit_texture_to_object(currentLabel);
    commit();
    endPlacement();
    updatePositionButton();
    // The fit may have changed shift and scale, so both are read back; otherwise the next slider
    // edit would write the old shift over the fitted one.
    shiftX = currentLabel->shift_u;
    shiftY = currentLabel->shift_v;
    shiftXSlider->updateValue();
    shiftYSlider->updateValue();
    applyScaleToWidget();
    depthSlider->setEnabled(currentLabel->projection == ProjectionPlanar);
}

// Keeps the bound shift floats equal to a record that was moved elsewhere. Records other than the
// current label are ignored, and nothing is committed here.
void VMaterialLabelPage::texturePositionUpdated(tvkMaterial_texture* record)
{
    if (!record || record != currentLabel)
        return;
    shiftX = record->shift_u;
    shiftY = record->shift_v;
    shiftXSlider->updateValue();
    shiftYSlider->updateValue();
}

// ---------------------------------------------------------------- placement

// Ending a move clears the scene selection, so only a move that runs is ended.
void VMaterialLabelPage::endPlacement()
{
    // setChecked does not emit clicked, so this does not run position() a second time.
    positionButton->setChecked(false);
    VMoveTool* move = context->moveTool();
    if (move && move->mode() != VMoveTool::Idle)
        move->exitMove();
    if (VRealtimeContext* realtime = context->realtime())
        realtime->clearClickMode();
}

// Acts on the button's checked state, which a click has already changed. addLabel calls it
// directly and therefore checks the button first.
void VMaterialLabelPage::position()
{
    if (!positionButton->isChecked()) {
        endPlacement();
        return;
    }
    const int row = labelList->currentRow();
    if (!currentLabel || row < 0)
        return;
    if (movedByGizmo(currentLabel->projection)) {
        // The move tool gets the label as its row plus 1000, so row 2 is passed as 1002. That
        // number depends on the order of the list, which is why a placement is ended before rows
        // are added, removed or swapped.
        if (VMoveTool* move = context->moveTool())
            move->moveTexture(objectId, 1000 + row, false);
    } else if (VRealtimeContext* realtime = context->realtime()) {
        // Nothing moves yet: the next click in the image arrives at positionLabel.
        realtime->setClickMode(ClickModeLabel);
    }
}

// imageClicked also reports other click modes, so only ClickModeLabel is handled. Label placement
// stays on afterwards, and a further click can place the label again.
void VMaterialLabelPage::positionLabel(RealtimeImageClickMode mode, VRealtimeImageClickData& data)
{
    const int row = labelList->currentRow();
    if (mode != ClickModeLabel || row < 0 || !manager || row >= int(manager->labels.size()))
        return;
    tvkMaterial_texture* label = &manager->labels[size_t(row)];
    if (label->projection == ProjectionPlanar)
        manager->place_texture_at_hit(label, data.position.x(), data.position.y(), false);
    else
        manager->place_texture_at_pixel(label, data.position.x(), data.position.y());
    // This copies shiftX and shiftY back into the record, so the placed position lasts only if
    // texturePositionUpdated has taken over the new shift by now.
    parametersChanged(6);
}

// The tool has already closed by itself, so only the button is released; calling endPlacement here
// would be a second attempt to end it.
void VMaterialLabelPage::closeMoveControl()
{
    positionButton->setChecked(false);
}

// Leaving the tab during a placement ends it, otherwise clicks in the image would go on moving a
// label whose page is hidden.
void VMaterialLabelPage::hideEvent(QHideEvent* event)
{
    if (positionButton->isChecked())
        endPlacement();
    QWidget::hideEvent(event);
}

// ---------------------------------------------------------------- the label list

QString VMaterialLabelPage::askLabelFile()
{
    QString path = std::exchange(pendingLabelPath, QString());
    if (!path.isEmpty())
        return path;
    VConfigurationContext* configuration = context->configuration();
    const QString filter = context->library() ? context->library()->textureFilter : QString();
    context->setFileDialogOpen(true);
    path = VPromptService::openFileName(
        this, tr("Load Label"), configuration ? configuration->lastTextureFolder : QString(),
        filter.isEmpty() ? QString() : tr("Images (%1)").arg(QString(filter).replace(';', ' ')));
    context->setFileDialogOpen(false);
    return path;
}

// Matches an insertion at labels.begin(). Signals are blocked so that the shift of the existing
// rows does not run the selection handler before the caller has finished.
void VMaterialLabelPage::insertRowAtTop(const QString& path)
{
    auto* item = new QListWidgetItem(fileNameOf(path));
    item->setData(Qt::UserRole, path);
    labelList->blockSignals(true);
    labelList->insertItem(0, item);
    labelList->blockSignals(false);
}

// Puts a new label in front of the others and starts placing it at once. With a row selected it
// first offers to duplicate that label instead; with none it goes straight to the file.
void VMaterialLabelPage::addLabel()
{
    if (!manager)
        return;
    if (labelList->count() > 0 && labelList->currentRow() >= 0) {
        QMenu menu;
        QAction* add = menu.addAction(tr("Add Label"));
        QAction* duplicate = menu.addAction(tr("Duplicate Label"));
        QAction* chosen = VPromptService::menu(&menu, addLabelButton->mapToGlobal(QPoint(0, 0)));
        if (!chosen)
            return;
        if (chosen == duplicate) {
            duplicateLabel();
            positionButton->setChecked(true);
            position();
            return;
        }
        Q_UNUSED(add);
    }
    const QString path = askLabelFile();
    if (path.isEmpty()) {
        // The call may come from a click on the check box, which has already toggled, so a
        // cancelled choice sets it back to the label's state, or to unchecked without a label.
        textureButton->setCheckBoxChecked(currentLabel && currentLabel->visible);
        return;
    }
    if (!VEngineImages::loads(path)) {
        VPromptService::current().showMessage(
            {VPromptService::Severity::Warning, tr("Load Label"), tr("Failed to load %1").arg(path)}, this);
        return;
    }
    // Must come before the insertion, which moves every label down a row while a running move
    // still refers to the old one.
    endPlacement();
    if (VConfigurationContext* configuration = context->configuration())
        configuration->set(&VConfigurationContext::lastTextureFolder, QFileInfo(path).absolutePath());
    tvkMaterial_texture record;
    record.projection = ProjectionPlanar;
    record.repeat = false;
    record.visible = true;
    load_texture_map_image(&record, path, context, false);
    manager->labels.insert(manager->labels.begin(), record);
    // Inserting moves the vector's elements and may reallocate it, so the old pointer is no longer
    // valid and is taken again at once.
    currentLabel = &manager->labels.front();
    // The fit is wanted for the position only: the scale left by loading the image is kept and put
    // back afterwards.
    const float scaleU = currentLabel->scale_u;
    const float scaleV = currentLabel->scale_v;
    manager->fit_texture_to_object(currentLabel);
    currentLabel->scale_u = scaleU;
    currentLabel->scale_v = scaleV;
    commit();
    insertRowAtTop(path);
    loadLabelThumbnail(currentLabel, false);
    refreshLabelList();
    updatePositionButton();
    selectRow(0);
    // Called explicitly because selectRow stays silent if row 0 was already selected.
    labelSelectionChanged();
    positionButton->setChecked(true);
    position();
}

// Copies the selected record to the front, so a label at row 2 ends up at row 3 with its copy at
// row 0. Placement is not started here; addLabel does that after the call.
void VMaterialLabelPage::duplicateLabel()
{
    const int row = labelList->currentRow();
    if (!manager || row < 0 || row >= int(manager->labels.size()))
        return;
    endPlacement();
    tvkMaterial_texture copy = manager->labels[size_t(row)];
    // Copying the record copies this pointer as well; clearing it keeps the two labels from
    // sharing one edit.
    copy.edit = nullptr;
    manager->labels.insert(manager->labels.begin(), copy);
    commit();
    currentLabel = &manager->labels.front();
    insertRowAtTop(currentLabel->path);
    loadLabelThumbnail(currentLabel, false);
    refreshLabelList();
    updatePositionButton();
    selectRow(0);
    labelSelectionChanged();
}

// Removes the record first and the row second, then selects the first remaining label, if there is
// one.
void VMaterialLabelPage::deleteLabel()
{
    const int row = labelList->currentRow();
    if (!manager || row < 0 || row >= int(manager->labels.size()))
        return;
    endPlacement();
    // Erasing moves the later labels forward, so the pointer would name another label or the end
    // of the vector; it is dropped before that.
    currentLabel = nullptr;
    manager->labels.erase(manager->labels.begin() + row);
    commit();
    // takeItem changes the current row, and its signal is held back until the removal is done. The
    // item belongs to the caller once taken, hence the delete.
    labelList->blockSignals(true);
    delete labelList->takeItem(row);
    labelList->blockSignals(false);
    if (labelList->count() > 0)
        labelList->setCurrentRow(0);
    else
        labelList->setCurrentRow(-1);
    labelSelectionChanged();
    refreshLabelList();
}

// Exchanges the selected label with its neighbour and moves the selection along with it. At row 0
// an offset of -1 gives -1, which is rejected, as is a step past the last row.
void VMaterialLabelPage::swapWith(int offset)
{
    const int row = labelList->currentRow();
    const int other = row + offset;
    if (!manager || row < 0 || other < 0 || other >= labelList->count() ||
        other >= int(manager->labels.size()))
        return;
    endPlacement();
    std::swap(manager->labels[size_t(row)], manager->labels[size_t(other)]);
    selectRow(other);
    // The swap exchanged the contents, not the addresses, so currentLabel is taken again from the
    // new row. The row texts still show the old order until refreshLabelList runs.
    labelSelectionChanged();
    commit();
    refreshLabelList();
}

void VMaterialLabelPage::moveUp()
{
    swapWith(-1);
}

void VMaterialLabelPage::moveDown()
{
    swapWith(1);
}

// Replaces the image of the current label, or adds a label when there is none. An image that does
// not load leaves the record as it was.
void VMaterialLabelPage::loadLabel()
{
    if (!currentLabel) {
        addLabel();
        return;
    }
    const QString path = askLabelFile();
    if (path.isEmpty()) {
        // Puts the check box back to the record's state, since visibleLabel may have come here
        // from a click that toggled it.
        textureButton->setCheckBoxChecked(currentLabel->visible);
        return;
    }
    if (!VEngineImages::loads(path))
        return;
    if (VConfigurationContext* configuration = context->configuration())
        configuration->set(&VConfigurationContext::lastTextureFolder, QFileInfo(path).absolutePath());
    load_texture_map_image(currentLabel, path, context, false);
    commit();
    showLabel();
    refreshLabelList();
}

// A click on the check box with nothing to show first asks for a label or an image. The second
// test is needed because the user can cancel and leave no label; after a cancelled load the box is
// already back at the record's value, so the assignment changes nothing.
void VMaterialLabelPage::visibleLabel()
{
    if (!currentLabel)
        addLabel();
    else if (currentLabel->path.isEmpty())
        loadLabel();
    if (!currentLabel)
        return;
    currentLabel->visible = textureButton->isCheckBoxChecked();
    commit();
}

void VMaterialLabelPage::refreshLabel()
{
    if (!currentLabel)
        return;
    tvkRT_api* api = context->realtimeApi();
    // The renderer must release the image before it is read again. The forced load comes first, so
    // that showLabel can then work with the fresh thumbnail. No undo step is pushed.
    if (api && api->free_image(currentLabel->path.toUtf8().constData())) {
        loadLabelThumbnail(currentLabel, true);
        showLabel();
    } else {
        VPromptService::current().showMessage({VPromptService::Severity::Warning, tr("Label"),
                                               tr("Failed to reload image %1").arg(currentLabel->path)},
                                              this);
    }
}

// Leaves the path in pendingLabelPath, where askLabelFile picks it up in place of a dialog. A drop
// on the list adds a label; a drop on the texture button replaces the current label's image.
void VMaterialLabelPage::loadTextureFromDrop(const QMimeData* data)
{
    if (!data)
        return;
    QString path;
    if (data->hasUrls())
        path = data->urls().value(0).toLocalFile();
    else if (data->hasFormat(VDragFormats::TextureData))
        path = VDragFormats::decodeStrings(data->data(VDragFormats::TextureData)).value(0);
    else
        return;
    if (path.isEmpty())
        return;
    pendingLabelPath = path;
    if (qobject_cast<VListWidget*>(sender()))
        addLabel();
    else
        loadLabel();
}
