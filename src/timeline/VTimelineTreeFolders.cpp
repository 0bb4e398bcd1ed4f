// Folders of the timeline tree: rows and paths, ids, the folder texts the animations keep, check
// states, the dialogs that create and rename folders, and removal.
#include "VTimelineTree.h"

#include "VContext.h"
#include "VNode.h"
#include "VPromptService.h"
#include "VTimelineContext.h"
#include "VTimelineEditor.h"
#include "VTimelinePaths.h"
#include "tvkScene_manager.h"

#include <QIcon>

namespace
{

const QString kFolderIcon = QStringLiteral(":res/folder.png");

bool hasForbiddenCharacter(const QString& name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
           name.contains(QLatin1Char('|'));
}

} // namespace

// An id of 0 means that none has been given yet; the first call takes one from the counter and
// later calls return the same one.
int VTimelineTree::ensureFolderId(VFolderTimeline* folderBar)
{
    if (folderBar->folderId() == 0)
        folderBar->setFolderId(nextFolderId++);
    return folderBar->folderId();
}

// Returns the folder already registered for path, in which case parent and id are ignored, or
// builds the row, the bar and its editor and enters them in both maps. A null parent stands for
// the root, an id of -1 leaves the id unset, and an empty path gives null.
VFolderTimeline* VTimelineTree::createFolder(const QString& path, VFolderTimeline* parent, int id)
{
    if (path.isEmpty())
        return nullptr;
    if (VFolderTimeline* existing = folders.value(path))
        return existing;
    if (!parent)
        parent = context->rootTimeline();
    QTreeWidgetItem* row = newRow(parent);
    row->setText(0, timelinePathLast(path));
    row->setCheckState(0, Qt::Unchecked);
    row->setIcon(0, QIcon(kFolderIcon));
    row->setSizeHint(0, QSize(1, kRowHeight));

    auto* bar = new VFolderTimeline(path, context, nullptr);
    setItemWidget(row, 1, createBarEditor(bar));
    // Both maps know the folder before its parent receives it, so lookups by bar or by path work
    // from insertChild onwards.
    items.insert(bar, row);
    folders.insert(path, bar);
    parent->insertChild(bar);
    if (id != -1)
        bar->setFolderId(id);
    updateSortKey(bar);
    return bar;
}

// Creates each missing folder along the path, outermost first: for the elements A, B and C it
// makes A, then B inside A, then C inside B. Returns the innermost one, or null if the path is
// empty or names only the root. That last folder may still lack an id, which the callers supply.
VFolderTimeline* VTimelineTree::ensureFolderPath(const QString& path)
{
    QStringList elements = timelinePathElements(path);
    if (!elements.isEmpty() && elements.first() == rootName())
        elements.removeFirst();
    QString growing;
    VFolderTimeline* previous = nullptr;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        // The outer folder received its id at the end of the previous round, after createFolder
        // had set its sort key, so the key is refreshed here.
        if (previous)
            updateSortKey(previous);
        growing = timelinePathAppend(growing, elements.at(i));
        previous = createFolder(growing, previous, -1);
        updateFolderCheckState(growing);
        if (i + 1 < elements.size())
            ensureFolderId(previous);
    }
    return previous;
}

// Puts a new animation back into the folder its stored text names.
void VTimelineTree::restoreFolder(VTimeline* bar)
{
    VNode_animation* node = bar->animationNode();
    const char* stored = node ? node->timelineFolder() : nullptr;
    const QString text = stored ? QString::fromUtf8(stored) : QString();
    if (text.isEmpty())
        return;
    int id = 0;
    const QString path = timelineFolderName(text, id);
    // Keeps the counter ahead of each stored id: with nextFolderId at 4, a stored 7 moves it to 8,
    // so a later folder cannot be given 7 again. A text without an id takes the next free one.
    if (id == 0)
        id = nextFolderId++;
    else if (id >= nextFolderId)
        nextFolderId = id + 1;
    if (VFolderTimeline* folderBar = ensureFolderPath(path)) {
        folderBar->setFolderId(id);
        updateSortKey(folderBar);
    }
    if (VFolderTimeline* target = folders.value(path); target && target->acceptsChild(bar))
        target->addChild(bar);
}

