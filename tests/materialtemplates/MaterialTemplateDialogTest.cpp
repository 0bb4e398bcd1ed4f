// The template window: making templates by hand and from the scene, their names, the rows
// shown, adding and deleting rows, the list's rename and delete, and applying to the scene.
#include "MaterialTemplateWindowTestSupport.h"

#include "VMaterialTemplateDialog.h"
#include "VMaterialTemplateList.h"
#include "VMaterialTemplateTreeWidget.h"
#include "VNode.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>

namespace
{

using Rows = std::vector<VMaterialTemplateMapping>;

// Works the template window through its menus, list and mapping tree, and checks the result in the
// widgets, in the store and in the files on disk. Menu entries are found by their path of texts
// and triggered as actions, so the tests take the same route as a user. Templates that must be
// there when the window opens are created before make() builds the dialog. The store's
// currentTemplate links the two sides: the window's actions set it and the tests read it.
QAction* entry(QMenu* menu, const QString& path)
{
    // "Add Template - Manual > Part" splits into two parts: the first is matched in this menu, the
    // rest is joined again and looked up in that action's submenu.
    const QStringList parts = path.split(QStringLiteral(" > "));
    for (QAction* action : menu->actions()) {
        if (action->text() != parts.front())
            continue;
        if (parts.size() == 1)
            return action;
        // The first action with the right text decides. If it has no submenu the result is null,
        // and a later action of the same text is not tried.
        return action->menu() ? entry(action->menu(), parts.mid(1).join(QStringLiteral(" > "))) : nullptr;
    }
    return nullptr;
}

// Only top-level rows are read, as "source -> material"; "Default -> " is therefore a row whose
// material cell is empty.
QStringList treeTexts(const QTreeWidget* tree)
{
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows << tree->topLevelItem(i)->text(0) + QStringLiteral(" -> ") + tree->topLevelItem(i)->text(1);
    return rows;
}

class MaterialTemplateDialogTest : public MaterialTemplateWindowTest
{
  protected:
    std::unique_ptr<VMaterialTemplateDialog> make()
    {
        auto dialog = std::make_unique<VMaterialTemplateDialog>(nullptr);
        return dialog;
    }
    void trigger(VMaterialTemplateDialog& dialog, QMenu* menu, const char* path)
    {
        QAction* action = entry(menu, QString::fromUtf8(path));
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with its
        // own checks.
        ASSERT_NE(action, nullptr) << path;
        action->trigger();
        (void)dialog;
    }
};

// The catch-all row is "*" in the file and "Default" in the tree. Its flag is 1 in a part
// template, while the rows of material templates in the tests below carry 2.
TEST_F(MaterialTemplateDialogTest, AManualPartTemplateStartsWithTheDefaultRowOnDisk)
{
    auto dialog = make();
    EXPECT_FALSE(dialog->applyButton()->isEnabled()) << "no template yet";
    trigger(*dialog, dialog->addMenu(), "Add Template - Manual > Part");
    ASSERT_NE(store->currentTemplate, nullptr);
    EXPECT_EQ(store->currentTemplate->name(), QStringLiteral("Template 1"));
    const QByteArray file = readAll(templates(QStringLiteral("Template 1/Template 1.vmt")));
    EXPECT_TRUE(file.contains("<mappings default_mapping=\"1\">")) << file.toStdString();
    EXPECT_TRUE(file.contains("<mapping src=\"*\" dst=\"\" flag=\"1\"/>")) << file.toStdString();
    // The space after the tag name keeps the enclosing "<mappings " element out of the count.
    EXPECT_EQ(file.count("<mapping "), 1);
    EXPECT_EQ(treeTexts(dialog->mappingTree()), QStringList{"Default -> "});
    EXPECT_EQ(dialog->nameLabel()->text(), QStringLiteral("Template 1"));
    EXPECT_EQ(dialog->sourceLabel()->text(), QStringLiteral("Source Type:  Part"));
    EXPECT_TRUE(dialog->applyButton()->isEnabled());
    EXPECT_EQ(dialog->templateList()->currentItem()->text(), QStringLiteral("Template 1"));
}

TEST_F(MaterialTemplateDialogTest, NewNamesCountOnFromTheNumberOfTemplates)
{
    for (const char* name : {"Template 1", "Template 3"})
        ASSERT_NE(store->createTemplate(QString::fromUtf8(name), nullptr), nullptr);
    auto dialog = make();
    // The first candidate is the number of templates plus one: 2 + 1 = 3. "Template 3" exists, so
    // the next number is taken.
    EXPECT_EQ(dialog->uniqueTemplateName(), QStringLiteral("Template 4")) << "3 is taken";
    trigger(*dialog, dialog->addMenu(), "Add Template - Manual > Material");
    EXPECT_EQ(store->templateNames(), (QStringList{"Template 1", "Template 3", "Template 4"}));
    EXPECT_EQ(dialog->sourceLabel()->text(), QStringLiteral("Source Type:  Material"));

    // Now there are three templates, so counting starts at 4, which was just used, and the copy
    // becomes "Template 5".
    trigger(*dialog, dialog->settingsMenu(), "Duplicate");
    EXPECT_EQ(store->currentTemplate->name(), QStringLiteral("Template 5"));
    EXPECT_EQ(dialog->templateList()->currentItem()->text(), QStringLiteral("Template 5"));
}

TEST_F(MaterialTemplateDialogTest, AFailedCreationExplainsWhy)
{
    context->setMaterialTemplates(nullptr);
    // A store with an empty folder list has nowhere to put a new template, so creation must fail.
    VMaterialTemplateManager noFolder({});
    context->setMaterialTemplates(&noFolder);
    auto dialog = make();
    dialog->addManualTemplatePart();
    ASSERT_FALSE(prompts.log.isEmpty());
    EXPECT_EQ(prompts.log.last(),
              QStringLiteral("warning: Failed: Failed to create Template 1 material template.\n"
                             "Please setup the folder to material templates."));
    // The dialog goes first and the context gets the fixture's store back, because noFolder ends
    // with this test and the context must not keep a pointer to it.
    dialog.reset();
    context->setMaterialTemplates(store.get());
}

TEST_F(MaterialTemplateDialogTest, AnAutomaticMaterialTemplateMapsOriginalNamesToCurrentOnes)
{
    // The scene says Red Plastic was imported as "Plastic 7".
    api.set_material_mapping({{"Plastic 7", "Red Plastic"}});
    auto dialog = make();
    trigger(*dialog, dialog->addMenu(), "Add Template - Automatic > Material");
    VMaterialTemplate* made = store->currentTemplate;
    ASSERT_NE(made, nullptr);
    // The original name is the source and the current name the destination, so a scene imported
    // again with "Plastic 7" would be given Red Plastic. The catch-all row is added last with no
    // material.
    EXPECT_EQ(rowsOnDisk(made->path), (Rows{{"Plastic 7", "Red Plastic", 2}, {"*", "", 2}}));
    EXPECT_TRUE(QFileInfo::exists(templates(QStringLiteral("Template 1/Red Plastic.mtl"))))
        << "its material is gathered into the folder";
    EXPECT_EQ(treeTexts(dialog->mappingTree()), (QStringList{"Plastic 7 -> Red Plastic", "Default -> "}));
}

TEST_F(MaterialTemplateDialogTest, AddingAndDeletingRowsKeepsTheDefaultRow)
{
    auto dialog = make();
    dialog->addManualTemplateMaterial();
    dialog->addItem();
    dialog->addItem();
    const QString path = store->currentTemplate->path;
    EXPECT_EQ(rowsOnDisk(path), (Rows{{"Original Material", "New Material", 2},
                                      {"Original Material", "New Material", 2},
                                      {"*", "", 2}}));
    VMaterialTemplateTreeWidget* tree = dialog->mappingTree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    // Gives the default row a material, so that its later deletion has something to clear. The
    // call goes straight to the template, hence the tree cell is set by hand on the next line.
    store->currentTemplate->replaceMapping(QStringLiteral("*"), QString(), QStringLiteral("*"),
                                           QStringLiteral("Gloss"));
    tree->topLevelItem(2)->setText(1, QStringLiteral("Gloss"));

    // "No" keeps everything; the template is saved all the same.
    tree->topLevelItem(0)->setSelected(true);
    prompts.answers = {VPromptService::No};
    dialog->deleteItem();
    EXPECT_EQ(tree->topLevelItemCount(), 3);

    // The row picked for the "No" round is still selected; starting afresh makes the selection
    // exactly rows 0 and 2.
    tree->clearSelection();
    tree->topLevelItem(0)->setSelected(true);
    tree->topLevelItem(2)->setSelected(true);
    prompts.answers = {VPromptService::Yes};
    dialog->deleteItem();
    EXPECT_EQ(prompts.log.last(), QStringLiteral("question: Delete: Delete the selected items?"));
    // Of the two selected rows only the first disappears: three rows become two, and the default
    // row merely loses "Gloss".
    EXPECT_EQ(treeTexts(tree), (QStringList{"Original Material -> New Material", "Default -> "}));
    EXPECT_EQ(rowsOnDisk(path), (Rows{{"Original Material", "New Material", 2}, {"*", "", 2}}))
        << "the default row stays with no material";
}

TEST_F(MaterialTemplateDialogTest, TheListRenamesAndDeletesTheCurrentTemplate)
{
    ASSERT_NE(store->createTemplate(QStringLiteral("Lamp"), nullptr), nullptr);
    ASSERT_NE(store->createTemplate(QStringLiteral("Chair"), nullptr), nullptr);
    auto dialog = make();
    VMaterialTemplateList* list = dialog->templateList();
    // Choosing a row in the list also makes that template the store's current one, which
    // deleteEntry relies on further down.
    list->setCurrentRow(1);
    ASSERT_EQ(store->currentTemplate->name(), QStringLiteral("Chair"));

    auto* delegate = list->itemDelegate();
    const QModelIndex index = list->model()->index(1, 0);
    QLineEdit editor;
    // A blank name, the template's own name and a name already taken all leave the entry as it
    // was. "Lamp" comes last so that its warning is the newest prompt in the log.
    for (const char* unchanged : {"   ", "Chair", "Lamp"}) {
        editor.setText(QString::fromUtf8(unchanged));
        delegate->setModelData(&editor, list->model(), index);
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("Chair")) << unchanged;
    }
    EXPECT_EQ(
        prompts.log.last(),
        QStringLiteral(
            "warning: Material Template Rename: Failed to rename material template from Chair to Lamp."));
    // Outer blanks are cut and inner runs become one blank. The folder and the rule file take the
    // new name together with the list entry.
    editor.setText(QStringLiteral("  Red   Paint "));
    delegate->setModelData(&editor, list->model(), index);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Red Paint"));
    EXPECT_TRUE(QFileInfo::exists(templates(QStringLiteral("Red Paint/Red Paint.vmt"))));

