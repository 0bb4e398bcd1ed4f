// The "Properties" panel of the properties tab: what the selected nodes have in common, their
// name, their material (edit, link all to the first one's, unlink into copies), their render
// layer, and the rounded edges of a single object. Every edit goes through undo, the scene
// model or the render API; the panel keeps only the node list and the two edge values.
#pragma once
#include <QList>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class VContext;
class VDoubleSliderEdit;
class VNode;

class VObjectProperties : public QWidget
{
    Q_OBJECT

  public:
    explicit VObjectProperties(VContext* context, QWidget* parent = nullptr);

    // Never empty: an empty selection shows the scene panel instead.
    void setNodes(const QList<VNode*>& nodes);

    QLineEdit* nameEdit() const { return nameField; }
    QLabel* nameLabel() const { return nameCaption; }
    QLabel* materialLabel() const { return materialCaption; }
    QLabel* materialNameLabel() const { return materialName; }
    QLabel* sourceFileLabel() const { return sourceFile; }
    QComboBox* layerBox() const { return layers; }
    QToolButton* editMaterialButton() const { return editButton; }
    QToolButton* linkMaterialsButton() const { return linkButton; }
    QToolButton* unlinkMaterialsButton() const { return unlinkButton; }
    QGroupBox* selectionBox() const { return selectionGroup; }
    QGroupBox* roundedEdgesBox() const { return roundedGroup; }
    VDoubleSliderEdit* radiusEdit() const { return radiusSlider; }
    VDoubleSliderEdit* angleEdit() const { return angleSlider; }
    float edgeRadius() const { return radius; }
    float minimumEdgeAngle() const { return angle; }

  public slots:
    void nameEditingFinished();
    void editMaterial();
    void linkMaterial();
    void unlinkMaterial();
    void minEdgeAngleUpdated();
    void radiusUpdated();
    void addLayer();
    void removeFromLayer();
    void renameLayer();
    void layerActivated(int index);
    // Deletes the names of the layers no object uses, from the top down.
    void removeUndefinedLayers();

  private:
    QGroupBox* buildSelectionBox();
    QGroupBox* buildLayerBox();
    QGroupBox* buildRoundedEdgesBox();
    void showOneNode(VNode* node);
    void showSeveralNodes();
    void readRoundedEdges(const VNode* node);
    void applyRoundedEdges();
    void renameNode(VNode* node, const QString& name);
    // Rebuilds the layer list ("None", the names sorted, "-" first for mixed layers).
    void refreshLayers();
    void updateMaterialRow();
    void setMaterialRowVisible(bool visible);
    void setLayer(int layer);
    // The current entry's layer: -1 "None", -2 mixed.
    int currentLayer() const;

    VContext* context;
    QList<VNode*> nodes;
    QLabel* nameCaption = nullptr;
    QLabel* materialCaption = nullptr;
    QLabel* materialName = nullptr;
    QLabel* sourceFile = nullptr;
    QLineEdit* nameField = nullptr;
    QComboBox* layers = nullptr;
    QToolButton* editButton = nullptr;
    QToolButton* linkButton = nullptr;
    QToolButton* unlinkButton = nullptr;
    QToolButton* layerButton = nullptr;
    QGroupBox* selectionGroup = nullptr;
    QGroupBox* layerGroup = nullptr;
    QGroupBox* roundedGroup = nullptr;
    QMenu* layerMenu = nullptr;
    VDoubleSliderEdit* angleSlider = nullptr;
    VDoubleSliderEdit* radiusSlider = nullptr;
    float angle = 30.0f;
    float radius = 0.0f;
};
