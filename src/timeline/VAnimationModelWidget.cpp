/*
 * Offers the scene's models, and for some animation kinds their groups and parts, in a tree on a
 * wizard page. The picked node becomes the target in the shared wizard data and also the scene's
 * selection. Showing the page fills the tree if needed, brings target and Next button up to date
 * and turns node picking on; hiding it turns picking off again.
 */
#include "VAnimationModelWidget.h"

#include "VAnimationWizard.h"
#include "VContext.h"
#include "VNode.h"
#include "VNodePickerTree.h"
#include "VSceneTreeModel.h"
#include "VSelection.h"
#include "tvkScene_manager.h"

#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

VAnimationModelWidget::VAnimationModelWidget(VAnimationWizardData* data, QWidget* parent)
    : QWidget(parent), data(data), tree(new VNodePickerTree)
{
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Select the models that you want the animation to be applied to"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    tree->setHeaderHidden(true);
    tree->setMinimumHeight(200);
    layout->addWidget(tree);
    layout->addStretch();
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &VAnimationModelWidget::itemSelectionChanged);
}

QTreeWidget* VAnimationModelWidget::modelTree() const
{
    return tree;
}

void VAnimationModelWidget::fillTree(bool withParts)
{
    // Remembered so that showEvent can tell whether the tree still suits the kind: filled for kind
    // 0 it holds models only, and a change to kind 1 makes the two flags differ.
    filledWithParts = withParts;
    tvkScene_manager* manager = data && data->context ? data->context->sceneManager() : nullptr;
    // Decides row by row: models are always listed, groups and parts only withParts, and anything
    // else is skipped.
    const auto offer = [withParts](const QModelIndex& node) {
        const int kind = VNodePickerTree::displayKind(node);
        const bool listed =
            kind == DisplayModel || (withParts && (kind == DisplayGroup || kind == DisplayPart));
        return listed ? VNodePickerTree::Offer::Row : VNodePickerTree::Offer::Skip;
    };
    tree->fillUnderModels(manager ? manager->tree_model() : nullptr, tr("Models"),
                          QIcon(QStringLiteral(":/ui/project/models.png")), offer);
}

void VAnimationModelWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!data || !data->wizard)
        return;
    // The turntable turns whole models; the other kinds move groups and parts too. A tree filled
    // for the other sort is filled again, so it never offers what the kind cannot animate.
    const bool withParts = data->kind != 0;
    // needsFilling covers the first show: for kind 0 both flags are false, so comparing them alone
    // would leave the tree empty.
    if (needsFilling || withParts != filledWithParts) {
        fillTree(withParts);
        needsFilling = false;
    }
    // Called by hand because showing the page changes no selection and so sends no signal; the
    // Next button may still be as another page left it.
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
    // The current item can remain after its selection is gone, so it counts only while something
    // is selected. Otherwise the target is cleared.
    QTreeWidgetItem* current = selected ? tree->currentItem() : nullptr;
    if (!current) {
        data->target = nullptr;
        return;
    }
    data->target = VNodePickerTree::nodeOf(current);
    if (VSelection* selection = data->context ? data->context->selection() : nullptr) {
        selection->clear(false);
        selection->add(data->target, false);
    }
    if (data->context)
        data->context->restartFramePoll(5, false);
}
