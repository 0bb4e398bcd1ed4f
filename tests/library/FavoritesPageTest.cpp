// The Favorites tab offscreen over a library context of scratch folders: the first show loads
// the groups from their files, the tree and the list follow the selection, groups are added,
// renamed and deleted through the prompts, items are removed and dragged, and items a library
// takes away never stay listed.
#include "VColor.h"
#include "VColorGamma.h"
#include "VColorLibrary.h"
#include "VColorLibraryGroup.h"
#include "VColorLibraryItem.h"
#include "VFavoriteLibrary.h"
#include "VFavoritesLibrary.h"
#include "VFavoritesListWidget.h"
#include "VFavoritesPage.h"
#include "VFavoritesTreeWidget.h"
#include "VImageLibrary.h"
#include "VImageLibraryData.h"
#include "VLibraryContext.h"
#include "VLibraryFolder.h"
#include "VMaterialLibrary.h"
#include "VMaterialLibraryItem.h"
#include "VScriptedPromptService.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <memory>

namespace
{

QByteArray groupFile(const QString& body)
{
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vistrel_favorite>\n" + body +
            "</vistrel_favorite>\n")
        .toUtf8();
}

void writeText(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FavoritesPageTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        VCOLOR::setEnableGammaCorrection(false);
        for (const char* folder :
             {"Materials", "Environments", "Backplates", "Textures", "Colors", "Favorites"})
            QDir().mkpath(dir.filePath(folder));
        context->addMaterialFolder(dir.filePath("Materials"), false, true);
        context->addEnvironmentFolder(dir.filePath("Environments"), false, true);
        context->addBackplateFolder(dir.filePath("Backplates"), false, true);
        context->addTextureFolder(dir.filePath("Textures"), false, true);
        context->addColorFolder(dir.filePath("Colors"), false, true);
        context->setFavoritesFolder(dir.filePath("Favorites"));
        context->setDownloadsFolder(dir.filePath("Downloads"));
        context->init(dir.filePath("hdri_cache"), dir.filePath("backplate_cache"),
                      dir.filePath("texture_cache"), dir.filePath("rendering_cache"));
    }
    void TearDown() override
    {
        VCOLOR::setEnableGammaCorrection(false);
        VFavoritesListWidget::setDragRunner(nullptr);
    }

    VLibraryFolder* top(VAbstractLibrary* library) { return library->folders().front(); }
    // One entry of each image kind, a material and two colours, every library marked loaded.
    void fillLibraries()
    {
        steel =
            new VMaterialLibraryItem(dir.filePath("Materials/steel.mtl"), top(context->materialLibrary()));
        softbox = new VImageLibraryData(dir.filePath("Environments/Softbox.hdr"),
                                        top(context->environmentLibrary()));
        street =
            new VImageLibraryData(dir.filePath("Backplates/Street.jpg"), top(context->backplateLibrary()));
        wood = new VImageLibraryData(dir.filePath("Textures/Wood.png"), top(context->textureLibrary()));
        // The names a load would read from the files.
        softbox->baseName = "Softbox";
        street->baseName = "Street";
        wood->baseName = "Wood";
        context->colorLibrary()->scanFolders();
        colors = context->colorLibrary()->groupFiles().value(0).second;
        red = colors->addColor("Red", VColor(1.0f, 0.0f, 0.0f));
        sky = colors->addColor("Sky", VColor(0.25f, 0.5f, 1.0f));
        for (VAbstractLibrary* library : {static_cast<VAbstractLibrary*>(context->materialLibrary()),
                                          static_cast<VAbstractLibrary*>(context->environmentLibrary()),
                                          static_cast<VAbstractLibrary*>(context->backplateLibrary()),
                                          static_cast<VAbstractLibrary*>(context->textureLibrary())})
            library->setInitialized(true);
    }
    // A group file written as another program would: sections in an order of their own.
    QString writeGroup(const char* name)
    {
        const QString path = dir.filePath(QStringLiteral("Favorites/%1.xml").arg(name));
        writeText(path, groupFile("<backplates><backplate>Backplates/Street.jpg</backplate></backplates>\n"
                                  "<environments><environment>Environments/Softbox.hdr</environment>"
                                  "</environments>\n"
                                  "<colors><color>Colors/Sky</color><color>Colors/Red</color></colors>\n"
                                  "<textures><texture>Textures/Wood.png</texture></textures>\n"
                                  "<materials><material>Materials/steel.mtl</material></materials>\n"));
        return path;
    }
    void showPage()
    {
        page = std::make_unique<VFavoritesPage>(context.get());
        page->resize(400, 600);
        page->show();
        QCoreApplication::sendPostedEvents(page.get(), VFavoritesPage::LoadingEvent);
    }
    QTreeWidgetItem* groupRow(const QString& name) const
    {
        QTreeWidgetItem* root = page->tree()->rootItem();
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == name)
                return root->child(i);
        return nullptr;
    }
    QTreeWidgetItem* kindRow(const QString& group, const QString& kind) const
    {
        QTreeWidgetItem* row = groupRow(group);
        for (int i = 0; row && i < row->childCount(); ++i)
            if (row->child(i)->text(0) == kind)
                return row->child(i);
        return nullptr;
    }
    QStringList groupNames() const
    {
        QStringList names;
        for (int i = 0; i < page->tree()->rootItem()->childCount(); ++i)
            names << page->tree()->rootItem()->child(i)->text(0);
        return names;
    }
    // "kind:text" per row.
    QStringList listed() const
    {
        QStringList rows;
        for (int i = 0; i < page->list()->count(); ++i)
            rows << QStringLiteral("%1:%2")
                        .arg(VFavoritesListWidget::kindOf(page->list()->item(i)))
                        .arg(page->list()->item(i)->text());
        return rows;
    }
    // The mouse pressed on the row and moved away with the button held, as a drag begins.
    void dragFrom(QListWidgetItem* row) const
    {
        page->list()->doItemsLayout();
        QWidget* viewport = page->list()->viewport();
        const QPointF start = page->list()->visualItemRect(row).center();
        const QPointF away = start + QPointF(QApplication::startDragDistance() + 10, 0);
        QMouseEvent press(QEvent::MouseButtonPress, start, viewport->mapToGlobal(start), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &press);
        QMouseEvent move(QEvent::MouseMove, away, viewport->mapToGlobal(away), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        // The first move turns the view to dragging, the next one starts the drag.
        QCoreApplication::sendEvent(viewport, &move);
        QCoreApplication::sendEvent(viewport, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, away, viewport->mapToGlobal(away), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &release);
    }
    QList<void*> listedItems() const
    {
        QList<void*> items;
        for (int i = 0; i < page->list()->count(); ++i)
            items << VFavoritesListWidget::itemOf(page->list()->item(i));
        return items;
    }

    QTemporaryDir dir;
    std::unique_ptr<VLibraryContext> context = std::make_unique<VLibraryContext>();
    VScriptedPromptService prompts;
    VPromptServiceGuard guard{&prompts};
    std::unique_ptr<VFavoritesPage> page;
    VMaterialLibraryItem* steel = nullptr;
    VImageLibraryData *softbox = nullptr, *street = nullptr, *wood = nullptr;
    VColorLibraryGroup* colors = nullptr;
    VColorLibraryItem *red = nullptr, *sky = nullptr;
};

} // namespace

