#include "VAnimationModelWidget.h"

#include "VAnimationWizard.h"
#include "VContext.h"
#include "VNode.h"
#include "VSelection.h"
#include "tvkScene_manager.h"

#include <QIcon>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

QTreeWidgetItem* nodeItem(QTreeWidgetItem* parent, VNode* node, const char* icon)
{
    auto* item = new QTreeWidgetItem(parent, {QString::fromUtf8(node->name)});
    item->setIcon(0, QIcon(QString::fromLatin1(icon)));
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(node)));
    return item;
}

} // namespace

VAnimationModelWidget::VAnimationModelWidget(VAnimationWizardData* data, QWidget* parent)
    : QWidget(parent), data(data), tree(new QTreeWidget)
{
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Select the models that you want the animation to be applied to"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setMinimumHeight(200);
    layout->addWidget(tree);
    layout->addStretch();
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &VAnimationModelWidget::itemSelectionChanged);
}

VNode* VAnimationModelWidget::nodeOf(const QTreeWidgetItem* item)
{
    return item ? static_cast<VNode*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

void VAnimationModelWidget::addNodeItems(QTreeWidgetItem* parent, const std::vector<VNode*>& nodes,
                                         bool withParts)
{
    for (VNode* node : nodes) {
        if (!node->shown || node->deleted) {
            addNodeItems(parent, node->children, withParts);
            continue;
        }
        const int kind = node->displayKind();
        QTreeWidgetItem* item = nullptr;
        if (kind == DisplayModel)
            item = nodeItem(parent, node, ":/ui/project/model.png");
        else if (withParts && kind == DisplayGroup)
            item = nodeItem(parent, node, ":/ui/project/group.png");
        else if (withParts && kind == DisplayPart)
            item = nodeItem(parent, node, ":/ui/project/geometry.png");
        if (item)
            addNodeItems(item, node->children, withParts);
    }
}

void VAnimationModelWidget::fillTree(bool withParts)
{
    tree->clear();
    filledWithParts = withParts;
    tvkScene_manager* manager = data && data->context ? data->context->sceneManager() : nullptr;
    if (!manager || manager->top_nodes().empty())
        return;
    VNode* root = manager->top_nodes().front();
    auto* rootItem = new QTreeWidgetItem(tree, {tr("Models")});
    rootItem->setIcon(0, QIcon(QStringLiteral(":/ui/project/models.png")));
    rootItem->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(root)));
    addNodeItems(rootItem, root->children, withParts);
    rootItem->setExpanded(true);
}

void VAnimationModelWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!data || !data->wizard)
        return;
    // The turntable turns whole models; the other kinds move groups and parts too. A tree filled
    // for the other sort is filled again, so it never offers what the kind cannot animate.
    const bool withParts = data->kind != 0;
    if (needsFilling || withParts != filledWithParts) {
        fillTree(withParts);
        needsFilling = false;
    }
    itemSelectionChanged();
    data->wizard->setNextIsFinish(false);
    data->wizard->setBackVisible(true);
    data->wizard->setHeading(tr("Select Model to Animate"));
    if (data->context)
        data->context->setNodePicking(true);
}

void VAnimationModelWidget::hideEvent(QHideEvent* event)
{
    if (data && data->context)
        data->context->setNodePicking(false);
    QWidget::hideEvent(event);
}

void VAnimationModelWidget::itemSelectionChanged()
{
    if (!data)
        return;
    const bool selected = !tree->selectedItems().isEmpty();
    if (data->wizard)
        data->wizard->setNextEnabled(selected);
    QTreeWidgetItem* current = selected ? tree->currentItem() : nullptr;
    if (!current) {
        data->target = nullptr;
        return;
    }
    data->target = nodeOf(current);
    if (VSelection* selection = data->context ? data->context->selection() : nullptr) {
        selection->clear(false);
        selection->add(data->target, false);
    }
    if (data->context)
        data->context->restartFramePoll(5, false);
}
