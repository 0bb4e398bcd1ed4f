// The panel's controls, built from the entries of the shown node's parameter record.
#include "VAnimationProperties.h"

#include "VAccordionWidget.h"
#include "VAnimationParameters.h"
#include "VColorWidget.h"
#include "VContext.h"
#include "VDialWidget.h"
#include "VDoubleSliderEdit.h"
#include "VEaseChooser.h"
#include "VGuiHelpers.h"
#include "VInprojectMaterials.h"
#include "VNode.h"
#include "VTimeEdit.h"
#include "tvkScene_manager.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtDebug>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// Entry type codes of the engine's parameter records.
constexpr int kColor = 1;
constexpr int kFloat = 3;
constexpr int kInt = 6;
constexpr int kBool = 7;
constexpr int kString = 10;
// The largest finite float. As the outer limits of the translation and distance edits it leaves
// the whole float range open, while their visible span starts at -10 to 10.
constexpr float kFloatLimit = 3.4028235e38f;

// Exact, case-sensitive match, so "fade from" needs its space and lower case. The entry's name
// must not be null, since strcmp reads it unchecked.
bool named(const tvkShader_edit_parm& entry, const char* name)
{
    return std::strcmp(entry.name, name) == 0;
}

// Label and control have no parent here. They get one only when the returned row ends up in a
// layout that is installed on a widget, so the caller must place the row.
QHBoxLayout* labelledRow(const QString& label, QWidget* control)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    row->addWidget(control);
    row->addStretch();
    return row;
}

// Buttons appear in the order they were added to the group, which need not be the order of their
// ids: the center group adds id 1 before id 0. The group itself is not a widget and stays outside
// the layout.
QHBoxLayout* buttonRow(QButtonGroup* group)
{
    auto* row = new QHBoxLayout;
    const QList<QAbstractButton*> buttons = group->buttons();
    for (int i = 0; i < buttons.size(); ++i) {
        if (i > 0)
            row->addSpacing(5);
        row->addWidget(buttons[i]);
    }
    row->addStretch();
    return row;
}

} // namespace

// Forgets the previous build without deleting anything; the widgets are owned elsewhere. The entry
// pointers in remembered and parameterOfWidget point into the record, so they must not be used
// once that record has gone, and a new build has to start from this empty state because the
// section builders test these members for null.
void VAnimationProperties::resetControls()
{
    nameField = nullptr;
    startField = endField = durationField = nullptr;
    ease = nullptr;
    translate[0] = translate[1] = translate[2] = nullptr;
    distance = fadeFrom = fadeTo = nullptr;
    color = nullptr;
    dial = nullptr;
    axisGroup = worldSpaceGroup = directionGroup = centerGroup = pivotModeGroup = nullptr;
    pivotText = nullptr;
    cameraBox = nullptr;
    plainControls.clear();
    parameterOfWidget.clear();
    remembered = Remembered();
    pivotChosen = false;
}

// The three fields always exist after a build, even without a record, because their values come
// from the node. The end is not stored anywhere: it is derived as start plus duration, so 2 s and
// 3 s show 5 s.
void VAnimationProperties::buildTimeEdits()
{
    startField = new VTimeEdit(node->start());
    endField = new VTimeEdit(node->start() + node->duration());
    durationField = new VTimeEdit(node->duration());
    // All three share one slot, which tells them apart by sender(). They are connected after
    // construction, so their initial values do not reach it.
    for (VTimeEdit* field : {startField, endField, durationField})
        connect(field, &VTimeEdit::timeChanged, this, &VAnimationProperties::timeChanged);
}

QLayout* VAnimationProperties::buildNameRow()
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Name")));
    row->addSpacing(5);
    nameField = new QLineEdit(QString::fromUtf8(node->name));
    row->addWidget(nameField);
    connect(nameField, &QLineEdit::editingFinished, this, &VAnimationProperties::nameEditingFinished);
    return row;
}

// Ids follow the captions from 0, so they can serve directly as the stored value. A checkedId
// outside the list leaves every button unchecked. The group is parented to the panel for now;
// buildContent later hands it to the content widget.
QButtonGroup* VAnimationProperties::radioGroup(const QStringList& captions, int checkedId)
{
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int id = 0; id < captions.size(); ++id) {
        auto* button = new QRadioButton(captions[id]);
        button->setChecked(id == checkedId);
        group->addButton(button, id);
    }
    return group;
}

