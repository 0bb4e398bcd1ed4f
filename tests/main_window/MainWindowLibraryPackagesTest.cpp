// Library materials carried in a package within the running program: two materials exported,
// a folder added with the tree, the package imported there (the materials come back with
// thumbnails), and both collected in a new favourite group.
#include "MainWindowTestSupport.h"

#include "VAbstractLibraryItem.h"
#include "VFavoritesLibrary.h"
#include "VLibraryContext.h"
#include "VFolderTreeWidget.h"
#include "VLibraryFolder.h"
#include "VLibraryListWidget.h"
#include "VLibraryPage.h"
#include "VLibraryWindow.h"

namespace
{

// The name and the colour go into the text unchanged. The colour is three numbers with spaces
// between them, such as "0.7 0.02 0.05".
QByteArray redMaterial(const char* name, const char* colour)
{
    return QByteArray("//--tvk:mat:3--\n// Vistrel material file\n#define material \"") + name +
           "\" {\n  shader \"tvk_plastic\" {\n    \"diffuse\" color " + colour +
           "\n    \"roughness\" float 0.3\n  }\n  id 1\n}\n";
}

// Hidden rows are included, so a caller that wants what the user sees has to check isHidden()
// itself. The items belong to the list widget: fetch them again after an import instead of keeping
// them.
QList<QListWidgetItem*> rowsOf(VLibraryPage* page)
{
    QList<QListWidgetItem*> rows;
    for (int i = 0; i < page->list()->count(); ++i)
        rows << page->list()->item(i);
    return rows;
}

VLibraryFolder* mainFolderOf(VLibraryPage* page)
{
    // Rows without a folder and the downloads folder are passed over, so the position of the main
    // folder in the tree does not matter. Null if there is no other folder.
    for (int i = 0; i < page->tree()->topLevelItemCount(); ++i)
        if (VLibraryFolder* folder = VFolderTreeWidget::folderOf(page->tree()->topLevelItem(i));
            folder && !folder->downloads)
            return folder;
    return nullptr;
}

} // namespace

