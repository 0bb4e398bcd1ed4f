/*
 * Turns the library's groups into rows and keeps rows and group objects in step: an edit goes to
 * the group or library first, then to the row. Rows hold raw group pointers, so a row must not
 * outlive its group, and code that takes an arbitrary row has to expect null for the separator.
 * Drags carry addresses instead of names. A drop passes from dropEvent or dropOnItem, which set
 * m_dropSource, to dropMimeData, which picks a handler by format, and the group and colour
 * handlers look the addresses up among known objects before using them.
 */
#include "VColorGroupTree.h"

#include "VColorGroupDelegate.h"
#include "VColorLibrary.h"
#include "VColorLibraryGroup.h"
#include "VColorLibraryItem.h"
#include "VPromptService.h"

#include <QContextMenuEvent>
#include <QDataStream>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <algorithm>

namespace
{

// Without the drag and drop flags Qt neither starts a drag from a read-only group nor lets one be
// dropped on it.
constexpr Qt::ItemFlags readOnlyFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
constexpr Qt::ItemFlags writableFlags = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                                        Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;

// QVariant stores a void* here, so the reader has to cast back to the very type that was passed
// in: VColorLibraryGroup for GroupRole, const QPixmap for IconRole.
QVariant pointerData(const void* p)
{
    return QVariant::fromValue(const_cast<void*>(p));
}

// The comparison ignores case, so "PALETTE.CSV" passes as well.
bool isColorFile(const QString& path)
{
    return path.endsWith(QLatin1String(".vcp"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

} // namespace

VColorGroupTree::VColorGroupTree(VColorLibrary* library, QWidget* parent)
    : QTreeWidget(parent), m_library(library),
      m_readOnlyIcon(QStringLiteral(":ui/library/read_only_icon.png"))
{
    setHeaderHidden(true);
    setAcceptDrops(true);
    setDragEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Clicks and keys open no in-place editor; the context menu renames through a prompt in
    // onRenameGroup.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAutoExpandDelay(200);
    // A view does not take ownership of its delegate, so the tree is made its parent to have it
    // deleted along with the tree.
    setItemDelegateForColumn(0, new VColorGroupDelegate(this));
    setAlternatingRowColors(true);
}

// Gives null for a null item and for the separator, which has no GroupRole data; callers use that
// one test for both cases.
VColorLibraryGroup* VColorGroupTree::groupOf(const QTreeWidgetItem* item)
{
    return item ? static_cast<VColorLibraryGroup*>(item->data(0, GroupRole).value<void*>()) : nullptr;
}

VColorLibraryGroup* VColorGroupTree::selectedGroup() const
{
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? nullptr : groupOf(items.first());
}

// The new item has no parent, so the caller must add it to the tree or to another item. The icon
// is stored as the address of the m_readOnlyIcon member, which stays valid as long as this tree
// exists.
QTreeWidgetItem* VColorGroupTree::makeItem(VColorLibraryGroup* group) const
{
    auto* item = new QTreeWidgetItem(QStringList(group->name()));
    item->setData(0, GroupRole, pointerData(group));
    if (group->readOnly())
        item->setData(0, IconRole, pointerData(&m_readOnlyIcon));
    item->setFlags(group->readOnly() ? readOnlyFlags : writableFlags);
    return item;
}

// Recurses depth first through the subgroups. The child is attached before its own children are
// built, so the tree owns whatever has been made so far.
void VColorGroupTree::addChildren(QTreeWidgetItem* item, VColorLibraryGroup* group) const
{
    for (VColorLibraryGroup* sub : group->groups()) {
        QTreeWidgetItem* child = makeItem(sub);
        item->addChild(child);
        addChildren(child, sub);
    }
}

// Deletes the existing rows and builds new ones, so item pointers taken before this call are dead
// afterwards.
void VColorGroupTree::populate(bool includeReadOnly)
{
    clear();
    bool separatorShown = false;
    for (const VColorLibrary::GroupFile& file : m_library->groupFiles()) {
        VColorLibraryGroup* group = file.second;
        if (group->readOnly() && !includeReadOnly)
            continue;
        // The separator goes in once, before the first shared group, so the order of groupFiles()
        // decides what stands below it. It gets no flags, which makes it impossible to select, and
        // no GroupRole, which makes groupOf return null for it.
        if (group->shared() && !separatorShown) {
            auto* separator = new QTreeWidgetItem;
            separator->setData(0, SeparatorRole, 1);
            separator->setFlags(Qt::NoItemFlags);
            // The 10 extra pixels make room for the line that the delegate draws 4 pixels below
            // the top of the row.
            separator->setSizeHint(0, QSize(-1, QFontMetrics(separator->font(0)).height() + 10));
            addTopLevelItem(separator);
            separatorShown = true;
        }
        QTreeWidgetItem* item = makeItem(group);
        addTopLevelItem(item);
        addChildren(item, group);
        item->setExpanded(true);
    }
}

// A null item just clears the selection. Otherwise the item becomes selected and current, and
// scrolling to it also opens collapsed parents.
void VColorGroupTree::selectOnly(QTreeWidgetItem* item)
{
    clearSelection();
    if (!item)
        return;
    item->setSelected(true);
    setCurrentItem(item);
    scrollToItem(item);
}

// Walks down one level for each part that matches and stays where it is when a part has no match.
// With "Basic/Old/Warm" and no "Old" below "Basic", the search for "Warm" goes on among the
// children of "Basic". If nothing matches at all, which includes an empty path, the first top row
// is selected.
void VColorGroupTree::selectPath(const QString& path)
{
    QTreeWidgetItem* found = nullptr;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::KeepEmptyParts)) {
        const int count = found ? found->childCount() : topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* candidate = found ? found->child(i) : topLevelItem(i);
            if (groupOf(candidate) && candidate->text(0) == part) {
                found = candidate;
                break;
            }
        }
    }
    if (!found && topLevelItemCount() > 0)
        found = topLevelItem(0);
    selectOnly(found);
}

