/*
 * Shows the scene tree and keeps the scene selection equal to the row picked in it. Node picking
 * in the context is switched on while the dialog is visible and put back when it hides, whichever
 * way it is closed. The constructor fills the tree, and each later change of row goes through
 * itemSelectionChanged into the context's selection. With a null context the tree is filled from a
 * null model and the other steps are skipped.
 */
#include "VSceneSelectionDialog.h"

#include "VContext.h"
#include "VNode.h"
#include "VNodePickerTree.h"
#include "VSceneTreeModel.h"
#include "VSelection.h"
#include "tvkScene_manager.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

// The picking state is read once, here, and not at each show, so hideEvent puts back the state
// from before construction.
VSceneSelectionDialog::VSceneSelectionDialog(VContext* context, QWidget* parent)
    : QDialog(parent), context(context), nodeTree(new VNodePickerTree(this)),
      savedNodePick(context && context->nodePicking())
{
    setWindowTitle(tr("Apply Template to Selection"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    auto* label = new QLabel(tr("Select Model or Parts to Apply Material Template"), this);
    label->setWordWrap(true);
    nodeTree->setMinimumWidth(200);
    nodeTree->header()->hide();
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(nodeTree);
    layout->addWidget(buttons);

    // Models, groups and parts; nothing below another kind of node.
    const auto offer = [](const QModelIndex& node) {
        return VNodePickerTree::isElement(node) ? VNodePickerTree::Offer::Row : VNodePickerTree::Offer::Skip;
    };
    tvkScene_manager* scene = context ? context->sceneManager() : nullptr;
    nodeTree->fillUnderModels(scene ? scene->tree_model() : nullptr, tr("Models"),
                              QIcon(QStringLiteral(":/ui/project/models.png")), offer);
    // Connected after the fill, so that building the rows cannot alter the scene selection.
    connect(nodeTree, &QTreeWidget::itemSelectionChanged, this, &VSceneSelectionDialog::itemSelectionChanged);
}

QTreeWidget* VSceneSelectionDialog::tree() const
{
    return nodeTree;
}

VNode* VSceneSelectionDialog::selectedNode() const
{
    return nodeTree->selectedNode();
}

void VSceneSelectionDialog::itemSelectionChanged()
{
    VSelection* selection = context ? context->selection() : nullptr;
    if (!selection)
        return;
    // Cleared before the pick is added, so that an earlier pick does not stay selected beside it;
    // with no row selected nothing is added.
    selection->clear(true);
    if (VNode* node = selectedNode())
        selection->add(node, true);
}

void VSceneSelectionDialog::showEvent(QShowEvent* event)
{
    if (context)
        context->setNodePicking(true);
    QDialog::showEvent(event);
}

void VSceneSelectionDialog::hideEvent(QHideEvent* event)
{
    if (context)
        context->setNodePicking(savedNodePick);
    QDialog::hideEvent(event);
}
