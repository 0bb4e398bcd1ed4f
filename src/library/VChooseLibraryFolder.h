// Asks for a writable folder of a library before a file is written into it; the choice is
// offered again the next time within the same run.
#pragma once
#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;
class VAbstractLibrary;
class VLibraryFolder;

class VChooseLibraryFolder : public QDialog
{
    Q_OBJECT

  public:
    VChooseLibraryFolder(VAbstractLibrary* library, QWidget* parent, const QString& probeFileName);
    // The chosen folder (null: none); remembered for the next dialog.
    VLibraryFolder* folder();
    QTreeWidget* tree() const { return folderTree; }

  public slots:
    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void addSubFolders(VLibraryFolder* folder, QTreeWidgetItem* parent);
    QTreeWidgetItem* makeItem(VLibraryFolder* folder, QTreeWidgetItem* parent);

    QString probeFileName;
    VAbstractLibrary* library;
    VLibraryFolder* chosen = nullptr;
    QTreeWidget* folderTree;
};
