// The wizard's page for the model, group or part a model animation moves.
#pragma once
#include "VAnimationWizardData.h"

#include <QWidget>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class VAnimationModelWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit VAnimationModelWidget(VAnimationWizardData* data, QWidget* parent = nullptr);

    // Rows for the nodes under parent: models always, groups and parts only withParts. A node the
    // scene tree does not list, or a deleted one, gets no row; its children take its place.
    static void addNodeItems(QTreeWidgetItem* parent, const std::vector<VNode*>& nodes, bool withParts);
    static VNode* nodeOf(const QTreeWidgetItem* item);

    QTreeWidget* modelTree() const { return tree; }

  public slots:
    void itemSelectionChanged();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void fillTree(bool withParts);

    VAnimationWizardData* data;
    QTreeWidget* tree;
    bool needsFilling = true;
    bool filledWithParts = false;
};
