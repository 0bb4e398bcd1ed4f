// The wizard's page for the model, group or part a model animation moves.
#pragma once
#include "VAnimationWizardData.h"

#include <QWidget>

class QTreeWidget;
class VNodePickerTree;

class VAnimationModelWidget : public QWidget
{
    Q_OBJECT

  public:
    explicit VAnimationModelWidget(VAnimationWizardData* data, QWidget* parent = nullptr);

    QTreeWidget* modelTree() const;

  public slots:
    void itemSelectionChanged();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // Rows for models always, for groups and parts only withParts.
    void fillTree(bool withParts);

    VAnimationWizardData* data;
    VNodePickerTree* tree;
    bool needsFilling = true;
    bool filledWithParts = false;
};
