// A tool window that chooses one element of the scene (a model, group or part), in its tree or
// by a click in the realtime view, which it puts into the helper-object click mode while it
// is open. The element shown is mirrored in the scene selection so the view highlights it.
//
// The rows keep node pointers; when the scene's nodes are rebuilt or a new scene comes the
// dialog ends as Cancel would, so no row outlives its node.
#pragma once
#include "VRealtimeContext.h"

#include <QWidget>

class QAbstractButton;
class QDialogButtonBox;
class QTreeWidget;
class QTreeWidgetItem;
class VNodePickerTree;
class VContext;
class VNode;

// Moves widget so that its centre lies on the centre of reference.
void center_widget_over(QWidget* widget, const QWidget* reference);

class VElementSelectionDialog : public QWidget
{
    Q_OBJECT

  public:
    VElementSelectionDialog(VContext* context, VNode* current, QWidget* parent = nullptr);
    ~VElementSelectionDialog() override;

    QTreeWidget* elementTree() const;
    QDialogButtonBox* buttons() const { return buttonBox; }
    VNode* currentNode() const { return node; }
    // The row showing node at or below start (start first), or null.
    static QTreeWidgetItem* findItem(const VNode* node, QTreeWidgetItem* start);

  signals:
    // The element chosen with Ok or the view's done control; null after Reset.
    void nodeSelected(VNode* node);

  public slots:
    void clicked(QAbstractButton* button);
    void itemSelectionChanged();
    void pickPivot(RealtimeImageClickMode mode, VRealtimeImageClickData& data);
    void pickPivotClosed();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    enum class Ending { Accept, Cancel, Reset };
    // Rows for the model roots and, below them, their models, groups and parts.
    void fillTree();
    void showInSelection(VNode* shown);
    void finish(Ending ending);
    // The scene's nodes go: the rows must not name them any more.
    void nodesGone();

    VContext* context;
    VNodePickerTree* tree;
    QDialogButtonBox* buttonBox;
    VNode* node;
    bool savedSceneSelectionShown = false;
    bool ended = false;
};
