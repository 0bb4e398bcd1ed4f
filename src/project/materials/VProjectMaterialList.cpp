/*
 * Turns drags over and drops on an icon list into signals that ask for a material or colour
 * replacement; the list itself changes no material. Drag events go straight to the shared
 * VProjectMaterialDrop, while dropEvent hands position and data to dropAt, which gathers the
 * target ids, has them resolved and emits one signal. The constructor sets the drag-and-drop mode
 * first and then opens the viewport for drops.
 */
#include "VProjectMaterialList.h"

#include "VDragFormats.h"
#include "VProjectMaterialDrops.h"

#include <QDropEvent>

VProjectMaterialList::VProjectMaterialList()
    : VIconListWidget(nullptr, QLatin1String(VDragFormats::InprojectMaterialData),
                      QLatin1String(VDragFormats::MultiInprojectMaterialData))
{
    setSelectionMode(ExtendedSelection);
    setDragDropMode(DragDrop);
    setAcceptDrops(true);
    acceptDropsOnItems();
}

void VProjectMaterialList::acceptDropsOnItems()
{
    // Drops arrive at the viewport; a list with static items stops it taking them.
    viewport()->setAcceptDrops(true);
}

QByteArray VProjectMaterialList::dragData(const QList<QListWidgetItem*>& items)
{
    QList<QVariant> ids;
    for (const QListWidgetItem* item : items)
        ids << item->data(Qt::UserRole);
    return VProjectMaterialDrop::idPayload(ids);
}

void VProjectMaterialList::dragEnterEvent(QDragEnterEvent* event)
{
    VProjectMaterialDrop::answerDrag(event);
}

void VProjectMaterialList::dragMoveEvent(QDragMoveEvent* event)
{
    VProjectMaterialDrop::answerDrag(event);
}

void VProjectMaterialList::dropEvent(QDropEvent* event)
{
    if (dropAt(event->position().toPoint(), event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool VProjectMaterialList::dropAt(const QPoint& pos, const QMimeData* data)
{
    // An item under pos is required even when a selection exists, yet it becomes the target only
    // when nothing is selected: with materials 3 and 5 selected, a drop on 9 replaces 3 and 5.
    QListWidgetItem* under = itemAt(pos);
    if (!under)
        return false;
    QList<QListWidgetItem*> targets = selectedItems();
    if (targets.isEmpty())
        targets << under;
    QList<QVariant> ids;
    for (const QListWidgetItem* item : targets)
        ids << item->data(Qt::UserRole);
    QList<int> materials;
    VProjectMaterialDrop drop;
    if (!VProjectMaterialDrop::resolve(ids, data, materials, drop))
        return false;
    if (drop.kind == VProjectMaterialDrop::Kind::Material)
        emit replaceMaterial(materials, drop.materialId);
    else
        emit replaceColor(materials, drop.color, drop.colorName);
    return true;
}
