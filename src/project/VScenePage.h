// The Scene page of the project window: the scene as a tree with three top items, "Models",
// "Cameras" and "Scene Sets". Today the page builds the top items and the scene sets: it lists
// them, adds, activates, renames and deletes them and steps through them; the model and camera
// rows come with the scene tree widget.
//
// The scene manager holds the active scene set; the page reads it back after every change. A
// scene change while the page is hidden only marks the tree dirty; it is rebuilt on the next
// show or before the next step through the scene sets.
#pragma once
#include <QWidget>

class QContextMenuEvent;
class QTreeWidget;
class QTreeWidgetItem;
class VContext;
class VSceneTreeWidgetItem;

class VScenePage : public QWidget
{
    Q_OBJECT

  public:
    explicit VScenePage(VContext* context, QWidget* parent = nullptr);

    void rebuildTree();
    QTreeWidget* tree() const { return sceneTree; }
    // Null until the first build.
    VSceneTreeWidgetItem* modelsTopItem() const { return modelsItem; }
    VSceneTreeWidgetItem* sceneSetsTopItem() const { return sceneSetsItem; }
    bool isTreeDirty() const { return treeDirty; }

  public slots:
    void sceneUpdated();
    // Activates the set the item names ("Default": none) and marks the active one.
    void makeSceneSetActive(VSceneTreeWidgetItem* item);
    // The next or previous scene set, wrapping among the sets; "Default" is only left.
    void nextSceneSet();
    void previousSceneSet();
    // Asks for the name and camera of a new set, makes it and makes it active.
    void addSceneSet();
    // Asks for a new name; "Default" and the other sets' names (any letter case) are refused.
    void renameSceneSet(VSceneTreeWidgetItem* item);
    // Deletes the sets of the listed rows after one question; "Default" is never deleted.
    void deleteSceneSet(QList<VSceneTreeWidgetItem*>& items);
    // A deleted set came back through undo: its row goes at the end of the list.
    void undoSceneSetDelete(const char* name);
    void sceneSetNameUpdated(const QString& oldName, const QString& newName);
    // The menu of a scene-set row (make active, and for a set rename and delete) or of the
    // Scene Sets row (add).
    void sceneSetsPopupMenu(QContextMenuEvent* event);
    // Right click in the tree (viewport coordinates): the scene-set rows have their menu.
    void treeContextMenu(const QPoint& position);
    // A double-clicked scene-set row becomes the active set.
    void itemDoubleClick(QTreeWidgetItem* item);

  signals:
    void showTimeline();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // direction +1 next, -1 previous.
    void stepSceneSet(int direction);
    VSceneTreeWidgetItem* addSceneSetItem(const QString& name);
    void hideModelRows();
    // The active set's row gets the active icon, every other row the inactive one.
    void markActiveSceneSet();
    QString activeSceneSetText() const;

    VContext* context;
    QTreeWidget* sceneTree;
    VSceneTreeWidgetItem* modelsItem = nullptr;
    VSceneTreeWidgetItem* camerasItem = nullptr;
    VSceneTreeWidgetItem* sceneSetsItem = nullptr;
    bool treeDirty = true;
};
