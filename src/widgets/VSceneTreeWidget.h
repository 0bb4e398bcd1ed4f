// The scene tree: two columns, "Parts" and "Materials", of VSceneTreeWidgetItem rows. It turns
// right clicks and double clicks into signals for the scene page, which builds the menus and
// opens what a row stands for.
//
// It knows each node's row and follows the scene-tree model (VSceneTreeModel): rows show the
// nodes' new names, materials, icons, boxes and deletions; a node made or moved elsewhere (the
// timeline, undo) gets its row at its place; rows of nodes that go forget them. The page builds
// the rows and places those of its own changes itself (while an OwnChanges lives).
//
// Rows are rearranged by dragging inside the tree: a node drag moves groups, parts or
// animations (one undo step), an Alt drag copies one animation onto another row and a Ctrl+Alt
// drag pastes a linked copy. Material and colour drags from the libraries leave the tree as
// signals for the page.
#pragma once
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <memory>

class QContextMenuEvent;
class QDrag;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class VContext;
class VNode;
class VSceneTreeModel;
class VSceneTreeWidgetItem;

// The drag formats of the scene tree.
namespace scene_tree_formats
{
// The dragged rows' nodes as 64-bit numbers (VSceneTreeModel::dragIdentity); only ever compared
// with live nodes, never followed.
inline constexpr char kNodeMove[] = "DRAG_NODE_MOVE";
inline constexpr char kAnimationCopy[] = "DRAG_ANIMATION_NODE_COPY";
inline constexpr char kAnimationLink[] = "DRAG_ANIMATION_NODE_LINK";
inline constexpr char kMaterial[] = "vistrel/material-data";
inline constexpr char kProjectMaterial[] = "vistrel/inproject-material-data";
inline constexpr char kColor[] = "vistrel/vcolor";
} // namespace scene_tree_formats

// A drag the tree is about to start: its data, its picture, the actions it offers and the
// rows it carries (empty for an animation drag, whose animation waits in the clipboard).
struct VSceneTreeDrag {
    std::unique_ptr<QMimeData> mimeData;
    QPixmap pixmap;
    Qt::DropActions actions = Qt::IgnoreAction;
    QList<VSceneTreeWidgetItem*> items;
};

class VSceneTreeWidget : public QTreeWidget
{
    Q_OBJECT

  public:
    explicit VSceneTreeWidget(VContext* context, QWidget* parent = nullptr);

    // Empties the tree while it is whole, so every row forgets it.
    ~VSceneTreeWidget() override;

    // The row at a viewport point; null when there is none.
    VSceneTreeWidgetItem* sceneItemAt(const QPoint& position) const;
    VSceneTreeWidgetItem* currentSceneItem() const;
    // In the order QTreeWidget::selectedItems gives.
    QList<VSceneTreeWidgetItem*> selectedSceneItems() const;
    bool isLeftButtonDown() const { return leftButtonDown; }

    // The node's row in this tree (the latest made for it); null when it has none.
    VSceneTreeWidgetItem* rowOf(const VNode* node) const;
    // The row of the node's nearest ancestor that has one.
    VSceneTreeWidgetItem* rowAbove(const VNode* node) const;
    // A row goes to its node's place under the nearest row above: a new one for a node without
    // one (makeRow), else the row that stands for the node (itself, or for a node whose parent
    // shows no row, that parent's stand-in) moves there.
    void placeNodeRow(VNode* node, bool makeRow);
    // While one lives, new and moved nodes are left to the code that made them, which places
    // their rows itself; the other changes of nodes still reach the rows.
    class OwnChanges
    {
      public:
        explicit OwnChanges(VSceneTreeWidget* tree) : tree(tree) { ++tree->ownChanges; }
        ~OwnChanges() { --tree->ownChanges; }
        OwnChanges(const OwnChanges&) = delete;
        OwnChanges& operator=(const OwnChanges&) = delete;

      private:
        VSceneTreeWidget* tree;
    };

