// The colour-change animations of the in-project material tree: one checkable child entry per
// animation under the material it drives, following the scene and the timeline.
#include "VProjectMaterialView.h"

#include "VContext.h"
#include "VInprojectMaterials.h"
#include "VNode.h"
#include "VProjectMaterialTreeWidget.h"
#include "VTimelineContext.h"
#include "tvkScene_manager.h"

#include "tvkRT_api.h"

#include <QHash>
#include <QTreeWidgetItem>

namespace
{

// Editable and drag flags are left out, so an entry can be ticked and selected but not renamed or
// dragged in the tree.
constexpr Qt::ItemFlags kEntryFlags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;

// Tells animation entries from material rows, which keep an int id in the same role: only a void
// pointer is accepted, and a null item or a material row gives null. The cast back is valid
// because addAnimationEntry stores a VNode_animation pointer converted to void*.
VNode_animation* entryNode(const QTreeWidgetItem* item)
{
    const QVariant data = item ? item->data(0, Qt::UserRole) : QVariant();
    if (data.typeId() != QMetaType::VoidStar)
        return nullptr;
    return static_cast<VNode_animation*>(data.value<void*>());
}

} // namespace

// Changing an entry from code also emits itemChanged, which would show or hide the node as if the
// user had ticked it. Callers therefore switch the connection off around their changes. Each
// switch on must follow a switch off, since a second connect would run the slot twice per change.
void VProjectMaterialView::connectItemChanged(bool on)
{
    if (on)
        connect(tree, &QTreeWidget::itemChanged, this, &VProjectMaterialView::itemChanged);
    else
        disconnect(tree, &QTreeWidget::itemChanged, this, &VProjectMaterialView::itemChanged);
}

// For an entry already in the tree, call this with itemChanged disconnected.
void VProjectMaterialView::setEntryState(QTreeWidgetItem* entry, VNode_animation* node)
{
    entry->setText(0, QString::fromUtf8(node->name));
    entry->setCheckState(0, node->hidden ? Qt::Unchecked : Qt::Checked);
}

QTreeWidgetItem* VProjectMaterialView::addAnimationEntry(QTreeWidgetItem* parent, VNode_animation* node,
                                                         bool withIcon)
{
    // The entry is filled in before it joins the parent, so no itemChanged is emitted for these
    // settings. The parent owns it afterwards.
    auto* entry = new QTreeWidgetItem;
    entry->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(node)));
    if (withIcon)
        entry->setIcon(0, QIcon(QStringLiteral(":ui/project/animation_color_change_icon.png")));
    entry->setFlags(kEntryFlags);
    setEntryState(entry, node);
    parent->addChild(entry);
    return entry;
}

// Searches the children of each top-level row and compares pointers only, without reading the
// node.
QTreeWidgetItem* VProjectMaterialView::animationEntry(VNode_animation* node) const
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* material = tree->topLevelItem(i);
        for (int c = 0; c < material->childCount(); ++c)
            if (entryNode(material->child(c)) == node)
                return material->child(c);
    }
    return nullptr;
}

// Merges the scene's list into the row instead of rebuilding it. If the list holds A and B and the
// row shows only A, A is refreshed and B is appended. Entries that are not in the list stay
// untouched.
void VProjectMaterialView::updateAnimations(int mat_id)
{
    tvkScene_manager* scene = context->sceneManager();
    const auto found = items.constFind(mat_id);
    if (!scene || found == items.cend())
        return;
    const auto& animations = scene->material_color_animations();
    const auto list = animations.find(mat_id);
    if (list == animations.end())
        return;
    QTreeWidgetItem* material = found->second;
    QHash<VNode_animation*, QTreeWidgetItem*> existing;
    for (int c = 0; c < material->childCount(); ++c)
        if (VNode_animation* node = entryNode(material->child(c)))
            existing.insert(node, material->child(c));

    connectItemChanged(false);
    for (VNode* each : list->second) {
        VNode_animation* node = VNode_animation::from(each);
        if (!node)
            continue;
        QTreeWidgetItem* entry = existing.value(node);
        if (entry)
            setEntryState(entry, node);
        else
            entry = addAnimationEntry(material, node, true);
        // A deleted animation keeps its entry, only hidden, so a later call can show the same
        // entry again once the flag is cleared.
        entry->setHidden(node->deleted != 0);
    }
    connectItemChanged(true);
}

