// What the panel's controls do: the value reaches the record, the record the engine and the
// linked animations, and a run of like edits makes one undo step. Also the time fields, the
// name, the pivot, and following the timeline and undo.
#include "VAnimationProperties.h"

#include "VAnimationParameters.h"
#include "VColorWidget.h"
#include "VContext.h"
#include "VDialWidget.h"
#include "VDoubleSliderEdit.h"
#include "VElementSelectionDialog.h"
#include "VNode.h"
#include "VTimeEdit.h"
#include "VTimeline.h"
#include "VTimelineContext.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

#include <cmath>

// The common end of every parameter edit; handlers write their value into the record first and
// then call this. Linked animations get the record before the engine is told, and the scene is
// moved afterwards so the view shows the new values.
void VAnimationProperties::applyParameters(tvkInstaller_edit* edited, int kind)
{
    if (!node || !edited)
        return;
    if (node->animationGroupId() != -1)
        VAnimationParameters::copyToNodes(context, edited, linked, node);
    VAnimationParameters::apply(context, edited);
    moveSceneToCurrentTime();
    // A run of edits of one kind makes a single undo step: of three drags on a translation slider,
    // the first goes on to push an element and the next two stop here.
    if (kind == lastKind)
        return;
    VUndo* undo = context ? context->undo() : nullptr;
    VUndo_elem* element = undo ? undo->push(UndoAnimationChange, 0, node) : nullptr;
    if (element && element != undo->scratchElement()) {
        // The element takes over the snapshot. The scratch element does not count as a recorded
        // step, so in that case, or without an undo stack, the snapshot is released below.
        element->installerEdit = undoSnapshot;
    } else {
        // Nothing records the step: the snapshot is no one's but ours.
        VAnimationParameters::release(context, undoSnapshot);
    }
    // The old snapshot has been given away or released by now, so the member must get a new clone
    // before the next change of kind uses it.
    undoSnapshot = VAnimationParameters::clone(edited);
    lastKind = kind;
}

// Sets the time the timeline already shows, which makes the scene evaluate again with the changed
// animation.
void VAnimationProperties::moveSceneToCurrentTime()
{
    tvkScene_manager* manager = context ? context->sceneManager() : nullptr;
    VTimelineContext* timeline = context ? context->timeline() : nullptr;
    if (manager && timeline)
        manager->set_time(timeline->currentSec());
}

// Gives null for a widget that no plain row registered, and the callers then leave without
// applying anything.
tvkShader_edit_parm* VAnimationProperties::entryOf(QObject* source) const
{
    return parameterOfWidget.value(source, nullptr);
}

// Copies no value, because the three edits are bound to the floats inside the record.
void VAnimationProperties::translationChanged()
{
    applyParameters(record, EditTranslation);
}

void VAnimationProperties::easeChanged(VEase::Kind kind)
{
    if (remembered.ease)
        VAnimationParameters::setInt(*remembered.ease, int(kind));
    applyParameters(record, EditEase);
}

void VAnimationProperties::degreesChanged(double value)
{
    if (remembered.degrees) {
        float degrees = float(value);
        const QAbstractButton* clockwise = directionGroup ? directionGroup->button(0) : nullptr;
        // The turntable dial holds only the size, so the sign comes from the direction buttons:
        // 120 on the dial with Counter Clockwise checked is stored as -120.
        if (node && node->displayKind() == DisplayTurntable && !(clockwise && clockwise->isChecked()))
            degrees = -degrees;
        VAnimationParameters::setFloat(*remembered.degrees, degrees);
    }
    applyParameters(record, EditDegrees);
}

void VAnimationProperties::axisClicked(int id)
{
    // The ids are the stored axis values, so anything outside 0 to 2 is kept out of the record.
    if (remembered.axis && id >= 0 && id <= 2)
        VAnimationParameters::setInt(*remembered.axis, id);
    applyParameters(record, EditAxis);
}

void VAnimationProperties::worldSpaceClicked(int id)
{
    if (remembered.worldSpace)
        VAnimationParameters::setBool(*remembered.worldSpace, id == 1);
    applyParameters(record, EditWorldSpace);
}

void VAnimationProperties::orientationClicked(int)
{
    if (remembered.degrees) {
        // Takes the absolute value first, so clicking the direction that is already checked does
        // not flip the sign: -90 stays -90 for Counter Clockwise and becomes 90 for Clockwise.
        const float magnitude = std::fabs(VAnimationParameters::floatValue(*remembered.degrees));
        const QAbstractButton* clockwise = directionGroup ? directionGroup->button(0) : nullptr;
        VAnimationParameters::setFloat(*remembered.degrees,
                                       clockwise && clockwise->isChecked() ? magnitude : -magnitude);
    }
    applyParameters(record, EditDirection);
}

