// A tree for choosing a scene node, filled from the scene-tree model: each row carries its
// node and shows the model's name and icon. A node the scene tree gives no row (hidden from
// the tree or deleted) hands its place to its children; a rule says what every other node
// gets. The rows keep node pointers: a picker is filled anew, or closed, when the tree is
// rebuilt.
#pragma once
#include <QSet>
#include <QTreeWidget>

#include <functional>

class VNode;
class VSceneTreeModel;

class VNodePickerTree : public QTreeWidget
{
    Q_OBJECT

  public:
    enum class Offer {
        Row,     // a row of its own, with its children's rows below it
        Through, // no row; its children's rows take its place
        Skip,    // no row for it or for anything below it
    };
    using Rule = std::function<Offer(const QModelIndex& node)>;

    explicit VNodePickerTree(QWidget* parent = nullptr);

    // Nodes that get no row, nor anything below them, whatever the rule says (the next fill).
    void leaveOut(const QList<VNode*>& nodes);

    // Clears the tree and lists the scene's first model root as one row with the given text
    // and icon, expanded, with the rows below it as the rule says. Returns that row; null when
    // the scene has no model root.
    QTreeWidgetItem* fillUnderModels(const VSceneTreeModel* model, const QString& text, const QIcon& icon,
                                     const Rule& rule);
    // Adds the rows for the model's children of under (an invalid index: its top-level model
    // roots, not the cameras) below parent (null: at the top level), as the rule says.
    void addRows(QTreeWidgetItem* parent, const VSceneTreeModel* model, const QModelIndex& under,
                 const Rule& rule);
    // A row for one node, below parent (null: at the top level).
    QTreeWidgetItem* addNodeRow(QTreeWidgetItem* parent, VNode* node, const QString& text, const QIcon& icon);

    static VNode* nodeOf(const QTreeWidgetItem* item);
    // The node of the first selected row; null when none is selected.
    VNode* selectedNode() const;
    // The row of a node; null when it has none.
    QTreeWidgetItem* rowOf(const VNode* node) const;

    // The node's display kind and whether it is one of the kinds that are picked as elements:
    // a model, a group or a part.
    static int displayKind(const QModelIndex& node);
    static bool isElement(const QModelIndex& node);

  private:
    void addRow(QTreeWidgetItem* parent, const VSceneTreeModel* model, const QModelIndex& node,
                const Rule& rule);
    Offer offerOf(const QModelIndex& node, const Rule& rule) const;

    QSet<const VNode*> leftOut;
};
