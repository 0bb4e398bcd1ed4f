// The Colors tab's page and its dialogs offscreen: editing and dropping colours, what a group
// shows, the nearest-colour search, CSV and package import, export bytes, and a colour sent
// from the material editor stored through the store dialog.
#include "ColorWidgetsTestSupport.h"
#include "VAddColorDialog.h"
#include "VColorDialog.h"
#include "VColorGroupTree.h"
#include "VColorImportDialog.h"
#include "VColorLibraryPage.h"
#include "VColorListWidget.h"
#include "VSaveColorToLibraryDialog.h"
#include "VSearchLineEdit.h"

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>

#include <cmath>

namespace
{

struct ColorPage : ColorLibraryFixture {
    std::unique_ptr<VColorLibraryPage> page;
    // Unless a test sets its own answer, each dialog is treated as cancelled.
    std::function<int(QDialog*)> answer = [](QDialog*) { return int(QDialog::Rejected); };

    void SetUp() override
    {
        ColorLibraryFixture::SetUp();
        // The runner looks up answer at the time of the call, so a test may replace it after SetUp
        // and even between two dialogs.
        VColorLibraryPage::setDialogRunner([this](QDialog* d) { return answer(d); });
    }
    void TearDown() override
    {
        // The page goes first because it was built on the context that the base class takes down.
        // The runner holds a pointer to this fixture and must be cleared before the fixture is
        // gone.
        page.reset();
        VColorLibraryPage::setDialogRunner({});
        ColorLibraryFixture::TearDown();
    }
    // Tests mostly fill the library before calling this, so that the views start out with those
    // groups and colours.
    void open()
    {
        page = std::make_unique<VColorLibraryPage>(context.get());
        page->initializeViews();
    }
    QTreeWidgetItem* treeItem(const QString& name) const
    {
        // The search covers all levels of the tree. With several groups of the same name the first
        // is used, and with none the result is null.
        const QList<QTreeWidgetItem*> found =
            page->groupTree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
    void selectGroup(const QString& name) const
    {
        // The old selection is cleared so that exactly one group is selected. The name must exist
        // in the tree, because the item is used without a check.
        page->groupTree()->clearSelection();
        treeItem(name)->setSelected(true);
    }
    // The names of the visible entries, top to bottom.
    QStringList visible() const
    {
        QStringList names;
        for (int row = 0; row < page->colorList()->count(); ++row)
            if (!page->colorList()->item(row)->isHidden())
                names << page->colorList()->item(row)->text();
        return names;
    }
};

void expectColor(const VColor& got, float r, float g, float b)
{
    // One step of an 8-bit channel is allowed as difference, about 0.004, which leaves room for
    // the rounded expected values.
    const VColor::RGB c = got.getRGB();
    EXPECT_NEAR(c.r, r, 1.0 / 255);
    EXPECT_NEAR(c.g, g, 1.0 / 255);
    EXPECT_NEAR(c.b, b, 1.0 / 255);
}

} // namespace

TEST_F(ColorPage, EditingWithANewNameAddsAColourAndWithTheSameNameChangesItInPlace)
{
    VColorLibraryItem* red = colors->addColor("Red", VColor(1, 0, 0));
    open();
    VCOLOR::setEnableGammaCorrection(true);
    VCOLOR::setGamma(2.0f);
    // The picker gets 0.2 grey; stored is 0.2^(1/2) = 0.4472 by the gamma function.
    auto pick = [this](const char* name) {
        // The answer plays the user: it fills in the dialog it is given and accepts without
        // showing it. The cast holds only as long as editItem runs a VAddColorDialog.
        answer = [name](QDialog* d) {
            auto* dialog = static_cast<VAddColorDialog*>(d);
            dialog->nameField()->setText(name);
            dialog->picker()->setCurrentColor(VColor(0.2f, 0.2f, 0.2f));
            return int(QDialog::Accepted);
        };
    };
    pick("Light red");
    page->editItem(page->entryOf(red));
    ASSERT_EQ(colors->items().size(), 2);
    // A new name must leave the edited colour as it was; the change goes into a second colour.
    EXPECT_EQ(red->name(), "Red");
    EXPECT_EQ(red->color(), VColor(1, 0, 0));
    expectColor(colors->items().at(1)->color(), 0.4472f, 0.4472f, 0.4472f);
    // The new colour needs an entry in the list as well, not just a place in the group.
    EXPECT_NE(page->entryOf(colors->items().at(1)), nullptr);

    pick("Red");
    page->editItem(page->entryOf(red));
    EXPECT_EQ(colors->items().size(), 2);
    expectColor(red->color(), 0.4472f, 0.4472f, 0.4472f);
    // The library still exists, so edits reach the file at once. The values are 0.4472 cut to
    // three digits.
    EXPECT_EQ(stored("Colors"), (QStringList{"Red 0.447 0.447 0.447", "Light red 0.447 0.447 0.447"}));
}

TEST_F(ColorPage, ADroppedColourIsStoredOnlyWhenTheLibraryGoes)
{
    open();
    // The texts are handed out in order: the empty one causes the warning, and the second is used
    // when the question is repeated.
    prompts.texts = {QString(), QStringLiteral("Dropped")}; // an empty name is asked again
    page->dropColor(VColor(0.25f, 0.5f, 0.75f));
    EXPECT_TRUE(prompts.log.contains("warning: Colors: Please specify a valid name."));
    ASSERT_EQ(colors->items().size(), 1);
    EXPECT_EQ(colors->items().first()->color(), VColor(0.25f, 0.5f, 0.75f)); // no gamma on drops
    // The colour is in the group but not yet in the file, unlike an edit, which is written
    // immediately.
    EXPECT_TRUE(stored("Colors").isEmpty());
    page.reset();
    context.reset(); // deletes the library, which saves
    EXPECT_EQ(stored("Colors"), QStringList{"Dropped 0.25 0.5 0.75"});
}

TEST_F(ColorPage, ALockedGroupShowsItsOwnColoursAnUnlockedOneItsSubtree)
{
    colors->addColor("Top", VColor(1, 0, 0));
    colors->addGroup("Sub")->addColor("Nested", VColor(0, 1, 0));
    VColorLibraryGroup* locked = library->createGroup("Locked");
    locked->addColor("Own", VColor(0, 0, 1));
    locked->addGroup("Inner")->addColor("Hidden", VColor(1, 1, 0));
    locked->setFlags(true, true, false);
    open();
    selectGroup("Colors");
    // The subtree is listed by name, so Nested comes before Top although it lies deeper and was
    // added later.
    EXPECT_EQ(visible(), (QStringList{"Nested", "Top"}));
    selectGroup("Locked");
    // Hidden lies in the subgroup Inner and is left out because the group is locked.
    EXPECT_EQ(visible(), QStringList{"Own"});
    // A search looks through every group, all words in any case and order.
    page->searchField()->setText("DEN hid");
    // Locked is still selected, but the search does not follow the rule for locked groups and
    // finds the colour in Inner. Both "DEN" and "hid" occur in its name.
    EXPECT_EQ(visible(), QStringList{"Hidden"});
}

TEST_F(ColorPage, TheNearestSearchListsTheGroupsColoursByDistanceAndHidesTheRest)
{
    // Distances to pure red in CIE L*a*b* (hand-computed, sRGB, D65): 0.8 red about 19,
    // 0.4 red about 60, blue about 176.
    colors->addColor("A far", VColor(0, 0, 1));
    // The names are chosen so that the alphabetical order, A B C, differs from the order by
    // distance, B C A. Either sorting can thus be told from the other.
    colors->addColor("B near", VColor(0.8f, 0, 0));
    colors->addColor("C middle", VColor(0.4f, 0, 0));
    // This colour equals the one searched for, with distance 0, and would come first if the search
    // left the selected group.
    library->createGroup("Other")->addColor("Elsewhere", VColor(1, 0, 0));
    open();
    selectGroup("Colors");
    answer = [](QDialog* d) {
        static_cast<VColorDialog*>(d)->setCurrentColor(VColor(1, 0, 0));
        return int(QDialog::Accepted);
    };
    page->findNearestColor();
    EXPECT_EQ(visible(), (QStringList{"B near", "C middle", "A far"}));
    selectGroup("Other");
    selectGroup("Colors");
    // Choosing another group ends the search; on return the list is back in name order with
    // nothing hidden.
    EXPECT_EQ(visible(), (QStringList{"A far", "B near", "C middle"}));
}

TEST_F(ColorPage, ACsvFileInCapitalsTakesTheCsvRoadAndOthersAreReadAsPackages)
{
    open();
    writeBytes(file("X.CSV"), "Red;255;0;0\nTeal;0;128;128\n");
    answer = [](QDialog* d) {
        d->show(); // loads the preview and makes the guesses
        return int(QDialog::Accepted);
    };
    page->importAction(file("X.CSV"), colors);
    // The components are divided by 255, so 128 becomes 0.50196, shown as 0.502.
    EXPECT_EQ(stored("Colors"), (QStringList{"Red 1 0 0", "Teal 0 0.502 0.502"}));

    // A package of one colour, bytes by hand.
    writeBytes(file("one.pkg"), Bytes().u32(0xF0B0D1FD).u16(1).u16(1).color("Pkg", 0.5f, 0.25f, 1).data);
    // The ending ".pkg" is not that of a CSV file, so the contents are read as a package.
    page->importAction(file("one.pkg"), colors);
    ASSERT_EQ(colors->items().size(), 3);
    EXPECT_EQ(colors->items().at(2)->name(), "Pkg");
    EXPECT_NE(page->entryOf(colors->items().at(2)), nullptr);

    colors->setFlags(true, false, false);
    page->importAction(file("X.CSV"), colors);
    EXPECT_EQ(prompts.log.last(),
              "warning: Import Color Library: Cannot import color library into the read only group: Colors");
    // The second import of the same file would have added two colours; the count stays at three
    // because it was refused.
    EXPECT_EQ(colors->items().size(), 3);
    colors->setFlags(false, false, false);
}

TEST_F(ColorPage, ExportWritesTheSelectedUnlockedColoursAsAPackage)
{
    VColorLibraryItem* red = colors->addColor("Red", VColor(1, 0, 0));
    VColorLibraryItem* mint = colors->addColor("Mint", VColor(0.6f, 1, 0.8f));
    VColorLibraryGroup* locked = library->createGroup("Locked");
    VColorLibraryItem* secret = locked->addColor("Secret", VColor(0, 0, 0));
    locked->setFlags(true, true, false);
    open();
    selectGroup("Colors");
    page->searchField()->setText("e"); // a search shows colours of every group
    // The entries are selected directly, so they need not be visible: Mint has no "e" in its name
    // and still belongs in the expected package.
    for (VColorLibraryItem* c : {red, mint, secret})
        page->entryOf(c)->setSelected(true);
    // Each inner list answers one file dialog, so exportAction writes to this path without asking.
    prompts.files = {QStringList{file("two.vcp")}};
    page->exportAction();
    QByteArray expected = Bytes().u32(0xF0B0D1FD).u16(1).u16(2).data;
    // In the order the entries were selected; the locked colour is left out.
    expected += Bytes().color("Red", 1, 0, 0).color("Mint", 0.6f, 1, 0.8f).data;
    // The count in the header has to be 2, the number of colours written, and not 3, the number
    // selected.
    EXPECT_EQ(readBytes(file("two.vcp")), expected);

    prompts.files = {QStringList{file("missing/folder/x.vcp")}};
    page->exportAction();
    EXPECT_TRUE(prompts.log.last().startsWith(
        "warning: Export Color Library: Failed to export selected colors to file: "));
}

TEST_F(ColorPage, AColourSentFromAnEditorIsStoredInTheChosenGroup)
{
    library->createGroup("Metals");
    open();
    VCOLOR::setEnableGammaCorrection(true);
    VCOLOR::setGamma(2.0f);
    int shown = 0;
    QObject::connect(page.get(), &VColorLibraryPage::showMe, [&shown] { ++shown; });
    answer = [](QDialog* d) {
        auto* dialog = static_cast<VSaveColorToLibraryDialog*>(d);
        // A refused accept() leaves the dialog open, so the same dialog can be completed and
        // accepted further down.
        dialog->accept(); // no group yet: refused with a warning
        const auto items = dialog->groupTree()->findItems("Metals", Qt::MatchExactly);
        items.value(0)->setSelected(true);
        // The spaces at both ends are dropped and those inside reduced to one, which gives "Gold
        // leaf".
        dialog->nameField()->setText("  Gold   leaf ");
        dialog->accept();
        // The runner's return value decides whether the page stores the colour, so the dialog's
        // own result is passed on.
        return dialog->result();
    };
    // The colour is sent through the context as an editor would do it, and the page picks it up
    // from there.
    context->saveColorToLibrary(VColor(0.25f, 1, 0.04f));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(prompts.log.contains("warning: Select color group: Please select a color group."));
    // Stored through the gamma function: 0.25^(1/2) = 0.5, 0.04^(1/2) = 0.2.
    EXPECT_EQ(stored("Metals"), QStringList{"Gold leaf 0.5 1 0.2"});
}

TEST_F(ColorPage, TheAddDialogRefusesEmptyAndTakenNames)
{
    colors->addColor("Red", VColor(1, 0, 0));
    struct Case {
        const char* name;
        bool editMode;
        const char* warning; // null: accepted
    };
    // The name is trimmed before it is checked, so "   " counts as empty. Then " red " becomes
    // "red", which differs from the existing "Red" in case and is accepted. In edit mode a taken
    // name is allowed, since the colour being edited has it already.
    const Case cases[] = {
        {"   ", false, "warning: Color Name: Please specify a color name"},
        {"Red", false, "warning: Color Name: Color name already exists.\nPlease specify another name."},
        {" red ", false, nullptr},
        {"Red", true, nullptr},
    };
    for (const Case& c : cases) {
        prompts.log.clear();
        VAddColorDialog dialog(nullptr, colors, VColor(1, 1, 1), c.editMode);
        dialog.nameField()->setText(c.name);
        dialog.accept();
        // A new QDialog has the result Rejected, and a refused accept() leaves it unchanged.
        EXPECT_EQ(dialog.result(), c.warning ? QDialog::Rejected : QDialog::Accepted) << c.name;
        EXPECT_EQ(prompts.log, c.warning ? QStringList{c.warning} : QStringList{}) << c.name;
    }
}

TEST_F(ColorPage, TheImportDialogGuessesFromTheFirstLineAndRefusesAnEmptyFile)
{
    // The guess has to pass over the two blank lines and use the Ink line, the first with any
    // content.
    writeBytes(file("tabs.csv"), "\n  \nInk\t255\t0\t0\t0\nPaper\t0\t0\t0\t0\n");
    VColorImportDialog dialog(file("tabs.csv"));
    dialog.show();
    // The tab separator is number 2 and CMYK is format 3: a name and four values per line.
    EXPECT_EQ(dialog.separator(), 2);
    EXPECT_EQ(dialog.format(), 3);
    QTableWidget* table = dialog.previewTable();
    EXPECT_EQ(table->rowCount(), 2);
    // CMYK needs five columns for the name and its four values, and one more stands in front of
    // them. The name is therefore in column 1 and the first value in column 2.
    EXPECT_EQ(table->columnCount(), 6);
    EXPECT_EQ(table->item(1, 1)->text(), "Paper");
    EXPECT_EQ(table->item(0, 2)->text(), "255");
    // CIE-L*ab: five columns, the values as written.
    for (QRadioButton* button : dialog.findChildren<QRadioButton*>())
        if (button->text() == "CIE-L*ab")
            button->click();
    EXPECT_EQ(dialog.format(), 5);
    // This format has three values instead of four, so one column goes away: 1 + 1 + 3 = 5.
    EXPECT_EQ(table->columnCount(), 5);
    EXPECT_EQ(table->item(0, 4)->text(), "0");
    dialog.hide();

    writeBytes(file("empty.csv"), "\n   \n");
    VColorImportDialog empty(file("empty.csv"));
    empty.show();
    EXPECT_EQ(prompts.log.last(),
              "warning: Import: Import file " + QDir::toNativeSeparators(file("empty.csv")) + " is empty.");
    // The warning is given while the dialog is being shown, but closing is left to the event loop.
    // Without this call the dialog would still be open at the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(empty.result(), QDialog::Rejected);
    EXPECT_FALSE(empty.isVisible());
}

TEST_F(ColorPage, RemovingAGroupTakesItsColoursEntriesAtOnce)
{
    colors->addColor("Top", VColor(1, 0, 0));
    VColorLibraryGroup* sub = colors->addGroup("Sub");
    sub->addColor("Nested", VColor(0, 1, 0));
    sub->addGroup("Deeper")->addColor("Deepest", VColor(0, 0, 1));
    open();
    selectGroup("Sub");
    // This answers the question that is asked before a group is removed.
    prompts.answers = {VPromptService::Yes};
    page->groupTree()->onRemoveGroup();
    EXPECT_TRUE(colors->groups().isEmpty());
    QStringList all;
    // Every row is read here, hidden ones included, because the entries must be gone and not
    // merely filtered out.
    for (int row = 0; row < page->colorList()->count(); ++row)
        all << page->colorList()->item(row)->text();
    EXPECT_EQ(all, QStringList{"Top"});
    // A read-only group is refused before anything is asked.
    colors->setFlags(true, false, false);
    selectGroup("Colors");
    prompts.log.clear();
    page->groupTree()->onRemoveGroup();
    // The whole log is compared after being cleared, so a question asked before the warning would
    // make this fail.
    EXPECT_EQ(prompts.log,
              QStringList{"warning: Remove Group: You cannot remove a group from a read only library."});
    colors->setFlags(false, false, false);
}
