/*
 * Builds an editing panel over the shader parameters of a material or of a procedural texture map
 * and reports edits through parameterUpdated. On construction the entries are sorted into main,
 * advanced, other and sync lists, the uv mapping entries are picked out, and rows are then added
 * list by list. Several controls work on bound copies of the values, not on the entries
 * themselves. Refreshing runs the other way: entries are copied into the bound values first, and
 * the controks are redrawn from those. The panel keeps pointers into the parameter vector, so that
 * vector must outlive it and must not reallocate meanwhile.
 */
#include "VMaterialPropertiesWidget.h"

#include "VAccordionWidget.h"
#include "VCheckBox.h"
#include "VColorWidget.h"
#include "VComboBox.h"
#include "VContext.h"
#include "VCorvexColorTweaker.h"
#include "VDoubleSliderEdit.h"
#include "VFlipLabel.h"
#include "VIntegerSliderEdit.h"
#include "VLightIntensityWidget.h"
#include "VMoveTool.h"
#include "VParameterGroup.h"
#include "VParameterHints.h"
#include "VParameterLabelTable.h"
#include "VRealtimeContext.h"
#include "VRoughnessWidget.h"
#include "VScaleWidget.h"
#include "VShaderParameterList.h"
#include "VSystemHelpers.h"
#include "tvkMaterial_manager.h"
#include "tvkShader_edit_parm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace
{

// Hides only the row. A hidden entry can still take a special role in classify, so a hidden "sync"
// entry still gets its check box.
bool hiddenByHint(const tvkShader_edit_parm* parameter)
{
    return helpHasHint(parameter->help, "-hide-") || helpHasHint(parameter->help, "-noshow-");
}

// The match is exact and case-sensitive, and the entry's name must not be null.
bool isNamed(const tvkShader_edit_parm* parameter, const char* name)
{
    return std::strcmp(parameter->name, name) == 0;
}

// Projection choices: code, label, and whether it is offered only while in use.
struct ProjectionChoice {
    // Stored as item data and compared with both texture->projection and the uvmap_projection
    // value, so the numbers must agree with those two.
    int code;
    const char* label;
    // Lets a map that already has such a projection show it, while others are not offered it.
    bool onlyWhenCurrent;
};
// The order here is the order in the combo box, but index and code can differ: for a texture with
// projection 8, Camera is left out and Planar lands at index 7. Look entries up by data, not by
// index.
const ProjectionChoice kProjectionChoices[] = {
    {0, QT_TRANSLATE_NOOP("VMaterialPropertiesWidget", "Planar X"), false},
    {1, QT_TRANSLATE_NOOP("VMaterialPropertiesWidget", "Planar Y"), false},
    {2, QT_TRANSLATE_NOOP("VMaterialPropertiesWidget", "Planar Z"), false},
    {3, QT_TRANSLATE_NOOP("VMaterialPropertiesWidget", "UV Coordinates"), false},
    {4, QT_TRANSLATE_NOOP("VMaterialPropertiesWidget", "Box Map"), false},
    {5, QT_TRANSLATE_NOOP("VMaterialPropertiesWidget", "Spherical"), false},
    {6, QT_TRANSLATE_NOOP("VMaterialPropertiesWidget", "Cylindrical"), false},
    {7, QT_TRANSLATE_NOOP("VMaterialPropertiesWidget", "Camera"), true},
    {8, QT_TRANSLATE_NOOP("VMaterialPropertiesWidget", "Planar"), true},
};

} // namespace

// Panel for a material's own entries. No texture is given, so names and open states are keyed by
// the base shader, and the colour tweaker can be offered.
VMaterialPropertiesWidget::VMaterialPropertiesWidget(tvkMaterial_manager* owner,
                                                     std::vector<tvkShader_edit_parm>* entries, bool bumpMap,
                                                     bool margins)
    : manager(owner), parameters(entries), keepMargins(margins)
{
    construct(bumpMap);
}