// Brings a bar in line with the path of its parent. A folder gets a new path and passes it down to
// its children; an animation gets the path and id of its folder written into its node. Call it
// after a move, a rename or a change of folder id, or the stored texts go stale.
void VTimelineTree::applyFolderPath(VTimeline* bar, const QString& parentPath)
{
    if (QTreeWidgetItem* row = items.value(bar)) {
        // The bar editor is rebuilt each time: Qt drops an item's widget when its row is taken out
        // of the tree, as can happen in a move.
        removeItemWidget(row, 1);
        setItemWidget(row, 1, createBarEditor(bar));
    }
    if (bar->kind() == VTimeline::FolderBar) {
        // Top-level folders have paths without the root's name, so the root counts as an empty
        // parent path.
        const QString parent = parentPath == rootName() ? QString() : parentPath;
        const QString current = bar->name();
        updateFolderCheckState(current);
        // Only the last element survives: a folder B that was in A and now belongs to C gets the
        // path of C with B appended.
        const QString renamed = timelinePathAppend(parent, timelinePathLast(current));
        // The old path may by now belong to another folder, whose entry must stay.
        if (folders.value(current) == bar)
            folders.remove(current);
        folders.insert(renamed, static_cast<VFolderTimeline*>(bar));
        bar->setName(renamed);
        // The new path has to be in the map before this loop: the children look their parent up by
        // it, and an animation that finds none stores an empty text.
        for (VTimeline* child : bar->children())
            applyFolderPath(child, renamed);
        updateFolderCheckState(renamed);
        return;
    }
    VNode_animation* node = bar->animationNode();
    if (!node)
        return;
    updateFolderCheckState(parentPath);
    QString text;
    // A parent that is not in the map leaves the text empty, which restoreFolder reads as being in
    // no folder.
    if (VFolderTimeline* parent = folders.value(parentPath)) {
        text = parentPath;
        setTimelineFolderId(text, ensureFolderId(parent));
    }
    const QByteArray utf8 = text.toUtf8();
    node->setTimelineFolder(utf8.constData());
    const int groupId = node->animationGroupId();
    VContext* application = context->applicationContext();
    tvkScene_manager* scene = application ? application->sceneManager() : nullptr;
    if (groupId == -1 || !scene)
        return;
    // Animations of one group share a folder, so the other members get the same text. A group id
    // of -1 means there is no group.
    std::vector<VNode*> members;
    scene->collect_animations(members, groupId, true);
    for (VNode* member : members)
        if (member != node)
            member->setTimelineFolder(utf8.constData());
}

// Rewrites the paths and stored texts of the whole tree, starting from the root's children.
void VTimelineTree::refreshFolderPaths()
{
    VFolderTimeline* root = context->rootTimeline();
    for (VTimeline* child : root->children())
        applyFolderPath(child, root->name());
}

void VTimelineTree::moveSelectionToFolder(const QString& path)
{
    const QList<VTimeline*> selection = context->selection();
    // The folder is looked up again for each bar, because a move that empties a folder can remove
    // it and the emptied folders above it.
    for (VTimeline* bar : selection)
        if (VFolderTimeline* target = folders.value(path); target && bar && target->acceptsChild(bar))
            target->addChild(bar);
    clearSelection();
    context->clearSelection();
}

// ---------------------------------------------------------------- check states

void VTimelineTree::updateFolderCheckState(const QString& path)
{
    // Works from the given folder up to the top, since a folder's state is computed from the rows
    // of its children and must be settled before its parent is counted. An unknown path ends the
    // climb.
    for (QString at = path; !at.isEmpty(); at = timelinePathParent(at)) {
        VFolderTimeline* folderBar = folders.value(at);
        QTreeWidgetItem* row = items.value(folderBar);
        if (!folderBar || !row)
            return;
        int checked = 0;
        int partial = 0;
        int counted = 0;
        for (VTimeline* child : folderBar->children()) {
            const QTreeWidgetItem* childRow = items.value(child);
            if (!childRow)
                continue;
            ++counted;
            if (childRow->checkState(0) == Qt::Checked)
                ++checked;
            else if (childRow->checkState(0) == Qt::PartiallyChecked)
                ++partial;
        }
        Qt::CheckState state = Qt::Unchecked;
        // Two checked children out of three give a partial state, as does a single partly checked
        // one. A folder with no counted children has 0 == 0 and ends up checked.
        if (checked == counted)
            state = Qt::Checked;
        else if (partial > 0 || checked > 0)
            state = Qt::PartiallyChecked;
        row->setCheckState(0, state);
    }
}

// Sets the rows below the folder and shows or hides their animations, descending into nested
// folders. The folder's own row is not set directly but recounted at the end, together with its
// ancestors.
void VTimelineTree::setFolderChecked(const QString& path, bool checked)
{
    VFolderTimeline* folderBar = folders.value(path);
    if (!folderBar)
        return;
    for (VTimeline* child : folderBar->children()) {
        if (QTreeWidgetItem* row = items.value(child))
            row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        if (VNode_animation* node = child->animationNode())
            setAnimationVisible(node, checked);
        else if (child->kind() == VTimeline::FolderBar)
            setFolderChecked(child->name(), checked);
    }
    updateFolderCheckState(path);
}

// ---------------------------------------------------------------- removal

void VTimelineTree::removeFolder(VFolderTimeline* folderBar)
{
    // The loop removes children from the folder, so it runs over a copy of the list.
    const QList<VTimeline*> children = folderBar->children();
    for (VTimeline* child : children) {
        // Emptying the folder removes it (and emptied folders above) at once.
        if (!items.contains(folderBar))
            return;
        if (VNode_animation* node = child->animationNode()) {
            if (context->removalsEnabled())
                context->removeAnimation(node, true);
        } else if (child->kind() == VTimeline::FolderBar) {
            removeFolder(static_cast<VFolderTimeline*>(child));
        }
    }
    if (!items.contains(folderBar))
        return;
    folders.remove(folderBar->name());
    // No selection may outlive the bars it names.
    if (!context->selection().isEmpty())
        context->clearSelection();
    VFolderTimeline* parent = folderBar->parent();
    if (!parent)
        return;
    parent->removeChild(folderBar);
    folderBar->setParent(nullptr);
    // Detached and announced; what it still holds belongs to it (nothing, while removals run).
    if (folderBar->childCount() == 0)
        delete folderBar;
}

