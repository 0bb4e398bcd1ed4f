#include "VScenePage.h"

#include "VContext.h"
#include "VCreateSceneSetDialog.h"
#include "VPromptService.h"
#include "VSceneTreeWidgetItem.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <set>

namespace
{

// Both paths begin ":ui/" without a slash, as the resources are named.
const char* const kActiveSetIcon = ":ui/project/scene_sceneset_icon_active.png";
const char* const kInactiveSetIcon = ":ui/project/scene_sceneset_icon_inactive.png";

constexpr Qt::ItemFlags kSelectableOnly = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

} // namespace

VScenePage::VScenePage(VContext* owner, QWidget* parent)
    : QWidget(parent), context(owner), sceneTree(new QTreeWidget)
{
    sceneTree->setColumnCount(2);
    sceneTree->setHeaderLabels({tr("Parts"), tr("Materials")});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sceneTree);

    sceneTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sceneTree, &QTreeWidget::customContextMenuRequested, this, &VScenePage::treeContextMenu);
    connect(sceneTree, &QTreeWidget::itemDoubleClicked, this, &VScenePage::itemDoubleClick);
    connect(context, &VContext::sceneUpdated, this, &VScenePage::sceneUpdated);
    if (VUndo* undo = context->undo())
        connect(undo, &VUndo::undo_delete_scene_set, this, &VScenePage::undoSceneSetDelete);
}

void VScenePage::rebuildTree()
{
    sceneTree->hide();
    sceneTree->clear();
    modelsItem = new VSceneTreeWidgetItem(sceneTree, {tr("Models")});
    modelsItem->setIcon(0, QIcon(QStringLiteral(":/ui/project/models.png")));
    camerasItem = new VSceneTreeWidgetItem(sceneTree, {tr("Cameras")});
    camerasItem->setIcon(0, QIcon(QStringLiteral(":/ui/project/camera_icon_inactive.png")));
    camerasItem->setFlags(kSelectableOnly);
    sceneSetsItem = new VSceneTreeWidgetItem(sceneTree, {tr("Scene Sets")});
    sceneSetsItem->setIcon(0, QIcon(QStringLiteral(":ui/project/sceneset_icon_inactive.png")));
    sceneSetsItem->setFlags(kSelectableOnly);
    addSceneSetItem(tr("Default"));

    tvkScene_manager* scene = context->sceneManager();
    std::set<QByteArray> names;
    if (scene)
        scene->scene_set_names(names);
    for (const QByteArray& name : names)
        addSceneSetItem(QString::fromUtf8(name));
    // The active set is applied again, so the scene shows what it says.
    if (scene && !names.empty()) {
        hideModelRows();
        const QByteArray active = scene->active_scene_set();
        scene->activate_scene_set(active.isEmpty() ? nullptr : active.constData());
    }
    markActiveSceneSet();
    modelsItem->setExpanded(true);
    sceneTree->show();
    sceneTree->clearSelection();
}

VSceneTreeWidgetItem* VScenePage::addSceneSetItem(const QString& name)
{
    auto* item = new VSceneTreeWidgetItem(sceneSetsItem, {name});
    item->setFlags(kSelectableOnly);
    item->setIcon(0, QIcon(QLatin1String(kInactiveSetIcon)));
    return item;
}

void VScenePage::sceneUpdated()
{
    treeDirty = true;
    if (isVisible()) {
        rebuildTree();
        treeDirty = false;
    }
}

void VScenePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (treeDirty) {
        rebuildTree();
        treeDirty = false;
    }
    // The realtime view outlines the selected objects while the page shows.
    context->setSceneSelectionShown(true);
}

void VScenePage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    context->setSceneSelectionShown(false);
}

QString VScenePage::activeSceneSetText() const
{
    tvkScene_manager* scene = context->sceneManager();
    const QByteArray active = scene ? scene->active_scene_set() : QByteArray();
    return active.isEmpty() ? tr("Default") : QString::fromUtf8(active);
}

void VScenePage::hideModelRows()
{
    for (int i = 0; modelsItem && i < modelsItem->childCount(); ++i)
        modelsItem->child(i)->setHidden(true);
}