// Panel for a procedural map. A null map yields no parameters, and the panel then shows only
// "None".
VMaterialPropertiesWidget::VMaterialPropertiesWidget(tvkMaterial_manager* owner, tvkMaterial_texture* map,
                                                     bool bumpMap, bool margins)
    : manager(owner), texture(map), parameters(map ? map->edit_parameters() : nullptr), keepMargins(margins)
{
    construct(bumpMap);
}

VMaterialPropertiesWidget::~VMaterialPropertiesWidget()
{
    // Done while this class's members still exist, since the tweaker is connected to this panel
    // and was handed pointers to its entries.
    closeTweaker();
}

void VMaterialPropertiesWidget::construct(bool bumpMap)
{
    // Has to come before buildPanel, because classify looks labels up in this table and keeps
    // indexes into it.
    buildParameterLabelTable();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildPanel(bumpMap));
}

// Used both to find labels and as a prefix for the saved open state of accordions. It is empty
// when there is neither a texture nor a named base shader.
QString VMaterialPropertiesWidget::ownerName() const
{
    if (texture)
        return texture->path;
    const char* base = manager ? manager->base_shader_name() : nullptr;
    return base ? QString::fromLatin1(base) : QString();
}

QWidget* VMaterialPropertiesWidget::buildPanel(bool bumpMap)
{
    auto* content = new QWidget;
    content->setContentsMargins(0, 0, 0, 0);
    contentLayout = new QVBoxLayout(content);
    if (!keepMargins)
        contentLayout->setContentsMargins(0, 0, 0, 0);

    // Besides filling the lists, this sets the projection, scale, shift and angle members that
    // positionGroupUsed tests next.
    Classified lists = classify(bumpMap);
    // An incomplete set of mapping entries falls back to plain rows. This must happen before
    // createSections, so that a section named only by one of these entries gets its accordion too.
    if (!positionGroupUsed())
        addPositionParametersAsRows(lists);
    createSections(lists.other);

    const char* base = manager ? manager->base_shader_name() : nullptr;
    // Only a material panel on this one shader gets the button. A texture panel does not, even
    // when its manager uses the same shader.
    if (!texture && base && std::strcmp(base, "pellamy_paint") == 0) {
        colorTweakerButton = new QPushButton(tr("Color Tweaker"));
        colorTweakerButton->setFixedHeight(30);
        connect(colorTweakerButton, &QPushButton::clicked, this,
                &VMaterialPropertiesWidget::colorTweakerClicked);
        contentLayout->addWidget(colorTweakerButton, 0, Qt::AlignHCenter);
    }

    // Label-table order; entries of one table row keep the order of the vector.
    auto byTable = [](const LabelledParameter& a, const LabelledParameter& b) { return a.first < b.first; };
    std::stable_sort(lists.main.begin(), lists.main.end(), byTable);
    std::stable_sort(lists.advanced.begin(), lists.advanced.end(), byTable);

    // Must precede the row builders below: controls registered earlier would be forgotten by
    // refreshValues.
    clearRegistries();
    if (!parameters || parameters->empty()) {
        auto* none = new QLabel(tr("None"));
        QFont italic = none->font();
        italic.setItalic(true);
        none->setFont(italic);
        contentLayout->addWidget(none, 0, Qt::AlignHCenter);
    }
    addMainRows(lists.main);
    addOtherRows(lists.other);
    addAdvancedRows(lists.advanced);
    addSyncBox(lists.sync);
    // Takes up the spare height, so the rows stay together at the top.
    contentLayout->addStretch();
    return content;
}