void VAnimationProperties::centerModeClicked(int id)
{
    // The ids were assigned as the stored values: 1 for Model, 0 for Environment.
    if (remembered.centerMode)
        VAnimationParameters::setInt(*remembered.centerMode, id);
    applyParameters(record, EditCenter);
}

void VAnimationProperties::cameraDistanceChanged()
{
    applyParameters(record, EditNumber);
}

void VAnimationProperties::floatChanged(double value)
{
    // sender() identifies the box only while the slot runs from its signal; called directly, this
    // finds no entry and does nothing.
    tvkShader_edit_parm* entry = entryOf(sender());
    if (!entry)
        return;
    VAnimationParameters::setFloat(*entry, float(value));
    applyParameters(record, EditNumber);
}

void VAnimationProperties::intChanged(int value)
{
    tvkShader_edit_parm* entry = entryOf(sender());
    if (!entry)
        return;
    VAnimationParameters::setInt(*entry, value);
    applyParameters(record, EditInteger);
}

void VAnimationProperties::checkChanged()
{
    auto* box = qobject_cast<QCheckBox*>(sender());
    tvkShader_edit_parm* entry = entryOf(sender());
    if (!box || !entry)
        return;
    VAnimationParameters::setBool(*entry, box->isChecked());
    applyParameters(record, EditCheck);
}

// Changes one bit and keeps the others: mode 5 with bit 2 on becomes 7, and 7 with bit 1 off
// becomes 6. Only the record is written, so the caller still has to call applyParameters.
void VAnimationProperties::setPivotModeBit(int bit, bool on)
{
    if (!remembered.pivotMode)
        return;
    int mode = VAnimationParameters::intValue(*remembered.pivotMode);
    mode = on ? (mode | bit) : (mode & ~bit);
    VAnimationParameters::setInt(*remembered.pivotMode, mode);
}

void VAnimationProperties::pivotModeClicked(int id)
{
    setPivotModeBit(1, id == 1);
    applyParameters(record, EditPivot);
}

// A null node means that no pivot was chosen. That clears bit 2 but leaves the stored id, which
// pickPivot can then still preselect; disablePivot also resets the id.
void VAnimationProperties::pivotNodeSelected(VNode* picked)
{
    if (picked) {
        pivotChosen = true;
        if (pivotText) {
            pivotText->setText(QString::fromUtf8(picked->name));
            QFont font = pivotText->font();
            // Undoes the italics that showPivotSelf set for the placeholder.
            font.setItalic(false);
            pivotText->setFont(font);
        }
        if (remembered.pivotId)
            VAnimationParameters::setInt(*remembered.pivotId, picked->engineItemId());
        setPivotModeBit(2, true);
    } else {
        if (pivotText)
            showPivotSelf();
        pivotChosen = false;
        setPivotModeBit(2, false);
    }
    applyParameters(record, EditPivot);
}

// Clears only the picked bit, so Center and the dynamic setting survive: mode 7 becomes 5. The id
// goes to -1.
void VAnimationProperties::disablePivot()
{
    if (pivotText)
        showPivotSelf();
    // Set here as well because showPivotSelf, which also clears it, is skipped when there is no
    // text field.
    pivotChosen = false;
    setPivotModeBit(2, false);
    if (remembered.pivotId)
        VAnimationParameters::setInt(*remembered.pivotId, -1);
    applyParameters(record, EditPivot);
}

void VAnimationProperties::pivotDynamicClicked()
{
    auto* box = qobject_cast<QCheckBox*>(sender());
    if (!box)
        return;
    setPivotModeBit(4, box->isChecked());
    applyParameters(record, EditPivot);
}

void VAnimationProperties::colorUpdated(const QColor& chosen)
{
    // Accepts a direct call, where sender() is null, and the current color widget, but not a
    // signal from any other object.
    if (sender() && sender() != color)
        return;
    if (remembered.color2) {
        VAnimationParameters::setFloat(*remembered.color2, float(chosen.redF()), 0);
        VAnimationParameters::setFloat(*remembered.color2, float(chosen.greenF()), 1);
        VAnimationParameters::setFloat(*remembered.color2, float(chosen.blueF()), 2);
    }
    applyParameters(record, EditColor);
    // Comes after the record has been applied, so the materials are evaluated with the new color.
    if (tvkScene_manager* manager = context ? context->sceneManager() : nullptr)
        manager->evaluate_material_animations();
}

