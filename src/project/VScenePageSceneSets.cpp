// The scene-set rows of the scene page: listing, activating, adding, renaming, deleting and
// stepping through the scene sets.
#include "VScenePage.h"

#include "VContext.h"
#include "VCreateSceneSetDialog.h"
#include "VNode.h"
#include "VPromptService.h"
#include "VPropertiesTab.h"
#include "VSceneTreeHelpers.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"
#include "tvkScene_manager.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>

#include <algorithm>
#include <optional>
#include <set>

namespace
{

// Both paths begin ":ui/" without a slash, as the resources are named.
const char* const kActiveSetIcon = ":ui/project/scene_sceneset_icon_active.png";
const char* const kInactiveSetIcon = ":ui/project/scene_sceneset_icon_inactive.png";

} // namespace

// Appends the row after the existing ones and gives it the inactive icon whatever the scene's
// state; markActiveSceneSet hands out the active icon afterwards.
VSceneTreeWidgetItem* VScenePage::addSceneSetItem(const QString& name)
{
    auto* item = new VSceneTreeWidgetItem(sceneSetsItem, name, QIcon(QLatin1String(kInactiveSetIcon)));
    item->setFlags(kSelectableOnly);
    return item;
}

// The result is a label to compare with the row texts, not a key for the manager: an empty active
// name, or no manager at all, becomes the translated "Default".
QString VScenePage::activeSceneSetText() const
{
    tvkScene_manager* scene = context->sceneManager();
    const QByteArray active = scene ? scene->active_scene_set() : QByteArray();
    return active.isEmpty() ? tr("Default") : QString::fromUtf8(active);
}

// Hiding a row takes its whole subtree out of view, so the direct children of Models are enough. A
// row without a node is skipped by showActiveSetRows and therefore stays hidden after this.
void VScenePage::hideModelRows()
{
    for (int i = 0; modelsItem && i < modelsItem->childCount(); ++i)
        modelsItem->child(i)->setHidden(true);
}

void VScenePage::showActiveSetRows()
{
    VNode* root = modelsItem ? modelsItem->node : nullptr;
    if (!root)
        return;
    // A row under Models shows when the model root's child it lies in is part of the active
    // arrangement. The groups of the sets have no rows of their own, so their parts' rows
    // are found through the nodes.
    for (int i = 0; i < modelsItem->childCount(); ++i) {
        auto* row = static_cast<VSceneTreeWidgetItem*>(modelsItem->child(i));
        if (!row->node)
            continue;
        // Climbs to the node directly below the root. For a row on C in the chain root, A, B, C,
        // top moves from C to B to A and stops there, so the flags of A decide.
        VNode* top = row->node;
        while (top->parent && top->parent != root)
            top = top->parent;
        row->setHidden(row->node->deleted || top->deleted || (top->flags & kNodeExcluded));
    }
}

void VScenePage::markActiveSceneSet()
{
    const QString active = activeSceneSetText();
    for (int i = 0; i < sceneSetsItem->childCount(); ++i) {
        QTreeWidgetItem* item = sceneSetsItem->child(i);
        set_item_icon_silently(
            item, 0, QIcon(QLatin1String(item->text(0) == active ? kActiveSetIcon : kInactiveSetIcon)));
    }
}

// The order matters: showActiveSetRows reads node flags and markActiveSceneSet asks the manager
// for the active name, so both have to come after the activation. Rows that are not direct
// children of the scene sets item are ignored.
void VScenePage::makeSceneSetActive(VSceneTreeWidgetItem* item)
{
    tvkScene_manager* scene = context->sceneManager();
    if (!item || !sceneSetsItem || item->parent() != sceneSetsItem || !scene)
        return;
    // Row 0 is recognised by its position because its label is translated. It activates with null,
    // while a row labelled "Exploded" activates with that text as the set's name.
    const bool isDefault = sceneSetsItem->indexOfChild(item) == 0;
    const QByteArray name = isDefault ? QByteArray() : item->text(0).toUtf8();
    hideModelRows();
    scene->activate_scene_set(isDefault ? nullptr : name.constData());
    showActiveSetRows();
    markActiveSceneSet();
}