// Handles entries made of three floats, which include the translation vector as well as a color.
// An entry of this type with another name gets no control.
void VAnimationProperties::buildColorEntry(tvkShader_edit_parm& entry)
{
    if (named(entry, "translation")) {
        remembered.translation = &entry;
        const QString labels[3] = {tr("Translate X"), tr("Translate Y"), tr("Translate Z")};
        for (int axis = 0; axis < 3; ++axis) {
            // The edit is given the address of the axis's float inside the record, at offset 0, 1
            // or 2. That is why translationChanged copies no value and only applies the record,
            // and why the record must outlive these edits.
            auto* value = reinterpret_cast<float*>(entry.value) + axis;
            translate[axis] =
                new VDoubleSliderEdit(labels[axis], -10.0, 10.0, value, -kFloatLimit, kFloatLimit);
            translate[axis]->autoExtendRange = true;
            connect(translate[axis], &VDoubleSliderEdit::valueUpdated, this,
                    &VAnimationProperties::translationChanged);
        }
    } else if (named(entry, "color2")) {
        remembered.color2 = &entry;
        // The record's three components are red, green and blue in the 0 to 1 range. Alpha is
        // fixed at 1, and colorUpdated writes back only the three.
        const QColor shown = QColor::fromRgbF(VAnimationParameters::floatValue(entry, 0),
                                              VAnimationParameters::floatValue(entry, 1),
                                              VAnimationParameters::floatValue(entry, 2), 1.0f);
        color = new VColorWidget(QSize(64, 24), shown);
        connect(color, qOverload<const QColor&>(&VColorWidget::colorUpdated), this,
                &VAnimationProperties::colorUpdated);
    }
}

// Known names get their own control and are remembered for their handler; the remaining ones
// become a spin box in the plain rows. "start_time" and "duration" are left out on purpose, since
// the time fields edit them through the node.
void VAnimationProperties::buildFloatEntry(tvkShader_edit_parm& entry, QVBoxLayout* plain)
{
    const float value = VAnimationParameters::floatValue(entry);
    if (named(entry, "degrees")) {
        remembered.degrees = &entry;
        dial = new VDialWidget(false);
        dial->setFixedSize(48, 48);
        // A turntable splits the signed angle into a dial for the size and a direction choice for
        // the sign: -90 shows as 90 with Counter Clockwise checked. degreesChanged puts the sign
        // back. Other animations keep the sign on the dial itself.
        if (node->displayKind() == DisplayTurntable) {
            dial->setValue(std::fabs(value));
        } else {
            dial->setBackward(true);
            dial->setValue(value);
        }
        // Connected after setValue, so filling the dial does not write to the record or open an
        // undo step.
        connect(dial, &VDialWidget::valueChanged, this, &VAnimationProperties::degreesChanged);
    } else if (named(entry, "distance")) {
        // As with translation, the edit works on the record's own float, so cameraDistanceChanged
        // has nothing to copy.
        auto* bound = reinterpret_cast<float*>(entry.value);
        distance = new VDoubleSliderEdit(tr("Distance"), -10.0, 10.0, bound, -kFloatLimit, kFloatLimit);
        distance->autoExtendRange = true;
        connect(distance, &VDoubleSliderEdit::valueUpdated, this,
                &VAnimationProperties::cameraDistanceChanged);
        plain->addWidget(distance);
    } else if (named(entry, "fade from") || named(entry, "fade to")) {
        const bool from = named(entry, "fade from");
        (from ? remembered.fadeFrom : remembered.fadeTo) = &entry;
        // The edit needs a percentage while the record holds a fraction, so it is bound to this
        // member instead of the entry: 0.25 becomes 25 here, and fadeChanged turns 25 back into
        // 0.25. It has to be a member because the edit keeps working on it after this method
        // returns.
        float& percent = fadePercent[from ? 0 : 1];
        percent = value * 100.0f;
        auto* edit =
            new VDoubleSliderEdit(from ? tr("Fade From") : tr("Fade To"), 0.0, 100.0, &percent, 0.0f, 100.0f);
        edit->setSuffix(QStringLiteral("%"));
        (from ? fadeFrom : fadeTo) = edit;
        connect(edit, &VDoubleSliderEdit::valueUpdated, this, &VAnimationProperties::fadeChanged);
        plain->addWidget(edit);
    } else if (!named(entry, "start_time") && !named(entry, "duration")) {
        auto* box = new QDoubleSpinBox;
        box->setFixedWidth(70);
        box->setRange(-1e8, 1e8);
        box->setSingleStep(1.0);
        box->setValue(value);
        // floatChanged serves every plain float box and finds the entry to write through this map,
        // so a box left out of it would change nothing.
        parameterOfWidget.insert(box, &entry);
        plainControls << box;
        connect(box, &QDoubleSpinBox::valueChanged, this, &VAnimationProperties::floatChanged);
        plain->addLayout(labelledRow(QCoreApplication::translate("API", entry.name), box));
    }
}

