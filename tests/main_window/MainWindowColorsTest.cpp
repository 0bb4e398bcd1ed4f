// The Colors tab of the library dock in the running program: a CSV file of three colours
// imported into "Colors", two of them exported as a package and imported into a new group,
// and a colour sent from the material editor stored through the store dialog; the group files
// hold all of it once the program has ended.
#include "MainWindowTestSupport.h"

#include "VColor.h"
#include "VColorGamma.h"
#include "VColorGroupTree.h"
#include "VColorLibrary.h"
#include "VColorLibraryGroup.h"
#include "VColorLibraryItem.h"
#include "VColorLibraryPage.h"
#include "VColorListWidget.h"
#include "VLibraryContext.h"
#include "VLibraryWindow.h"
#include "VSaveColorToLibraryDialog.h"

#include <QLineEdit>

namespace
{

QStringList visibleNames(const VColorListWidget* list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        if (!list->item(row)->isHidden())
            names << list->item(row)->text();
    return names;
}

} // namespace

TEST_F(MainWindowTest, ColoursAreImportedExportedAndStoredFromTheColorsTab)
{
    const QString colorsFolder = scratch.filePath(QStringLiteral("resources/Vistrel 5/Colors"));
    const QString csv =
        writeFile(QStringLiteral("three.csv"), "Brick;178;34;34\nLeaf;34;139;34\nSea;0;105;148\n");
    const QString package = scratch.filePath(QStringLiteral("two.vcp"));
    VColorLibraryPage::setDialogRunner([](QDialog* dialog) {
        if (auto* store = qobject_cast<VSaveColorToLibraryDialog*>(dialog)) {
            const auto items = store->groupTree()->findItems(QStringLiteral("Imported"), Qt::MatchExactly);
            if (!items.isEmpty())
                items.first()->setSelected(true);
            store->nameField()->setText(QStringLiteral("From editor"));
            store->accept();
            return store->result();
        }
        dialog->show(); // the CSV dialog reads its preview and guesses on show
        return int(QDialog::Accepted);
    });

    start(optionsFor(QString()));
    VCOLOR::setEnableGammaCorrection(false); // colours are stored as sent
    window->show();
    VLibraryWindow* dock = child<VLibraryWindow>();
    ASSERT_NE(dock, nullptr);
    dock->showPage(VLibraryWindow::Colors);
    auto* page = qobject_cast<VColorLibraryPage*>(dock->page(VLibraryWindow::Colors));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->viewsInitialized(); }, kLoadTimeoutMs));
    VColorLibrary* library = context->library()->colorLibrary();
    VColorLibraryGroup* colors = library->groupFiles().value(0).second;
    ASSERT_NE(colors, nullptr);
    ASSERT_EQ(colors->name(), QStringLiteral("Colors"));

    page->importAction(csv, colors);
    page->groupTree()->selectPath(QStringLiteral("Colors"));
    EXPECT_EQ(visibleNames(page->colorList()), (QStringList{"Brick", "Leaf", "Sea"}));

    // Export Brick and Sea, then read them into a new group.
    page->colorList()->clearSelection();
    for (const char* name : {"Brick", "Sea"})
        page->colorList()->findItems(QLatin1String(name), Qt::MatchExactly).value(0)->setSelected(true);
    prompts.files = {QStringList{package}};
    page->exportAction();
    ASSERT_TRUE(QFileInfo::exists(package));
    VColorLibraryGroup* imported = library->createGroup(QStringLiteral("Imported"));
    ASSERT_NE(imported, nullptr);
    page->importAction(package, imported);
    page->groupTree()->selectPath(QStringLiteral("Imported"));
    EXPECT_EQ(visibleNames(page->colorList()), (QStringList{"Brick", "Sea"}));

    // The material editor's "Save to library" goes through the library context.
    context->library()->saveColorToLibrary(VColor(0.5f, 0.25f, 1.0f));
    page->groupTree()->selectPath(QStringLiteral("Imported"));
    EXPECT_EQ(visibleNames(page->colorList()), (QStringList{"Brick", "From editor", "Sea"}));

    page->colorList()->setIconSize(QSize(64, 64));
    page->groupTree()->selectPath(QStringLiteral("Colors"));
    QTest::qWait(50);
    dock->grab().save(QDir(previousFolder).filePath(QStringLiteral("colors_tab.png")));

    window.reset();
    VContext::destroyInstance(); // the library saves on its way out
    context = nullptr;
    VColorLibraryPage::setDialogRunner({});

    VColorLibrary reader({{colorsFolder, true, false}});
    reader.scanFolders();
    QStringList stored;
    for (const VColorLibrary::GroupFile& file : reader.groupFiles())
        for (const VColorLibraryItem* color : file.second->allItems()) {
            const VColor::RGB c = color->color().getRGB();
            stored << QStringLiteral("%1/%2 %3 %4 %5")
                          .arg(file.second->name(), color->name())
                          .arg(qRound(c.r * 255))
                          .arg(qRound(c.g * 255))
                          .arg(qRound(c.b * 255));
        }
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"Colors/Brick 178 34 34", "Colors/Leaf 34 139 34", "Colors/Sea 0 105 148",
                                   "Imported/Brick 178 34 34", "Imported/From editor 128 64 255",
                                   "Imported/Sea 0 105 148"}));
}
