// The scene tree: two columns, "Parts" and "Materials", of VSceneTreeWidgetItem rows. It turns
// right clicks and double clicks into signals for the scene page, which builds the menus and
// opens what a row stands for.
#pragma once
#include <QList>
#include <QTreeWidget>

class QContextMenuEvent;
class QDragMoveEvent;
class QDropEvent;
class VContext;
class VSceneTreeWidgetItem;

class VSceneTreeWidget : public QTreeWidget
{
    Q_OBJECT

  public:
    explicit VSceneTreeWidget(VContext* context, QWidget* parent = nullptr);

    // The row at a viewport point; null when there is none.
    VSceneTreeWidgetItem* sceneItemAt(const QPoint& position) const;
    VSceneTreeWidgetItem* currentSceneItem() const;
    // In the order QTreeWidget::selectedItems gives.
    QList<VSceneTreeWidgetItem*> selectedSceneItems() const;
    bool isLeftButtonDown() const { return leftButtonDown; }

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

  private:
    VContext* context;
    bool leftButtonDown = false;
    // The state of a node drag.
    bool dragOnlyAnimations = false;
    VSceneTreeWidgetItem* dropTargetItem = nullptr;
    VSceneTreeWidgetItem* dropAfterItem = nullptr;
};
