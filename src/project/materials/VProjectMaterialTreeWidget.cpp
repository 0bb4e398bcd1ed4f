/*
 * Handles dragging and dropping for a sorted tree of materials. An incoming drop goes from
 * dropEvent to dropAt, which collects the target ids, lets VProjectMaterialDrop resolve them and
 * emits a replacement signal, leaving the tree itself unchanged. An outgoing drag begins in
 * startDrag, which takes the selected items, packs their ids with mimeData and draws the picture
 * with dragPixmap. Both directions read the ids from column 0 under Qt::UserRole.
 */
#include "VProjectMaterialTreeWidget.h"

#include "VDragFormats.h"
#include "VProjectMaterialDrops.h"

#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace
{

constexpr int kIconWidth = 80;
constexpr int kIconHeight = 100;

void drawIcon(QPainter& painter, const QTreeWidgetItem* item, int x)
{
    // The target rectangle is fixed, so an icon that yields a smaller pixmap is stretched to 80 x
    // 100.
    painter.drawPixmap(QRect(x, 0, kIconWidth, kIconHeight), item->icon(0).pixmap(kIconWidth, kIconHeight));
}

} // namespace

VProjectMaterialTreeWidget::VProjectMaterialTreeWidget()
{
    setHeaderHidden(true);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setSelectionMode(ExtendedSelection);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

QPixmap VProjectMaterialTreeWidget::dragPixmap(const QList<QTreeWidgetItem*>& items)
{
    if (items.isEmpty())
        return {};
    if (items.size() == 1)
        return items.first()->icon(0).pixmap(kIconWidth, kIconHeight);
    QPixmap pixmap(100, 100);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawIcon(painter, items.first(), 0);
    // Up to 24 items fan out over the first 20 pixels; with many the step becomes 0.
    const int fanned = std::min(int(items.size()) - 1, 24);
    // Five items give fanned 4 and step 5, so the middle ones land at x 5, 10 and 15 and the last
    // at 19, where its 80 pixels still fit the width of 100. The early returns leave at least two
    // items here, which keeps fanned from being 0 in this division.
    const int step = 20 / fanned;
    for (int i = 1; i < fanned; ++i)
        drawIcon(painter, items.at(i), i * step);
    drawIcon(painter, items.last(), 19);
    return pixmap;
}

void VProjectMaterialTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    VProjectMaterialDrop::answerDrag(event);
}

void VProjectMaterialTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    VProjectMaterialDrop::answerDrag(event);
}

void VProjectMaterialTreeWidget::dropEvent(QDropEvent* event)
{
    if (dropAt(event->position().toPoint(), event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool VProjectMaterialTreeWidget::dropAt(const QPoint& pos, const QMimeData* data)
{
    QTreeWidgetItem* under = itemAt(pos);
    if (!under)
        return false;
    QList<QTreeWidgetItem*> targets = selectedItems();
    if (targets.isEmpty())
        targets << under;
    QList<QVariant> ids;
    for (const QTreeWidgetItem* item : targets)
        ids << item->data(0, Qt::UserRole);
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

QMimeData* VProjectMaterialTreeWidget::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    if (items.isEmpty())
        return nullptr;
    QList<QVariant> ids;
    for (const QTreeWidgetItem* item : items)
        ids << item->data(0, Qt::UserRole);
    auto* data = new QMimeData;
    // One id and several ids travel under different formats, although the payload is built the
    // same way.
    data->setData(QLatin1String(items.size() == 1 ? VDragFormats::InprojectMaterialData
                                                  : VDragFormats::MultiInprojectMaterialData),
                  VProjectMaterialDrop::idPayload(ids));
    return data;
}

void VProjectMaterialTreeWidget::startDrag(Qt::DropActions)
{
    const QList<QTreeWidgetItem*> items = selectedItems();
    QMimeData* data = mimeData(items);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, so nothing here deletes it.
    drag->setMimeData(data);
    drag->setPixmap(dragPixmap(items));
    drag->setHotSpot(QPoint(0, 0));
    setState(DraggingState);
    // exec returns only when the drag has ended, so the dragging state spans the whole of it.
    // Copying is the only action offered, and no item is removed afterwards.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    setState(NoState);
}