void VProjectMaterialView::animationAdded(VNode_animation* node)
{
    if (!node)
        return;
    connectItemChanged(false);
    // A node that already has an entry is refreshed, so adding it again makes no duplicate.
    if (QTreeWidgetItem* entry = animationEntry(node)) {
        setEntryState(entry, node);
    } else {
        const int materialId = VInprojectMaterials::animationMaterialId(context, node);
        // An animation whose material is unknown is logged, while one whose material has no row
        // here is passed over silently.
        if (materialId == -1) {
            qWarning().noquote() << "Material id not found for material animation: " +
                                        QString::fromUtf8(node->name);
        } else if (items.contains(materialId)) {
            addAnimationEntry(items.value(materialId).second, node, false);
        }
    }
    connectItemChanged(true);
}

void VProjectMaterialView::animationHidden(VNode_animation* node, bool hidden)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* material = tree->topLevelItem(i);
        // Setting a state the entry already has emits no itemChanged, so a call that merely
        // confirms the user's own tick goes no further.
        for (int c = 0; c < material->childCount(); ++c)
            if (entryNode(material->child(c)) == node)
                material->child(c)->setCheckState(0, hidden ? Qt::Unchecked : Qt::Checked);
    }
}

void VProjectMaterialView::animationDeleted(VNode_animation* node)
{
    // Deleting a tree item also takes it out of its parent, and deleting null does nothing when
    // there is no entry.
    delete animationEntry(node);
}

// Only the node is told to go; the entry itself is not touched here. Material rows give no node
// and are ignored.
void VProjectMaterialView::deleteAnimation(QTreeWidgetItem* item)
{
    if (VNode_animation* node = entryNode(item))
        node->remove(true, true);
}

void VProjectMaterialView::itemChanged(QTreeWidgetItem* item, int)
{
    // The signal comes for any change to any row, a renamed material included, so rows without a
    // node are dropped here.
    VNode_animation* node = entryNode(item);
    if (!node)
        return;
    if (item->checkState(0) == Qt::Checked)
        node->show(false, true);
    else
        node->hide(false, true);
    if (VTimelineContext* timeline = context->timeline())
        timeline->updateTimeline(node->type == NodeAnimation ? node : nullptr);
}

void VProjectMaterialView::timelineSelectionChanged()
{
    VTimelineContext* timeline = context->timeline();
    // Clearing and setting the selection below would otherwise call itemSelectionChanged for
    // changes that came from the timeline.
    disconnect(tree, &QTreeWidget::itemSelectionChanged, this, &VProjectMaterialView::itemSelectionChanged);
    tree->clearSelection();
    const QList<VNode_animation*> selected =
        timeline ? timeline->selectedAnimations() : QList<VNode_animation*>();
    // The first match in tree order, whatever the order of the timeline's selection, is the one
    // scrolled to.
    QTreeWidgetItem* first = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* material = tree->topLevelItem(i);
        for (int c = 0; c < material->childCount(); ++c) {
            QTreeWidgetItem* entry = material->child(c);
            if (!selected.contains(entryNode(entry)))
                continue;
            entry->setSelected(true);
            material->setExpanded(true);
            if (!first)
                first = entry;
        }
    }
    if (first)
        tree->scrollToItem(first);
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &VProjectMaterialView::itemSelectionChanged);
}

bool VProjectMaterialView::supportColorChangeAnimation(int mat_id)
{
    return VInprojectMaterials::supportsColorChange(context, mat_id);
}

void VProjectMaterialView::addColorChangeAnimation(int mat_id)
{
    if (!VInprojectMaterials::addColorChange(context, mat_id))
        return;
    // The wait stands before updateAnimations, which reads the scene's animation list and can only
    // add an entry for what is already there.
    if (tvkRT_api* api = context->realtimeApi())
        api->wait_for_commands();
    updateAnimations(mat_id);
    if (tvkScene_manager* scene = context->sceneManager())
        scene->evaluate_material_animations();
}
