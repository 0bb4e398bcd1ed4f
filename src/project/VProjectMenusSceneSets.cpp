// View > Scene Sets: the scene page's steps through the scene sets (menu entries, Shift+M and
// the options toolbar's buttons) and the list of sets, rebuilt each time the submenu opens.
#include "VContext.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VProjectMenus.h"
#include "VProjectWindow.h"
#include "VScenePage.h"
#include "tvkScene_manager.h"

#include <QCoreApplication>
#include <QMenu>

#include <set>

VScenePage* VProjectMenus::scenePage() const
{
    return window ? qobject_cast<VScenePage*>(window->page(VProjectWindow::Scene)) : nullptr;
}

void VProjectMenus::addSceneSetEntries(VMenuRegistry& menus)
{
    sceneSetMenu =
        menus.addSubmenu(VMenuIds::ViewSceneSets, menuText(QT_TRANSLATE_NOOP("VMainWindow", "Scene Sets")));
    nextSceneSetAction =
        sceneSetMenu->addAction(menuText(QT_TRANSLATE_NOOP("VMainWindow", "Next Scene Set")));
    nextSceneSetAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_M));
    previousSceneSetAction =
        sceneSetMenu->addAction(menuText(QT_TRANSLATE_NOOP("VMainWindow", "Previous Scene Set")));
    connect(nextSceneSetAction, &QAction::triggered, this, &VProjectMenus::nextSceneSet);
    connect(previousSceneSetAction, &QAction::triggered, this, &VProjectMenus::previousSceneSet);
    connect(sceneSetMenu, &QMenu::aboutToShow, this, &VProjectMenus::aboutToShowModelSetMenu);
    connect(sceneSetMenu, &QMenu::triggered, this, &VProjectMenus::modelSetsAction);
}

void VProjectMenus::nextSceneSet()
{
    if (VScenePage* page = scenePage())
        page->nextSceneSet();
}

void VProjectMenus::previousSceneSet()
{
    if (VScenePage* page = scenePage())
        page->previousSceneSet();
}

void VProjectMenus::aboutToShowModelSetMenu()
{
    // The two stepping entries stay; the list after them is made afresh.
    const QList<QAction*> entries = sceneSetMenu->actions();
    for (QAction* entry : entries) {
        if (entry == nextSceneSetAction || entry == previousSceneSetAction)
            continue;
        sceneSetMenu->removeAction(entry);
        delete entry;
    }
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    std::set<QByteArray> names;
    scene->scene_set_names(names);
    // Listed by the toolkit's string order, each name once.
    std::set<QString> sorted;
    for (const QByteArray& name : names)
        sorted.insert(QString::fromUtf8(name));
    const QString active = QString::fromUtf8(scene->active_scene_set());
    for (const QString& name : sorted) {
        QAction* entry = sceneSetMenu->addAction(name);
        if (name == active) {
            entry->setCheckable(true);
            entry->setChecked(true);
        }
    }
}

void VProjectMenus::modelSetsAction(QAction* action)
{
    // The stepping entries have their own connections; a set may carry their names.
    if (action == nextSceneSetAction || action == previousSceneSetAction)
        return;
    if (tvkScene_manager* scene = context->sceneManager())
        scene->activate_scene_set(action->text().toUtf8().constData());
}
