/*
 * Tests the two dialogs that maintain a folder list: one shows the list as a tree, the other edits
 * a single entry. The list dialog works on its tree and writes back to the caller's list only when
 * it is accepted with exactly one default folder. The entry dialog ties its read-only and default
 * boxes to each other and to a writability check, which the tests replace with a function of their
 * own. Warnings, questions and file choosers go through scripted prompts, whose log is compared as
 * text.
 */
#include "PreferencesTestSupport.h"
#include "VConfigureFolders.h"
#include "VEditFolder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace
{

class FolderDialogs : public PreferencesTest
{
  protected:
    static QCheckBox* box(QWidget* dialog, const char* name) { return dialog->findChild<QCheckBox*>(name); }
    // The columns are path, read-only and default, the same order as the fields of a list entry.
    static QStringList row(QTreeWidget* tree, int index)
    {
        QTreeWidgetItem* item = tree->topLevelItem(index);
        return {item->text(0), item->text(1), item->text(2)};
    }
};

TEST_F(FolderDialogs, OkNeedsExactlyOneDefault)
{
    struct Case {
        VFolderList list;
        const char* refusal;
    };
    // Covers no default at all, with an empty list and with one entry, and then two defaults. Each
    // has to be refused with its own message.
    const Case cases[] = {
        {{}, "warning: Default Folder: Please select one folder to be the default folder."},
        {{{"/a", false, false}},
         "warning: Default Folder: Please select one folder to be the default folder."},
        {{{"/a", false, true}, {"/b", false, true}},
         "warning: Default Folder: Only one folder can be default."},
    };
    for (const Case& c : cases) {
        // The prompts are shared by all cases, so the log is emptied to leave just the current
        // refusal in it.
        prompts.log.clear();
        VFolderList list = c.list;
        VConfigureFolders dialog(&list);
        dialog.accept();
        EXPECT_EQ(prompts.log, QStringList{c.refusal});
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // A refused OK must leave the caller's list as it was.
        EXPECT_EQ(list, c.list);
    }
}

TEST_F(FolderDialogs, TreeShowsTheListAndOkReplacesIt)
{
    VFolderList list = {{"/a", true, false}, {"/b", false, true}};
    VConfigureFolders dialog(&list);
    ASSERT_EQ(dialog.tree()->topLevelItemCount(), 2);
    EXPECT_EQ(row(dialog.tree(), 0), (QStringList{"/a", "Yes", "No"}));
    EXPECT_EQ(row(dialog.tree(), 1), (QStringList{"/b", "No", "Yes"}));
    // The dialog is never shown here, so isVisible would be false in any case; isVisibleTo tells
    // whether the button would appear along with the dialog. It does so once an item is selected.
    EXPECT_FALSE(dialog.findChild<QToolButton*>("edit")->isVisibleTo(&dialog));
    dialog.tree()->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(dialog.findChild<QToolButton*>("edit")->isVisibleTo(&dialog));

    // The answer has to be queued before the click, since the question is asked inside
    // removeClicked.
    prompts.answers = {VPromptService::Yes};
    dialog.removeClicked();
    EXPECT_EQ(prompts.log,
              QStringList{"question: Remove Folder: Are you sure you want to remove the folder?"});
    // Removing /a leaves /b as the single default, so OK is accepted and the list is replaced.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(list, (VFolderList{{"/b", false, true}}));
}

TEST_F(FolderDialogs, CancelLeavesTheListAlone)
{
    VFolderList list = {{"/a", false, true}};
    VConfigureFolders dialog(&list);
    // Changes the tree directly, so there is a pending change for the cancel to discard.
    dialog.tree()->topLevelItem(0)->setText(0, "/changed");
    dialog.reject();
    EXPECT_EQ(list, (VFolderList{{"/a", false, true}}));
}

TEST_F(FolderDialogs, AddingAMissingFolderAddsNothing)
{
    VFolderList list = {{"/a", false, true}};
    VConfigureFolders dialog(&list);
    const QString missing = path("missing");
    // The handler is set up before addClicked, because that call does not return until the modal
    // dialog is closed. It captures the path by value.
    whenModalShows([missing](QWidget* edit) {
        EXPECT_EQ(edit->windowTitle(), "Add Folder");
        edit->findChild<QLineEdit*>("path")->setText(missing);
        static_cast<QDialog*>(edit)->accept();
    });
    dialog.addClicked();
    EXPECT_EQ(dialog.tree()->topLevelItemCount(), 1);
    EXPECT_EQ(prompts.log, QStringList{"warning: Folder: The folder could not be found."});
}

// The add dialog starts on an empty path, which nobody can write to: the new folder enters
// read-only and not default, whatever the boxes said.
TEST_F(FolderDialogs, AnAddedFolderEntersReadOnly)
{
    // This probe refuses just the empty path, so the boxes are locked when the dialog opens,
    // although the folder entered later would pass.
    VEditFolder::setWritabilityProbe([](const QString& folderPath) { return !folderPath.isEmpty(); });
    VFolderList list = {{"/a", false, true}};
    VConfigureFolders dialog(&list);
    const QString existing = folder("there");
    whenModalShows([existing](QWidget* edit) {
        EXPECT_TRUE(box(edit, "readOnly")->isChecked());
        EXPECT_FALSE(box(edit, "readOnly")->isEnabled());
        EXPECT_FALSE(box(edit, "default")->isEnabled());
        // Setting the text does not run the writability check again. The new row therefore still
        // says read-only, though the probe would accept this path.
        edit->findChild<QLineEdit*>("path")->setText(existing);
        static_cast<QDialog*>(edit)->accept();
    });
    dialog.addClicked();
    ASSERT_EQ(dialog.tree()->topLevelItemCount(), 2);
    EXPECT_EQ(row(dialog.tree(), 1), (QStringList{existing, "Yes", "No"}));
}

TEST_F(FolderDialogs, EditingAnItemWritesTheDialogsValuesBack)
{
    VFolderList list = {{"/a", false, true}, {"/b", true, false}};
    VConfigureFolders dialog(&list);
    whenModalShows([](QWidget* edit) {
        EXPECT_EQ(edit->findChild<QLineEdit*>("path")->text(), "/b");
        EXPECT_TRUE(box(edit, "readOnly")->isChecked());
        edit->findChild<QLineEdit*>("path")->setText("/nowhere");
        static_cast<QDialog*>(edit)->accept();
    });
    // A double click in any column edits the whole item; here it lands on column 2 of the second
    // row. The new path is written to that row, and its read-only state is kept.
    dialog.itemDoubleClicked(dialog.tree()->topLevelItem(1), 2);
    EXPECT_EQ(row(dialog.tree(), 1), (QStringList{"/nowhere", "Yes", "No"}));
}

TEST_F(FolderDialogs, AFolderWithoutWriteAccessIsLockedReadOnlyAndNotDefault)
{
    VEditFolder::setWritabilityProbe([](const QString&) { return false; });
    // The entry asks for writable and default, and the failed check overrides both values as well
    // as locking the boxes.
    VEditFolder edit("/locked", false, true);
    EXPECT_TRUE(box(&edit, "readOnly")->isChecked());
    EXPECT_FALSE(box(&edit, "readOnly")->isEnabled());
    EXPECT_FALSE(box(&edit, "default")->isChecked());
    EXPECT_FALSE(box(&edit, "default")->isEnabled());
}

// A browse tests the new folder and sets both boxes from the answer.
TEST_F(FolderDialogs, BrowsingToAWritableFolderUnlocksTheBoxes)
{
    const QString writable = folder("w");
    // Accepts one path only, so /locked starts out locked and the boxes can open up only after
    // browsing to the other folder.
    VEditFolder::setWritabilityProbe([writable](const QString& p) { return p == writable; });
    VEditFolder edit("/locked", false, false);
    ASSERT_FALSE(box(&edit, "default")->isEnabled());
    // A cancelled chooser must leave the lock in place; the second browse then returns the
    // writable folder.
    prompts.files = {QStringList{}};
    edit.editClicked();
    EXPECT_FALSE(box(&edit, "default")->isEnabled());
    prompts.files = {QStringList{writable}};
    edit.editClicked();
    EXPECT_EQ(edit.path(), writable);
    EXPECT_TRUE(box(&edit, "default")->isEnabled());
    EXPECT_TRUE(box(&edit, "readOnly")->isEnabled());
    EXPECT_TRUE(box(&edit, "readOnly")->isChecked()); // the state stays; only the lock goes
}

TEST_F(FolderDialogs, DefaultClearsAndLocksReadOnly)
{
    VEditFolder edit("/w", true, false);
    // The click makes the folder default, which clears read-only and locks it, so an entry cannot
    // be both. The second click removes the lock but does not restore the earlier read-only state:
    // true becomes false and stays false.
    box(&edit, "default")->click();
    EXPECT_FALSE(box(&edit, "readOnly")->isChecked());
    EXPECT_FALSE(box(&edit, "readOnly")->isEnabled());
    box(&edit, "default")->click();
    EXPECT_FALSE(box(&edit, "readOnly")->isChecked());
    EXPECT_TRUE(box(&edit, "readOnly")->isEnabled());
}

TEST_F(FolderDialogs, AnEmptyFolderNameIsRefused)
{
    // A name made of blanks counts as empty.
    VEditFolder edit("  ", false, false);
    edit.accept();
    EXPECT_NE(edit.result(), QDialog::Accepted);
    EXPECT_EQ(prompts.log, QStringList{"warning: Folder: Folder name cannot be empty"});
}

} // namespace
