#include "VVRRotationCenterWidget.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VNode.h"
#include "VNodePickerTree.h"
#include "VSceneTreeModel.h"
#include "VRenderContext.h"
#include "VSelection.h"
#include "tvkScene_manager.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kEnvironment = 1;
constexpr int kObject = 2;
constexpr int kCustom = 3;
// The empty box: any real box extends it.
constexpr double kEmpty = double(1e20f);

// A node's own box: parts carry geometry; a one-unit group is one part whose geometry is not
// listed as a node of its own; other groups are the sum of their children. The ground the
// models stand on is stage, not model: a centre or a framing that took it in would sit between
// the models and the middle of the ground, whatever the models' size.
void addOwnBox(const VNode* node, double min[3], double max[3])
{
    const bool part = node->type == NodeInstance || node->type == NodeObject;
    if ((part || node->displayKind() == DisplayPart) && !node->isGroundHelper())
        node->bounds(min, max);
}

// Whether the box holds anything: the empty box runs from +kEmpty to -kEmpty.
bool holdsSomething(const double min[3], const double max[3])
{
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(min[axis]) || !std::isfinite(max[axis]) || min[axis] > max[axis] ||
            max[axis] - min[axis] >= kEmpty)
            return false;
    return true;
}

void addBounds(const VNode* node, double min[3], double max[3])
{
    if (node->deleted)
        return;
    if (node->shown)
        addOwnBox(node, min, max);
    for (const VNode* child : node->children)
        addBounds(child, min, max);
}

} // namespace

