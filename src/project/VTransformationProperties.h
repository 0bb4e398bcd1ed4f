// The "Position" panel of the properties tab. For one selected node it shows the node's
// transform as translation, rotation (degrees) and scale per axis plus a uniform scale factor,
// and turns every edit into an undoable change: a run of edits of one kind on one node undoes
// in one step. For any selection it offers the move gizmo, "Snap to ground", "Center" and
// "Reset" on all the selected nodes.
#pragma once
#include <QList>
#include <QWidget>

#include <vector>

class QToolButton;
class VContext;
class VDoubleSliderEdit;
class VDoubleSpinBox;
class VNode;

class VTransformationProperties : public QWidget
{
    Q_OBJECT

  public:
    explicit VTransformationProperties(VContext* context, QWidget* parent = nullptr);

    void setNodes(const QList<VNode*>& nodes);
    // Null unless exactly one node is selected.
    VNode* shownNode() const { return node; }

    // Fields 0-2 translation, 3-5 rotation, 6-8 scale (X, Y, Z each).
    VDoubleSpinBox* field(int index) const { return fields[index]; }
    VDoubleSliderEdit* uniformScaleEdit() const { return uniformEdit; }
    float uniformScale() const { return uniform; }
    QToolButton* moveToolButton() const { return moveButton; }
    QToolButton* snapButton() const { return snapToGroundButton; }
    QToolButton* centerButton() const { return centreButton; }
    QToolButton* resetButton() const { return resetAllButton; }

  public slots:
    void translationChanged(double value);
    void rotationChanged(double value);
    void scaleChanged(double value);
    void valueChanged();
    // Another part of the program moved the node (an undo, the move gizmo): the fields follow.
    void transformationUpdated(VNode* changed);
    void moveTool();
    void snapToGround();
    void center();
    void reset();

  private:
    // The node's transform as shown and as last written.
    struct Components {
        double values[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
        float uniform = 1.0f;
    };
    void showNode(VNode* shown);
    void edit(int undoType);
    void applyTransformation();
    // What the fields say, with the exact values kept for fields the user left alone (a field
    // shows them rounded to its decimals).
    Components fieldComponents() const;
    std::vector<VNode*> nodeVector() const;
    QWidget* buildFields();

    VContext* context;
    VNode* node = nullptr;
    QList<VNode*> nodes;
    VDoubleSpinBox* fields[9] = {};
    VDoubleSliderEdit* uniformEdit = nullptr;
    QToolButton* snapToGroundButton = nullptr;
    QToolButton* centreButton = nullptr;
    QToolButton* resetAllButton = nullptr;
    QToolButton* moveButton = nullptr;
    float uniform = 1.0f;
    Components before;
    // The fields' own values after the last fill or write.
    double shownFieldValues[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
    bool applying = false;
};