// With every library loaded the first show still passes all six steps, then reads the groups
// from their files, finds their items and fills the tree; no group is current.
TEST_F(FavoritesPageTest, FirstShowLoadsEveryLibraryThenTheGroups)
{
    fillLibraries();
    writeGroup("Kitchen");
    writeGroup("Bathroom");
    page = std::make_unique<VFavoritesPage>(context.get());
    page->resize(400, 600);
    QStringList steps;
    QRect progressGeometry;
    QObject::connect(page.get(), &VFavoritesPage::loadingStep, [&](const QString& label, int value) {
        steps << QStringLiteral("%1 %2").arg(label).arg(value);
        if (auto* progress = page->findChild<QProgressDialog*>())
            progressGeometry = progress->geometry();
    });
    page->show();
    EXPECT_FALSE(page->isInitialized());
    QCoreApplication::sendPostedEvents(page.get(), VFavoritesPage::LoadingEvent);

    EXPECT_EQ(steps, (QStringList{"Reading materials 1", "Reading textures 2", "Reading environments 2",
                                  "Reading backplates 3", "Reading colors 4", "Reading favorites 5"}));
    const QPoint listCorner = page->list()->mapTo(page.get(), QPoint(0, 0));
    EXPECT_EQ(progressGeometry.topLeft(), listCorner + QPoint(10, 10));
    EXPECT_EQ(progressGeometry.width(), page->list()->width() - 20);
    EXPECT_EQ(page->findChild<QProgressDialog*>(), nullptr);
    EXPECT_TRUE(page->isInitialized());
    EXPECT_EQ(groupNames(), (QStringList{"Bathroom", "Kitchen"}));
    EXPECT_EQ(page->currentFavorite(), nullptr);
    EXPECT_EQ(page->list()->count(), 0);
    ASSERT_NE(groupRow("Kitchen"), nullptr);
    QStringList kinds;
    for (int i = 0; i < groupRow("Kitchen")->childCount(); ++i)
        kinds << groupRow("Kitchen")->child(i)->text(0);
    EXPECT_EQ(kinds, (QStringList{"Backplates", "Colors", "Environments", "Materials", "Textures"}));
}