// Sorts the entries in one pass. An entry can be listed and also take a role: a labelled
// uvmap_scale_u goes to the main list and becomes scaleUParameter as well. Without parameters the
// lists stay empty.
VMaterialPropertiesWidget::Classified VMaterialPropertiesWidget::classify(bool bumpMap)
{
    Classified lists;
    if (!parameters)
        return lists;
    const QByteArray owner = ownerName().toLatin1();
    for (tvkShader_edit_parm& parameter : *parameters) {
        // A "-bump-" entry belongs to bump panels only and a "-nobump-" entry to the others. The
        // test comes before the roles are handed out, so a skipped entry cannot help complete the
        // Position group.
        if ((helpHasHint(parameter.help, "-bump-") && !bumpMap) ||
            (helpHasHint(parameter.help, "-nobump-") && bumpMap))
            continue;
        const int entry = findParameterLabel(owner.constData(), parameter.name);
        if (entry >= 0 && !hiddenByHint(&parameter)) {
            const int group = parameterLabelTable[size_t(entry)].group;
            // The roughness group stays in the main list even with an "-adv-" hint, because
            // addGroupEditor gathers its members from that list alone.
            const bool advanced =
                (helpHasHint(parameter.help, "-adv-") || group == GroupAdvanced) && group != GroupRoughness;
            (advanced ? lists.advanced : lists.main).append({entry, &parameter});
        }
        if (takeSpecialRole(&parameter, lists))
            continue;
        // Entries without a label in the table are shown under their own name, unless a hint hides
        // them.
        if (entry < 0 && !hiddenByHint(&parameter))
            lists.other.append({QString::fromUtf8(parameter.name), &parameter});
    }
    return lists;
}

// Returns true when the entry is claimed and needs no row of its own in the other list. Name and
// kind must both fit: a float called "sync" is not claimed and is treated like an ordinary entry.
// If a name occurs twice, the later entry replaces the earlier one.
bool VMaterialPropertiesWidget::takeSpecialRole(tvkShader_edit_parm* parameter, Classified& lists)
{
    const VParameterKind kind = parameterKind(parameter);
    if (isNamed(parameter, "sync") && kind == VParameterKind::Bool) {
        lists.sync = parameter;
        return true;
    }
    if (isNamed(parameter, "uvmap_projection") && kind == VParameterKind::Int) {
        projectionParameter = parameter;
        return true;
    }
    if (kind != VParameterKind::Float)
        return false;
    // Pairs each name with the address of the member to fill, so a new mapping entry needs a line
    // here and a test in positionGroupUsed.
    const std::pair<const char*, tvkShader_edit_parm**> floats[] = {{"uvmap_scale_u", &scaleUParameter},
                                                                    {"uvmap_scale_v", &scaleVParameter},
                                                                    {"uvmap_shift_u", &shiftUParameter},
                                                                    {"uvmap_shift_v", &shiftVParameter},
                                                                    {"uvmap_angle", &angleParameter}};
    for (const auto& [name, field] : floats)
        if (isNamed(parameter, name)) {
            *field = parameter;
            return true;
        }
    return false;
}

// All six are required, since createPositionGroup and refreshValues dereference them without
// further checks.
bool VMaterialPropertiesWidget::positionGroupUsed() const
{
    return projectionParameter && scaleUParameter && scaleVParameter && shiftUParameter && shiftVParameter &&
           angleParameter;
}

// takeSpecialRole kept these entries out of the other list, so they are put back here. With only
// the angle missing, for example, the remaining five become five plain rows.
void VMaterialPropertiesWidget::addPositionParametersAsRows(Classified& lists)
{
    for (tvkShader_edit_parm* parameter : {projectionParameter, scaleUParameter, scaleVParameter,
                                           shiftUParameter, shiftVParameter, angleParameter})
        if (parameter)
            lists.other.append({QString::fromUtf8(parameter->name), parameter});
}

// Makes one accordion per section name, however many entries share it. They are only created here;
// addOtherRows places them in the layout when it reaches their entries.
void VMaterialPropertiesWidget::createSections(const QList<NamedParameter>& other)
{
    const QString owner = ownerName();
    for (const NamedParameter& pair : other) {
        const QString section = sectionOf(pair.second);
        if (section.isEmpty() || sections.contains(section))
            continue;
        sections.insert(section,
                        new VAccordionWidget(API::tr(section.toUtf8().constData()),
                                             QStringLiteral("%1.%2.open").arg(owner, section), this));
    }
}