// The new group goes below the selected row, or below the current one when nothing is selected. A
// null targetGroup, from an empty tree or the separator, means a new top group made by the
// library.
void VColorGroupTree::onNewGroup()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QTreeWidgetItem* target = selected.isEmpty() ? currentItem() : selected.first();
    VColorLibraryGroup* targetGroup = groupOf(target);
    if (targetGroup && targetGroup->readOnly()) {
        VPromptService::warning(tr("You cannot add a new group to a read only group."), this,
                                tr("Add Group"));
        return;
    }
    // Asks again after a name clash, offering the rejected name for editing. Cancelling or
    // entering nothing ends the loop. The last name entered is kept in m_lastNewGroupName and is
    // also the suggestion at the next call.
    for (;;) {
        const std::optional<QString> answer =
            VPromptService::textInput(tr("Add new color group"), m_lastNewGroupName, this, tr("New Group"));
        if (!answer || answer->isEmpty())
            return;
        m_lastNewGroupName = *answer;
        // Names need to be unique among siblings only: the check asks the target group, or the
        // library for a top group.
        const bool exists = targetGroup ? targetGroup->hasGroup(*answer) : m_library->hasGroup(*answer);
        if (exists) {
            VPromptService::warning(tr("Group %1 already exists. Please choose another name.").arg(*answer),
                                    this, tr("New Group"));
            continue;
        }
        VColorLibraryGroup* group =
            targetGroup ? targetGroup->addGroup(*answer) : m_library->createGroup(*answer);
        if (!group)
            return; // the library could not make the group file and has said why
        QTreeWidgetItem* item = makeItem(group);
        if (targetGroup)
            target->addChild(item);
        else
            addTopLevelItem(item);
        selectOnly(item);
        return;
    }
}

void VColorGroupTree::onRemoveGroup()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    VColorLibraryGroup* group = selected.isEmpty() ? nullptr : groupOf(selected.first());
    if (!group)
        return;
    if (group->readOnly()) {
        VPromptService::warning(tr("You cannot remove a group from a read only library."), this,
                                tr("Remove Group"));
        return;
    }
    QTreeWidgetItem* item = selected.first();
    if (VPromptService::question(tr("Are you sure you want to remove %1?").arg(item->text(0)),
                                 VPromptService::Yes | VPromptService::No, VPromptService::No, this,
                                 tr("Remove Group")) != VPromptService::Yes)
        return;
    // Listeners must hear of this while the group still exists, because VColorLibraryPage asks it
    // for its colours to find the list entries to delete.
    emit groupAboutToBeRemoved(group);
    VColorLibraryGroup* parentGroup = group->parentGroup();
    // A subgroup is removed by its parent, a top group by the library. The row goes only after
    // success; deleting the item also takes it and its child rows out of the tree.
    const bool removed = parentGroup ? parentGroup->removeGroup(group) : m_library->removeGroup(group);
    if (removed)
        delete item;
}

