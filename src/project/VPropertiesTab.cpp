/*
 * Swaps panels in and out of a tab widget to fit the nodes or the scene set that was last asked
 * for. setNodes and setSceneSet record the request, fill the matching panels and end in
 * showPanels, which inserts the wanted tabs and takes out the rest. The recorded nodes are plain
 * pointers, so the connections made in followModel drop them before their rows go from the
 * scene-tree model. When the scene manager changes, the shown nodes are dropped first and the new
 * manager's model is followed after that.
 */
#include "VPropertiesTab.h"

#include "VAnimationInfoTab.h"
#include "VCameraProperties.h"
#include "VContext.h"
#include "VDecoratedTabWidget.h"
#include "VEqualSizeTabBar.h"
#include "VModelProperties.h"
#include "VNode.h"
#include "VObjectProperties.h"
#include "VProjectMaterialView.h"
#include "VSceneSetProperties.h"
#include "VSceneTreeModel.h"
#include "VTransformationProperties.h"
#include "tvkScene_manager.h"

#include <QVBoxLayout>

#include <algorithm>

VPropertiesTab::VPropertiesTab(VContext* context, VProjectMaterialModel* materials, QWidget* parent)
    : QWidget(parent), tabWidget(new VDecoratedTabWidget<VEqualSizeTabBar>),
      modelPanel(new VModelProperties(context, this)), objectPanel(new VObjectProperties(context, this)),
      transformationPanel(new VTransformationProperties(context, this)),
      cameraPanel(new VCameraProperties(context, this)),
      sceneSetPanel(new VSceneSetProperties(context, this)), animationPanel(new VAnimationInfoTab(context)),
      materialPanel(new VProjectMaterialView(materials))
{
    // This panel is built without a parent, unlike most of its siblings, so it is handed to this
    // widget here; otherwise nothing would own it while it is out of the tab widget.
    animationPanel->setParent(this);
    // The panels stay children of this tab while they are out of the tab widget.
    for (const Panel& panel : allPanels())
        panel.widget->hide();
    tabWidget->setObjectName(QStringLiteral("PropertiesTabs"));
    tabWidget->setStyleSheet(QStringLiteral("QTabWidget::tab-bar { alignment: center; }"));
    // Never removed: the panels of a selection come and go in front of it.
    tabWidget->addTab(materialPanel, tr("Materials"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabWidget, 1);

    connect(cameraPanel, &VCameraProperties::showModelProperties, this, &VPropertiesTab::showModelProperties);
    connect(sceneSetPanel, &VSceneSetProperties::sceneSetNameUpdated, this,
            &VPropertiesTab::sceneSetNameUpdated);
    connect(animationPanel, &VAnimationInfoTab::showTimeline, this, &VPropertiesTab::showTimeline);
    // The context may have no manager yet; the connection below then picks up the model once one
    // is set.
    if (tvkScene_manager* scene = context->sceneManager())
        followModel(scene->tree_model());
    connect(context, &VContext::sceneManagerChanged, this,
            [this, context] { followSceneManager(context->sceneManager()); });
    showModelProperties();
}

void VPropertiesTab::followSceneManager(tvkScene_manager* scene)
{
    // The shown nodes go with the manager before.
    if (!nodes.isEmpty())
        showModelProperties();
    // followedModel is a QPointer, so it is null when the old model has already been destroyed.
    // The disconnect drops every connection followModel made, so a model that is still alive can
    // no longer change the panels.
    if (followedModel)
        disconnect(followedModel, nullptr, this, nullptr);
    followedModel = nullptr;
    if (scene)
        followModel(scene->tree_model());
}

void VPropertiesTab::followModel(VSceneTreeModel* model)
{
    followedModel = model;
    // Shown nodes that go (a rebuild of the scene's tree, a camera dropped) take their panels
    // with them.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (!nodes.isEmpty())
            showModelProperties();
    });
    // The signal comes while the rows still exist, so their indexes can still be turned into
    // nodes. The range includes both ends: first 2 and last 4 checks rows 2, 3 and 4.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, model](const QModelIndex& parent, int first, int last) {
                for (int row = first; row <= last; ++row)
                    if (showsAtOrBelow(VSceneTreeModel::nodeAt(model->index(row, 0, parent)))) {
                        showModelProperties();
                        // One hit is enough: the call above has emptied the shown nodes, so no
                        // further row could match.
                        return;
                    }
            });
    // A shown node whose row went (deleted) takes its panels with it; one renamed elsewhere
    // (an undo, the timeline) shows its new name.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                if (topLeft.column() != VSceneTreeModel::PartsColumn)
                    return;
                // Lost rows are looked for before renames, so that a node that has just gone is
                // not handed to the panels again under a new name.
                if (roles.contains(VSceneTreeModel::RowVisibleRole) && showsRowlessNode()) {
                    showModelProperties();
                    return;
                }
                if (!roles.contains(Qt::DisplayRole))
                    return;
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    if (nodes.contains(VSceneTreeModel::nodeAt(topLeft.siblingAtRow(row)))) {
                        // Handing over the same nodes again makes the panels read the new name.
                        // The argument is a copy, so it stays apart from the member that setNodes
                        // assigns.
                        setNodes(QList<VNode*>(nodes));
                        return;
                    }
            });
}

