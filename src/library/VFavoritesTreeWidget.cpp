/*
 * Keeps one row per favourite group under a single root row, each with five child rows for the
 * kinds, and lets the user add, rename and delete groups. Every row below the root carries a code,
 * and group rows also carry the group pointer; selectionChanged turns these into favoriteSelected
 * with a group and a code. The group is changed through VFavoritesLibrary or its own rename first,
 * and the row follows only if that succeeded. A null group in the signal tells the receiver to
 * show nothing.
 */
#include "VFavoritesTreeWidget.h"

#include "VFavoriteLibrary.h"
#include "VFavoritesLibrary.h"
#include "VPromptService.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>

namespace
{

constexpr int kGroupRole = Qt::UserRole + 1;

// A group is a file in the favourites folder: its name may never lead into another folder.
bool namesAnotherFolder(const QString& name)
{
    // Refuses "a/b", "a\b" and the bare "..", but accepts a name that merely contains dots, such
    // as "v1..2".
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String("..");
}

} // namespace

VFavoritesTreeWidget::VFavoritesTreeWidget(VFavoritesLibrary* favorites, QWidget* parent)
    : QTreeWidget(parent), favorites(favorites)
{
    setContentsMargins(0, 0, 0, 0);
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    root = new QTreeWidgetItem(this, {tr("Favorites")});
    connect(this, &QTreeWidget::itemSelectionChanged, this, &VFavoritesTreeWidget::selectionChanged);
}

VFavoriteLibrary* VFavoritesTreeWidget::groupOf(const QTreeWidgetItem* row)
{
    // Only group rows hold a pointer. The root and the kind rows give null, so callers with a kind
    // row must ask for its parent.
    if (!row || row->data(0, Qt::UserRole).toInt() != Group)
        return nullptr;
    return static_cast<VFavoriteLibrary*>(row->data(0, kGroupRole).value<void*>());
}

QTreeWidgetItem* VFavoritesTreeWidget::rowOf(const VFavoriteLibrary* group) const
{
    // Groups are matched by pointer and not by name, so a renamed group is still found.
    for (int i = 0; i < root->childCount(); ++i)
        if (groupOf(root->child(i)) == group)
            return root->child(i);
    return nullptr;
}

QTreeWidgetItem* VFavoritesTreeWidget::addFavoriteItem(VFavoriteLibrary* group, QTreeWidgetItem* parent)
{
    auto* row = new QTreeWidgetItem(parent, {group->name()});
    row->setData(0, Qt::UserRole, int(Group));
    row->setData(0, kGroupRole, QVariant::fromValue<void*>(group));
    // The texts are only marked for translation here and translated by tr when the rows are made.
    const struct {
        const char* text;
        Code code;
    } kinds[] = {{QT_TR_NOOP("Materials"), Materials},
                 {QT_TR_NOOP("Colors"), Colors},
                 {QT_TR_NOOP("Textures"), Textures},
                 {QT_TR_NOOP("Environments"), Environments},
                 {QT_TR_NOOP("Backplates"), Backplates}};
    for (const auto& kind : kinds) {
        auto* kindRow = new QTreeWidgetItem(row, {tr(kind.text)});
        // The code is all a kind row stores; its group is found through the parent row.
        kindRow->setData(0, Qt::UserRole, int(kind.code));
    }
    return row;
}

void VFavoritesTreeWidget::rebuild(const QList<VFavoriteLibrary*>& groups)
{
    // takeChildren hands the old rows over, so they are deleted here, together with their kind
    // rows. The groups they point to are not touched.
    qDeleteAll(root->takeChildren());
    for (VFavoriteLibrary* group : groups)
        addFavoriteItem(group, root);
    // The sort reaches every level, so in English the kind rows end up as Backplates, Colors,
    // Environments, Materials, Textures and not in the order they were added. Rows must be told
    // apart by their code, never by their position.
    sortItems(0, Qt::AscendingOrder);
    root->setExpanded(true);
}

void VFavoritesTreeWidget::addFavorite(VFavoriteLibrary* group)
{
    // A group that already has a row is skipped, so a repeated announcement does not list it
    // twice.
    if (!group || rowOf(group))
        return;
    addFavoriteItem(group, root);
    sortItems(0, Qt::AscendingOrder);
}

void VFavoritesTreeWidget::addFavorite()
{
    if (!favorites)
        return;
    for (;;) {
        const std::optional<QString> answer =
            VPromptService::textInput(tr("New favorite name"), lastEnteredName, this, tr("Add Favorite"));
        if (!answer)
            return;
        const QString name = answer->simplified();
        // Kept in a member, so the name is offered again after a refusal and also the next time a
        // group is added.
        lastEnteredName = name;
        if (name.isEmpty())
            return;
        // Checked before exists, so a name with a separator never reaches the library.
        if (namesAnotherFolder(name)) {
            VPromptService::warning(tr("A favorite name cannot contain / or \\. Please choose another name."),
                                    this, tr("Add Favorite"));
            continue;
        }
        if (favorites->exists(name)) {
            VPromptService::warning(
                tr("The favorite %1 already exists. Please choose another name.").arg(name), this,
                tr("Add Favorite"));
            continue;
        }
        if (VFavoriteLibrary* group = favorites->addFavorite(name, false)) {
            addFavoriteItem(group, root);
            sortItems(0, Qt::AscendingOrder);
            root->setExpanded(true);
        }
        return;
    }
}