void VAnimationProperties::cameraUpdated(const QString& text)
{
    if (remembered.camera2 && (!sender() || sender() == cameraBox))
        VAnimationParameters::setString(*remembered.camera2, text.toUtf8().constData());
    applyParameters(record, EditCamera);
}

void VAnimationProperties::fadeChanged()
{
    // Both edits share this slot, so the sender decides which percentage goes back to the record
    // as a fraction: 25 is stored as 0.25. The edit itself changes only fadePercent.
    if (sender() == fadeFrom && remembered.fadeFrom)
        VAnimationParameters::setFloat(*remembered.fadeFrom, fadePercent[0] * 0.01f);
    else if (sender() == fadeTo && remembered.fadeTo)
        VAnimationParameters::setFloat(*remembered.fadeTo, fadePercent[1] * 0.01f);
    applyParameters(record, EditFade);
}

// Reads everything back from the node, so it also shows changes made outside the panel. A missing
// field is skipped.
void VAnimationProperties::showTimes()
{
    if (!node)
        return;
    if (startField)
        startField->setSeconds(node->start(), false);
    if (durationField)
        durationField->setSeconds(node->duration(), false);
    if (endField)
        endField->setSeconds(node->start() + node->duration(), false);
}

void VAnimationProperties::setStart(float seconds)
{
    if (!node)
        return;
    // Read before the node changes, as the undo element needs the old value. Later edits of the
    // same run push nothing, so dragging from 1.0 over 1.2 to 1.5 leaves one step that holds 1.0.
    const float previous = node->start();
    node->setStart(seconds);
    VUndo* undo = context ? context->undo() : nullptr;
    if (lastKind != EditStart && undo) {
        VUndo_elem* element = undo->push(UndoAnimationStart, 0, node);
        element->animation = node->engineAnimation();
        element->seconds = previous;
        lastKind = EditStart;
    }
    // An id of -1 means the animation belongs to no group. The node itself is skipped because it
    // already has its new start.
    if (node->animationGroupId() != -1)
        for (VNode* other : linked)
            if (other != node)
                VAnimationParameters::setStart(other->engineAnimation(), seconds);
    moveSceneToCurrentTime();
    if (VTimelineContext* timeline = context ? context->timeline() : nullptr)
        timeline->updateTimeline(node);
}

// Works like setStart, with its own edit kind, so a start edit followed by a duration edit gives
// two undo steps.
void VAnimationProperties::setDuration(float seconds)
{
    if (!node)
        return;
    const float previous = node->duration();
    node->setDuration(seconds);
    VUndo* undo = context ? context->undo() : nullptr;
    if (lastKind != EditDuration && undo) {
        VUndo_elem* element = undo->push(UndoAnimationDuration, 0, node);
        element->animation = node->engineAnimation();
        element->seconds = previous;
        lastKind = EditDuration;
    }
    if (node->animationGroupId() != -1)
        for (VNode* other : linked)
            if (other != node)
                VAnimationParameters::setDuration(other->engineAnimation(), seconds);
    moveSceneToCurrentTime();
    if (VTimelineContext* timeline = context ? context->timeline() : nullptr)
        timeline->updateTimeline(node);
}

// Keeps start, end and duration consistent. Changing the start keeps the duration and moves the
// end: with start 2 and duration 3, a start of 4 moves the end from 5 to 7. Changing the end keeps
// the start and alters the duration: an end of 6 instead gives a duration of 4.
void VAnimationProperties::timeChanged(VTime time)
{
    if (!node)
        return;
    const float seconds = time.seconds();
    VTimelineContext* timeline = context ? context->timeline() : nullptr;
    if (sender() == startField) {
        setStart(seconds);
        // Computed from the node and not from the typed value, so the field shows what the node
        // holds.
        if (endField)
            endField->setSeconds(node->start() + node->duration(), false);
    } else if (sender() == durationField) {
        setDuration(seconds);
        if (endField)
            endField->setSeconds(node->start() + node->duration(), false);
        if (timeline)
            emit timeline->durationTimeUpdated();
    } else if (sender() == endField) {
        const float length = seconds - node->start();
        // An end at or before the start would give a zero or negative duration, so the node is
        // left alone and the field returns to the old end.
        if (length > 0.0f) {
            setDuration(length);
            if (durationField)
                durationField->setSeconds(length, false);
        } else {
            // The end must lie after the start.
            endField->setSeconds(node->start() + node->duration(), false);
        }
    }
    if (timeline)
        timeline->updateTimeline(node);
}