// An entry goes one of three ways: a special control (ease, axis), a remembered entry whose
// section is built later, or a plain spin box.
void VAnimationProperties::buildIntEntry(tvkShader_edit_parm& entry, QVBoxLayout* plain)
{
    const int value = VAnimationParameters::intValue(entry);
    if (named(entry, "ease")) {
        remembered.ease = &entry;
        ease = new VEaseChooser;
        ease->setFixedWidth(150);
        ease->setEase(value);
        connect(ease, &VEaseChooser::easeChanged, this, &VAnimationProperties::easeChanged);
        return;
    }
    // On a camera the axis is not offered as X, Y and Z buttons; it falls through to the plain
    // spin box below. The button ids 0, 1 and 2 are the stored axis values.
    if (named(entry, "axis") && !onCamera) {
        remembered.axis = &entry;
        axisGroup = radioGroup({tr("X"), tr("Y"), tr("Z")}, value);
        connect(axisGroup, &QButtonGroup::idClicked, this, &VAnimationProperties::axisClicked);
        return;
    }
    // These only get remembered here. Their sections need several entries at once, and the record
    // may list them in any order, so the controls wait until all entries have been seen.
    if (named(entry, "pivot_id") || named(entry, "pivot_mode") || named(entry, "center_mode") ||
        named(entry, "material_id")) {
        if (named(entry, "pivot_id"))
            remembered.pivotId = &entry;
        else if (named(entry, "pivot_mode"))
            remembered.pivotMode = &entry;
        else if (named(entry, "center_mode"))
            remembered.centerMode = &entry;
        else
            remembered.materialId = &entry;
        return;
    }
    // Reached only on a camera, where the entry is remembered as well as getting a spin box.
    if (named(entry, "axis"))
        remembered.axis = &entry;
    auto* box = new QSpinBox;
    // Without keyboard tracking, typing 125 reports one change to 125 instead of passing through 1
    // and 12, each of which would be applied to the engine.
    box->setKeyboardTracking(false);
    box->setFixedWidth(70);
    box->setSingleStep(1);
    // The range comes first (the entry's hint, else every 32-bit value), so the value is shown
    // as it stands, and the signal is connected last, so building writes nothing.
    int low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
    VAnimationParameters::limits(record, entry, low, high);
    box->setRange(low, high);
    box->setValue(value);
    parameterOfWidget.insert(box, &entry);
    plainControls << box;
    connect(box, &QSpinBox::valueChanged, this, &VAnimationProperties::intChanged);
    plain->addLayout(labelledRow(QString::fromUtf8(entry.name), box));
}

void VAnimationProperties::buildBoolEntry(tvkShader_edit_parm& entry, QVBoxLayout* plain)
{
    const bool value = VAnimationParameters::boolValue(entry);
    // The group is only created here. The translation section shows it if there is one, otherwise
    // the rotation section may, so it is never placed twice.
    if (named(entry, "world_space")) {
        remembered.worldSpace = &entry;
        worldSpaceGroup = radioGroup({tr("Original local"), tr("Global")}, value ? 1 : 0);
        connect(worldSpaceGroup, &QButtonGroup::idClicked, this, &VAnimationProperties::worldSpaceClicked);
        return;
    }
    auto* box = new QCheckBox;
    box->setChecked(value);
    parameterOfWidget.insert(box, &entry);
    plainControls << box;
    // clicked comes only from the user, unlike toggled, so a setChecked from code would not write
    // to the record.
    connect(box, &QCheckBox::clicked, this, &VAnimationProperties::checkChanged);
    plain->addLayout(labelledRow(QString::fromUtf8(entry.name), box));
}

