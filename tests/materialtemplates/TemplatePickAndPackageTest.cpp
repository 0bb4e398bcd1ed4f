// The scene selection dialog of "To Selection", and importing and exporting packages through
// the window's prompts.
#include "MaterialTemplateWindowTestSupport.h"

#include "VMaterialTemplatePackages.h"
#include "VNode.h"
#include "VSceneSelectionDialog.h"

#include <QApplication>
#include <QTreeWidget>

namespace
{

using Rows = std::vector<VMaterialTemplateMapping>;

// Checks two parts of the template window that need outside input: the dialog for picking scene
// nodes, and package export and import. The picker's tree is compared as indented text lines. The
// package tests queue file names, answers and texts in the scripted prompts before each call, then
// look at the prompt log, the store's names and the rule files on disk.
QStringList treeLines(const QTreeWidgetItem* item, int depth = 0)
{
    // Two blanks per level: a part inside a group under the root has depth 2 and so four blanks.
    QStringList lines{QString(depth * 2, QLatin1Char(' ')) + item->text(0)};
    for (int i = 0; i < item->childCount(); ++i)
        lines << treeLines(item->child(i), depth + 1);
    return lines;
}

TEST_F(MaterialTemplateWindowTest, TheSelectionDialogListsAHiddenGroupsPartsOneLevelUp)
{
    VNode* group = scene.top_nodes().front()->findByName("Parts");
    ASSERT_NE(group, nullptr);
    {
        // This dialog lives only in the inner block, so it is gone before the group is hidden and
        // the second one is built.
        VSceneSelectionDialog shown(context);
        ASSERT_EQ(shown.tree()->topLevelItemCount(), 1);
        EXPECT_EQ(treeLines(shown.tree()->topLevelItem(0)),
                  (QStringList{"Models", "  Parts", "    Part 1", "    Part 2", "    Part 3", "    Part 4",
                               "    Cube"}));
    }
    // A hidden group loses its own line, but its parts stay and move up to the group's level.
    group->shown = 0;
    VSceneSelectionDialog dialog(context);
    EXPECT_EQ(treeLines(dialog.tree()->topLevelItem(0)),
              (QStringList{"Models", "  Part 1", "  Part 2", "  Part 3", "  Part 4", "  Cube"}));
    // The dialog already built keeps its flattened rows, which is why child(1) of the root is Part
    // 2 below.
    group->shown = 1;

    dialog.show();
    // Picking is on only while the dialog is visible; hide() ends it.
    EXPECT_TRUE(context->nodePicking());
    dialog.tree()->topLevelItem(0)->child(1)->setSelected(true);
    EXPECT_EQ(dialog.selectedNode(), part("Part 2"));
    // A row chosen in the dialog becomes the scene selection too, and clearing the rows empties
    // it.
    EXPECT_EQ(selection.nodes(), (std::vector<VNode*>{part("Part 2")}));
    dialog.tree()->clearSelection();
    EXPECT_EQ(dialog.selectedNode(), nullptr);
    EXPECT_TRUE(selection.nodes().empty());
    dialog.tree()->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(dialog.selectedNode(), scene.top_nodes().front()) << "Models is the model root";
    dialog.hide();
    EXPECT_FALSE(context->nodePicking());
}

class TemplatePackageDialogTest : public MaterialTemplateWindowTest
{
  protected:
    VMaterialTemplate* lamp(const char* destination)
    {
        VMaterialTemplate* made = store->createTemplate(QStringLiteral("Lamp"), nullptr);
        made->addMapping(QStringLiteral("Shade"), QString::fromUtf8(destination));
        made->save(nullptr);
        // Export works on the current template. The store owns it, so the returned pointer is only
        // borrowed.
        store->currentTemplate = made;
        return made;
    }
    QString exported()
    {
        const QString path = root.filePath(QStringLiteral("Lamp.vmtp"));
        // One queued file name answers one file question; the next question needs a new entry.
        prompts.files = {{path}};
        EXPECT_TRUE(VMaterialTemplatePackages::exportPackage(store.get(), nullptr, nullptr));
        return path;
    }
};

TEST_F(TemplatePackageDialogTest, ExportWithoutATemplateOrCancelled)
{
    // With no current template the user is told so and no file is asked for.
    EXPECT_FALSE(VMaterialTemplatePackages::exportPackage(store.get(), nullptr, nullptr));
    EXPECT_EQ(prompts.log.last(),
              QStringLiteral("information: Material Template Export: Please choose a material "
                             "template to export."));
    lamp("Linen");
    // No file name is queued, which counts as cancelling the file question.
    EXPECT_FALSE(VMaterialTemplatePackages::exportPackage(store.get(), nullptr, nullptr)) << "cancelled";
    EXPECT_EQ(prompts.log.last(), QStringLiteral("save file: Export Material Template: *.vmtp"));
}

TEST_F(TemplatePackageDialogTest, AClashIsOverwrittenRenamedAskingAgainOrCancelled)
{
    lamp("Linen");
    const QString package = exported();
    // The package still holds Linen while the stored template now says Silk, so the later checks
    // can tell an untouched template from an overwritten one.
    store->currentTemplate->replaceMapping(QStringLiteral("Shade"), QStringLiteral("Linen"),
                                           QStringLiteral("Shade"), QStringLiteral("Silk"));
    store->currentTemplate->save(nullptr);

    // Cancel: nothing changes.
    prompts.files = {{package}};
    prompts.answers = {VPromptService::Cancel};
    EXPECT_EQ(VMaterialTemplatePackages::importPackage(store.get(), nullptr), nullptr);
    EXPECT_EQ(store->templateNames(), QStringList{"Lamp"});
    EXPECT_EQ(rowsOnDisk(templates(QStringLiteral("Lamp/Lamp.vmt")))[0].dst, QStringLiteral("Silk"));

    // Rename: a taken name (in another case) is asked again; then the new name holds.
    prompts.files = {{package}};
    // For a clash, No means import under another name, Yes means overwrite and Cancel means stop.
    prompts.answers = {VPromptService::No};
    // "LAMP" differs from the existing "Lamp" only in case and counts as taken, so the second text
    // is used up as well: two questions in the log.
    prompts.texts = {QStringLiteral("LAMP"), QStringLiteral("Desk Lamp")};
    VMaterialTemplate* renamed = VMaterialTemplatePackages::importPackage(store.get(), nullptr);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(prompts.log.filter(QStringLiteral("text: Rename Template")).size(), 2);
    EXPECT_EQ(renamed->path, templates(QStringLiteral("Desk Lamp/Desk Lamp.vmt")));
    EXPECT_EQ(store->currentTemplate, renamed);

    // Rename, then cancel the question: nothing more.
    prompts.files = {{package}};
    prompts.answers = {VPromptService::No};
    // An empty optional plays the user cancelling the name question.
    prompts.texts = {std::nullopt};
    EXPECT_EQ(VMaterialTemplatePackages::importPackage(store.get(), nullptr), nullptr);
    EXPECT_EQ(store->templateNames(), (QStringList{"Lamp", "Desk Lamp"}));

    // Overwrite: the exported rows come back.
    prompts.files = {{package}};
    prompts.answers = {VPromptService::Yes};
    VMaterialTemplate* overwritten = VMaterialTemplatePackages::importPackage(store.get(), nullptr);
    ASSERT_NE(overwritten, nullptr);
    // Overwriting puts Lamp at the end of the list, behind Desk Lamp.
    EXPECT_EQ(store->templateNames(), (QStringList{"Desk Lamp", "Lamp"}));
    EXPECT_EQ(rowsOnDisk(templates(QStringLiteral("Lamp/Lamp.vmt"))), (Rows{{"Shade", "Linen", 2}}));
}

TEST_F(TemplatePackageDialogTest, APackageWithoutRuleFileIsRefused)
{
    const QString empty = QStringLiteral(VISTREL_TEST_DATA "/templates/empty.vmtp");
    prompts.files = {{empty}};
    EXPECT_EQ(VMaterialTemplatePackages::importPackage(store.get(), nullptr), nullptr);
    EXPECT_EQ(prompts.log.last(),
              QStringLiteral("warning: Import Material Template: No valid material template contained in ") +
                  empty);
    // A damaged package ends in the same warning as one without a rule file, and neither leaves a
    // template in the store.
    prompts.files = {{QStringLiteral(VISTREL_TEST_DATA "/templates/corrupt.vmtp")}};
    EXPECT_EQ(VMaterialTemplatePackages::importPackage(store.get(), nullptr), nullptr);
    EXPECT_TRUE(prompts.log.last().contains(QStringLiteral("No valid material template contained in")));
    EXPECT_TRUE(store->templates().empty());
}

} // namespace
