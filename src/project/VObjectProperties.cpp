/*
 * Shows the name, material, render layer and rounded edges of the selected nodes and writes the
 * user's edits back to them. setNodes() stores the selection and chooses between the view for one
 * node and the view for several; the slots later work on that stored list. Radius and angle are
 * members shared with the sliders by pointer, filled from the engine for one node and sent back
 * when a slider moves. Renaming and material changes go through the undo object when there is one.
 */
#include "VObjectProperties.h"

#include "VContext.h"
#include "VDoubleSliderEdit.h"
#include "VNode.h"
#include "VPromptService.h"
#include "VRealtimeContext.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"
#include "tvkRT_api.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <set>

namespace
{

// These are the node kinds that can be given a common name when several are selected.
bool isGroupObjectOrInstance(const VNode* node)
{
    return node->type == NodeGroup || node->type == NodeObject || node->type == NodeInstance;
}

} // namespace

VObjectProperties::VObjectProperties(VContext* owner, QWidget* parent) : QWidget(parent), context(owner)
{
    auto* contents = new QWidget;
    auto* column = new QVBoxLayout(contents);
    column->addWidget(buildSelectionBox());
    column->addWidget(buildLayerBox());
    column->addWidget(buildRoundedEdgesBox());
    column->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setContentsMargins(0, 0, 0, 0);
    // The contents follow the width of the scroll area, which is why the horizontal bar can be
    // switched off. The area takes ownership of the contents widget.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(contents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll, 1);
}