// The list follows the tree: the root empties it, a group shows every kind in the order
// materials, colours, textures, environments, backplates (whatever the file's order), a kind
// row only its own kind.
TEST_F(FavoritesPageTest, TheListShowsWhatTheSelectedRowStandsFor)
{
    fillLibraries();
    writeGroup("Kitchen");
    showPage();
    const struct {
        const char* row;
        QStringList expected;
    } cases[] = {
        {"Kitchen", {"1:", "2:Sky", "2:Red", "3:Wood", "4:Softbox", "5:Street"}},
        {"Favorites", {}},
        {"Colors", {"2:Sky", "2:Red"}},
        {"Materials", {"1:"}},
        {"Textures", {"3:Wood"}},
        {"Environments", {"4:Softbox"}},
        {"Backplates", {"5:Street"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        QTreeWidgetItem* row = QString(c.row) == "Favorites" ? page->tree()->rootItem()
                               : QString(c.row) == "Kitchen" ? groupRow("Kitchen")
                                                             : kindRow("Kitchen", c.row);
        ASSERT_NE(row, nullptr);
        page->tree()->setCurrentItem(row);
        EXPECT_EQ(listed(), c.expected);
    }
    page->tree()->setCurrentItem(groupRow("Kitchen"));
    EXPECT_EQ(listedItems(), (QList<void*>{static_cast<VAbstractLibraryItem*>(steel), sky, red,
                                           static_cast<VAbstractLibraryItem*>(wood),
                                           static_cast<VAbstractLibraryItem*>(softbox),
                                           static_cast<VAbstractLibraryItem*>(street)}));
}

// Names are simplified before use; a name another group has in other letters, the group's own
// name in other letters included, is refused and asked again; a name leading into another
// folder is refused.
TEST_F(FavoritesPageTest, GroupsAreAddedRenamedAndDeletedThroughThePrompts)
{
    showPage();
    prompts.texts = {QString("  Red   and  blue  "), QString("RED AND BLUE"), QString("../Outside"),
                     QString("Studio")};
    page->tree()->addFavorite();
    page->tree()->addFavorite();
    EXPECT_EQ(groupNames(), (QStringList{"Red and blue", "Studio"}));
    EXPECT_TRUE(QFile::exists(dir.filePath("Favorites/Red and blue.xml")));
    EXPECT_TRUE(QFile::exists(dir.filePath("Favorites/Studio.xml")));
    EXPECT_FALSE(QFile::exists(dir.filePath("Outside.xml")));
    EXPECT_EQ(
        prompts.log,
        (QStringList{"text: Add Favorite: New favorite name", "text: Add Favorite: New favorite name",
                     "warning: Add Favorite: The favorite RED AND BLUE already exists. Please choose another "
                     "name.",
                     "text: Add Favorite: New favorite name",
                     "warning: Add Favorite: A favorite name cannot contain / or \\. Please choose another "
                     "name.",
                     "text: Add Favorite: New favorite name"}));

    prompts.log.clear();
    page->tree()->setCurrentItem(groupRow("Studio"));
    prompts.texts = {QString("STUDIO"), QString(""), QString(" Loft  ")};
    page->tree()->renameFavorite();
    EXPECT_EQ(prompts.log,
              (QStringList{
                  "text: Rename favorite: Name",
                  "warning: Rename favorite: The favorite STUDIO already exists. Please choose another name.",
                  "text: Rename favorite: Name", "text: Rename favorite: Name"}));
    EXPECT_EQ(groupNames(), (QStringList{"Loft", "Red and blue"}));
    EXPECT_TRUE(QFile::exists(dir.filePath("Favorites/Loft.xml")));
    EXPECT_FALSE(QFile::exists(dir.filePath("Favorites/Studio.xml")));

    // Deleting asks first; No keeps the group.
    page->tree()->setCurrentItem(groupRow("Loft"));
    prompts.log.clear();
    prompts.answers = {VPromptService::No, VPromptService::Yes};
    page->tree()->deleteFavorite();
    EXPECT_EQ(groupNames(), (QStringList{"Loft", "Red and blue"}));
    page->tree()->deleteFavorite();
    EXPECT_EQ(prompts.log, (QStringList{"question: Delete favorite: Delete Loft?",
                                        "question: Delete favorite: Delete Loft?"}));
    EXPECT_EQ(groupNames(), QStringList{"Red and blue"});
    EXPECT_FALSE(QFile::exists(dir.filePath("Favorites/Loft.xml")));
    EXPECT_EQ(context->favoritesLibrary()->favorites().size(), 1);
}

// A group made on a library page ("Add to new Favorite" announces it) joins the tree at once.
TEST_F(FavoritesPageTest, AGroupMadeElsewhereAppearsWithoutAReload)
{
    showPage();
    VFavoriteLibrary* made = context->favoritesLibrary()->addFavorite("Made on a page", true);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(groupRow("Made on a page"), nullptr);
    EXPECT_EQ(VFavoritesTreeWidget::groupOf(groupRow("Made on a page")), made);
    EXPECT_EQ(groupRow("Made on a page")->childCount(), 5);
}

// "Remove" on two rows takes both items and their keys out of the group file; the others stay.
TEST_F(FavoritesPageTest, RemovedItemsLeaveTheGroupFile)
{
    fillLibraries();
    const QString path = writeGroup("Kitchen");
    showPage();
    page->tree()->setCurrentItem(groupRow("Kitchen"));
    ASSERT_EQ(page->list()->count(), 6);
    page->list()->item(1)->setSelected(true); // Sky
    page->list()->item(4)->setSelected(true); // Softbox
    prompts.menuChoices = {0};
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(-50, -50), QPoint(0, 0));
    QCoreApplication::sendEvent(page->list()->viewport(), &menu);
    EXPECT_EQ(listed(), (QStringList{"1:", "2:Red", "3:Wood", "5:Street"}));
    const QByteArray written = readText(path);
    EXPECT_FALSE(written.contains("Colors/Sky")) << written.constData();
    EXPECT_FALSE(written.contains("Environments/Softbox.hdr")) << written.constData();
    for (const char* kept :
         {"Colors/Red", "Materials/steel.mtl", "Textures/Wood.png", "Backplates/Street.jpg"})
        EXPECT_TRUE(written.contains(kept)) << kept;

    // Nothing selected and no row under the pointer: no menu at all.
    page->list()->clearSelection();
    prompts.log.clear();
    QContextMenuEvent empty(QContextMenuEvent::Mouse, QPoint(-50, -50), QPoint(0, 0));
    QCoreApplication::sendEvent(page->list()->viewport(), &empty);
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join("; ").toStdString();
}

// One row drags in the format of its kind with the path exactly as it is (a name outside
// Latin-1 included) or the colour with its name; two rows start no drag at all.
TEST_F(FavoritesPageTest, OneRowDragsItsItemTwoRowsNothing)
{
    fillLibraries();
    const QString farPath = dir.filePath(QString::fromUtf8("Environments/Ночь ☾ 夜.hdr"));
    auto* night = new VImageLibraryData(farPath, top(context->environmentLibrary()));
    VFavoriteLibrary* group = context->favoritesLibrary()->addFavorite("Night", false);
    ASSERT_NE(group, nullptr);
    group->addEnvironments({night});
    group->addColors({sky});
    ASSERT_TRUE(group->save());
    showPage();
    page->tree()->setCurrentItem(groupRow("Night"));
    ASSERT_EQ(page->list()->count(), 2);

    QList<QMimeData*> dragged;
    VFavoritesListWidget::setDragRunner([&dragged](QDrag* drag) { dragged << drag->mimeData(); });
    page->list()->item(0)->setSelected(true);
    page->list()->item(1)->setSelected(true);
    dragFrom(page->list()->item(0));
    EXPECT_TRUE(dragged.isEmpty());

    page->list()->clearSelection();
    page->list()->item(1)->setSelected(true); // the environment
    dragFrom(page->list()->item(1));
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_EQ(dragged.front()->formats(), QStringList{"vistrel/hdri-data"});
    QDataStream path(dragged.front()->data("vistrel/hdri-data"));
    QString text;
    path >> text;
    EXPECT_EQ(text, farPath);

    VCOLOR::setEnableGammaCorrection(false);
    page->list()->clearSelection();
    page->list()->item(0)->setSelected(true); // Sky
    dragFrom(page->list()->item(0));
    ASSERT_EQ(dragged.size(), 2);
    QDataStream colour(dragged.back()->data("vistrel/vcolor"));
    VColor value;
    QString name;
    colour >> value >> name;
    EXPECT_EQ(name, "Sky");
    EXPECT_FLOAT_EQ(value.getRGB().r, 0.25f);
    EXPECT_FLOAT_EQ(value.getRGB().g, 0.5f);
    EXPECT_FLOAT_EQ(value.getRGB().b, 1.0f);
}

// Items a library scan takes away leave the list at once; once the library is done the groups
// are found anew, so an item put back under the same path is listed again.
TEST_F(FavoritesPageTest, ItemsALibraryRemovesOrReplacesAreNeverListed)
{
    fillLibraries();
    writeGroup("Kitchen");
    showPage();
    page->tree()->setCurrentItem(kindRow("Kitchen", "Textures"));
    ASSERT_EQ(listedItems(), QList<void*>{static_cast<VAbstractLibraryItem*>(wood)});

    VImageLibrary* textures = context->textureLibrary();
    emit textures->removeImages({wood});
    wood->folder()->removeItem(wood);
    EXPECT_TRUE(page->list()->count() == 0);
    auto* replaced = new VImageLibraryData(dir.filePath("Textures/Wood.png"), top(textures));
    emit textures->updateImageList({replaced});
    emit textures->doneUpdating();
    EXPECT_EQ(listedItems(), QList<void*>{static_cast<VAbstractLibraryItem*>(replaced)});
    // The key never left the group.
    EXPECT_TRUE(readText(dir.filePath("Favorites/Kitchen.xml")).contains("Textures/Wood.png"));

    // Another page deletes a colour while the tab is hidden: the next show does not list it.
    page->tree()->setCurrentItem(kindRow("Kitchen", "Colors"));
    ASSERT_EQ(listed(), (QStringList{"2:Sky", "2:Red"}));
    page->hide();
    colors->removeItem(sky);
    page->show();
    EXPECT_EQ(listed(), QStringList{"2:Red"});
}