// ---------------------------------------------------------------- names and dialogs

bool VTimelineTree::checkFolderName(QWidget* parent, QString& name)
{
    if (!hasForbiddenCharacter(name))
        return true;
    QString cleaned = name;
    cleaned.remove(QLatin1Char('/')).remove(QLatin1Char('\\')).remove(QLatin1Char('|'));
    VPromptService::Question question;
    question.title = tr("Name change");
    question.text =
        tr("The name will change to \"%1\" because vertical pipes, forward and back slashes are not "
           "allowed.")
            .arg(cleaned) +
        QStringLiteral("\n\n") + tr("Do you accept this name?");
    if (VPromptService::current().ask(question, parent) != VPromptService::Yes)
        return false;
    name = cleaned;
    return true;
}

// Counts up from 2 until a path is free: if "Folder" and "Folder 2" are taken, the result is
// "Folder 3".
QString VTimelineTree::uniqueFolderName(const QString& path) const
{
    if (!folders.contains(path))
        return path;
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(path).arg(n);
        if (!folders.contains(candidate))
            return candidate;
    }
}

void VTimelineTree::addToFolder()
{
    addFolderFromInput(1);
}

void VTimelineTree::addSubFolder()
{
    addFolderFromInput(0);
}

// Asks for a name, creates the folder or finds the existing one, and moves the selection into it.
// Mode 1 places it at the top level; mode 0 places it in the first selected folder, or in the
// folder holding the first selected animation.
void VTimelineTree::addFolderFromInput(int mode)
{
    VPromptService::TextRequest request{tr("Create or add to folder"), tr("Input folder name:"),
                                        tr("Folder")};
    std::optional<QString> typed = VPromptService::current().askText(request, this);
    if (!typed || typed->isEmpty())
        return;
    QString name = *typed;
    if (!checkFolderName(this, name) || name.isEmpty())
        return;

    QString base;
    const QList<VTimeline*>& selection = context->selection();
    if (!selection.isEmpty() && selection.first()) {
        VTimeline* first = selection.first();
        if (first->kind() == VTimeline::FolderBar)
            base = first->name();
        else if (first->parent())
            base = first->parent()->name();
    }
    if (base == rootName())
        base.clear();
    // checkFolderName has removed any typed slashes, so a leading one can only come from here and
    // marks a top-level path. With base A and the name B, mode 1 gives B, while mode 0 gives B
    // inside A.
    if (mode == 1)
        name.prepend(QLatin1Char('/'));
    const QString path = name.startsWith(QLatin1Char('/')) ? name.mid(1) : timelinePathAppend(base, name);
    if (VFolderTimeline* made = ensureFolderPath(path)) {
        ensureFolderId(made);
        updateSortKey(made);
    }
    moveSelectionToFolder(path);
    // Looked up by path again, as the moves above may have changed which folders exist.
    if (QTreeWidgetItem* row = items.value(folders.value(path)))
        row->setExpanded(true);
}

// Acts only when exactly one folder is selected. The parent part of the path stays, and a name
// that is empty or unchanged, before or after cleaning, ends the call without effect.
void VTimelineTree::renameFolder()
{
    const QList<VTimeline*>& selection = context->selection();
    if (selection.size() != 1 || !selection.first() || selection.first()->kind() != VTimeline::FolderBar)
        return;
    auto* folderBar = static_cast<VFolderTimeline*>(selection.first());
    const QString old = folderBar->name();
    const QString name = timelinePathLast(old);
    VPromptService::TextRequest request{tr("Rename folder"), tr("Input new folder name:"), name};
    std::optional<QString> typed = VPromptService::current().askText(request, this);
    if (!typed || typed->isEmpty() || *typed == name)
        return;
    QString newName = *typed;
    if (!checkFolderName(this, newName) || newName.isEmpty() || newName == name)
        return;
    const QString renamed = timelinePathAppend(timelinePathParent(old), newName);
    // Two folders of one parent never share a path: the map would lose one of them.
    if (folders.contains(renamed)) {
        VPromptService::warning(tr("A folder named \"%1\" already exists here.").arg(newName), this,
                                tr("Rename folder"));
        return;
    }
    folders.remove(old);
    // The bar's name and the map entry must change first: applyFolderPath takes the last path
    // element from the bar's current name and carries it down to the children and their stored
    // texts.
    folderBar->setName(renamed);
    folders.insert(renamed, folderBar);
    if (VFolderTimeline* parent = folderBar->parent())
        applyFolderPath(folderBar, parent->name());
}