void VAnimationProperties::buildEntry(tvkShader_edit_parm& entry, QVBoxLayout* plain)
{
    switch (entry.type) {
    case kColor:
        buildColorEntry(entry);
        break;
    case kFloat:
        buildFloatEntry(entry, plain);
        break;
    case kInt:
        buildIntEntry(entry, plain);
        break;
    case kBool:
        buildBoolEntry(entry, plain);
        break;
    case kString:
        // Strings get no control of their own. The two camera names are kept for the camera switch
        // section, and other string entries are passed over silently.
        if (named(entry, "camera1"))
            remembered.camera1 = &entry;
        else if (named(entry, "camera2"))
            remembered.camera2 = &entry;
        break;
    default:
        // An unknown type costs only its own control: it is logged and the build goes on with the
        // next entry.
        qWarning().noquote() << "Unknown tvkShader_edit_parm::typ : " + QString::fromUtf8(entry.name);
        break;
    }
}

// The section builders return null when their entries are absent. Skipping the divider together
// with the section keeps two dividers from standing next to each other.
void VAnimationProperties::addSection(QVBoxLayout* sections, QWidget* section)
{
    if (!section)
        return;
    sections->addWidget(section);
    sections->addWidget(dividerLine());
}

// Needs both camera entries; with only one of them there is no section. The source camera is shown
// as plain text, and only the target can be changed.
QWidget* VAnimationProperties::cameraSwitchSection()
{
    if (!remembered.camera1 || !remembered.camera2)
        return nullptr;
    const QString from = QString::fromUtf8(VAnimationParameters::stringValue(*remembered.camera1));
    const QString to = QString::fromUtf8(VAnimationParameters::stringValue(*remembered.camera2));
    auto* section = new VAccordionWidget(tr("Camera switch"), QStringLiteral("animation.properties"));
    auto* fromRow = new QHBoxLayout;
    fromRow->addWidget(new QLabel(tr("From camera")), 0, Qt::AlignLeft);
    fromRow->addWidget(new QLabel(from), 0, Qt::AlignRight);
    section->addLayout(fromRow);
    cameraBox = new QComboBox;
    if (tvkScene_manager* manager = context ? context->sceneManager() : nullptr)
        for (VNode* camera : manager->camera_nodes()) {
            const QString name = QString::fromUtf8(camera->name);
            // The source camera is left out, so a switch from a camera to itself cannot be chosen.
            // Deleted cameras are still in the manager's list and have to be filtered out here.
            if (!camera->deleted && name != QLatin1String("Free Camera") && name != from)
                cameraBox->addItem(name);
        }
    // If the stored target is not in the list, for example because that camera was deleted,
    // findText gives -1 and the box shows no selection. The record keeps its name until the user
    // picks another.
    cameraBox->setCurrentIndex(cameraBox->findText(to, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // textActivated reports only the user's choice, so filling the box and setting its index write
    // nothing.
    connect(cameraBox, &QComboBox::textActivated, this, &VAnimationProperties::cameraUpdated);
    auto* toRow = new QHBoxLayout;
    toRow->addWidget(new QLabel(tr("To camera")), 0, Qt::AlignLeft);
    toRow->addWidget(cameraBox, 0, Qt::AlignRight);
    section->addLayout(toRow);
    return section;
}

QWidget* VAnimationProperties::materialSection()
{
    if (!remembered.materialId)
        return nullptr;
    // The id may name no material, in which case the whole section is dropped rather than shown
    // empty.
    const auto name =
        VInprojectMaterials::materialName(context, VAnimationParameters::intValue(*remembered.materialId));
    if (!name)
        return nullptr;
    auto* section = new VAccordionWidget(tr("Material"), QStringLiteral("animation.properties"));
    section->addWidget(new QLabel(*name), 0, Qt::AlignHCenter);
    return section;
}

// Works only with all three axis edits, which buildColorEntry creates together from one entry.
QWidget* VAnimationProperties::translationSection()
{
    if (!translate[0] || !translate[1] || !translate[2])
        return nullptr;
    auto* section = new VAccordionWidget(tr("Translation"), QStringLiteral("animation.properties"));
    auto* layout = new QVBoxLayout;
    layout->setSpacing(0);
    for (VDoubleSliderEdit* edit : translate) {
        layout->addSpacing(5);
        layout->addWidget(edit);
    }
    if (worldSpaceGroup) {
        layout->addSpacing(10);
        layout->addWidget(new QLabel(tr("Axis orientation:")));
        layout->addLayout(buttonRow(worldSpaceGroup));
    }
    section->addLayout(layout);
    return section;
}

// The dial exists only if a "degrees" entry was found, so remembered.degrees can be read below
// without a test. A turntable shows center and direction; every other kind shows the axis and,
// where still free, its orientation.
QWidget* VAnimationProperties::rotationSection()
{
    if (!dial)
        return nullptr;
    // The key is spelled as the panel has always stored it.
    auto* section = new VAccordionWidget(tr("Rotation"), QStringLiteral("animtion.properties"));
    auto* layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->addSpacing(-10);
    layout->addLayout(labelledRow(tr("Degrees:"), dial));
    if (node->displayKind() == DisplayTurntable) {
        // Without a center_mode entry Model is shown as checked. A stored value other than 0 or 1
        // leaves both buttons unchecked.
        const int center = remembered.centerMode ? VAnimationParameters::intValue(*remembered.centerMode) : 1;
        // Built by hand because radioGroup numbers its buttons from 0 in display order, while here
        // Model comes first with id 1. centerModeClicked stores the id as it is, so swapping the
        // ids would swap the meaning.
        centerGroup = new QButtonGroup(this);
        auto* model = new QRadioButton(tr("Model"));
        auto* environment = new QRadioButton(tr("Environment"));
        centerGroup->addButton(model, 1);
        centerGroup->addButton(environment, 0);
        model->setChecked(center == 1);
        environment->setChecked(center == 0);
        connect(centerGroup, &QButtonGroup::idClicked, this, &VAnimationProperties::centerModeClicked);
        layout->addSpacing(5);
        layout->addWidget(new QLabel(tr("Center of rotation:")));
        layout->addLayout(buttonRow(centerGroup));

        const float degrees = VAnimationParameters::floatValue(*remembered.degrees);
        // Zero counts as clockwise. Id 0 must stay the clockwise button, because degreesChanged
        // and orientationClicked ask for button(0) to decide the sign.
        directionGroup = radioGroup({tr("Clockwise"), tr("Counter Clockwise")}, degrees >= 0.0f ? 0 : 1);
        connect(directionGroup, &QButtonGroup::idClicked, this, &VAnimationProperties::orientationClicked);
        layout->addSpacing(10);
        layout->addWidget(new QLabel(tr("Direction:")));
        layout->addLayout(buttonRow(directionGroup));
    } else {
        if (axisGroup) {
            layout->addWidget(new QLabel(tr("Axis:")));
            layout->addLayout(buttonRow(axisGroup));
        }
        // With translation edits present, translationSection has already placed these buttons;
        // adding them here would pull them out of that section.
        if (worldSpaceGroup && !translate[0]) {
            layout->addSpacing(10);
            layout->addWidget(new QLabel(tr("Axis orientation:")));
            layout->addLayout(buttonRow(worldSpaceGroup));
        }
    }
    section->addLayout(layout);
    return section;
}

// Only touches the display and the flag, not the record. The italics mark "Self" as a placeholder,
// so a pivot node really named Self looks different. pivotText must exist before the call.
void VAnimationProperties::showPivotSelf()
{
    pivotChosen = false;
    pivotText->setText(tr("Self"));
    QFont font = pivotText->font();
    font.setItalic(true);
    pivotText->setFont(font);
}

QWidget* VAnimationProperties::pivotSection()
{
    if (!remembered.pivotMode || !remembered.pivotId || onCamera)
        return nullptr;
    // The mode is a set of bits: 1 selects Center over Origin, 2 says a pivot node was picked, 4
    // makes the pivot dynamic. A mode of 5 therefore checks Center and the dynamic box and shows
    // "Self".
    const int mode = VAnimationParameters::intValue(*remembered.pivotMode);
    auto* section = new VAccordionWidget(tr("Pivot point"), QStringLiteral("animation.pivotpoint"));
    auto* fieldRow = new QHBoxLayout;
    pivotText = new QLineEdit;
    pivotText->setReadOnly(true);
    auto* pick = new QToolButton;
    pick->setText(tr("Pick"));
    auto* reset = new QToolButton;
    reset->setText(tr("Reset"));
    fieldRow->addWidget(pivotText);
    fieldRow->addWidget(pick);
    fieldRow->addWidget(reset);
    section->addLayout(fieldRow);
    pivotModeGroup = radioGroup({tr("Origin"), tr("Center")}, mode & 1);
    section->addLayout(buttonRow(pivotModeGroup));
    auto* dynamic = new QCheckBox(tr("Dynamic Pivot Point"));
    dynamic->setObjectName(QStringLiteral("dynamicPivot"));
    dynamic->setChecked((mode & 4) != 0);
    section->addWidget(dynamic);

    tvkScene_manager* manager = context ? context->sceneManager() : nullptr;
    // The stored id counts only while bit 2 is set. If the node can no longer be found, the field
    // falls back to "Self" but the record is left unchanged.
    VNode* pivot = (mode & 2) && manager
                       ? manager->node_by_group_id(VAnimationParameters::intValue(*remembered.pivotId))
                       : nullptr;
    if (pivot) {
        pivotChosen = true;
        pivotText->setText(QString::fromUtf8(pivot->name));
    } else {
        showPivotSelf();
    }
    connect(pivotModeGroup, &QButtonGroup::idClicked, this, &VAnimationProperties::pivotModeClicked);
    connect(pick, &QToolButton::clicked, this, &VAnimationProperties::pickPivot);
    connect(reset, &QToolButton::clicked, this, &VAnimationProperties::disablePivot);
    connect(dynamic, &QCheckBox::clicked, this, &VAnimationProperties::pivotDynamicClicked);
    return section;
}

QWidget* VAnimationProperties::timeSection()
{
    auto* section = new VAccordionWidget(tr("Time Settings"), QStringLiteral("animation.timesettings"));
    auto* form = new QFormLayout;
    if (ease)
        form->addRow(tr("Motion ease"), ease);
    form->addRow(tr("Start"), startField);
    if (cameraSwitch) {
        // A switch happens at one moment: it has no end and no duration to edit.
        endField->hide();
        durationField->hide();
        // The hidden fields are in no layout, so the section is made their parent and deletes them
        // with the rest. They stay alive because showTimes and timeChanged still write to them.
        endField->setParent(section);
        durationField->setParent(section);
    } else {
        form->addRow(tr("End"), endField);
        form->addRow(tr("Duration"), durationField);
    }
    section->addLayout(form);
    return section;
}

// Runs in two passes: the entries first create or remember their controls, then the sections pick
// these up in a fixed order, whatever the order in the record. Expects resetControls to have
// cleared the members of an earlier build.
void VAnimationProperties::buildContent()
{
    auto* scrolled = new QWidget;
    auto* sections = new QVBoxLayout(scrolled);
    buildTimeEdits();
    QLayout* nameRow = buildNameRow();

    auto* plain = new QVBoxLayout;
    // Each entry is taken by reference, since its address is kept in remembered and
    // parameterOfWidget. A copy would leave those pointers dangling after the loop.
    if (record)
        for (tvkShader_edit_parm& entry : VAnimationParameters::entries(record))
            buildEntry(entry, plain);

    sections->addLayout(nameRow);
    sections->addWidget(dividerLine());
    addSection(sections, cameraSwitchSection());
    addSection(sections, materialSection());
    if (color) {
        auto* colors = new VAccordionWidget(tr("Colors"), QStringLiteral("animation.properties"));
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(tr("To color")), 0, Qt::AlignLeft);
        row->addWidget(color, 0, Qt::AlignRight);
        colors->addLayout(row);
        addSection(sections, colors);
    }
    if (plain->count() > 0) {
        sections->addLayout(plain);
        sections->addWidget(dividerLine());
    } else {
        // An empty layout was never added to a parent, so nothing else would delete it.
        delete plain;
    }
    addSection(sections, translationSection());
    addSection(sections, rotationSection());
    addSection(sections, pivotSection());
    addSection(sections, timeSection());
    sections->addStretch();

    // Button groups made for entries whose section did not show (an axis on a camera is a
    // plain row, so none) belong to the build and go with it.
    for (QButtonGroup* group : findChildren<QButtonGroup*>(Qt::FindDirectChildrenOnly)) {
        // Moves the groups from the panel to the content widget, so they are deleted with it. It
        // also means that the next build finds only its own groups among the panel's direct
        // children.
        group->setParent(scrolled);
        for (QAbstractButton* button : group->buttons())
            if (!button->parent()) {
                // Runs after all sections are in place, when a button without a parent is one that
                // no section took, such as the orientation buttons of a turntable without
                // translation. Unparented it would leak, and unhidden it could appear at the top
                // left of the content.
                button->setParent(scrolled);
                button->hide();
            }
    }

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the panel, which is why the horizontal scroll bar can be
    // switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(scrolled);
    contentLayout->insertWidget(0, scroll);
}
