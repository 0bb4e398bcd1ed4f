/*
 * Lets the user pick a group from a tree of the scene's groups, or create a new one below the
 * selected row. The constructor fills the tree once, leaving out the nodes to be moved; from then
 * on the selection decides whether OK and New Group are enabled. The dialog moves nothing itself:
 * the caller reads selectedGroup(), and groupAdded tells listeners about each group created here.
 */
#include "VAddToGroupDialog.h"

#include "VNode.h"
#include "VNodePickerTree.h"
#include "VPromptService.h"
#include "VSceneTreeModel.h"
#include "tvkScene_manager.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace
{

const char* const kAddToGroupGeometryKey = "VAddToGroupDialog.geometry";

const char* const kTreeStyle =
    "QTreeView::branch:has-siblings:!adjoins-item { border-image: url(:ui/vline.png) 0; }"
    "QTreeView::branch:has-siblings:adjoins-item { border-image: url(:ui/branch-more.png) 0; }"
    "QTreeView::branch:!has-children:!has-siblings:adjoins-item { border-image: url(:ui/branch-end.png) 0; }"
    "QTreeView::branch:has-children:!has-siblings:closed, QTreeView::branch:closed:has-children:has-siblings "
    "{ border-image: none; image: url(:ui/branch-closed.png) 0; }"
    "QTreeView::branch:open:has-children:!has-siblings, QTreeView::branch:open:has-children:has-siblings "
    "{ border-image: none; image: url(:ui/branch-open.png) 0; }"
    "QTreeView::item:selected { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #b0c9f1, "
    "stop: 1 #7f9ed1); color: white; }";

} // namespace

VAddToGroupDialog::VAddToGroupDialog(QWidget* parent, const QList<VNode*>& nodesToMove,
                                     tvkScene_manager* scene)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint),
      tree(new VNodePickerTree), ok(nullptr), newGroup(new QPushButton(tr("New Group")))
{
    setWindowTitle(tr("Add to Group"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    ok = buttons->button(QDialogButtonBox::Ok);
    tree->setHeaderLabels({tr("Group")});
    tree->setAlternatingRowColors(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setStyleSheet(QLatin1String(kTreeStyle));
    auto* row = new QHBoxLayout;
    row->addWidget(newGroup);
    row->addStretch();
    row->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree);
    layout->addLayout(row);
    connect(newGroup, &QPushButton::clicked, this, &VAddToGroupDialog::newGroupClicked);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Fails on an empty or unusable value, as on the first run, and then the default size applies.
    if (!restoreGeometry(QSettings().value(QLatin1String(kAddToGroupGeometryKey)).toByteArray()))
        resize(350, 700);

    // Groups only; the nodes being moved and everything below them are left out.
    tree->leaveOut(nodesToMove);
    // Decides for each node whether it gets a row of its own; only nodes of type NodeGroup do.
    const auto offer = [](const QModelIndex& node) {
        const bool group = node.data(VSceneTreeModel::NodeTypeRole).toInt() == NodeGroup;
        return group ? VNodePickerTree::Offer::Row : VNodePickerTree::Offer::Through;
    };
    // Uses the exclusions set just before, so leaveOut() must come first. The result is the top
    // row, or null when there is none to select.
    QTreeWidgetItem* models = tree->fillUnderModels(scene ? scene->tree_model() : nullptr, tr("Models"),
                                                    QIcon(QStringLiteral(":/ui/project/model.png")), offer);

    // Connected before the top row is selected below: that selection then reaches the handler and
    // enables both buttons. With no top row they stay disabled.
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &VAddToGroupDialog::itemSelectionChanged);
    newGroup->setEnabled(false);
    ok->setEnabled(false);
    if (models)
        models->setSelected(true);
}

VAddToGroupDialog::~VAddToGroupDialog()
{
    // Stored however the dialog was closed.
    QSettings().setValue(QLatin1String(kAddToGroupGeometryKey), saveGeometry());
}

QTreeWidget* VAddToGroupDialog::groupTree() const
{
    return tree;
}

VNode* VAddToGroupDialog::selectedGroup() const
{
    return tree->selectedNode();
}

// Both buttons need a selected row: OK for the target, New Group for the parent.
void VAddToGroupDialog::itemSelectionChanged()
{
    const bool chosen = !tree->selectedItems().isEmpty();
    ok->setEnabled(chosen);
    newGroup->setEnabled(chosen);
}

void VAddToGroupDialog::newGroupClicked()
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    // Null when no node is selected; the return below then also keeps selected.front() from being
    // called on an empty list.
    VNode* parentNode = tree->selectedNode();
    if (!parentNode)
        return;
    VPromptService::TextRequest request;
    request.title = tr("New Group");
    request.label = tr("Group name") + QLatin1Char(':');
    // No value means the prompt was cancelled. A name of blanks only, such as three spaces,
    // simplifies to an empty string and is turned down too.
    const std::optional<QString> name = VPromptService::current().askText(request, this);
    if (!name || name->simplified().isEmpty())
        return;
    // The group is added to the node right away, not when OK is pressed.
    VNode* group = parentNode->addGroup(name->toUtf8());
    if (!group)
        return;
    emit groupAdded(parentNode, group);
    // The tree is not filled again, so the new group's row is added by hand under the row that was
    // selected.
    QTreeWidgetItem* item =
        tree->addNodeRow(selected.front(), group, *name, QIcon(QStringLiteral(":/ui/project/group.png")));
    selected.front()->setExpanded(true);
    // Clearing disables both buttons for a moment and selecting the new row enables them again. OK
    // now means the new group, and another New Group would go inside it.
    tree->clearSelection();
    item->setSelected(true);
}
