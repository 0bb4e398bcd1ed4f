/*
 * Edits a list of library folders in a table and gives it back to the caller when the dialog is
 * accepted. The constructor copies the caller's entries into tree rows, and from then on the rows
 * are the working copy: adding, editing and removing touch only them. VEditFolder supplies the
 * values of a single row. accept() turns the rows into entries again, checks the default folder
 * and replaces the caller's list, so Cancel drops all changes, removals included.
 */
#include "VConfigureFolders.h"

#include "VEditFolder.h"
#include "VPromptService.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace
{

QToolButton* toolButton(const QString& text, const QString& tip, const char* objectName)
{
    auto* button = new QToolButton;
    button->setText(text);
    button->setToolTip(tip);
    button->setObjectName(QLatin1String(objectName));
    return button;
}

} // namespace

// The list is borrowed, not copied, and must outlive the dialog. The window flags leave a title
// bar without a close button, so the user ends the dialog with OK, Cancel or Escape.
VConfigureFolders::VConfigureFolders(VFolderList* folders, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), list(folders)
{
    setWindowTitle(tr("Configure Folders"));
    setMinimumWidth(550);

    folderTree = new QTreeWidget;
    folderTree->setColumnCount(3);
    folderTree->setHeaderLabels({tr("Folder"), tr("Read only"), tr("Default")});
    folderTree->setColumnWidth(0, 350);
    folderTree->setColumnWidth(1, 70);
    folderTree->setColumnWidth(2, 70);
    folderTree->setAlternatingRowColors(true);
    folderTree->setRootIsDecorated(false);

    QToolButton* add = toolButton(QStringLiteral("+"), tr("Add folder"), "add");
    QToolButton* remove = toolButton(QStringLiteral("-"), tr("Remove folder"), "remove");
    editButton = toolButton(tr("Edit"), tr("Edit folder"), "edit");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(folderTree, 1);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(add);
    row->addWidget(remove);
    row->addSpacing(5);
    row->addWidget(editButton);
    row->addStretch();
    layout->addLayout(row, 1);
    layout->addWidget(buttons);

    // A null list is allowed: the table starts empty and accept() has nothing to write back.
    if (list)
        for (const VFolderEntry& entry : *list)
            appendItem(entry.path, entry.readOnly, entry.isDefault);

    connect(buttons, &QDialogButtonBox::accepted, this, &VConfigureFolders::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VConfigureFolders::reject);
    connect(folderTree, &QTreeWidget::itemDoubleClicked, this, &VConfigureFolders::itemDoubleClicked);
    connect(folderTree, &QTreeWidget::itemSelectionChanged, this, &VConfigureFolders::itemSelectionChanged);
    connect(add, &QToolButton::clicked, this, &VConfigureFolders::addClicked);
    connect(remove, &QToolButton::clicked, this, &VConfigureFolders::removeClicked);
    connect(editButton, &QToolButton::clicked, this, &VConfigureFolders::editClicked);
    // Nothing is selected yet, so this first call hides the edit button.
    itemSelectionChanged();
}

// Passing the tree to the item appends it as the last row and makes the tree its owner. The flags
// are kept only as translated text, and the readers compare with tr("Yes"), so writing and reading
// must use the same words.
void VConfigureFolders::appendItem(const QString& path, bool readOnly, bool isDefault)
{
    auto* item = new QTreeWidgetItem(folderTree);
    item->setText(0, path);
    item->setText(1, readOnly ? tr("Yes") : tr("No"));
    item->setText(2, isDefault ? tr("Yes") : tr("No"));
}

void VConfigureFolders::itemSelectionChanged()
{
    editButton->setVisible(!folderTree->selectedItems().isEmpty());
}

// Takes the same way as a double click; the column 0 is only a filler, since the slot ignores it.
void VConfigureFolders::editClicked()
{
    const QList<QTreeWidgetItem*> selected = folderTree->selectedItems();
    if (!selected.isEmpty())
        itemDoubleClicked(selected.first(), 0);
}

void VConfigureFolders::itemDoubleClicked(QTreeWidgetItem* item, int)
{
    if (!item)
        return;
    VEditFolder edit(item->text(0), item->text(1) == tr("Yes"), item->text(2) == tr("Yes"), this);
    if (edit.exec() != QDialog::Accepted)
        return;
    // The row is rewritten in place, so the folder keeps its position in the list. Two default
    // folders may exist for the moment; accept() checks that for the whole table.
    item->setText(0, edit.path());
    item->setText(1, edit.readOnly() ? tr("Yes") : tr("No"));
    item->setText(2, edit.isDefault() ? tr("Yes") : tr("No"));
}

void VConfigureFolders::addClicked()
{
    VEditFolder edit(QString(), false, false, this);
    edit.setWindowTitle(tr("Add Folder"));
    if (edit.exec() != QDialog::Accepted)
        return;
    // VEditFolder refuses only a blank path, so whether the folder exists is tested here. If it
    // does not, the entry is dropped and the user has to start again with "+". Editing an existing
    // row makes no such test.
    if (!QDir(edit.path()).exists()) {
        VPromptService::warning(tr("The folder could not be found."), this, tr("Folder"));
        return;
    }
    appendItem(edit.path(), edit.readOnly(), edit.isDefault());
}

void VConfigureFolders::removeClicked()
{
    const QList<QTreeWidgetItem*> selected = folderTree->selectedItems();
    if (selected.isEmpty())
        return;
    const auto answer = VPromptService::question(tr("Are you sure you want to remove the folder?"),
                                                 VPromptService::Yes | VPromptService::No, VPromptService::No,
                                                 this, tr("Remove Folder"));
    // Deleting the item also takes its row out of the tree; the caller's list still has the entry
    // until OK.
    if (answer == VPromptService::Yes)
        delete selected.first();
}

// Counts the default folders while it rebuilds the list in row order. With "Yes" in the Default
// column of rows 1 and 3 the count is 2, and the dialog warns and stays open. An empty table
// counts 0 and is refused as well, so OK cannot produce an empty list.
void VConfigureFolders::accept()
{
    VFolderList entries;
    int defaults = 0;
    for (int i = 0; i < folderTree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = folderTree->topLevelItem(i);
        VFolderEntry entry{item->text(0), item->text(1) == tr("Yes"), item->text(2) == tr("Yes")};
        defaults += entry.isDefault ? 1 : 0;
        entries.append(entry);
    }
    if (defaults == 0) {
        VPromptService::warning(tr("Please select one folder to be the default folder."), this,
                                tr("Default Folder"));
        return;
    }
    if (defaults > 1) {
        VPromptService::warning(tr("Only one folder can be default."), this, tr("Default Folder"));
        return;
    }
    // Reached only after both checks, so a refused OK leaves the caller's list as it was.
    if (list)
        *list = entries;
    QDialog::accept();
}