bool VPropertiesTab::showsRowlessNode() const
{
    return std::any_of(nodes.begin(), nodes.end(), [](const VNode* node) {
        if (!VSceneTreeModel::nodeData(node, VSceneTreeModel::PartsColumn, VSceneTreeModel::RowVisibleRole)
                 .toBool())
            return true;
        // A deleted group's row takes the rows below it along.
        for (const VNode* up = node->type == NodeCamera ? nullptr : node->parent; up; up = up->parent)
            if (up->deleted)
                return true;
        return false;
    });
}

// Walks up from each shown node, so removing a group also counts for an object inside it: with
// object O in group G, top G is met on the second step. A camera is compared only with itself,
// never with its parents, and a null top gives false.
bool VPropertiesTab::showsAtOrBelow(const VNode* top) const
{
    return top && std::any_of(nodes.begin(), nodes.end(), [top](const VNode* node) {
               for (const VNode* up = node; up; up = up->type == NodeCamera ? nullptr : up->parent)
                   if (up == top)
                       return true;
               return false;
           });
}

// The panels that come and go. Materials is left out on purpose: showPanels removes whatever is
// listed here and not wanted, and sizeHint counts Materials separately.
QList<VPropertiesTab::Panel> VPropertiesTab::allPanels() const
{
    return {{modelPanel, tr("Scene")},
            {objectPanel, tr("Properties")},
            {transformationPanel, tr("Position")},
            {animationPanel, tr("Animation")},
            {cameraPanel, tr("Camera")},
            {sceneSetPanel, tr("Scene Set")}};
}

QList<VPropertiesTab::Panel> VPropertiesTab::panelsOf(PanelKind kind) const
{
    // In the order they are inserted at index 0: the last one ends up first.
    switch (kind) {
    case ScenePanels:
        return {{modelPanel, tr("Scene")}};
    case AnimationPanels:
        return {{animationPanel, tr("Animation")}};
    case CameraPanels:
        return {{cameraPanel, tr("Camera")}};
    case NodePanels:
        // Position goes in at index 0 and Properties then goes in before it, so the tabs read
        // Properties, Position, Materials.
        return {{transformationPanel, tr("Position")}, {objectPanel, tr("Properties")}};
    case SceneSetPanels:
        return {{sceneSetPanel, tr("Scene Set")}};
    }
    return {};
}