void VScenePage::nextSceneSet()
{
    stepSceneSet(1);
}

void VScenePage::previousSceneSet()
{
    stepSceneSet(-1);
}

void VScenePage::stepSceneSet(int direction)
{
    // The neighbours are found by row position, so a stale or missing tree is rebuilt before
    // anything is counted.
    if (treeDirty || !sceneSetsItem) {
        rebuildTree();
        treeDirty = false;
    }
    const int count = sceneSetsItem->childCount();
    const QString active = activeSceneSetText();
    int index = -1;
    for (int i = 0; i < count && index < 0; ++i)
        if (sceneSetsItem->child(i)->text(0) == active)
            index = i;
    if (index < 0)
        return;
    // Row 0 is "Default": stepping leaves it but never comes back to it.
    int target = index + direction;
    // With the rows Default, A and B, count is 3: forward from B gives 3, which wraps to 1, the
    // row of A. With Default alone there is no set to step to.
    if (direction > 0 && target >= count) {
        if (count < 2)
            return;
        target = 1;
    } else if (direction < 0 && target < 1) {
        // In the same example, backward from A gives 0 and from Default gives -1, and both become
        // 2, the row of B.
        target = count - 1;
    }
    makeSceneSetActive(static_cast<VSceneTreeWidgetItem*>(sceneSetsItem->child(target)));
}

// Brings back the row of a restored set. It goes to the end of the list, whatever position it had
// before the deletion.
void VScenePage::undoSceneSetDelete(const char* name)
{
    tvkScene_manager* scene = context->sceneManager();
    if (!sceneSetsItem || !name || !scene)
        return;
    addSceneSetItem(QString::fromUtf8(name));
    hideModelRows();
    // The manager's own name is used here, not activeSceneSetText, because the default arrangement
    // is activated with null and not with its label. The active set stays the same and the rows
    // under Models are worked out afresh.
    const QByteArray active = scene->active_scene_set();
    scene->activate_scene_set(active.isEmpty() ? nullptr : active.constData());
    showActiveSetRows();
}

// Changes the label alone, on the first row whose text matches the old name exactly. The row text
// doubles as the set's name in calls to the manager, so it must follow each rename.
void VScenePage::sceneSetNameUpdated(const QString& oldName, const QString& newName)
{
    for (int i = 0; sceneSetsItem && i < sceneSetsItem->childCount(); ++i) {
        if (sceneSetsItem->child(i)->text(0) == oldName) {
            sceneSetsItem->child(i)->setText(0, newName);
            return;
        }
    }
}

void VScenePage::renameSceneSet(VSceneTreeWidgetItem* item)
{
    tvkScene_manager* scene = context->sceneManager();
    if (!item || !sceneSetsItem || item->parent() != sceneSetsItem ||
        sceneSetsItem->indexOfChild(item) == 0 || !scene)
        return;
    const QString oldName = item->text(0);
    const std::optional<QString> answer =
        VPromptService::textInput(tr("Scene set name"), oldName, this, tr("Rename Scene Set"));
    // A cancelled prompt and a blank answer both end as an empty string. Otherwise outer spaces go
    // and inner runs shrink to one, so "  Front   view " becomes "Front view".
    const QString newName = answer ? answer->simplified() : QString();
    if (newName.isEmpty())
        return;
    // The set's own name is left out of the taken ones without regard to case, so "wheels" can
    // become "Wheels", while an existing "Body" still blocks "BODY". Default is reserved although
    // it is added by hand here.
    QStringList taken{tr("Default")};
    std::set<QByteArray> names;
    scene->scene_set_names(names);
    for (const QByteArray& name : names)
        if (QString::fromUtf8(name).compare(oldName, Qt::CaseInsensitive) != 0)
            taken << QString::fromUtf8(name);
    if (taken.contains(newName, Qt::CaseInsensitive)) {
        VPromptService::information(tr("Scene set name already exists. Please choose another name."), this,
                                    tr("Add Scene Set"));
        return;
    }
    // The row and the properties tab change only once the manager has accepted the name, which
    // keeps the label usable as the set's name.
    if (scene->rename_scene_set(oldName.toUtf8().constData(), newName.toUtf8().constData())) {
        item->setText(0, newName);
        propertiesTab->setSceneSet(newName);
    }
}

