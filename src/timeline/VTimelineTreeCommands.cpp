// The timeline tree's context menu and its commands: delete, duplicate and mirror.
#include "VTimelineTree.h"

#include "VContext.h"
#include "VNode.h"
#include "VPromptService.h"
#include "VTimelineContext.h"
#include "VTimelinePaths.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <QMenu>

namespace
{

// Null when the timeline has no application context; callers have to test for it.
tvkScene_manager* sceneOf(const VTimelineContext* context)
{
    VContext* application = context->applicationContext();
    return application ? application->sceneManager() : nullptr;
}

} // namespace

// Climbs from each selected bar through its parents and reports true as soon as one of them is
// selected as well. This also catches a folder several levels up. A null entry has no parents to
// climb.
bool VTimelineTree::selectionHoldsFolderWithItsContents() const
{
    const QList<VTimeline*>& selection = context->selection();
    for (VTimeline* bar : selection)
        for (VTimeline* above = bar ? bar->parent() : nullptr; above; above = above->parent())
            if (selection.contains(above))
                return true;
    return false;
}

void VTimelineTree::showContextMenu(const QPoint& globalPosition, QTreeWidgetItem* row)
{
    // With a folder and something inside it both selected, Duplicate would copy the inner
    // animation twice, once with the folder and once by itself, so no menu opens.
    if (selectionHoldsFolderWithItsContents())
        return;
    int selectedFolders = 0;
    int selectedAnimations = 0;
    for (VTimeline* bar : context->selection()) {
        if (bar && bar->kind() == VTimeline::FolderBar)
            ++selectedFolders;
        else if (bar)
            ++selectedAnimations;
    }
    const VTimeline* rowBar = timelineForItem(row);
    const bool rowIsFolder = rowBar && rowBar->kind() == VTimeline::FolderBar;

    QMenu menu(this);
    if (!row) {
        menu.addAction(tr("Add folder"), this, &VTimelineTree::addToFolder);
    } else {
        menu.addAction(tr("Delete"), this, &VTimelineTree::deleteAnimations);
        if (rowIsFolder && context->selection().size() == 1)
            menu.addAction(tr("Rename"), this, &VTimelineTree::renameFolder);
        // The selection decides these entries, not the row under the pointer. One folder alone
        // offers both "Add to folder" and "Add sub-folder"; that folder plus an animation offers
        // only "Add to folder".
        if (selectedFolders > 1 || selectedAnimations > 0) {
            menu.addAction(tr("Add to folder"), this, &VTimelineTree::addToFolder);
        } else if (selectedFolders == 1) {
            menu.addAction(tr("Add to folder"), this, &VTimelineTree::addToFolder);
            menu.addAction(tr("Add sub-folder"), this, &VTimelineTree::addSubFolder);
        } else {
            menu.addAction(tr("Add folder"), this, &VTimelineTree::addToFolder);
        }
        menu.addSeparator();
        menu.addAction(tr("Duplicate"), this, &VTimelineTree::duplicateAnimations);
        menu.addAction(tr("Mirror"), this, &VTimelineTree::mirrorAnimations);
    }
    // The menu lives on the stack, so this call must be finished with it when it returns.
    VPromptService::menu(&menu, globalPosition);
}

// ---------------------------------------------------------------- delete

