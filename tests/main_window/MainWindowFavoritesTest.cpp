// The Favorites tab of the library dock in the running program: two materials of the Materials
// tab gathered in a new favourite group through their context menu are listed on the Favorites
// tab, and one of them dragged from there onto the model is worn by the part under the pointer.
#include "MainWindowTestSupport.h"

#include "VCentralWidget.h"
#include "VFavoritesListWidget.h"
#include "VFavoritesPage.h"
#include "VFavoritesTreeWidget.h"
#include "VLibraryListWidget.h"
#include "VLibraryPage.h"
#include "VLibraryWindow.h"
#include "VNode.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"

#include "scene/tvk_material.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGraphicsView>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidgetItem>

namespace
{

// Chooses the entry of that text in a submenu of the context menu; the other requests are
// answered as the scripted service does.
struct SubmenuPrompts : VScriptedPromptService {
    QString entry;
    QAction* execMenu(QMenu* menu, const QPoint&) override
    {
        for (QAction* action : menu->actions())
            if (action->menu())
                for (QAction* inner : action->menu()->actions())
                    if (inner->text() == entry) {
                        inner->trigger();
                        return inner;
                    }
        return nullptr;
    }
};

} // namespace

TEST_F(MainWindowTest, MaterialsGatheredInAFavoriteAreListedAndDropOntoTheModel)
{
    const QString favorites = scratch.filePath(QStringLiteral("resources/Vistrel 5/Favorites"));
    const QString showroom = copyShowroomWithRedGreenBlueMaterials();

    start(optionsFor(showroom));
    window->show();
    VLibraryWindow* dock = child<VLibraryWindow>();
    ASSERT_NE(dock, nullptr);
    VLibraryPage* materials = dock->materialPage();
    ASSERT_NE(materials, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [materials] { return materials->list()->count() == 3 && !materials->isBusy(); }, kLoadTimeoutMs));

    // Red and Blue selected, then "Add to Favorite" › "Add to new Favorite" named "Showroom picks".
    for (int i = 0; i < materials->list()->count(); ++i) {
        QListWidgetItem* row = materials->list()->item(i);
        row->setSelected(row->text() != QLatin1String("Green"));
    }
    SubmenuPrompts answers;
    const VPromptServiceGuard submenus(&answers);
    answers.entry = QStringLiteral("Add to new Favorite");
    answers.texts = {QStringLiteral("Showroom picks")};
    const QPoint inList = materials->list()->mapTo(materials, materials->list()->rect().center());
    QContextMenuEvent menu(QContextMenuEvent::Mouse, inList, materials->mapToGlobal(inList));
    QCoreApplication::sendEvent(materials, &menu);
    EXPECT_EQ(answers.log, QStringList{"text: Add Favorite: New favorite name"});
    QFile groupFile(favorites + QStringLiteral("/Showroom picks.xml"));
    ASSERT_TRUE(groupFile.open(QIODevice::ReadOnly));
    const QByteArray written = groupFile.readAll();
    EXPECT_TRUE(written.contains("<material>Materials/Red.mtl</material>")) << written.constData();
    EXPECT_TRUE(written.contains("<material>Materials/Blue.mtl</material>")) << written.constData();
    EXPECT_FALSE(written.contains("Green")) << written.constData();

    // The Favorites tab loads on its first show and lists the group's two materials.
    dock->showPage(VLibraryWindow::Favorites);
    auto* page = qobject_cast<VFavoritesPage*>(dock->page(VLibraryWindow::Favorites));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->isInitialized(); }, kLoadTimeoutMs));
    QTreeWidgetItem* root = page->tree()->rootItem();
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0), "Showroom picks");
    page->tree()->setCurrentItem(root->child(0));
    QStringList listed;
    QListWidgetItem* red = nullptr;
    for (int i = 0; i < page->list()->count(); ++i) {
        QListWidgetItem* row = page->list()->item(i);
        listed << row->text();
        EXPECT_FALSE(row->icon().isNull()) << row->text().toStdString();
        if (row->text() == QLatin1String("Red"))
            red = row;
    }
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"Blue", "Red"}));
    ASSERT_NE(red, nullptr);
    window->grab().save(QDir(previousFolder).filePath(QStringLiteral("library_favorites.png")));

    // The part under a pixel of the view, found through the scene model.
    tvkScene_manager* scene = context->sceneManager();
    QGraphicsView* view = window->centralView()->graphicsView();
    QPoint target(-1, -1);
    for (int y = 4; y < view->viewport()->height() && target.x() < 0; y += 6)
        for (int x = 4; x < view->viewport()->width() && target.x() < 0; x += 6) {
            const QPoint image = view->mapToScene(QPoint(x, y)).toPoint();
            VNode* node = scene->node_at_pixel(image.x(), image.y());
            if (node && node->displayName() == "Cabinet")
                target = QPoint(x, y);
        }
    ASSERT_GE(target.x(), 0) << "the cabinet is in view";
    const QPoint image = view->mapToScene(target).toPoint();
    const int before = scene->node_at_pixel(image.x(), image.y())->materialId;

    QMimeData* data = VFavoritesListWidget::dragData(red);
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("vistrel/material-data"));
    QDragEnterEvent enter(target, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QDropEvent drop(target, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    delete data;

    VNode* cabinet = scene->node_at_pixel(image.x(), image.y());
    ASSERT_NE(cabinet, nullptr);
    EXPECT_NE(cabinet->materialId, before);
    const tvkMaterial* worn = tvk_material_get(context->realtimeApi()->scene(), cabinet->materialId);
    ASSERT_NE(worn, nullptr);
    EXPECT_EQ(QString::fromStdString(worn->name).section(QStringLiteral(" #"), 0, 0), QStringLiteral("Red"));
    window->grab().save(QDir(previousFolder).filePath(QStringLiteral("library_favorites_drop.png")));
}
