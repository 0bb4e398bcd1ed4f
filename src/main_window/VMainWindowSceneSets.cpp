// View > Scene Sets: the scene page's steps through the scene sets (menu entries, Shift+M and
// the options toolbar's buttons) and the list of sets, rebuilt each time the submenu opens.
#include "VContext.h"
#include "VMainWindow.h"
#include "VOptionsToolBar.h"
#include "VProjectWindow.h"
#include "VScenePage.h"
#include "tvkScene_manager.h"

#include <QMenu>
#include <QShortcut>

#include <set>

VScenePage* VMainWindow::scenePage() const
{
    return projectDock ? qobject_cast<VScenePage*>(projectDock->page(VProjectWindow::Scene)) : nullptr;
}

void VMainWindow::createSceneSetMenu(QMenu* view)
{
    sceneSetMenu = view->addMenu(tr("Scene Sets"));
    nextSceneSetAction = sceneSetMenu->addAction(tr("Next Scene Set"));
    nextSceneSetAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_M));
    previousSceneSetAction = sceneSetMenu->addAction(tr("Previous Scene Set"));
    if (VScenePage* page = scenePage()) {
        connect(nextSceneSetAction, &QAction::triggered, page, &VScenePage::nextSceneSet);
        connect(previousSceneSetAction, &QAction::triggered, page, &VScenePage::previousSceneSet);
        connect(optionsToolBarObject, &VOptionsToolBar::nextSceneSet, page, &VScenePage::nextSceneSet);
        connect(optionsToolBarObject, &VOptionsToolBar::previousSceneSet, page,
                &VScenePage::previousSceneSet);
    }
    connect(sceneSetMenu, &QMenu::aboutToShow, this, &VMainWindow::aboutToShowModelSetMenu);
    connect(sceneSetMenu, &QMenu::triggered, this, &VMainWindow::modelSetsAction);
}

void VMainWindow::connectNextSceneSetKey(QShortcut* shortcut)
{
    // The window holds the key, so that it also steps while the project window is hidden, as
    // it is in presentation mode, where only the shortcut has the key.
    if (VScenePage* page = scenePage())
        connect(shortcut, &QShortcut::activated, page, &VScenePage::nextSceneSet);
}

void VMainWindow::aboutToShowModelSetMenu()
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

void VMainWindow::modelSetsAction(QAction* action)
{
    // The stepping entries have their own connections; a set may carry their names.
    if (action == nextSceneSetAction || action == previousSceneSetAction)
        return;
    if (tvkScene_manager* scene = context->sceneManager())
        scene->activate_scene_set(action->text().toUtf8().constData());
}
