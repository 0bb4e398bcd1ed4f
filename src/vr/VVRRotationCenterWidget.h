// Chooses what a turntable turns about: the whole environment, the object, or a part picked
// from a tree of the scene's models, groups and parts. Each choice frames the realtime camera on
// the chosen thing's bounding box. The wizard's rotation-centre page and the render dialog's
// turntable page both hold one.
#pragma once
#include <QWidget>

class QButtonGroup;
class QTreeWidget;
class QTreeWidgetItem;
class VNodePickerTree;
class VContext;
class VNode;

class VVRRotationCenterWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit VVRRotationCenterWidget(VContext* context, QWidget* parent = nullptr);

    // Rebuilds the tree (preselecting the node with this id) and clears the choice.
    void populate(int nodeId);
    // Turns on the button of type 0..3; unless type is 0 or silent, applies it as a click.
    void setCenterType(int type, bool silent);

    QButtonGroup* buttons() const { return group; }
    QTreeWidget* tree() const;
    VNode* chosenNode() const { return node; }

    // Frames the realtime camera on the box (flattened: the look-at point moves onto the
    // vertical axis through the origin).
    static void frameBox(VContext* context, double min[3], double max[3], bool flatten);
    // The box of node's shown, live subtree; min > max when nothing counts.
    static void nodeBox(const VNode* node, double min[3], double max[3]);

  signals:
    void rotationCenterMode(int id);
    void selectedNodeId(int id);
    void complete(bool done);

  public slots:
    void itemSelectionChanged();
    void buttonClicked(int id);

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    // Selects the row of the node with the centre's id, when there is one.
    void selectCenterRow();
    void setOutline(bool on);
    void connectTree(bool on);
    VNode* firstTopNode() const;

    VContext* context;
    QButtonGroup* group;
    VNodePickerTree* nodeTree;
    VNode* node = nullptr;
    QTreeWidgetItem* item = nullptr;
    bool treeFilled = false;
    int centerNodeId = -1;
};
