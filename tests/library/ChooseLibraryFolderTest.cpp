// The library folder chooser: which folders it offers, the remembered choice, and the write
// probe that never touches a file of the name about to be written.
#include "LibraryTestSupport.h"
#include "VChooseLibraryFolder.h"
#include "VLibraryFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

namespace
{

QStringList rowNames(QTreeWidget* tree)
{
    QStringList names;
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows.append(tree->topLevelItem(i));
    while (!rows.isEmpty()) {
        QTreeWidgetItem* row = rows.takeFirst();
        names.append(row->text(0));
        for (int i = 0; i < row->childCount(); ++i)
            rows.insert(i, row->child(i));
    }
    return names;
}

TEST(ChooseLibraryFolder, OffersWritableFoldersAndRemembersTheChoice)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* sub : {"Mine/Metal", "Shared", "Downloads"})
        QDir().mkpath(root + "/" + sub);
    VLibraryFolder mine(root + "/Mine", false, false, false);
    auto* metal = new VLibraryFolder(root + "/Mine/Metal", &mine);
    VLibraryFolder shared(root + "/Shared", true, true, false);
    TestLibrary library({&mine, &shared});
    library.setRootFolder(new VLibraryFolder(root + "/Downloads", false, false, true));
    writeFile(root + "/Mine/Metal/steel.mtl", "the user's steel");

    {
        VChooseLibraryFolder chooser(&library, nullptr, "steel.mtl");
        EXPECT_EQ(rowNames(chooser.tree()), (QStringList{"Mine", "Metal"}));
        chooser.tree()->clearSelection();
        chooser.tree()->topLevelItem(0)->child(0)->setSelected(true);
        chooser.accept();
        EXPECT_EQ(chooser.result(), QDialog::Accepted);
        EXPECT_EQ(chooser.folder(), metal);
    }
    // The probe left the file of that name as it was, and nothing beside it.
    EXPECT_EQ(readFile(root + "/Mine/Metal/steel.mtl"), "the user's steel");
    EXPECT_EQ(QDir(root + "/Mine/Metal").entryList(QDir::Files), QStringList{"steel.mtl"});

    VChooseLibraryFolder again(&library, nullptr, "iron.mtl");
    const QList<QTreeWidgetItem*> selected = again.tree()->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front()->text(0), "Metal");
}

TEST(ChooseLibraryFolder, AFolderThatCannotTakeFilesKeepsTheDialogOpen)
{
    QTemporaryDir dir;
    // A folder whose directory is gone: nothing can be written there, whoever runs the test.
    VLibraryFolder gone(dir.path() + "/Gone", false, false, false);
    TestLibrary library({&gone});
    VChooseLibraryFolder chooser(&library, nullptr, "steel.mtl");
    chooser.tree()->topLevelItem(0)->setSelected(true);
    // The refusal is a message box; it is closed as soon as it shows.
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget))
                box->accept();
    });
    chooser.accept();
    EXPECT_NE(chooser.result(), QDialog::Accepted);
}

} // namespace