    // The current template is empty (only the default row): deleted without a question.
    const qsizetype asked = prompts.log.size();
    list->deleteEntry();
    // An unchanged log length proves that no question was asked.
    EXPECT_EQ(prompts.log.size(), asked);
    EXPECT_EQ(store->templateNames(), QStringList{"Lamp"});
    EXPECT_EQ(list->count(), 1);
    EXPECT_FALSE(QDir(templates(QStringLiteral("Red Paint"))).exists());
}

TEST_F(MaterialTemplateDialogTest, ApplyToSceneIsOneUndoStep)
{
    // A template made here: material names starting with "Red" get "Gloss Red".
    ASSERT_TRUE(QDir().mkpath(templates(QStringLiteral("Red Paint"))));
    // The destination material lies beside the rule file, in the template's own folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VISTREL_TEST_DATA "/templates/Gloss Red.mtl"),
                            templates(QStringLiteral("Red Paint/Gloss Red.mtl"))));
    VMaterialTemplate rules;
    rules.path = templates(QStringLiteral("Red Paint/Red Paint.vmt"));
    rules.mappings = {{"Red*", "Gloss Red", 2}, {"*", "", 2}};
    ASSERT_TRUE(rules.save(nullptr));
    // The template was written straight to disk, so the store is built anew to find it.
    makeStore();

    auto dialog = make();
    dialog->resize(640, 360);
    dialog->show();
    QApplication::processEvents();
    ASSERT_TRUE(dialog->applyButton()->isEnabled());
    trigger(*dialog, dialog->applyMenu(), "To Scene");
    // Applying queues commands in the render API; the materials may be read only once they have
    // run.
    api.wait_for_commands();
    // Part 1 wears Red Plastic, which "Red*" matches. The other two match only "*", and its empty
    // destination leaves their materials alone.
    EXPECT_EQ(part("Part 1")->materialName(), QByteArray("Gloss Red #1"));
    EXPECT_EQ(part("Part 2")->materialName(), QByteArray("Lacquer"));
    EXPECT_EQ(part("Cube")->materialName(), QByteArray("Sticker Base"));
    const QString shots = qEnvironmentVariable(
        "VISTREL_SCREENSHOT_DIR", QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    // The picture is for looking at only: whether it could be saved is not checked.
    dialog->grab().save(QDir(shots).filePath(QStringLiteral("material-templates.png")));

    undo.undo();
    EXPECT_EQ(part("Part 1")->materialName(), QByteArray("Red Plastic")) << "one step takes it all back";
}

} // namespace