void VScenePage::markActiveSceneSet()
{
    const QString active = activeSceneSetText();
    for (int i = 0; i < sceneSetsItem->childCount(); ++i) {
        QTreeWidgetItem* item = sceneSetsItem->child(i);
        item->setIcon(0, QIcon(QLatin1String(item->text(0) == active ? kActiveSetIcon : kInactiveSetIcon)));
    }
}

void VScenePage::makeSceneSetActive(VSceneTreeWidgetItem* item)
{
    tvkScene_manager* scene = context->sceneManager();
    if (!item || !sceneSetsItem || item->parent() != sceneSetsItem || !scene)
        return;
    const bool isDefault = sceneSetsItem->indexOfChild(item) == 0;
    const QByteArray name = isDefault ? QByteArray() : item->text(0).toUtf8();
    hideModelRows();
    scene->activate_scene_set(isDefault ? nullptr : name.constData());
    markActiveSceneSet();
}

void VScenePage::nextSceneSet()
{
    stepSceneSet(1);
}

void VScenePage::previousSceneSet()
{
    stepSceneSet(-1);
}

void VScenePage::stepSceneSet(int direction)
{
    if (treeDirty || !sceneSetsItem) {
        rebuildTree();
        treeDirty = false;
    }
    const int count = sceneSetsItem->childCount();
    const QString active = activeSceneSetText();
    int index = -1;
    for (int i = 0; i < count && index < 0; ++i)
        if (sceneSetsItem->child(i)->text(0) == active)
            index = i;
    if (index < 0)
        return;
    // Row 0 is "Default": stepping leaves it but never comes back to it.
    int target = index + direction;
    if (direction > 0 && target >= count) {
        if (count < 2)
            return;
        target = 1;
    } else if (direction < 0 && target < 1) {
        target = count - 1;
    }
    makeSceneSetActive(static_cast<VSceneTreeWidgetItem*>(sceneSetsItem->child(target)));
}

void VScenePage::undoSceneSetDelete(const char* name)
{
    tvkScene_manager* scene = context->sceneManager();
    if (!sceneSetsItem || !name || !scene)
        return;
    addSceneSetItem(QString::fromUtf8(name));
    hideModelRows();
    const QByteArray active = scene->active_scene_set();
    scene->activate_scene_set(active.isEmpty() ? nullptr : active.constData());
}

void VScenePage::sceneSetNameUpdated(const QString& oldName, const QString& newName)
{
    for (int i = 0; sceneSetsItem && i < sceneSetsItem->childCount(); ++i) {
        if (sceneSetsItem->child(i)->text(0) == oldName) {
            sceneSetsItem->child(i)->setText(0, newName);
            return;
        }
    }
}

void VScenePage::renameSceneSet(VSceneTreeWidgetItem* item)
{
    tvkScene_manager* scene = context->sceneManager();
    if (!item || !sceneSetsItem || item->parent() != sceneSetsItem ||
        sceneSetsItem->indexOfChild(item) == 0 || !scene)
        return;
    const QString oldName = item->text(0);
    const std::optional<QString> answer =
        VPromptService::textInput(tr("Scene set name"), oldName, this, tr("Rename Scene Set"));
    const QString newName = answer ? answer->simplified() : QString();
    if (newName.isEmpty())
        return;
    QStringList taken{tr("Default")};
    std::set<QByteArray> names;
    scene->scene_set_names(names);
    for (const QByteArray& name : names)
        if (QString::fromUtf8(name).compare(oldName, Qt::CaseInsensitive) != 0)
            taken << QString::fromUtf8(name);
    if (taken.contains(newName, Qt::CaseInsensitive)) {
        VPromptService::information(tr("Scene set name already exists. Please choose another name."), this,
                                    tr("Add Scene Set"));
        return;
    }
    if (scene->rename_scene_set(oldName.toUtf8().constData(), newName.toUtf8().constData()))
        item->setText(0, newName);
}

