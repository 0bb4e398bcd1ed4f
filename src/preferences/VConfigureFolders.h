// Edits a library folder list: add, remove and edit entries; OK only with exactly one
// default folder, and only then is the caller's list replaced.
#pragma once
#include "VFolderEntry.h"

#include <QDialog>

class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class VConfigureFolders : public QDialog
{
    Q_OBJECT

  public:
    VConfigureFolders(VFolderList* list, QWidget* parent = nullptr);

    QTreeWidget* tree() const { return folderTree; }

  public slots:
    void accept() override;
    void itemDoubleClicked(QTreeWidgetItem* item, int column);
    void itemSelectionChanged();
    void editClicked();
    void addClicked();
    void removeClicked();

  private:
    void appendItem(const QString& path, bool readOnly, bool isDefault);

    VFolderList* list;
    QTreeWidget* folderTree = nullptr;
    QToolButton* editButton = nullptr;
};