void VColorGroupTree::onRenameGroup()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    VColorLibraryGroup* group = selected.isEmpty() ? nullptr : groupOf(selected.first());
    if (!group)
        return;
    if (group->readOnly()) {
        VPromptService::warning(tr("You cannot rename a group from a read only library."), this,
                                tr("Rename Group"));
        return;
    }
    const std::optional<QString> answer =
        VPromptService::textInput(tr("Rename group:"), selected.first()->text(0), this, tr("Rename Group"));
    if (!answer || answer->isEmpty())
        return;
    // The row text is a copy made in makeItem and does not follow the group, so both have to be
    // set.
    group->setName(*answer);
    selected.first()->setText(0, *answer);
}

void VColorGroupTree::contextMenuEvent(QContextMenuEvent* event)
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // A selected row takes precedence over the one under the pointer, matching the menu's actions,
    // which work on the selection.
    QTreeWidgetItem* item = selected.isEmpty() ? itemAt(event->pos()) : selected.first();
    VColorLibraryGroup* group = groupOf(item);
    if (!group || group->readOnly())
        return;
    QMenu menu;
    QAction* add = menu.addAction(tr("Add"));
    QAction* remove = menu.addAction(tr("Remove"));
    QAction* rename = menu.addAction(tr("Rename"));
    QAction* chosen = VPromptService::menu(&menu, event->globalPos());
    if (chosen == add)
        onNewGroup();
    else if (chosen == remove)
        onRemoveGroup();
    else if (chosen == rename)
        onRenameGroup();
}

// Qt checks these formats before it allows a drop, so a new kind of payload must be added here as
// well as in dropMimeData.
QStringList VColorGroupTree::mimeTypes() const
{
    return {QLatin1String(colorsMimeType), QLatin1String(moveMimeType), QStringLiteral("text/uri-list")};
}

// The payload is the tree's address as qint64, the item count as qint32, then one qint64 address
// per item: 8 + 4 + 8 = 20 bytes for a single row. dropGroups reads the same order with the same
// stream version, so both sides must change together.
QMimeData* VColorGroupTree::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_8);
    stream << qint64(quintptr(this)) << qint32(items.size());
    for (QTreeWidgetItem* item : items)
        stream << qint64(quintptr(item));
    auto* data = new QMimeData;
    data->setData(QLatin1String(moveMimeType), payload);
    return data;
}

void VColorGroupTree::dropEvent(QDropEvent* event)
{
    // The payloads carry addresses: remember who sent them so that only our own are read.
    m_dropSource = event->source();
    QTreeWidget::dropEvent(event);
    m_dropSource = nullptr;
}

// Compares addresses without dereferencing the given one, so a stale or foreign number simply
// finds nothing. The walk covers rows at any depth; the const_cast is there because the iterator
// takes a non-const tree.
QTreeWidgetItem* VColorGroupTree::findItem(quint64 address) const
{
    for (QTreeWidgetItemIterator it(const_cast<VColorGroupTree*>(this)); *it; ++it)
        if (quint64(quintptr(*it)) == address)
            return *it;
    return nullptr;
}

