#include "VSceneSelectionDialog.h"

#include "VContext.h"
#include "VNode.h"
#include "VSelection.h"
#include "tvkScene_manager.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

const char* iconOf(int displayKind)
{
    switch (displayKind) {
    case DisplayModel:
        return ":/ui/project/model.png";
    case DisplayGroup:
        return ":/ui/project/group.png";
    case DisplayPart:
        return ":/ui/project/geometry.png";
    default:
        return nullptr;
    }
}

QTreeWidgetItem* nodeItem(QTreeWidgetItem* parent, VNode* node, const QString& text, const char* icon)
{
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(node)));
    item->setIcon(0, QIcon(QString::fromLatin1(icon)));
    return item;
}

} // namespace

VSceneSelectionDialog::VSceneSelectionDialog(VContext* context, QWidget* parent)
    : QDialog(parent), context(context), nodeTree(new QTreeWidget(this)),
      savedNodePick(context && context->nodePicking())
{
    setWindowTitle(tr("Apply Template to Selection"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    auto* label = new QLabel(tr("Select Model or Parts to Apply Material Template"), this);
    label->setWordWrap(true);
    nodeTree->setMinimumWidth(200);
    nodeTree->setColumnCount(1);
    nodeTree->header()->hide();
    nodeTree->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(nodeTree);
    layout->addWidget(buttons);

    tvkScene_manager* scene = context ? context->sceneManager() : nullptr;
    if (scene && !scene->top_nodes().empty()) {
        VNode* root = scene->top_nodes().front();
        auto* top = new QTreeWidgetItem(nodeTree);
        top->setText(0, tr("Models"));
        top->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(root)));
        top->setIcon(0, QIcon(QStringLiteral(":/ui/project/models.png")));
        addNodeItems(top, root->children);
        top->setExpanded(true);
    }
    connect(nodeTree, &QTreeWidget::itemSelectionChanged, this, &VSceneSelectionDialog::itemSelectionChanged);
}

void VSceneSelectionDialog::addNodeItems(QTreeWidgetItem* parent, const std::vector<VNode*>& nodes)
{
    for (VNode* node : nodes) {
        if (!node->shown || node->deleted) {
            addNodeItems(parent, node->children);
            continue;
        }
        const char* icon = iconOf(node->displayKind());
        if (!icon)
            continue;
        addNodeItems(nodeItem(parent, node, QString::fromUtf8(node->name), icon), node->children);
    }
}

VNode* VSceneSelectionDialog::selectedNode() const
{
    const QList<QTreeWidgetItem*> selected = nodeTree->selectedItems();
    return selected.isEmpty() ? nullptr
                              : static_cast<VNode*>(selected.front()->data(0, Qt::UserRole).value<void*>());
}

void VSceneSelectionDialog::itemSelectionChanged()
{
    VSelection* selection = context ? context->selection() : nullptr;
    if (!selection)
        return;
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