bool* VMaterialPropertiesWidget::boundBool(tvkShader_edit_parm* parameter)
{
    // The caller keeps the returned address while more values are added, so the container must not
    // move its elements on emplace_back. A std::vector would leave earlier check boxes with
    // dangling pointers.
    return &boolValues.emplace_back(BoundValue<bool>{parameter, *parameterBool(parameter)}).value;
}

// Empties the bookkeeping only and deletes no widget. Controls that hold the address of a bound
// value must not be used after this.
void VMaterialPropertiesWidget::clearRegistries()
{
    floatValues.clear();
    intValues.clear();
    boolValues.clear();
    colorWidgets.clear();
    textEdits.clear();
    fileButtons.clear();
    parameterGroups.clear();
    comboBoxes.clear();
    floatEdits.clear();
    intEdits.clear();
    checkBoxes.clear();
    syncCheckBox = nullptr;
}

// The list is already sorted by table row, so a shared editor appears where the first member of
// its group stands, and later members of that group add nothing.
void VMaterialPropertiesWidget::addMainRows(const QList<LabelledParameter>& main)
{
    QList<int> groupsDone;
    for (const LabelledParameter& pair : main) {
        const ParameterLabel& entry = parameterLabelTable[size_t(pair.first)];
        switch (entry.group) {
        case GroupRoughness:
        case GroupMetalRoughness:
        case GroupDispersion:
        case GroupLightPower:
            if (!groupsDone.contains(entry.group)) {
                groupsDone.append(entry.group);
                addGroupEditor(main, entry.group);
            }
            break;
        case GroupProjection:
            // When the set is incomplete nothing is added here, as those entries already have
            // plain rows among the others.
            if (positionGroupUsed())
                contentLayout->addWidget(createPositionGroup());
            break;
        default:
            // A null row means the entry has no editor, and it is skipped.
            if (QWidget* row = createParameterRow(pair.second, API::tr(entry.label), nullptr))
                contentLayout->addWidget(row);
        }
    }
}

// One editor over every main-list entry of a roughness, dispersion or light power group.
void VMaterialPropertiesWidget::addGroupEditor(const QList<LabelledParameter>& main, int group)
{
    // Scans the whole main list rather than starting at the current entry, so members that are not
    // neighbours still share one editor.
    VShaderParameterList members;
    for (const LabelledParameter& pair : main) {
        const ParameterLabel& entry = parameterLabelTable[size_t(pair.first)];
        if (entry.group == group)
            members.append({API::tr(entry.label), pair.second});
    }
    QWidget* editor = nullptr;
    if (group == GroupLightPower) {
        auto* power = new VLightIntensityWidget(members);
        // The update id is asked for when the signal fires, not when the connection is made.
        connect(power, &VLightIntensityWidget::valueUpdated, this,
                [this, power] { emit parameterUpdated(updateIdOf(power)); });
        editor = power;
    } else {
        // The same widget serves both roughness groups and dispersion; the flag tells it which.
        auto* roughness = new VRoughnessWidget(members, group == GroupDispersion);
        connect(roughness, &VRoughnessWidget::valueUpdated, this,
                [this, roughness] { emit parameterUpdated(updateIdOf(roughness)); });
        editor = roughness;
    }
    contentLayout->addWidget(editor);
}