// The widgets are created without a parent. Adding them to the layout of the group box makes the
// box their owner, so none of them is deleted by hand.
QGroupBox* VObjectProperties::buildSelectionBox()
{
    nameCaption = new QLabel(tr("Name:"));
    materialCaption = new QLabel(tr("Material:"));
    materialName = new QLabel;
    sourceFile = new QLabel;
    nameField = new QLineEdit;
    nameField->setObjectName(QStringLiteral("ObjectName"));
    editButton = new QToolButton;
    editButton->setText(tr("Edit Material"));
    linkButton = new QToolButton;
    linkButton->setText(tr("Link Materials"));
    unlinkButton = new QToolButton;
    unlinkButton->setText(tr("Unlink Materials"));

    selectionGroup = new QGroupBox;
    auto* grid = new QGridLayout(selectionGroup);
    grid->addWidget(sourceFile, 0, 0, 1, 2);
    grid->addWidget(nameCaption, 1, 0);
    grid->addWidget(nameField, 1, 1);
    grid->addWidget(materialCaption, 2, 0);
    grid->addWidget(materialName, 2, 1, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(editButton);
    buttons->addWidget(linkButton);
    buttons->addWidget(unlinkButton);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    // This signal comes on Enter and again when the field loses focus, so the slot has to cope
    // with being called for a name that is already set.
    connect(nameField, &QLineEdit::editingFinished, this, &VObjectProperties::nameEditingFinished);
    connect(editButton, &QToolButton::clicked, this, &VObjectProperties::editMaterial);
    connect(linkButton, &QToolButton::clicked, this, &VObjectProperties::linkMaterial);
    connect(unlinkButton, &QToolButton::clicked, this, &VObjectProperties::unlinkMaterial);
    return selectionGroup;
}

QGroupBox* VObjectProperties::buildLayerBox()
{
    layers = new QComboBox;
    layers->setMaxVisibleItems(15);
    // The menu needs the panel as its parent, because setMenu() on a tool button does not take
    // ownership.
    layerMenu = new QMenu(this);
    layerMenu->addAction(tr("Add new Render Layer"), this, &VObjectProperties::addLayer);
    layerMenu->addAction(tr("Remove from Render Layer"), this, &VObjectProperties::removeFromLayer);
    layerMenu->addAction(tr("Rename Render Layer"), this, &VObjectProperties::renameLayer);
    layerButton = new QToolButton;
    layerButton->setAutoRaise(true);
    layerButton->setObjectName(QStringLiteral("FlatButton"));
    QIcon icon;
    icon.addFile(QStringLiteral(":ui/project/render_layers_icon_inactive.png"), QSize(), QIcon::Normal);
    icon.addFile(QStringLiteral(":ui/project/render_layers_icon_hover.png"), QSize(), QIcon::Active);
    layerButton->setIcon(icon);
    layerButton->setPopupMode(QToolButton::InstantPopup);
    layerButton->setMenu(layerMenu);

    layerGroup = new QGroupBox(tr("Render Layer"));
    auto* column = new QVBoxLayout(layerGroup);
    auto* row = new QHBoxLayout;
    row->addWidget(layers);
    row->addWidget(layerButton);
    column->addLayout(row);
    // activated is sent only for a choice made by the user. Filling the box or setting its index
    // from code does not trigger layerActivated().
    connect(layers, &QComboBox::activated, this, &VObjectProperties::layerActivated);
    return layerGroup;
}

QGroupBox* VObjectProperties::buildRoundedEdgesBox()
{
    // The sliders hold pointers to radius and angle. Code that changes these members must call
    // updateValue() to show it, as readRoundedEdges() does, and the members must live as long as
    // the sliders.
    radiusSlider =
        new VDoubleSliderEdit(tr("Radius"), 0.0, 1.0, &radius, 0.0f, std::numeric_limits<float>::max());
    angleSlider = new VDoubleSliderEdit(tr("Minimum Edge Angle"), 30.0, 180.0, &angle, 30.0f, 180.0f);
    roundedGroup = new QGroupBox(tr("Rounded Edges"));
    auto* column = new QVBoxLayout(roundedGroup);
    column->addWidget(radiusSlider);
    column->addWidget(angleSlider);
    connect(angleSlider, &VDoubleSliderEdit::valueUpdated, this, &VObjectProperties::minEdgeAngleUpdated);
    connect(radiusSlider, &VDoubleSliderEdit::valueUpdated, this, &VObjectProperties::radiusUpdated);
    return roundedGroup;
}

// Null entries are dropped, so the other methods can use each stored pointer without a test. The
// panel does not own the nodes: before a node is deleted, a list without it has to be handed in.
// An empty list hides the source line and leaves the other widgets as they are, which is why the
// slots test for an empty selection themselves.
void VObjectProperties::setNodes(const QList<VNode*>& list)
{
    nodes.clear();
    for (VNode* node : list)
        if (node)
            nodes << node;
    sourceFile->hide();
    if (nodes.isEmpty())
        return;
    if (nodes.size() == 1)
        showOneNode(nodes.front());
    else
        showSeveralNodes();
    refreshLayers();
    updateMaterialRow();
    adjustSize();
}

void VObjectProperties::showOneNode(VNode* node)
{
    nameField->setText(QString::fromUtf8(node->name));
    nameField->show();
    nameCaption->show();
    const bool group = node->type == NodeGroup;
    selectionGroup->setTitle(group ? tr("Group") : tr("Object"));
    roundedGroup->setVisible(!group);
    if (node->type == NodeObject || node->type == NodeInstance)
        readRoundedEdges(node);
    // Only groups are asked for a source file. With a null or empty path the label stays hidden,
    // as setNodes() left it.
    const char* source = group ? node->sourceFile() : nullptr;
    if (source && *source) {
        const QFileInfo file(QString::fromUtf8(source));
        sourceFile->setText(tr("Source file: ") + file.fileName());
        sourceFile->setToolTip(QDir::toNativeSeparators(file.absoluteFilePath()));
        sourceFile->show();
    }
}

void VObjectProperties::showSeveralNodes()
{
    nameField->hide();
    nameCaption->hide();
    selectionGroup->setTitle(tr("Objects"));
    // The edge values are one object's: several nodes do not offer them.
    roundedGroup->hide();
    // The name row was hidden above and comes back only if every node is a group, object or
    // instance.
    if (!std::all_of(nodes.begin(), nodes.end(), isGroupObjectOrInstance))
        return;
    nameField->show();
    nameCaption->show();
    const QByteArray& first = nodes.front()->name;
    // A shared name is shown; differing names give an empty field. nameEditingFinished() ignores
    // an empty name for several nodes, so leaving the field untouched does not rename anything.
    const bool alike =
        std::all_of(nodes.begin(), nodes.end(), [&first](const VNode* node) { return node->name == first; });
    nameField->setText(alike ? QString::fromUtf8(first) : QString());
}

void VObjectProperties::readRoundedEdges(const VNode* node)
{
    // The defaults are set first, because without an API or with a negative mesh id nothing is
    // read and they are what the sliders show.
    radius = 0.0f;
    angle = 30.0f;
    const int id = node->meshObjectId();
    if (tvkRT_api* api = context->realtimeApi(); api && id >= 0)
        api->get_object_rounded_edges(id, &radius, &angle);
    // Lifts engine values to the lower limits of the sliders: an angle of 0 is shown as 30, and a
    // negative radius as 0.
    angle = std::max(angle, 30.0f);
    radius = std::max(radius, 0.0f);
    angleSlider->updateValue();
    radiusSlider->updateValue();
}

void VObjectProperties::minEdgeAngleUpdated()
{
    applyRoundedEdges();
}

void VObjectProperties::radiusUpdated()
{
    applyRoundedEdges();
}

// Both slider slots end here because the engine call takes radius and angle together, so a change
// to one must send the current value of the other as well.
void VObjectProperties::applyRoundedEdges()
{
    tvkRT_api* api = context->realtimeApi();
    if (!api)
        return;
    for (const VNode* node : nodes) {
        const int id = node->meshObjectId();
        if (id < 0)
            return;
        api->set_object_rounded_edges(id, radius, angle);
    }
}

void VObjectProperties::updateMaterialRow()
{
    // A set keeps each material id once, so its size tells the cases apart. Ids 4 and 4 leave one
    // entry and show the material row; 4 and 7 leave two and offer the link button instead. A
    // single negative id means no material, and the row is hidden.
    std::set<int> ids;
    for (const VNode* node : nodes)
        ids.insert(node->materialId);
    if (ids.size() <= 1) {
        // One material, or none at all: no row for "none".
        setMaterialRowVisible(!ids.empty() && *ids.begin() >= 0);
        if (!nodes.isEmpty())
            materialName->setText(QString::fromUtf8(nodes.front()->materialName()));
        linkButton->hide();
    } else {
        setMaterialRowVisible(false);
        // The tooltip names the first node's material, since that is the one linkMaterial() gives
        // to the others.
        linkButton->setToolTip(
            tr("Link objects with material: %1").arg(QString::fromUtf8(nodes.front()->materialName())));
        linkButton->show();
    }
    unlinkButton->show();
}

void VObjectProperties::setMaterialRowVisible(bool visible)
{
    materialCaption->setVisible(visible);
    materialName->setVisible(visible);
    editButton->setVisible(visible);
}

void VObjectProperties::nameEditingFinished()
{
    if (nodes.isEmpty())
        return;
    // simplified() trims the ends and reduces inner runs of white space to one blank, so "  Front
    // Door " becomes "Front Door" and a name made of blanks counts as empty.
    const QString name = nameField->text().simplified();
    if (name.isEmpty()) {
        // One node must have a name, so the user is warned and the old one is put back. For
        // several nodes an empty field is the normal sign of differing names and is no error.
        if (nodes.size() == 1) {
            VPromptService::warning(tr("Please specify a valid name for the object."), this, tr("Name"));
            nameField->setText(QString::fromUtf8(nodes.front()->name));
        }
        return;
    }
    VUndo* undo = context->undo();
    if (nodes.size() > 1 && undo)
        undo->beginGroup();
    // Each rename reaches whoever shows the nodes, which may hand this panel its nodes again.
    const QList<VNode*> renamed = nodes;
    for (VNode* node : renamed)
        renameNode(node, name);
    if (nodes.size() > 1 && undo)
        undo->endGroup();
}

void VObjectProperties::renameNode(VNode* node, const QString& name)
{
    // An unchanged name leaves no undo entry. This matters because the end of editing is also
    // reported when the field merely loses focus.
    if (QString::fromUtf8(node->name) == name)
        return;
    if (VUndo* undo = context->undo()) {
        // The undo element has to take the old name before rename() overwrites it.
        VUndo_elem* element = undo->push(UndoRename, -1, node);
        element->node = node;
        element->text = node->name;
    }
    // The tree's row follows through the scene-tree model.
    node->rename(name.toUtf8());
}

void VObjectProperties::editMaterial()
{
    // A negative id means the node has no material to edit. With several nodes selected, the first
    // one decides.
    if (nodes.isEmpty() || nodes.front()->materialId < 0)
        return;
    if (VRealtimeContext* realtime = context->realtime())
        realtime->requestEditMaterial(nodes.front()->materialId, nodes.front()->objectId);
}

void VObjectProperties::linkMaterial()
{
    if (nodes.isEmpty())
        return;
    VUndo* undo = context->undo();
    if (undo)
        undo->beginGroup();
    // The first node's material is the source, so the loop starts at the second node. Nodes with
    // materials 4, 7 and 9 are all assigned 4. If the first has no material, nothing is assigned.
    const int id = nodes.front()->materialId;
    if (nodes.size() > 1 && id >= 0)
        for (int i = 1; i < nodes.size(); ++i)
            VNode::assignMaterial(nodes[i], id);
    // Sent after the assignments, so that listeners see the materials as they are now used, and
    // inside the undo group together with them.
    if (tvkMaterial_manager* materials = context->materialManager())
        emit materials->refreshInprojectMaterialsSignal();
    if (undo)
        undo->endGroup();
    // Compares the ids again: once they agree, the link button gives way to the material row.
    updateMaterialRow();
}

void VObjectProperties::unlinkMaterial()
{
    // The first node is read further down for the tooltip, so an empty selection has to leave
    // here.
    if (nodes.isEmpty())
        return;
    VUndo* undo = context->undo();
    if (undo)
        undo->beginGroup();
    for (VNode* node : nodes)
        node->updateMixedMaterialMarks();
    if (tvkMaterial_manager* materials = context->materialManager())
        emit materials->refreshInprojectMaterialsSignal();
    if (undo)
        undo->endGroup();
    linkButton->setToolTip(
        tr("Link objects with material: %1").arg(QString::fromUtf8(nodes.front()->materialName())));
    linkButton->show();
    updateMaterialRow();
}