void VPropertiesTab::showPanels(PanelKind kind)
{
    // Remembered as a widget, not as an index, because the insertions and removals below shift the
    // indexes.
    QWidget* current = tabWidget->currentWidget();
    const QList<Panel> wanted = panelsOf(kind);
    // Wanted tabs go in before unwanted ones come out, and a panel already present is left where
    // it is, so a tab shared by both selections is not rebuilt.
    for (const Panel& panel : wanted)
        if (tabWidget->indexOf(panel.widget) < 0)
            tabWidget->insertTab(0, panel.widget, panel.label);
    if (kind == NodePanels)
        objectPanel->updateGeometry();
    for (const Panel& panel : allPanels()) {
        const bool keep = std::any_of(wanted.begin(), wanted.end(),
                                      [&panel](const Panel& other) { return other.widget == panel.widget; });
        const int index = tabWidget->indexOf(panel.widget);
        if (keep || index < 0)
            continue;
        tabWidget->removeTab(index);
        panel.widget->hide();
    }
    const int kept = current ? tabWidget->indexOf(current) : -1;
    // With nodes shown, the open tab stays if it is still there: Position stays open from one
    // object to the next, but gives way to the first tab when a camera is chosen. For the scene or
    // a scene set, nodes is empty and the first tab opens.
    tabWidget->setCurrentIndex(kept >= 0 && !nodes.isEmpty() ? kept : 0);
}

// Picks the panels by the whole list: nothing, only animations, exactly one camera, or anything
// else. Two cameras, or an animation together with an object, therefore get the general node
// panels. Clearing the scene set name keeps at most one of the two records filled, which showEvent
// relies on.
void VPropertiesTab::setNodes(const QList<VNode*>& list)
{
    nodes = list;
    sceneSetName.clear();
    if (nodes.isEmpty()) {
        // The hidden panels let go of the nodes they showed.
        objectPanel->setNodes({});
        transformationPanel->setNodes({});
        cameraPanel->setCamera(nullptr);
        animationPanel->setAnimations({});
        modelPanel->refresh();
        showPanels(ScenePanels);
        tabWidget->setCurrentIndex(0);
        return;
    }
    if (std::all_of(nodes.begin(), nodes.end(),
                    [](VNode* node) { return node && node->type == NodeAnimation; })) {
        QList<VNode_animation*> animations;
        // The cast is unchecked; it rests on the test above having found NodeAnimation on every
        // node.
        for (VNode* node : nodes)
            animations << static_cast<VNode_animation*>(node);
        animationPanel->setAnimations(animations);
        showPanels(AnimationPanels);
        return;
    }
    if (nodes.size() == 1 && nodes.front() && nodes.front()->type == NodeCamera) {
        cameraPanel->setCamera(nodes.front());
        showPanels(CameraPanels);
        return;
    }
    objectPanel->setNodes(nodes);
    transformationPanel->setNodes(nodes);
    showPanels(NodePanels);
}

void VPropertiesTab::setSceneSet(const QString& name)
{
    // Emptied before showPanels runs, which then opens the first tab, and the model connections no
    // longer find a shown node to react to.
    nodes.clear();
    sceneSetName = name;
    if (name.isEmpty()) {
        setNodes({});
        return;
    }
    sceneSetPanel->setSceneSet(name);
    showPanels(SceneSetPanels);
}

QSize VPropertiesTab::sizeHint() const
{
    // The tab widget asks for its frame and bar around the largest panel it holds now; the
    // panels out of it add what they would ask for beyond that.
    QSize present = materialPanel->sizeHint();
    // With Materials at 200 x 100, a shown panel at 250 x 300 and a hidden one at 320 x 500,
    // present becomes 250 x 300 and all 320 x 500, so 70 x 200 is added to the tab widget's own
    // hint.
    QSize all = present;
    for (const Panel& panel : allPanels()) {
        const QSize hint = panel.widget->sizeHint();
        all = all.expandedTo(hint);
        if (tabWidget->indexOf(panel.widget) >= 0)
            present = present.expandedTo(hint);
    }
    return tabWidget->sizeHint() + (all - present);
}

void VPropertiesTab::showModelProperties()
{
    setNodes({});
    sceneSetName.clear();
}

void VPropertiesTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Scene changes while hidden may have moved on: show what was last asked for again.
    if (!sceneSetName.isEmpty())
        setSceneSet(sceneSetName);
    else
        setNodes(nodes);
}
