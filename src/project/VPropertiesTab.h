// The tabbed panel area under the scene tree: it shows the panels that fit what the tree has
// selected. "Scene" (the scene's information) for nothing, "Camera" for one camera,
// "Properties" and "Position" for other nodes, "Scene Set" for a scene set, and always, as the
// last tab, "Materials" (the materials the scene uses). Each panel is made
// once; a selection change only swaps tabs, and a tab the user opened stays open while it
// still fits. What was shown last is shown again whenever the area comes back into view.
#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QTabWidget;
class VAnimationInfoTab;
class VCameraProperties;
class VContext;
class VModelProperties;
class VNode;
class VObjectProperties;
class VProjectMaterialModel;
class VProjectMaterialView;
class VSceneSetProperties;
class tvkScene_manager;
class VSceneTreeModel;
class VTransformationProperties;

class VPropertiesTab : public QWidget
{
    Q_OBJECT

  public:
    // The panel sets: 0 the scene, 1 animations, 2 one camera, 3 nodes, 4 a scene set.
    enum PanelKind {
        ScenePanels = 0,
        AnimationPanels = 1,
        CameraPanels = 2,
        NodePanels = 3,
        SceneSetPanels = 4
    };

    // The Materials tab shows the in-project material model's materials (none without one).
    VPropertiesTab(VContext* context, VProjectMaterialModel* materials, QWidget* parent = nullptr);

    // The tree's selection.
    void setNodes(const QList<VNode*>& nodes);
    // A scene set chosen in the tree; an empty name shows the scene.
    void setSceneSet(const QString& name);

    QTabWidget* tabs() const { return tabWidget; }
    VModelProperties* modelProperties() const { return modelPanel; }
    VObjectProperties* objectProperties() const { return objectPanel; }
    VTransformationProperties* transformationProperties() const { return transformationPanel; }
    VCameraProperties* cameraProperties() const { return cameraPanel; }
    VSceneSetProperties* sceneSetProperties() const { return sceneSetPanel; }
    VAnimationInfoTab* animationInfo() const { return animationPanel; }
    VProjectMaterialView* materialView() const { return materialPanel; }
    const QList<VNode*>& shownNodes() const { return nodes; }
    const QString& shownSceneSet() const { return sceneSetName; }

    // The size the largest panel set asks for, whichever set is shown: the dock around the
    // page keeps its width while the panels swap.
    QSize sizeHint() const override;

  public slots:
    // Nothing selected: the scene's information, refreshed.
    void showModelProperties();

  signals:
    void sceneSetNameUpdated(const QString& oldName, const QString& newName);
    // The animation panel asks for the timeline.
    void showTimeline();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct Panel {
        QWidget* widget;
        QString label;
    };
    // Follows the scene-tree model: nodes that go, and renames made elsewhere.
    void followModel(VSceneTreeModel* model);
    // The scene's manager was replaced: follows the new one's tree model.
    void followSceneManager(tvkScene_manager* scene);
    // Whether a shown node has no row in the scene tree (it or a group above it deleted, or it
    // left out by the scene set).
    bool showsRowlessNode() const;
    // Whether a shown node is top or lies below it.
    bool showsAtOrBelow(const VNode* top) const;
    void showPanels(PanelKind kind);
    QList<Panel> panelsOf(PanelKind kind) const;
    QList<Panel> allPanels() const;

    QTabWidget* tabWidget;
    VModelProperties* modelPanel;
    VObjectProperties* objectPanel;
    VTransformationProperties* transformationPanel;
    VCameraProperties* cameraPanel;
    VSceneSetProperties* sceneSetPanel;
    VAnimationInfoTab* animationPanel;
    VProjectMaterialView* materialPanel;
    QList<VNode*> nodes;
    QPointer<VSceneTreeModel> followedModel;
    QString sceneSetName;
};
