// Scene materials into the material library in the running program: a material dragged from
// the Material tab's list onto the library's Materials tab becomes a material file with its
// rendered thumbnail and an entry of the page.
#include "MainWindowTestSupport.h"

#include "VFolderTreeWidget.h"
#include "VLibraryFolder.h"
#include "VLibraryListWidget.h"
#include "VLibraryPage.h"
#include "VLibraryWindow.h"
#include "VMaterialEditPage.h"
#include "VProjectMaterialList.h"
#include "VProjectMaterialView.h"
#include "VProjectWindow.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"

#include "scene/tvk_material.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QImage>
#include <QListWidgetItem>
#include <QMimeData>
#include <QTreeWidgetItem>

#include <vector>

TEST_F(MainWindowTest, ASceneMaterialDraggedOntoTheMaterialsTabBecomesALibraryFile)
{
    const QString materials = scratch.filePath(QStringLiteral("resources/Vistrel 5/Materials"));
    writeFile(
        QStringLiteral("resources/Vistrel 5/Materials/Plain.mtl"),
        "//--tvk:mat:3--\n// Vistrel material file\n#define material \"Plain\" {\n  shader \"tvk_plastic\" "
        "{\n    \"diffuse\" color 0.5 0.5 0.5\n  }\n  id 1\n}\n");
    start(optionsFor(copyShowroomWithLibraryScene()));
    window->show();
    VLibraryWindow* dock = child<VLibraryWindow>();
    ASSERT_NE(dock, nullptr);
    dock->showPage(VLibraryWindow::Materials);
    VLibraryPage* page = dock->materialPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([page] { return page->list()->count() == 1 && !page->isBusy(); }, kLoadTimeoutMs));

    // The Material tab lists the scene's materials; the first of them is dragged.
    VProjectWindow* project = child<VProjectWindow>();
    project->showMaterialPage();
    VProjectMaterialView* view = project->materialEditPage()->projectMaterials();
    ASSERT_NE(view, nullptr);
    VProjectMaterialList* sceneList = view->iconListWidget();
    std::vector<int> used;
    context->sceneManager()->used_material_ids(used);
    ASSERT_FALSE(used.empty());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->itemsOf(used.front()).first != nullptr; }, kLoadTimeoutMs));
    const tvkMaterial* dragged = tvk_material_get(context->realtimeApi()->scene(), used.front());
    ASSERT_NE(dragged, nullptr);
    const QString name = QString::fromStdString(dragged->name);
    std::unique_ptr<QMimeData> data(sceneList->buildMimeData({view->itemsOf(used.front()).first}));
    ASSERT_TRUE(data);

    // Into the materials folder, selected in the tree, so that no folder has to be chosen.
    QTreeWidgetItem* folderRow = nullptr;
    for (int i = 0; i < page->tree()->topLevelItemCount(); ++i) {
        const VLibraryFolder* folder = VFolderTreeWidget::folderOf(page->tree()->topLevelItem(i));
        if (folder && QFileInfo(folder->path()) == QFileInfo(materials))
            folderRow = page->tree()->topLevelItem(i);
    }
    ASSERT_NE(folderRow, nullptr) << "the materials folder in the tree";
    page->tree()->clearSelection();
    folderRow->setSelected(true);
    prompts.log.clear();
    QWidget* target = page->list()->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join('\n').toStdString();

    // The copy is named by the engine as "<name> #1"; its file leaves out what file systems refuse.
    QString fileName = name + QStringLiteral(" #1");
    for (const QChar refused : QStringLiteral("\\/:*?\"<>|"))
        fileName.remove(refused);
    fileName += QStringLiteral(".mtl");
    QFile file(QDir(materials).filePath(fileName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly))
        << fileName.toStdString() << " in " << QDir(materials).entryList().join(',').toStdString();
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.startsWith("//--tvk:mat:3--"));
    EXPECT_TRUE(stored.contains("\nicon ")) << "the thumbnail is stored in the file";

    // The page shows the new entry with a rendered ball: opaque in the middle, clear in a corner.
    QListWidgetItem* row = nullptr;
    for (int i = 0; i < page->list()->count(); ++i)
        if (page->list()->item(i)->text() == name + QStringLiteral(" #1"))
            row = page->list()->item(i);
    ASSERT_NE(row, nullptr);
    const QImage icon = row->icon().pixmap(QSize(128, 128)).toImage();
    EXPECT_GT(qAlpha(icon.pixel(icon.width() / 2, icon.height() / 2)), 200);
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    window->grab().save(QDir(previousFolder).filePath(QStringLiteral("library_scene_material_drop.png")));
}