void VTimelineTree::deleteAnimations()
{
    // Copied, not referenced, so that the loops below do not walk the context's own list while
    // bars are being removed.
    const QList<VTimeline*> selection = context->selection();
    QStringList names;
    for (VTimeline* bar : selection) {
        if (!bar)
            continue;
        if (const VNode_animation* node = bar->animationNode())
            names.append(QString::fromUtf8(node->name));
        else if (bar->kind() == VTimeline::FolderBar)
            names.append(bar->name());
    }
    if (names.isEmpty())
        return;
    VPromptService::Question question;
    question.title = tr("Delete");
    question.text =
        tr("Are you sure you want to delete?") + QStringLiteral("\n\n") + names.join(QLatin1Char('\n'));
    question.defaultButton = VPromptService::No;
    // The default button is No, and an answer other than Yes leaves before the undo group is
    // opened. No return lies between beginGroup and endGroup, so the group is closed again.
    if (VPromptService::current().ask(question, this) != VPromptService::Yes)
        return;

    VUndo* undo = context->applicationContext() ? context->applicationContext()->undo() : nullptr;
    if (undo) {
        undo->beginGroup();
        undo->groupHold = true;
    }
    // Folders wait until the selected animations are gone. The check in the second loop compares
    // only the pointer with the map's keys, so a folder that has already left is skipped without
    // being read.
    QList<VFolderTimeline*> chosenFolders;
    for (VTimeline* bar : selection) {
        if (!bar)
            continue;
        if (VNode_animation* node = bar->animationNode())
            context->removeAnimation(node, true);
        else if (bar->kind() == VTimeline::FolderBar)
            chosenFolders.append(static_cast<VFolderTimeline*>(bar));
    }
    for (VFolderTimeline* folderBar : chosenFolders) {
        // An earlier removal may have taken the folder along (an emptied folder goes).
        if (!items.contains(folderBar))
            continue;
        // The parent's path is read now because the folder may no longer exist after removeFolder.
        // Unchecking comes before the removal for the same reason, and the parent's check state is
        // worked out last, from what remains.
        const QString parentPath = folderBar->parent() ? folderBar->parent()->name() : QString();
        setFolderChecked(folderBar->name(), false);
        removeFolder(folderBar);
        updateFolderCheckState(parentPath);
    }
    if (undo) {
        undo->groupHold = false;
        undo->endGroup();
    }
    context->setWorkAreaEnd(context->endTime());
}

// ---------------------------------------------------------------- duplicate and mirror

void VTimelineTree::duplicateAnimations()
{
    copyAnimations(1);
}

void VTimelineTree::mirrorAnimations()
{
    copyAnimations(0);
}

// Mode 1 duplicates and other values mirror. copies may be null when the caller has no use for the
// new nodes; without a scene or nodes it is left untouched.
void VTimelineTree::copyNodes(const std::vector<VNode*>& nodes, int mode, std::vector<VNode*>* copies)
{
    tvkScene_manager* scene = sceneOf(context);
    if (!scene || nodes.empty())
        return;
    if (mode == 1)
        scene->duplicate_animations(nodes, copies);
    else
        scene->mirror_animations(nodes, copies);
}

void VTimelineTree::copyAnimations(int mode)
{
    std::vector<VNode*> nodes;
    const QList<VTimeline*> selection = context->selection();
    for (VTimeline* bar : selection) {
        if (!bar)
            continue;
        // Each folder is copied with its contents as it is met, while loose animations are
        // gathered and copied in one call after the loop.
        if (bar->kind() == VTimeline::FolderBar)
            copyFolder(static_cast<VFolderTimeline*>(bar), mode, nullptr);
        else if (VNode_animation* node = bar->animationNode())
            nodes.push_back(node);
    }
    copyNodes(nodes, mode, nullptr);
    refreshFolderPaths();
}

void VTimelineTree::copyFolder(VFolderTimeline* source, int mode, VFolderTimeline* parent)
{
    const QString suffix = mode == 0 ? tr("mirror") : tr("duplicate");
    const QString name = uniqueFolderName(source->name() + QLatin1Char(' ') + suffix);
    // A null parent marks the outermost call, which puts the copy beside its source. The recursive
    // calls pass the new folder, so sub-folders land inside the copy.
    if (!parent)
        parent = source->parent();
    VFolderTimeline* copy = createFolder(name, parent, source->folderId());
    if (!copy)
        return;
    std::vector<VNode*> nodes;
    for (VTimeline* child : source->children()) {
        if (child->kind() == VTimeline::FolderBar)
            copyFolder(static_cast<VFolderTimeline*>(child), mode, copy);
        else if (VNode_animation* node = child->animationNode())
            nodes.push_back(node);
    }
    std::vector<VNode*> copies;
    copyNodes(nodes, mode, &copies);
    for (VNode* made : copies) {
        // The scene returns nodes, while folders hold bars, so the bar is found by its node. This
        // relies on onNewTimeline having entered the new bars in items by the time copyNodes
        // returns.
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            if (it.key()->animationNode() != made)
                continue;
            // A name that is no longer in folders gives null, and the copied animation then stays
            // where it is. The loop ends right after a match, so the iterator is not used again
            // once addChild has run.
            if (VFolderTimeline* target = folders.value(name); target && target->acceptsChild(it.key()))
                target->addChild(it.key());
            break;
        }
    }
}