// Moves dragged subgroups below the target. The address in the header and the event source must
// both name this tree before any item address is read.
bool VColorGroupTree::dropGroups(QTreeWidgetItem* target, const QByteArray& payload)
{
    QDataStream stream(payload);
    stream.setVersion(QDataStream::Qt_4_8);
    qint64 source = 0;
    qint32 count = 0;
    stream >> source >> count;
    if (stream.status() != QDataStream::Ok || quint64(source) != quint64(quintptr(this)) ||
        m_dropSource != this) {
        qWarning("Can only move folders within the same process.");
        return false;
    }
    VColorLibraryGroup* targetGroup = groupOf(target);
    QTreeWidgetItem* last = nullptr;
    // The atEnd test stops the loop when the payload holds fewer addresses than count promises.
    for (qint32 i = 0; i < count && !stream.atEnd(); ++i) {
        qint64 address = 0;
        stream >> address;
        QTreeWidgetItem* dragged = findItem(quint64(address));
        if (!dragged || !groupOf(dragged))
            return false; // not a group row of this tree: the payload is not ours
        if (dragged == target)
            return false;
        last = dragged;
        VColorLibraryGroup* group = groupOf(dragged);
        // Top groups stay where they are, and a group cannot go into itself or its own descendant,
        // which would close a cycle. Such rows are passed over, yet still count as the last row to
        // select.
        if (!dragged->parent() || targetGroup == group || targetGroup->isChildOf(group))
            continue;
        // The group objects decide first: the row moves only if the target adopts the group, so a
        // refusal leaves both structures as they were.
        if (!targetGroup->adoptGroup(group))
            continue;
        // The tree offers just CopyAction, so Qt does not remove the source row after the drop and
        // it is moved by hand.
        dragged->parent()->removeChild(dragged);
        target->addChild(dragged);
    }
    selectOnly(last ? last : target);
    return true;
}

// Works in two passes: the first turns every address into a colour of this library, the second
// adds them to the target. An unknown address or a broken stream therefore rejects the whole drop
// before any colour has been touched.
bool VColorGroupTree::dropColors(QTreeWidgetItem* target, const QByteArray& payload)
{
    if (!m_dropSource)
        return false; // from another program: the addresses mean nothing here
    QList<VColorLibraryItem*> known;
    for (const VColorLibrary::GroupFile& file : m_library->groupFiles())
        known += file.second->allItems();
    QList<VColorLibraryItem*> colors;
    QDataStream stream(payload);
    stream.setVersion(QDataStream::Qt_4_8);
    while (!stream.atEnd()) {
        qint64 address = 0;
        stream >> address;
        if (stream.status() != QDataStream::Ok)
            return false;
        // Null entries are passed over and do not make the payload invalid.
        if (address == 0)
            continue;
        auto it = std::find_if(known.cbegin(), known.cend(), [address](VColorLibraryItem* c) {
            return quint64(quintptr(c)) == quint64(address);
        });
        if (it == known.cend())
            return false;
        colors << *it;
    }
    VColorLibraryGroup* targetGroup = groupOf(target);
    for (VColorLibraryItem* color : colors) {
        // This has to be read before addItem, which may change the colour's group. Colours from a
        // read-only group are announced through newItem so that the list can give the addition an
        // entry of its own.
        const bool copied = color->group() && color->group()->readOnly();
        VColorLibraryItem* added = targetGroup->addItem(color);
        if (copied && added)
            emit newItem(added);
    }
    selectOnly(target);
    return true;
}

bool VColorGroupTree::dropFiles(QTreeWidgetItem* target, const QMimeData* data)
{
    bool any = false;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile() || !isColorFile(url.toLocalFile()))
            continue;
        emit importFile(url.toLocalFile(), groupOf(target));
        any = true;
    }
    return any;
}

bool VColorGroupTree::dropOnItem(QTreeWidgetItem* item, const QMimeData* data, QObject* source)
{
    m_dropSource = source;
    const bool accepted = dropMimeData(item, 0, data, Qt::CopyAction);
    m_dropSource = nullptr;
    return accepted;
}

// A drop on empty space has no parent row and is refused, as is one on the separator. The formats
// are tried in a fixed order, so data that has both a group payload and URLs is treated as a group
// move. The insertion index is ignored.
bool VColorGroupTree::dropMimeData(QTreeWidgetItem* parent, int, const QMimeData* data, Qt::DropAction)
{
    if (!parent || !groupOf(parent))
        return false;
    if (data->hasFormat(QLatin1String(moveMimeType)))
        return dropGroups(parent, data->data(QLatin1String(moveMimeType)));
    if (data->hasFormat(QLatin1String(colorsMimeType)))
        return dropColors(parent, data->data(QLatin1String(colorsMimeType)));
    if (data->hasUrls())
        return dropFiles(parent, data);
    return false;
}