    // Runs a drag the tree made; the default is QDrag::exec. Tests put their own in its place
    // and send the drag events while it runs. An empty function restores the default.
    using DragRunner = std::function<void(QDrag* drag, Qt::DropActions actions)>;
    void setDragRunner(DragRunner runner);
    // What the pointer at position (viewport) with these modifiers would drag: an empty drag
    // when none starts. passOn tells whether the tree's own move handling should run then.
    VSceneTreeDrag prepareDrag(const QPoint& position, Qt::KeyboardModifiers modifiers, bool& passOn);
    // Prepares and runs that drag; false when none started and the tree's own move handling
    // should run.
    bool beginDrag(const QPoint& position, Qt::KeyboardModifiers modifiers, bool& passOn);

    // The drop place a running drag shows: the row it goes into and the row it goes after
    // (null for the first place).
    VSceneTreeWidgetItem* dropTarget() const { return dropTargetItem; }
    VSceneTreeWidgetItem* dropAfter() const { return dropAfterItem; }
    // Sets both for a point over a node row.
    void updateDropTarget(const QPoint& point);
    void dropNodes(QDropEvent* event);
    void dropAnimation(QDropEvent* event, bool linked);

  signals:
    void dropMaterial(QDropEvent* event);
    void dragMaterialMove(QDragMoveEvent* event);
    void dropColor(QDropEvent* event);
    void dragColorMove(QDragMoveEvent* event);
    void popupMenu(QContextMenuEvent* event);
    void itemDoubleClick(VSceneTreeWidgetItem* item);

  public slots:
    // The page builds the menus: the tree's own handling is not run.
    void contextMenuEvent(QContextMenuEvent* event) override;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void runDrag(VSceneTreeDrag drag);
    // A node or animation drag is this tree's own while it runs: the event carries its data
    // or names this tree as its source.
    bool isOwnDrag(const QDropEvent* event) const;
    // The rows of the running node drag, when every one is still a row of this tree.
    bool draggedRowsAlive() const;
    bool nodeDragAccepted(QDragMoveEvent* event);
    bool animationDragAccepted(QDragMoveEvent* event);
    void clearDropPlace();
    // Rows about to leave the tree take the drag's hold on them along.
    void forgetRows(const QModelIndex& parent, int first, int last);
    void forgetAllRows();

    // The rows of nodes: a row binds itself when made in this tree, and is bound again when
    // put back into it; rows taken out or destroyed are unbound.
    friend class VSceneTreeWidgetItem;
    static void bindRow(VSceneTreeWidgetItem* row);
    void unbindRow(VSceneTreeWidgetItem* row);
    void bindInsertedRows(const QModelIndex& parent, int first, int last);
    void unbindLeavingRows(const QModelIndex& parent, int first, int last);
    // Following the scene-tree model.
    void followModel(VSceneTreeModel* model);
    // The scene's manager was replaced: follows the new one's tree model.
    void followSceneManager();
    void nodesChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void nodesInserted(const QModelIndex& parent, int first, int last);
    void nodeAboutToMove(const QModelIndex& parent, int first);
    void nodeMoved();
    // Rows of nodes about to go forget them and hide (every row at a reset).
    void nodesAboutToGo(const QModelIndex& parent, int first, int last);
    void allNodesAboutToGo();
    void forgetNode(const VNode* node);

    VContext* context;
    bool leftButtonDown = false;
    // The state of a node drag.
    bool dragOnlyAnimations = false;
    VSceneTreeWidgetItem* dropTargetItem = nullptr;
    VSceneTreeWidgetItem* dropAfterItem = nullptr;
    // The running drag of this tree: its data and the rows it carries. A row that leaves the
    // tree during the drag empties the list and marks the drag stale.
    const QMimeData* ownDragData = nullptr;
    QList<VSceneTreeWidgetItem*> draggedItems;
    bool draggedRowsGone = false;
    DragRunner dragRunner;
    QHash<const VNode*, VSceneTreeWidgetItem*> nodeRows;
    QPointer<VSceneTreeModel> sceneModel;
    int ownChanges = 0;
    VNode* movingNode = nullptr;
};

// Reorders dragged rows for insertion one by one after the same place: grouped by parent row,
// each group by child index, and the whole sequence reversed.
QList<VSceneTreeWidgetItem*> order_items_by_tree(const QList<VSceneTreeWidgetItem*>& items);