// Placement depends on the neighbour before. For the entries G, G, plain, G the first becomes the
// header of group G, the second goes into its body, the third stands alone, and the fourth moves
// the group below it and adds another header row. Reordering the list therefore changes the panel.
// A group takes precedence over a section.
void VMaterialPropertiesWidget::addOtherRows(const QList<NamedParameter>& other)
{
    QString previousGroup;
    QString previousSection;
    for (const NamedParameter& pair : other) {
        tvkShader_edit_parm* parameter = pair.second;
        const QString label = displayName(pair.first);
        const QString group = parameterGroupOf(parameter);
        const QString section = sectionOf(parameter);
        if (!group.isEmpty()) {
            // Looking up a new group inserts a null pointer, and the reference lets the new widget
            // be stored straight into that slot.
            VParameterGroup*& widget = parameterGroups[group];
            if (!widget)
                widget = new VParameterGroup(label, this);
            if (group == previousGroup) {
                if (QWidget* row = createParameterRow(parameter, label, nullptr))
                    widget->addWidget(row);
            } else {
                // Removing and adding again moves the widget to the end of the layout. On first
                // use it is not in the layout yet and the removal does nothing.
                contentLayout->removeWidget(widget);
                contentLayout->addWidget(widget);
                if (QWidget* row = createParameterRow(parameter, label, widget->flipLabel()))
                    widget->addHeaderWidget(row);
            }
            previousGroup = group;
            previousSection.clear();
        } else if (!section.isEmpty()) {
            // Found because createSections ran over this same list; a section added to the list
            // afterwards would give null here.
            VAccordionWidget* accordion = sections.value(section);
            // Only the start of a run moves the accordion, so it ends up where its latest run
            // began.
            if (section != previousSection) {
                contentLayout->removeWidget(accordion);
                contentLayout->addWidget(accordion);
            }
            if (QWidget* row = createParameterRow(parameter, label, nullptr))
                accordion->addWidget(row);
            previousSection = section;
            previousGroup.clear();
        } else {
            if (QWidget* row = createParameterRow(parameter, label, nullptr))
                contentLayout->addWidget(row);
            previousGroup.clear();
            previousSection.clear();
        }
    }
}

void VMaterialPropertiesWidget::addAdvancedRows(const QList<LabelledParameter>& advanced)
{
    // Without this an empty "Advanced" accordion would show.
    if (advanced.isEmpty())
        return;
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    // The key names no owner, unlike those of the sections, so one open state serves the advanced
    // part of every panel.
    advancedAccordion = new VAccordionWidget(tr("Advanced"), QStringLiteral("materialproperties.advanced"));
    advancedAccordion->addWidget(container);
    contentLayout->addWidget(advancedAccordion);
    for (const LabelledParameter& pair : advanced)
        if (QWidget* row = createParameterRow(
                pair.second, API::tr(parameterLabelTable[size_t(pair.first)].label), nullptr))
            layout->addWidget(row);
}

void VMaterialPropertiesWidget::addSyncBox(tvkShader_edit_parm* sync)
{
    if (!sync)
        return;
    // The box works on the bound copy, not on the entry.
    syncCheckBox = new VCheckBox(tr("Sync"), boundBool(sync));
    // Listed so that refreshValues redraws it along with the other boxes.
    checkBoxes.append(syncCheckBox);
    connect(syncCheckBox, &VCheckBox::valueUpdated, this, &VMaterialPropertiesWidget::syncChanged);
    contentLayout->addWidget(syncCheckBox);
}

// ---------------------------------------------------------------- the Position group

QWidget* VMaterialPropertiesWidget::createPositionGroup()
{
    // A material panel has no texture name: its base shader's name keys the open state.
    auto* group = new VAccordionWidget(tr("Position"), QStringLiteral("%1.uvposition.open").arg(ownerName()));
    group->addWidget(createProjectionRow());
    scaleWidget = new VScaleWidget(1, 1);
    // Set before the signal is connected, so the starting scale is not reported as an edit.
    scaleWidget->setScale(*parameterFloat(scaleUParameter), *parameterFloat(scaleVParameter), 1.0f);
    connect(scaleWidget, qOverload<float, float>(&VScaleWidget::scaleUpdated), this,
            &VMaterialPropertiesWidget::uvScaleChanged);
    group->addWidget(scaleWidget);
    group->addWidget(createFloatRow(shiftUParameter, tr("Shift X"), nullptr));
    group->addWidget(createFloatRow(shiftVParameter, tr("Shift Y"), nullptr));
    group->addWidget(createFloatRow(angleParameter, tr("Angle"), nullptr));
    return group;
}

