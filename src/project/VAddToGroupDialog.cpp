#include "VAddToGroupDialog.h"

#include "VNode.h"
#include "VPromptService.h"
#include "tvkScene_manager.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

const char* const kGeometryKey = "VAddToGroupDialog.geometry";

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

QTreeWidgetItem* makeItem(QTreeWidgetItem* parent, const QString& text, VNode* node, const char* icon)
{
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(node)));
    item->setIcon(0, QIcon(QString::fromLatin1(icon)));
    return item;
}

} // namespace

VAddToGroupDialog::VAddToGroupDialog(QWidget* parent, const QList<VNode*>& nodesToMove,
                                     tvkScene_manager* scene)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint),
      tree(new QTreeWidget), ok(nullptr), newGroup(new QPushButton(tr("New Group")))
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

    if (!restoreGeometry(QSettings().value(QLatin1String(kGeometryKey)).toByteArray()))
        resize(350, 700);

    VNode* root = scene && !scene->top_nodes().empty() ? scene->top_nodes().front() : nullptr;
    auto* models = new QTreeWidgetItem(tree);
    models->setText(0, tr("Models"));
    models->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(root)));
    models->setIcon(0, QIcon(QStringLiteral(":/ui/project/model.png")));
    if (root)
        for (VNode* child : root->children)
            addGroupItems(models, child, nodesToMove);
    models->setExpanded(true);

    connect(tree, &QTreeWidget::itemSelectionChanged, this, &VAddToGroupDialog::itemSelectionChanged);
    newGroup->setEnabled(false);
    ok->setEnabled(false);
    models->setSelected(true);
}

VAddToGroupDialog::~VAddToGroupDialog()
{
    QSettings().setValue(QLatin1String(kGeometryKey), saveGeometry());
}

VNode* VAddToGroupDialog::nodeOf(const QTreeWidgetItem* item)
{
    return item ? static_cast<VNode*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

void VAddToGroupDialog::addGroupItems(QTreeWidgetItem* parentItem, VNode* node,
                                      const QList<VNode*>& nodesToMove)
{
    if (!node || nodesToMove.contains(node))
        return;
    QTreeWidgetItem* under = parentItem;
    if (node->shown && !node->deleted && node->type == NodeGroup)
        under = makeItem(parentItem, QString::fromUtf8(node->name), node, ":/ui/project/group.png");
    for (VNode* child : node->children)
        addGroupItems(under, child, nodesToMove);
}

VNode* VAddToGroupDialog::selectedGroup() const
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : nodeOf(selected.front());
}

void VAddToGroupDialog::itemSelectionChanged()
{
    const bool chosen = !tree->selectedItems().isEmpty();
    ok->setEnabled(chosen);
    newGroup->setEnabled(chosen);
}

void VAddToGroupDialog::newGroupClicked()
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    VNode* parentNode = selected.isEmpty() ? nullptr : nodeOf(selected.front());
    if (!parentNode)
        return;
    VPromptService::TextRequest request;
    request.title = tr("New Group");
    request.label = tr("Group name") + QLatin1Char(':');
    const std::optional<QString> name = VPromptService::current().askText(request, this);
    if (!name || name->simplified().isEmpty())
        return;
    VNode* group = parentNode->addGroup(name->toUtf8());
    if (!group)
        return;
    emit groupAdded(parentNode, group);
    QTreeWidgetItem* item = makeItem(selected.front(), *name, group, ":/ui/project/group.png");
    selected.front()->setExpanded(true);
    tree->clearSelection();
    item->setSelected(true);
}