VVRRotationCenterWidget::VVRRotationCenterWidget(VContext* context, QWidget* parent)
    : QWidget(parent), context(context), group(new QButtonGroup(this)), nodeTree(new VNodePickerTree(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const std::pair<int, QString> choices[] = {
        {kEnvironment, tr("Environment")}, {kObject, tr("Object")}, {kCustom, tr("Custom")}};
    for (const auto& [id, text] : choices) {
        auto* button = new QRadioButton(text, this);
        group->addButton(button, id);
        layout->addWidget(button);
    }
    layout->addSpacing(5);
    nodeTree->setMinimumHeight(250);
    nodeTree->setHeaderHidden(true);
    nodeTree->hide();
    layout->addWidget(nodeTree);
    connect(group, &QButtonGroup::idClicked, this, &VVRRotationCenterWidget::buttonClicked);
    connectTree(true);
}

void VVRRotationCenterWidget::connectTree(bool on)
{
    if (on)
        connect(nodeTree, &QTreeWidget::itemSelectionChanged, this,
                &VVRRotationCenterWidget::itemSelectionChanged, Qt::UniqueConnection);
    else
        disconnect(nodeTree, &QTreeWidget::itemSelectionChanged, this,
                   &VVRRotationCenterWidget::itemSelectionChanged);
}

VNode* VVRRotationCenterWidget::firstTopNode() const
{
    tvkScene_manager* scene = context->sceneManager();
    return scene && !scene->top_nodes().empty() ? scene->top_nodes().front() : nullptr;
}

void VVRRotationCenterWidget::setOutline(bool on)
{
    context->setRotationCentrePicking(on);
}

void VVRRotationCenterWidget::populate(int nodeId)
{
    centerNodeId = nodeId;
    connectTree(false);
    nodeTree->clear();
    node = nullptr;
    item = nullptr;
    treeFilled = false;
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(true);
    nodeTree->hide();
    // Models, groups and parts; nothing below another kind of node.
    const auto offer = [](const QModelIndex& node) {
        return VNodePickerTree::isElement(node) ? VNodePickerTree::Offer::Row : VNodePickerTree::Offer::Skip;
    };
    tvkScene_manager* scene = context->sceneManager();
    nodeTree->fillUnderModels(scene ? scene->tree_model() : nullptr, tr("Models"),
                              QIcon(QStringLiteral(":/ui/project/models.png")), offer);
    selectCenterRow();
    connectTree(true);
    emit complete(!nodeTree->selectedItems().isEmpty());
}

void VVRRotationCenterWidget::selectCenterRow()
{
    if (centerNodeId == -1)
        return;
    for (QTreeWidgetItemIterator row(nodeTree); *row; ++row) {
        // The top "Models" row stands for all models, not for the root node it carries.
        VNode* rowNode = (*row)->parent() ? VNodePickerTree::nodeOf(*row) : nullptr;
        if (!rowNode || rowNode->engineItemId() != centerNodeId)
            continue;
        node = rowNode;
        item = *row;
        nodeTree->setCurrentItem(item);
        item->setSelected(true);
        if (VSelection* selection = context->selection()) {
            selection->clear(true);
            selection->add(node, false);
        }
        return;
    }
}

QTreeWidget* VVRRotationCenterWidget::tree() const
{
    return nodeTree;
}

void VVRRotationCenterWidget::nodeBox(const VNode* node, double min[3], double max[3])
{
    std::fill(min, min + 3, kEmpty);
    std::fill(max, max + 3, -kEmpty);
    if (!node || node->deleted)
        return;
    if (node->shown)
        addOwnBox(node, min, max);
    for (const VNode* child : node->children)
        addBounds(child, min, max);
}

void VVRRotationCenterWidget::itemSelectionChanged()
{
    if (nodeTree->selectedItems().isEmpty()) {
        emit complete(false);
        return;
    }
    VSelection* selection = context->selection();
    if (selection)
        selection->clear(false);
    item = nodeTree->currentItem();
    if (!item) {
        emit complete(false);
        return;
    }
    node = VNodePickerTree::nodeOf(item);
    if (!node) {
        emit complete(false);
        return;
    }
    if (selection)
        selection->add(node, false);
    context->restartFramePoll(5, false);
    setOutline(true);
    double min[3], max[3];
    nodeBox(node, min, max);
    frameBox(context, min, max, false);
    emit selectedNodeId(node->engineItemId());
    emit complete(true);
}

void VVRRotationCenterWidget::buttonClicked(int id)
{
    if (id == kEnvironment || id == kObject) {
        nodeTree->hide();
        nodeTree->clearSelection();
        if (VNode* top = firstTopNode()) {
            double min[3], max[3];
            nodeBox(top, min, max);
            frameBox(context, min, max, id == kEnvironment);
        }
        setOutline(false);
        emit complete(true);
    } else if (id == kCustom) {
        if (!treeFilled) {
            populate(centerNodeId);
            treeFilled = true;
            // populate turned the buttons off; the user's choice stays on.
            group->button(kCustom)->setChecked(true);
        }
        if (node && item)
            nodeTree->setCurrentItem(item);
        nodeTree->show();
        itemSelectionChanged();
    }
    emit rotationCenterMode(id);
}

void VVRRotationCenterWidget::setCenterType(int type, bool silent)
{
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(group->id(button) == type);
    group->setExclusive(true);
    if (type != 0 && !silent)
        buttonClicked(type);
    if (node)
        setOutline(true);
    if (type == kCustom)
        nodeTree->show();
}

void VVRRotationCenterWidget::frameBox(VContext* context, double min[3], double max[3], bool flatten)
{
    // An empty box leaves the camera where it is. Any real box is framed, whatever the scene's
    // unit: a model in millimetres spans thousands of units.
    if (!holdsSomething(min, max))
        return;
    const double d = std::sqrt((max[0] - min[0]) * (max[0] - min[0]) + (max[1] - min[1]) * (max[1] - min[1]) +
                               (max[2] - min[2]) * (max[2] - min[2]));
    if (flatten) {
        min[0] = min[2] = 0.0;
        max[0] = max[2] = 0.0;
    }
    VCameraContext* camera = context->camera();
    VRenderContext* render = context->renderContext();
    // Without a realtime height there is no aspect to frame for.
    if (!camera || !render || render->realtimeHeight() <= 0)
        return;
    // The field of view spans the width; the height sees the narrower angle when the view is
    // wider than tall. A sphere of radius h fits that angle, whichever way the turntable turns
    // the box, when its centre is h / sin(half angle) away: h / tan(half angle) lets the side
    // of the sphere nearest the camera run past the frame.
    const double h = d / 2.0;
    const double t = std::tan(double(camera->fieldOfView()) / 2.0 * M_PI / 180.0);
    const double aspect = double(render->realtimeWidth()) / double(render->realtimeHeight());
    const double narrowerHalfAngle = std::atan(std::min(t, t / aspect));
    const double distance = h / std::sin(narrowerHalfAngle);
    camera->setDistance(float(distance), false);
    camera->updateFromOrbit();
    camera->setLookAt((min[0] + max[0]) / 2.0, (min[1] + max[1]) / 2.0, (min[2] + max[2]) / 2.0);
}

void VVRRotationCenterWidget::hideEvent(QHideEvent* event)
{
    if (VSelection* selection = context->selection())
        selection->clear(false);
    QWidget::hideEvent(event);
}