QWidget* VMaterialPropertiesWidget::createProjectionRow()
{
    auto* row = new QWidget;
    row->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Projection")), 0, Qt::AlignLeft);
    projectionComboBox = new VComboBox;
    // A material panel has no texture and gets -1, which matches no code, so Camera and Planar are
    // not offered there.
    const int current = texture ? texture->projection : -1;
    for (const ProjectionChoice& choice : kProjectionChoices)
        if (!choice.onlyWhenCurrent || choice.code == current)
            projectionComboBox->addItem(tr(choice.label), choice.code);
    // Chosen before the signal is connected, so building the row does not count as a change. A
    // code that is not in the list gives index -1 and leaves the box blank.
    projectionComboBox->setCurrentIndex(projectionComboBox->findData(*parameterInt(projectionParameter)));
    connect(projectionComboBox, &QComboBox::currentIndexChanged, this,
            &VMaterialPropertiesWidget::projectionTypeChanged);
    layout->addWidget(projectionComboBox, 0, Qt::AlignRight);
    return row;
}

void VMaterialPropertiesWidget::projectionTypeChanged(int index)
{
    // Index -1 means nothing is selected; its item data would convert to 0 and wrongly choose
    // Planar X.
    if (texture && projectionComboBox && index >= 0) {
        texture->projection = projectionComboBox->itemData(index).toInt();
        if (manager)
            manager->fit_texture_to_object(texture);
    }
    VContext* context = VContext::instance();
    // Ending a move clears the scene selection: only a move that runs is ended.
    if (VMoveTool* move = context->moveTool(); move && move->mode() != VMoveTool::Idle)
        move->exitMove();
    // A pending surface click is dropped as well, because the new projection may call for the
    // gizmo instead.
    if (VRealtimeContext* realtime = context->realtime())
        realtime->clearClickMode();
    emit parameterUpdated(0);
}

// Both axes arrive together, so one drag step gives one parameterUpdated instead of two.
void VMaterialPropertiesWidget::uvScaleChanged(float x, float y)
{
    if (scaleUParameter)
        storeFloat(scaleUParameter, x);
    if (scaleVParameter)
        storeFloat(scaleVParameter, y);
    emit parameterUpdated(0);
}

void VMaterialPropertiesWidget::syncChanged()
{
    if (!syncCheckBox)
        return;
    // The box state goes through the manager, which is given the map concerned. A material panel
    // has no map and only reports the change.
    if (manager && texture)
        manager->set_texture_sync(texture, syncCheckBox->isChecked());
    emit parameterUpdated(0);
}

bool VMaterialPropertiesWidget::isMovableProjection() const
{
    // A procedural texture without a projection entry counts as movable, so its Position button
    // starts the gizmo.
    if (!projectionParameter)
        return true;
    const int projection = *parameterInt(projectionParameter);
    // Box, spherical and cylindrical in kProjectionChoices. UV Coordinates, code 3, gives false
    // and is placed by a click. Keep this in step with the image map test in
    // VMaterialMapPage::isMovable.
    return projection == 4 || projection == 5 || projection == 6;
}

// ---------------------------------------------------------------- colour tweaker

void VMaterialPropertiesWidget::closeTweaker()
{
    // Reached from the destructor, from hiding and from reopening, so it has to cope with a
    // tweaker that is already gone.
    if (!colorTweaker)
        return;
    colorTweaker->close();
    delete colorTweaker;
    colorTweaker = nullptr;
}