QTreeWidgetItem* VFavoritesTreeWidget::currentGroupRow() const
{
    QTreeWidgetItem* row = currentItem();
    // Null for the root and for kind rows, so deleting and renaming work only while a group row
    // itself is current.
    return row && row != root && groupOf(row) ? row : nullptr;
}

void VFavoritesTreeWidget::deleteFavorite()
{
    QTreeWidgetItem* row = currentGroupRow();
    if (!row || !favorites)
        return;
    const QString name = row->text(0);
    // No is the default button, and any answer but Yes keeps the group.
    if (VPromptService::question(tr("Delete %1?").arg(name), VPromptService::Yes | VPromptService::No,
                                 VPromptService::No, this, tr("Delete favorite")) != VPromptService::Yes)
        return;
    VFavoriteLibrary* group = groupOf(row);
    // Read ahead of the removal for the failure message; the group pointer is not used after
    // removeFavorite.
    const QString path = group->path();
    if (!favorites->removeFavorite(group)) {
        VPromptService::warning(
            tr("Could not delete favorite %1. Please check permissions for deleting file: %2")
                .arg(name, QDir::toNativeSeparators(path)),
            this, tr("Delete favorite"));
        return;
    }
    // The row goes only after the library removed the group. Deleting it takes its kind rows
    // along.
    delete root->takeChild(root->indexOfChild(row));
    // The page must not keep showing the deleted group, whichever row is current now.
    if (currentItem())
        selectionChanged();
    else
        emit favoriteSelected(nullptr, 0);
}

void VFavoritesTreeWidget::renameFavorite()
{
    QTreeWidgetItem* row = currentGroupRow();
    if (!row || !favorites)
        return;
    VFavoriteLibrary* group = groupOf(row);
    // Ends only on success or cancel: an empty name asks again, where addFavorite would stop. Each
    // round starts from the row's present text, not from the refused name.
    for (;;) {
        const std::optional<QString> answer =
            VPromptService::textInput(tr("Name"), row->text(0), this, tr("Rename favorite"));
        if (!answer)
            return;
        const QString name = answer->simplified();
        if (name.isEmpty())
            continue;
        if (namesAnotherFolder(name)) {
            VPromptService::warning(tr("A favorite name cannot contain / or \\. Please choose another name."),
                                    this, tr("Rename favorite"));
            continue;
        }
        if (favorites->exists(name)) {
            VPromptService::warning(
                tr("The favorite %1 already exists. Please choose another name.").arg(name), this,
                tr("Rename favorite"));
            continue;
        }
        if (group->rename(name)) {
            // The text is taken from the group after the rename, so the row shows the name the
            // group really has.
            row->setText(0, group->name());
            sortItems(0, Qt::AscendingOrder);
            return;
        }
        VPromptService::warning(
            tr("Failed to rename %1 to %2. Please check write permissions in the favorites folder.")
                .arg(row->text(0), name),
            this, tr("Rename favorite"));
    }
}

void VFavoritesTreeWidget::selectionChanged()
{
    // The page also calls this directly when it is shown, to fill the list from the current row.
    // With no current row nothing is emitted and the list stays as it is.
    QTreeWidgetItem* row = currentItem();
    if (!row)
        return;
    if (row == root || !row->parent()) {
        emit favoriteSelected(nullptr, 0);
        return;
    }
    const int code = row->data(0, Qt::UserRole).toInt();
    // A kind row belongs to the group of its parent: choosing Textures below a group named Wood
    // emits Wood with the code Textures, while the Wood row emits the code Group.
    VFavoriteLibrary* group = code == Group ? groupOf(row) : groupOf(row->parent());
    if (group)
        emit favoriteSelected(group, code);
}

void VFavoritesTreeWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* row = itemAt(event->pos());
    if (!row)
        return;
    QMenu menu;
    if (row == root) {
        menu.addAction(tr("Add new favorite"), this, qOverload<>(&VFavoritesTreeWidget::addFavorite));
    } else if (groupOf(row)) {
        // Deleting and renaming act on the current row, so the clicked one must become current
        // before the menu opens.
        setCurrentItem(row);
        menu.addAction(tr("Delete favorite"), this, &VFavoritesTreeWidget::deleteFavorite);
        menu.addAction(tr("Rename favorite"), this, &VFavoritesTreeWidget::renameFavorite);
    } else {
        // Kind rows are fixed parts of a group and get no menu.
        return;
    }
    VPromptService::menu(&menu, event->globalPos());
}
