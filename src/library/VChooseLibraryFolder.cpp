/*
 * Shows a library's folders as a tree and accepts a selected one after a file could be created in
 * it. The constructor fills the tree, and each row carries its folder pointer, which accept()
 * reads back. The folder last returned by folder() is kept for the whole process, so the next
 * dialog can preselect it.
 */
#include "VChooseLibraryFolder.h"

#include "VAbstractLibrary.h"
#include "VLibraryFolder.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryFile>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{
// Shared by the dialogs of all libraries. It is compared with folder pointers and not
// dereferenced, so a folder that no longer exists simply matches no row.
VLibraryFolder* remembered = nullptr;
}

VChooseLibraryFolder::VChooseLibraryFolder(VAbstractLibrary* lib, QWidget* parent, const QString& probe)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), probeFileName(probe),
      library(lib), folderTree(new QTreeWidget)
{
    setWindowTitle(QStringLiteral("Vistrel 5"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    connect(buttons, &QDialogButtonBox::accepted, this, &VChooseLibraryFolder::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VChooseLibraryFolder::reject);
    folderTree->setHeaderHidden(true);
    folderTree->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Please select a folder")));
    layout->addWidget(folderTree);
    layout->addWidget(buttons);
    for (VLibraryFolder* top : library->folders()) {
        // Skipping a top folder leaves out its whole subtree. Subfolders are added without this
        // test.
        if (top->readOnly || top->downloads)
            continue;
        QTreeWidgetItem* row = makeItem(top, nullptr);
        row->setExpanded(true);
        addSubFolders(top, row);
    }
}

QTreeWidgetItem* VChooseLibraryFolder::makeItem(VLibraryFolder* folder, QTreeWidgetItem* parent)
{
    auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(folderTree);
    row->setText(0, folder->name());
    // Stored as void*, so it must be read back as void* and then cast, as accept() does.
    row->setData(0, Qt::UserRole, QVariant::fromValue<void*>(folder));
    QIcon icon(QStringLiteral(":ui/library/material_folder.png"));
    icon.addFile(QStringLiteral(":ui/library/material_folder_open.png"), {}, QIcon::Normal, QIcon::On);
    row->setIcon(0, icon);
    // Selecting works because the item already belongs to the tree; an item without a tree ignores
    // the call.
    row->setSelected(folder == remembered);
    return row;
}

void VChooseLibraryFolder::addSubFolders(VLibraryFolder* folder, QTreeWidgetItem* parent)
{
    for (VLibraryFolder* child : folder->children())
        addSubFolders(child, makeItem(child, parent));
}

VLibraryFolder* VChooseLibraryFolder::folder()
{
    // Reading the choice is what remembers it, and a null choice replaces the earlier folder as
    // well.
    remembered = chosen;
    return chosen;
}

void VChooseLibraryFolder::showEvent(QShowEvent* event)
{
    const QList<QTreeWidgetItem*> selected = folderTree->selectedItems();
    // Brings the remembered row into view; if there is none, the first top folder is selected, so
    // OK has something to act on.
    if (!selected.isEmpty())
        folderTree->scrollToItem(selected.front());
    else if (folderTree->topLevelItemCount() > 0)
        folderTree->topLevelItem(0)->setSelected(true);
    QDialog::showEvent(event);
}

void VChooseLibraryFolder::accept()
{
    const QList<QTreeWidgetItem*> selected = folderTree->selectedItems();
    // With nothing selected the dialog still closes as accepted and sets no folder, so callers
    // must test folder() for null.
    if (selected.size() != 1) {
        QDialog::accept();
        return;
    }
    chosen = static_cast<VLibraryFolder*>(selected.front()->data(0, Qt::UserRole).value<void*>());
    // A uniquely named probe: a file of the name about to be written is never touched.
    QTemporaryFile probe(QDir(chosen->path()).filePath(probeFileName + QStringLiteral(".XXXXXX")));
    // Creating a real file tests the permissions directly. The X's are replaced by random
    // characters, so "wood.mat" might be probed as "wood.mat.a1B2c3", and the file is removed when
    // probe goes out of scope.
    if (probe.open()) {
        probe.close();
        QDialog::accept();
        return;
    }
    // The dialog stays open after the warning, so another folder can be tried.
    QMessageBox::warning(this, QStringLiteral("Vistrel 5"),
                         tr("No write permissions to %1. Please change permissions or choose another folder.")
                             .arg(QDir::toNativeSeparators(chosen->path())));
}
