// Chooses the group the scene page moves nodes into. The scene's groups are listed under
// "Models", leaving out the nodes being moved and everything below them, so no node can go
// into its own subtree. "New Group" adds an empty group below the chosen one at once (with its
// own undo step), whether or not the dialog is then accepted.
#pragma once
#include "VNode.h"

#include <QDialog>
#include <QList>

class QPushButton;
class QTreeWidget;
class VNodePickerTree;
class tvkScene_manager;

class VAddToGroupDialog : public QDialog
{
    Q_OBJECT

  public:
    VAddToGroupDialog(QWidget* parent, const QList<VNode*>& nodesToMove, tvkScene_manager* scene);
    // Keeps the window's geometry for the next time.
    ~VAddToGroupDialog() override;

    // The chosen group (the scene page moves the nodes to its row); null when nothing is chosen.
    VNode* selectedGroup() const;
    QTreeWidget* groupTree() const;
    QPushButton* newGroupButton() const { return newGroup; }
    QPushButton* okButton() const { return ok; }

  public slots:
    void itemSelectionChanged();
    void newGroupClicked();

  signals:
    // A group was made below parent: the scene tree shows it.
    void groupAdded(VNode* parent, VNode* group);

  private:
    VNodePickerTree* tree;
    QPushButton* ok;
    QPushButton* newGroup;
};
