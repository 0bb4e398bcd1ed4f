// The scene's node tree as an item model: one row per scene node, nested as the scene
// manager keeps them, with the model roots first and the cameras after them at the top level.
// Two columns, "Parts" (name, icon, visibility box) and "Materials" (the material's name, or
// "-"). Roles name what the scene tree's rows show and which rows a node has.
//
// The scene manager owns the model and the nodes. Every change of the tree is announced here:
// rebuilds as resets, new, moved and removed nodes as row changes (through the guards below,
// which the scene model wraps around its own changes), and changed marks, names, materials and
// icons as data changes. Views read it and never a node's fields of their own accord; the model
// is read-only for them (edits go through the nodes and the scene manager).
#pragma once
#include "VNode.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>

class tvkScene_manager;

class VSceneTreeModel : public QAbstractItemModel
{
    Q_OBJECT

  public:
    enum Column { PartsColumn = 0, MaterialsColumn = 1, ColumnCount = 2 };
    enum Role {
        // The node (VNode*).
        NodeRole = Qt::UserRole + 1,
        // Its VNodeType and its VNodeDisplayKind.
        NodeTypeRole,
        DisplayKindRole,
        // Whether its own row shows in the scene tree: it carries the shown mark and is not
        // deleted. The children of a node without a row show under the nearest row above.
        RowVisibleRole,
        HiddenRole,
        DeletedRole,
        ExpandedRole,
        // Whether its row carries the visibility box.
        CheckableRole,
        // The resource path of its icon (empty for none).
        IconPathRole,
        // The animation group a linked animation shares (-1 for none and other nodes).
        AnimationGroupRole,
    };

    explicit VSceneTreeModel(const tvkScene_manager* scene, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The node's index; invalid for null and for a node the model does not hold.
    QModelIndex indexOf(const VNode* node, int column = PartsColumn) const;
    static VNode* nodeAt(const QModelIndex& index);
    // Whether the model holds the node (a node still being built, or one of a tree being
    // rebuilt, is not held).
    bool holds(const VNode* node) const;

    // What a node's row shows for a role in a column: the model's data, also for rows made
    // of a node directly.
    static QVariant nodeData(const VNode* node, int column, int role);
    static bool kindIsCheckable(int displayKind);
    static const char* iconPath(const VNode* node);

    // Drags name nodes by these numbers; a number names a node only while the model holds it.
    static quint64 dragIdentity(const VNode* node);
    VNode* nodeByDragIdentity(quint64 identity) const;

    // Data changes, announced by the scene model after it changed a node.
    void nameChanged(const VNode* node);
    void materialChanged(const VNode* node);
    void visibilityChanged(const VNode* node);
    // The deleted or the shown mark changed: the node's row comes or goes.
    void presenceChanged(const VNode* node);
    void expansionChanged(const VNode* node);
    // The node's icon changed (its kind, its material's shader, its animation link).
    void lookChanged(const VNode* node);

    // The guards of the structural changes: each announces its change when made and when
    // done (at the end of its scope). A change below a node the model does not hold, or while
    // the tree is rebuilt, is not announced. A null model makes the guards do nothing.
    //
    // A new node at row of parent (null: the top level).
    class Insertion
    {
      public:
        Insertion(VSceneTreeModel* model, const VNode* parent, int row);
        ~Insertion();
        Insertion(const Insertion&) = delete;
        Insertion& operator=(const Insertion&) = delete;

      private:
        VSceneTreeModel* model = nullptr;
    };
    // The node leaves the tree (its row and everything below it).
    class Removal
    {
      public:
        Removal(VSceneTreeModel* model, const VNode* node);
        ~Removal();
        Removal(const Removal&) = delete;
        Removal& operator=(const Removal&) = delete;

      private:
        VSceneTreeModel* model = nullptr;
    };
    // The node moves to row of newParent, counted after it left its place.
    class Move
    {
      public:
        Move(VSceneTreeModel* model, const VNode* node, const VNode* newParent, int row);
        ~Move();
        Move(const Move&) = delete;
        Move& operator=(const Move&) = delete;

      private:
        VSceneTreeModel* model = nullptr;
        enum Kind { None, Moved, Removed, Inserted } kind = None;
    };
    // Every node goes and the tree is built anew; guards nest.
    class Rebuild
    {
      public:
        explicit Rebuild(VSceneTreeModel* model);
        ~Rebuild();
        Rebuild(const Rebuild&) = delete;
        Rebuild& operator=(const Rebuild&) = delete;

      private:
        VSceneTreeModel* model = nullptr;
    };

    bool isRebuilding() const { return rebuildDepth > 0; }

  private:
    // The parent a node's row has in the model: none for the model roots and the cameras.
    static const VNode* modelParent(const VNode* node);
    // The node's row among its model parent's rows; -1 when it is not there.
    int rowOf(const VNode* node) const;
    int topRowCount() const;
    const VNode* topNode(int row) const;
    void announce(const VNode* node, int column, const QList<int>& roles);

    const tvkScene_manager* scene;
    int rebuildDepth = 0;
    // Rows found before, checked before each use (a node's siblings are found in one pass).
    mutable QHash<const VNode*, int> knownRows;
};
