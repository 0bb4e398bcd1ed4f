/*
 * Keeps the life cycle of the animation editor panel: which node it shows, the parameter record
 * its controls edit, and a second copy of that record for undo. Showing a node tears down the old
 * controls, then the records they point into, and only then builds anew. Clearing follows the same
 * order and leaves a placeholder. The timeline and the context report outside changes and undo
 * steps through signals connected once, in the constructor.
 */
#include "VAnimationProperties.h"

#include "VAnimationParameters.h"
#include "VContext.h"
#include "VElementSelectionDialog.h"
#include "VNode.h"
#include "VTimelineContext.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

VAnimationProperties::VAnimationProperties(VContext* context, QWidget* parent)
    : QWidget(parent), context(context)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget(this);
    outer->addWidget(inner, 1);
    contentLayout = new QVBoxLayout(inner);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // Puts the placeholder in, so it needs contentLayout to exist already.
    clearAnimationNode();

    if (VTimelineContext* timeline = context ? context->timeline() : nullptr) {
        connect(timeline, &VTimelineContext::timelineChanged, this, &VAnimationProperties::timelineChanged);
        connect(timeline, &VTimelineContext::timelineDeleted, this, &VAnimationProperties::timelineDeleted);
        connect(timeline, &VTimelineContext::refreshAnimationNodeSignal, this,
                &VAnimationProperties::refreshAnimationNode);
        connect(timeline, &VTimelineContext::animationNameUpdated, this,
                &VAnimationProperties::refreshAnimationNode);
    }
    if (context)
        connect(context, &VContext::undoAction, this, &VAnimationProperties::undo);
}

VAnimationProperties::~VAnimationProperties()
{
    closePivotDialog();
    releaseRecords();
}

// The pointers are cleared after the release, so that the destructor or the next node does not
// release the same records again.
void VAnimationProperties::releaseRecords()
{
    VAnimationParameters::release(context, record);
    VAnimationParameters::release(context, undoSnapshot);
    record = nullptr;
    undoSnapshot = nullptr;
}

void VAnimationProperties::clearLayout(QLayout* layout)
{
    if (!layout)
        return;
    // takeAt hands the item over, so each one has to be deleted here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* nested = item->layout()) {
            clearLayout(nested);
            // A nested layout is its own layout item, so this deletes the item as well; going on
            // to the delete below would free it twice.
            delete nested;
            continue;
        }
        // A layout item does not own its widget, which would stay on the panel if only the item
        // were deleted.
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
}

void VAnimationProperties::clearAnimationNode()
{
    closePivotDialog();
    // With no node remembered, showing the same node again later builds its controls afresh
    // instead of returning early.
    node = nullptr;
    linked.clear();
    clearLayout(contentLayout);
    resetControls();
    releaseRecords();
    auto* placeholder = new QVBoxLayout;
    placeholder->addWidget(new QLabel(tr("Select an animation node to edit")));
    placeholder->addStretch();
    contentLayout->insertLayout(0, placeholder);
}

// Null or the node already shown only makes a hidden panel visible; its controls and unsaved state
// stay untouched.
void VAnimationProperties::setAnimationNode(VNode_animation* shown, tvkInstaller_edit* given)
{
    if (isHidden())
        show();
    if (!shown || shown == node)
        return;
    closePivotDialog();
    // The first edit of the new node must start its own undo step, even if it is of the same kind
    // as the last edit of the old one.
    lastKind = EditNone;

    linked.clear();
    tvkScene_manager* manager = context ? context->sceneManager() : nullptr;
    // A group id of -1 means that the node has no linked animations to collect.
    if (shown->animationGroupId() != -1 && manager)
        manager->collect_animations(linked, shown->animationGroupId(), true);

    // The controls of the old build point into the old record: they go first.
    clearLayout(contentLayout);
    resetControls();
    releaseRecords();

    node = shown;
    // The given record is cloned, so the caller's copy is neither edited nor released by this
    // panel.
    record = given ? VAnimationParameters::clone(given) : VAnimationParameters::fetch(context, shown);
    const char* installer = VAnimationParameters::installerName(record);
    cameraSwitch = installer && qstrcmp(installer, "camera_switch_event") == 0;
    onCamera = shown->parent && shown->parent->type == NodeCamera;
    // Taken before any control exists, so it holds the values from before the first edit.
    undoSnapshot = VAnimationParameters::clone(record);
    buildContent();
}

QWidget* VAnimationProperties::plainControl(const char* entryName) const
{
    // Searches every control by its entry's name, so the cost grows with their number; controls
    // without an entry are passed over.
    for (auto it = parameterOfWidget.cbegin(); it != parameterOfWidget.cend(); ++it)
        if (it.value() && qstrcmp(it.value()->name, entryName) == 0)
            return qobject_cast<QWidget*>(it.key());
    return nullptr;
}

void VAnimationProperties::closePivotDialog()
{
    delete pivotDialog;
    pivotDialog = nullptr;
}

void VAnimationProperties::hideEvent(QHideEvent* event)
{
    closePivotDialog();
    QWidget::hideEvent(event);
}