void VMaterialPropertiesWidget::colorTweakerClicked()
{
    // Keeps at most one tweaker per panel; a second click replaces the open one.
    closeTweaker();
    tvkShader_edit_parm* a = nullptr;
    tvkShader_edit_parm* b = nullptr;
    tvkShader_edit_parm* c = nullptr;
    tvkShader_edit_parm* set = nullptr;
    if (parameters)
        for (tvkShader_edit_parm& parameter : *parameters) {
            // An entry that is not found stays null and is passed on to the tweaker like that.
            if (isNamed(&parameter, "_A"))
                a = &parameter;
            else if (isNamed(&parameter, "_B"))
                b = &parameter;
            else if (isNamed(&parameter, "_C"))
                c = &parameter;
            else if (isNamed(&parameter, "_set"))
                set = &parameter;
        }
    // Switched on as soon as the tweaker opens, not when its values are accepted.
    if (set)
        storeBool(set, true);
    colorTweaker = new VCorvexColorTweaker(a, b, c, this);
    connect(colorTweaker, &VCorvexColorTweaker::valuesAccepted, this, [this] { emit parameterUpdated(); });
    connect(colorTweaker, &VCorvexColorTweaker::valuesUpdated, this,
            &VMaterialPropertiesWidget::corvexColorUpdated);
    colorTweaker->show();
    colorTweaker->center(this);
}

void VMaterialPropertiesWidget::corvexColorUpdated()
{
    // The view follows the tweak at once; the undo step comes when the tweaker is accepted.
    if (tvkMaterial_manager* materials = VContext::instance()->materialManager())
        materials->rebuild_composite();
}

void VMaterialPropertiesWidget::hideEvent(QHideEvent* event)
{
    // Hiding the panel, as a page switch does, deletes the tweaker. Showing the panel again does
    // not bring it back.
    closeTweaker();
    QWidget::hideEvent(event);
}

// ---------------------------------------------------------------- refreshing

void VMaterialPropertiesWidget::refreshValues()
{
    // Colour entries hold three floats where 1.0 is full intensity; alpha is fixed at 1.
    for (auto it = colorWidgets.begin(); it != colorWidgets.end(); ++it) {
        const float* rgb = parameterColor(it.value());
        it.key()->setColor(QColor::fromRgbF(rgb[0], rgb[1], rgb[2], 1.0f));
        if (manager)
            it.key()->setToolTip(manager->metadata(it.value()->name));
    }
    for (auto it = textEdits.begin(); it != textEdits.end(); ++it)
        it.key()->setText(parameterString(it.value()));
    // The copies must be reloaded before the edits below are told to update. If undo turns an
    // entry from 0.5 into 0.7, the copy becomes 0.7 here and the slider then redraws from it; in
    // the opposite order it would still show 0.5.
    for (BoundValue<float>& bound : floatValues)
        bound.value = *parameterFloat(bound.entry);
    for (BoundValue<int>& bound : intValues)
        bound.value = *parameterInt(bound.entry);
    for (BoundValue<bool>& bound : boolValues)
        bound.value = *parameterBool(bound.entry);
    for (VDoubleSliderEdit* edit : floatEdits)
        edit->updateValue();
    for (VIntegerSliderEdit* edit : intEdits)
        edit->updateValue();
    for (VCheckBox* box : checkBoxes)
        box->updateValue();
    // These boxes read their entry directly and need no bound copy. The value is matched by item
    // data, and an unknown one clears the selection.
    for (auto it = comboBoxes.begin(); it != comboBoxes.end(); ++it)
        it.key()->setCurrentIndex(it.key()->findData(*parameterInt(it.value())));
    // The widget exists only if the Position group was built, which guarantees that both scale
    // entries are set.
    if (scaleWidget)
        scaleWidget->setScale(*parameterFloat(scaleUParameter), *parameterFloat(scaleVParameter), 1.0f);
    if (projectionComboBox)
        projectionComboBox->setCurrentIndex(projectionComboBox->findData(*parameterInt(projectionParameter)));
}