// Rows that are not sets, and Default, are passed over. The list keeps its pointers to rows
// deleted here, so the caller must not use them afterwards.
void VScenePage::deleteSceneSet(QList<VSceneTreeWidgetItem*>& items)
{
    tvkScene_manager* scene = context->sceneManager();
    if (!sceneSetsItem || !scene)
        return;
    // The question comes up at the first deletable row and covers the rest: Default plus two sets
    // asks once and deletes two. Without a deletable row nothing is asked, and a No returns before
    // anything has changed.
    bool asked = false;
    for (VSceneTreeWidgetItem* item : items) {
        if (!item || item->parent() != sceneSetsItem || sceneSetsItem->indexOfChild(item) == 0)
            continue;
        if (!asked) {
            asked = true;
            if (VPromptService::question(tr("Do you want to delete the scene set?"),
                                         VPromptService::Yes | VPromptService::No, VPromptService::No, this,
                                         tr("Delete Scene Set")) != VPromptService::Yes)
                return;
        }
        const QByteArray name = item->text(0).toUtf8();
        // The active set is replaced before it is deleted, so the rows and icons already show the
        // default arrangement when its own row goes.
        if (scene->active_scene_set() == name) {
            // The default arrangement takes the deleted set's place.
            hideModelRows();
            scene->activate_scene_set(nullptr);
            showActiveSetRows();
            markActiveSceneSet();
        }
        // Destroying a tree item also detaches it from its parent, so the row needs no separate
        // removal. If the manager refuses, the row stays.
        if (scene->delete_scene_set(name.constData()))
            delete item;
    }
}

void VScenePage::sceneSetsPopupMenu(QContextMenuEvent* event)
{
    VSceneTreeWidgetItem* item = sceneTree->sceneItemAt(event->pos());
    if (!item || !sceneSetsItem)
        return;
    QMenu menu;
    if (item == sceneSetsItem) {
        QAction* add = menu.addAction(tr("Add Scene Set"));
        if (VPromptService::menu(&menu, event->globalPos()) == add)
            addSceneSet();
        return;
    }
    if (item->parent() != sceneSetsItem)
        return;
    QAction* makeActive = menu.addAction(tr("Make Scene Set Active"));
    QAction* rename = nullptr;
    QAction* remove = nullptr;
    if (sceneSetsItem->indexOfChild(item) != 0) {
        menu.addSeparator();
        rename = menu.addAction(tr("Rename Scene Set"));
        menu.addSeparator();
        remove = menu.addAction(tr("Delete Scene Set"));
    }
    QAction* chosen = VPromptService::menu(&menu, event->globalPos());
    // This test must precede the comparisons: on the Default row rename and remove are null, so a
    // dismissed menu would otherwise compare equal to rename.
    if (!chosen)
        return;
    if (chosen == makeActive) {
        makeSceneSetActive(item);
    } else if (chosen == rename) {
        renameSceneSet(item);
    } else if (chosen == remove) {
        // deleteSceneSet takes a non-const reference, so the single row needs a named list.
        QList<VSceneTreeWidgetItem*> one{item};
        deleteSceneSet(one);
    }
}

void VScenePage::addSceneSet()
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    VCreateSceneSetDialog dialog(context, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QByteArray name = dialog.name().toUtf8();
    if (!scene->add_scene_set(name.constData()))
        return;
    // The camera is bound before the set is activated at the end of this method, so the activation
    // already finds it in place.
    scene->set_scene_set_camera(name.constData(), dialog.camera().toUtf8().constData());
    // The new set gets its row from the rebuild. Clearing the flag keeps the next stepSceneSet
    // from rebuilding again.
    rebuildTree();
    treeDirty = false;
    sceneSetsItem->setExpanded(true);
    // Starts at 1 because row 0 is Default and not a named set.
    for (int i = 1; i < sceneSetsItem->childCount(); ++i) {
        if (sceneSetsItem->child(i)->text(0) == dialog.name()) {
            makeSceneSetActive(static_cast<VSceneTreeWidgetItem*>(sceneSetsItem->child(i)));
            return;
        }
    }
}
