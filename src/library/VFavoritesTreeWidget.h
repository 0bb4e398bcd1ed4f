// The favourite groups of the Favorites tab: a root row "Favorites", a row per group and under
// each group a row per kind of item. Groups are added, renamed and deleted from its context menu.
#pragma once
#include <QTreeWidget>

class VFavoriteLibrary;
class VFavoritesLibrary;

Q_MOC_INCLUDE("VFavoriteLibrary.h")
class VFavoritesTreeWidget : public QTreeWidget
{
    Q_OBJECT

  public:
    // The codes kept under Qt::UserRole: a group row has 0, a kind row its kind.
    enum Code { Group = 0, Materials = 1, Colors = 2, Textures = 3, Environments = 4, Backplates = 5 };

    explicit VFavoritesTreeWidget(VFavoritesLibrary* favorites, QWidget* parent = nullptr);

    QTreeWidgetItem* rootItem() const { return root; }
    // The group of a group row, null for any other row.
    static VFavoriteLibrary* groupOf(const QTreeWidgetItem* row);
    // The row of a group, or null.
    QTreeWidgetItem* rowOf(const VFavoriteLibrary* group) const;
    // A group row with its five kind rows under the parent.
    QTreeWidgetItem* addFavoriteItem(VFavoriteLibrary* group, QTreeWidgetItem* parent);
    // Replaces every row under the root with the groups' rows.
    void rebuild(const QList<VFavoriteLibrary*>& groups);

  signals:
    // A group (null for the root) and the kind shown: 0 for all kinds.
    void favoriteSelected(VFavoriteLibrary* group, int kind);

  public slots:
    // A group made elsewhere joins the tree.
    void addFavorite(VFavoriteLibrary* group);
    // Asks for the name of a new group.
    void addFavorite();
    void deleteFavorite();
    void renameFavorite();
    void selectionChanged();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QTreeWidgetItem* currentGroupRow() const;

    VFavoritesLibrary* favorites;
    QTreeWidgetItem* root;
    QString lastEnteredName;
};