void VAnimationProperties::nameEditingFinished()
{
    if (!node || !nameField)
        return;
    // The scene tree's rows follow the renames through the scene-tree model.
    const QString text = nameField->text();
    node->rename(text.toUtf8());
    VTimelineContext* timeline = context ? context->timeline() : nullptr;
    if (timeline)
        timeline->updateTimeline(node);
    if (node->animationGroupId() == -1)
        return;
    // Animations of one group share their name, so the rename is passed on to the others.
    for (VNode* other : linked) {
        if (other == node)
            continue;
        other->rename(text.toUtf8());
    }
}

void VAnimationProperties::pickPivot()
{
    // Closes an earlier dialog first, so repeated clicks on Pick do not pile up dialogs.
    closePivotDialog();
    tvkScene_manager* manager = context ? context->sceneManager() : nullptr;
    VNode* preselected = manager && remembered.pivotId
                             ? manager->node_by_group_id(VAnimationParameters::intValue(*remembered.pivotId))
                             : nullptr;
    pivotDialog = new VElementSelectionDialog(context, preselected, this);
    connect(pivotDialog, &VElementSelectionDialog::nodeSelected, this,
            &VAnimationProperties::pivotNodeSelected);
    // show() returns at once; the choice arrives later through pivotNodeSelected.
    pivotDialog->show();
    center_widget_over(pivotDialog, this);
}

void VAnimationProperties::timelineChanged(VTimeline* bar)
{
    if (!node || !bar)
        return;
    VNode_animation* barNode = bar->animationNode();
    // The test against -1 matters: without it two animations that belong to no group would compare
    // as equal, and every such bar would refresh the fields.
    if (barNode == node || (node->animationGroupId() != -1 && barNode &&
                            barNode->animationGroupId() == node->animationGroupId()))
        showTimes();
    moveSceneToCurrentTime();
}

void VAnimationProperties::timelineDeleted(VNode_animation* gone)
{
    if (gone && gone == node)
        clearAnimationNode();
}

void VAnimationProperties::refreshAnimationNode(VNode_animation* refreshed)
{
    if (!refreshed || refreshed != node)
        return;
    // Cleared first, so setAnimationNode starts with no node shown although the same one comes
    // back.
    node = nullptr;
    setAnimationNode(refreshed);
}

// The snapshot may belong to an animation that is not shown. The panel is rebuilt only if it is
// the shown one, but the linked nodes get the restored values either way.
void VAnimationProperties::restoreFromSnapshot(VUndo_elem* element)
{
    tvkInstaller_edit* restored = element->installerEdit;
    if (!restored)
        return;
    tvkAnimation* animation = VAnimationParameters::owner(restored);
    if (node && animation == node->engineAnimation()) {
        VNode_animation* shown = node;
        node = nullptr;
        setAnimationNode(shown, restored);
    }
    // The linked nodes are looked up from the snapshot's animation, because the member linked
    // belongs to the node on show, which may be a different one.
    VAnimationParameters::copyToNodes(context, restored,
                                      VAnimationParameters::linkedNodes(context, animation), nullptr);
}

void VAnimationProperties::restoreTimes(VUndo_elem* element)
{
    tvkAnimation* animation = element->animation;
    for (VNode* other : VAnimationParameters::linkedNodes(context, animation)) {
        // The element's own animation is passed over, so its time must already be back when this
        // runs: showTimes below reads the fields' values from the node.
        if (other->engineAnimation() == animation)
            continue;
        if (element->type == UndoAnimationDuration)
            VAnimationParameters::setDuration(other->engineAnimation(), element->seconds);
        else
            VAnimationParameters::setStart(other->engineAnimation(), element->seconds);
    }
    VTimelineContext* timeline = context ? context->timeline() : nullptr;
    if (node && animation == node->engineAnimation()) {
        // A linked animation may have no bar of its own, so the fields do not wait for one.
        showTimes();
        if (timeline)
            timeline->updateTimeline(node);
    }
    moveSceneToCurrentTime();
}

void VAnimationProperties::undo(VUndo_elem* element)
{
    // Reset before anything else, so the next edit opens a new undo step even if it is of the same
    // kind as the last one before the undo.
    lastKind = EditNone;
    if (!node || !element)
        return;
    if (element->type == UndoAnimationChange)
        restoreFromSnapshot(element);
    else if (element->type == UndoAnimationDuration || element->type == UndoAnimationStart)
        restoreTimes(element);
}