TEST_F(MainWindowTest, LibraryMaterialsTravelInAPackageAndGatherInAFavourite)
{
    // An installation brings its favourites folder.
    QDir().mkpath(scratch.filePath(QStringLiteral("resources/Vistrel 5/Favorites")));
    // The folders and both materials are in place before the program starts, so the library finds
    // them in its first load.
    QDir().mkpath(scratch.filePath(QStringLiteral("resources/Vistrel 5/Materials")));
    writeFile(QStringLiteral("resources/Vistrel 5/Materials/Ruby.mtl"), redMaterial("Ruby", "0.7 0.02 0.05"));
    writeFile(QStringLiteral("resources/Vistrel 5/Materials/Brick.mtl"), redMaterial("Brick", "0.6 0.2 0.1"));
    const QString showroom = copyShowroomWithLibraryScene();

    start(optionsFor(showroom));
    window->show();
    VLibraryWindow* dock = child<VLibraryWindow>();
    ASSERT_NE(dock, nullptr);
    VLibraryPage* page = dock->materialPage();
    ASSERT_NE(page, nullptr);
    // The count alone is not enough, since the rows can be there while the page is still at work
    // on them.
    ASSERT_TRUE(
        QTest::qWaitFor([page] { return page->list()->count() == 2 && !page->isBusy(); }, kLoadTimeoutMs));

    // Export both.
    const QString package = scratch.filePath(QStringLiteral("Reds.vmp"));
    for (QListWidgetItem* row : rowsOf(page))
        row->setSelected(true);
    // The path is queued first because exportClicked() asks for the file while it runs.
    prompts.files.push_back({package});
    page->exportClicked();
    // The size of a file that does not exist is 0, so this covers a missing package as well as an
    // empty one.
    ASSERT_TRUE(QFileInfo(package).size() > 0);

    // A new folder below the main one, made with the tree.
    VFolderTreeWidget* tree = page->tree();
    // The main folder's row (the downloads folder comes first).
    QTreeWidgetItem* mainRow = tree->findFolderItem(mainFolderOf(page));
    ASSERT_NE(mainRow, nullptr);
    VLibraryFolder* mainFolder = VFolderTreeWidget::folderOf(mainRow);
    tree->clearSelection();
    // The new folder goes below the selected row, so the main folder is made the only selection
    // first.
    mainRow->setSelected(true);
    prompts.texts.push_back(QStringLiteral("Imported"));
    tree->addFolder();
    const QString imported = QDir(mainFolder->path()).filePath(QStringLiteral("Imported"));
    ASSERT_TRUE(QFileInfo(imported).isDir());
    // Adding a folder leaves its row selected. It is also made the current item, so that the
    // import below goes into it.
    ASSERT_EQ(tree->selectedItems().size(), 1);
    tree->setCurrentItem(tree->selectedItems().front());

    // The package imported there: a sub-folder named after it holds both materials.
    prompts.files.push_back({package});
    page->importClicked();
    // Four rows: the two originals and the two that came out of the package.
    ASSERT_TRUE(
        QTest::qWaitFor([page] { return page->list()->count() == 4 && !page->isBusy(); }, kLoadTimeoutMs));
    EXPECT_TRUE(QFileInfo::exists(imported + QStringLiteral("/Reds/Ruby.mtl")));
    EXPECT_TRUE(QFileInfo::exists(imported + QStringLiteral("/Reds/Brick.mtl")));
    QStringList arrived;
    for (QListWidgetItem* row : rowsOf(page)) {
        VAbstractLibraryItem* item = VLibraryListWidget::itemOf(row);
        // The originals have the same names, so the folder in the path is what tells the imported
        // ones apart.
        if (!item->filePath().contains(QStringLiteral("Imported")))
            continue;
        arrived << item->libraryPath();
        const QImage icon = row->icon().pixmap(QSize(128, 128)).toImage();
        ASSERT_FALSE(icon.isNull()) << row->text().toStdString();
        // A rendered thumbnail shows an object on a transparent ground: the middle is nearly
        // opaque, above 200 of 255, and the corner fully transparent. An empty picture fails the
        // first check and a filled square the second.
        EXPECT_GT(qAlpha(icon.pixel(icon.width() / 2, icon.height() / 2)), 200) << row->text().toStdString();
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << row->text().toStdString();
    }
    // Sorted because the order of the rows is not part of what is tested.
    arrived.sort();
    EXPECT_EQ(arrived,
              (QStringList{"Materials/Imported/Reds/Brick.mtl", "Materials/Imported/Reds/Ruby.mtl"}));
    // Choosing a folder hides the rows of the others instead of removing them, so the list still
    // has four rows and only the visible ones are compared.
    tree->selectFolderByPath(QStringLiteral("Materials/Imported/Reds"));
    QStringList shown;
    for (QListWidgetItem* row : rowsOf(page))
        if (!row->isHidden())
            shown << VLibraryListWidget::itemOf(row)->libraryPath();
    shown.sort();
    EXPECT_EQ(shown, arrived);
    window->grab().save(QDir(previousFolder).filePath(QStringLiteral("library_package.png")));

    // The two originals gathered in a new favourite group.
    page->list()->clearSelection();
    // Only the originals are selected, as the favourite must name their library paths and not
    // those of the imported copies.
    for (QListWidgetItem* row : rowsOf(page))
        if (!VLibraryListWidget::itemOf(row)->filePath().contains(QStringLiteral("Imported")))
            row->setSelected(true);
    prompts.texts.push_back(QStringLiteral("Red things"));
    page->createNewFavoriteAction();
    const QString favorites = configuration()->favoritesFolder;
    ASSERT_FALSE(favorites.isEmpty());
    // The group is stored as an XML file named after it, in the favourites folder of the
    // configuration.
    QFile group(QDir(favorites).filePath(QStringLiteral("Red things.xml")));
    ASSERT_TRUE(group.open(QIODevice::ReadOnly))
        << favorites.toStdString() << "\n"
        << context->library()->favoritesLibrary()->folder().toStdString();
    // The entries are paths relative to the library, starting with "Materials/", not full paths in
    // the scratch folder.
    const QByteArray text = group.readAll();
    EXPECT_TRUE(text.contains("<material>Materials/Ruby.mtl</material>")) << text.constData();
    EXPECT_TRUE(text.contains("<material>Materials/Brick.mtl</material>")) << text.constData();
}
