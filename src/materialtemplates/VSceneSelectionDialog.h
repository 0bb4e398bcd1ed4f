// Picks the one model, group or part of the scene a material template is applied to. The pick
// is also the scene selection while the dialog shows, so the view outlines it.
#pragma once
#include <QDialog>

class QHideEvent;
class QShowEvent;
class QTreeWidget;
class VNodePickerTree;
class VContext;
class VNode;

class VSceneSelectionDialog : public QDialog
{
    Q_OBJECT

  public:
    explicit VSceneSelectionDialog(VContext* context, QWidget* parent = nullptr);

    // The node of the first selected row; null when nothing is selected.
    VNode* selectedNode() const;
    QTreeWidget* tree() const;

  public slots:
    void itemSelectionChanged();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    VContext* context;
    VNodePickerTree* nodeTree;
    bool savedNodePick;
};