void VScenePage::deleteSceneSet(QList<VSceneTreeWidgetItem*>& items)
{
    tvkScene_manager* scene = context->sceneManager();
    if (!sceneSetsItem || !scene)
        return;
    bool asked = false;
    for (VSceneTreeWidgetItem* item : items) {
        if (!item || item->parent() != sceneSetsItem || sceneSetsItem->indexOfChild(item) == 0)
            continue;
        if (!asked) {
            asked = true;
            if (VPromptService::question(tr("Do you want to delete the scene set?"),
                                         VPromptService::Yes | VPromptService::No, VPromptService::No, this,
                                         tr("Delete Scene Set")) != VPromptService::Yes)
                return;
        }
        const QByteArray name = item->text(0).toUtf8();
        if (scene->active_scene_set() == name) {
            // The default arrangement takes the deleted set's place.
            hideModelRows();
            scene->activate_scene_set(nullptr);
            markActiveSceneSet();
        }
        if (scene->delete_scene_set(name.constData()))
            delete item;
    }
}

void VScenePage::sceneSetsPopupMenu(QContextMenuEvent* event)
{
    auto* item = static_cast<VSceneTreeWidgetItem*>(sceneTree->itemAt(event->pos()));
    if (!item || !sceneSetsItem)
        return;
    QMenu menu;
    if (item == sceneSetsItem) {
        QAction* add = menu.addAction(tr("Add Scene Set"));
        if (VPromptService::menu(&menu, event->globalPos()) == add)
            addSceneSet();
        return;
    }
    if (item->parent() != sceneSetsItem)
        return;
    QAction* makeActive = menu.addAction(tr("Make Scene Set Active"));
    QAction* rename = nullptr;
    QAction* remove = nullptr;
    if (sceneSetsItem->indexOfChild(item) != 0) {
        menu.addSeparator();
        rename = menu.addAction(tr("Rename Scene Set"));
        menu.addSeparator();
        remove = menu.addAction(tr("Delete Scene Set"));
    }
    QAction* chosen = VPromptService::menu(&menu, event->globalPos());
    if (!chosen)
        return;
    if (chosen == makeActive) {
        makeSceneSetActive(item);
    } else if (chosen == rename) {
        renameSceneSet(item);
    } else if (chosen == remove) {
        QList<VSceneTreeWidgetItem*> one{item};
        deleteSceneSet(one);
    }
}

void VScenePage::treeContextMenu(const QPoint& position)
{
    QList<QTreeWidgetItem*> chosen = sceneTree->selectedItems();
    if (chosen.isEmpty()) {
        QTreeWidgetItem* clicked = sceneTree->itemAt(position);
        if (!clicked)
            return;
        clicked->setSelected(true);
        chosen = {clicked};
    }
    const bool sceneSetArea = std::any_of(chosen.begin(), chosen.end(), [this](QTreeWidgetItem* item) {
        return item == sceneSetsItem || item->parent() == sceneSetsItem;
    });
    // The menus of the model and camera rows come with those rows.
    if (sceneSetArea && chosen.size() == 1) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                                sceneTree->viewport()->mapToGlobal(position));
        sceneSetsPopupMenu(&event);
    }
}

void VScenePage::itemDoubleClick(QTreeWidgetItem* item)
{
    if (item && sceneSetsItem && item->parent() == sceneSetsItem)
        makeSceneSetActive(static_cast<VSceneTreeWidgetItem*>(item));
}

void VScenePage::addSceneSet()
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    VCreateSceneSetDialog dialog(context, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QByteArray name = dialog.name().toUtf8();
    if (!scene->add_scene_set(name.constData()))
        return;
    scene->set_scene_set_camera(name.constData(), dialog.camera().toUtf8().constData());
    rebuildTree();
    treeDirty = false;
    sceneSetsItem->setExpanded(true);
    for (int i = 1; i < sceneSetsItem->childCount(); ++i) {
        if (sceneSetsItem->child(i)->text(0) == dialog.name()) {
            makeSceneSetActive(static_cast<VSceneTreeWidgetItem*>(sceneSetsItem->child(i)));
            return;
        }
    }
}
