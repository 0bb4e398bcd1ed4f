/*
 * Shows favourite items as rows and turns a single selected row into a drag, or the selected rows
 * into a removal request. What a row holds is read back through kindOf and itemOf; the kind
 * decides both the MIME type and the way the untyped item pointer is cast. The widget never
 * changes a group itself: the context menu only emits deleteItems with the rows.
 */
#include "VFavoritesListWidget.h"

#include "VAbstractLibraryItem.h"
#include "VColor.h"
#include "VColorGamma.h"
#include "VColorLibraryItem.h"
#include "VIconListItemDelegate.h"
#include "VPromptService.h"

#include <QContextMenuEvent>
#include <QDataStream>
#include <QDrag>
#include <QMenu>
#include <QMimeData>

namespace
{

constexpr int kItemRole = Qt::UserRole + 1;
constexpr int kSwatchSize = 128;

VFavoritesListWidget::DragRunner& dragRunner()
{
    static VFavoritesListWidget::DragRunner runner = [](QDrag* drag) {
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    };
    return runner;
}

const char* mimeTypeOf(int kind)
{
    switch (kind) {
    case VFavoritesListWidget::Material:
        return "vistrel/material-data";
    case VFavoritesListWidget::Texture:
        return "vistrel/texture-data";
    case VFavoritesListWidget::Environment:
        return "vistrel/hdri-data";
    case VFavoritesListWidget::Backplate:
        return "vistrel/backplate-data";
    case VFavoritesListWidget::Color:
        return "vistrel/vcolor";
    default:
        return nullptr;
    }
}

} // namespace

VFavoritesListWidget::VFavoritesListWidget(QWidget* parent)
    : QListWidget(parent), delegate(new VIconListItemDelegate)
{
    setContentsMargins(0, 0, 0, 0);
    setItemDelegate(delegate);
    setDragEnabled(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setSelectionRectVisible(false);
    setMovement(QListView::Snap);
    setWordWrap(true);
    setResizeMode(QListView::Adjust);
    setDropIndicatorShown(true);
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setTextElideMode(Qt::ElideRight);
    setWrapping(true);
}

VFavoritesListWidget::~VFavoritesListWidget()
{
    // A view does not own its delegate, so it is deleted here, and detached first so that the base
    // destructor does not meet a dangling pointer.
    setItemDelegate(nullptr);
    delete delegate;
}

void VFavoritesListWidget::setDragRunner(DragRunner runner)
{
    // An empty runner restores the normal copy drag, so the stored function can be called without
    // a check.
    dragRunner() =
        runner ? std::move(runner) : [](QDrag* drag) { drag->exec(Qt::CopyAction, Qt::CopyAction); };
}

int VFavoritesListWidget::kindOf(const QListWidgetItem* row)
{
    // A null row or one without data gives 0, which is no Kind and has no MIME type.
    return row ? row->data(Qt::UserRole).toInt() : 0;
}

void* VFavoritesListWidget::itemOf(const QListWidgetItem* row)
{
    // The pointer carries no type: a Color row must be cast to VColorLibraryItem, the other kinds
    // to VAbstractLibraryItem first.
    return row ? row->data(kItemRole).value<void*>() : nullptr;
}

QMimeData* VFavoritesListWidget::dragData(const QListWidgetItem* row)
{
    const int kind = kindOf(row);
    const char* mimeType = mimeTypeOf(kind);
    void* item = itemOf(row);
    if (!mimeType || !item)
        return nullptr;
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The version fixes the byte layout, so it must be set before the first write and match the
    // one used by whoever reads the drop.
    stream.setVersion(QDataStream::Qt_4_8);
    if (kind == Color) {
        const auto* color = static_cast<const VColorLibraryItem*>(item);
        const VColor& stored = color->color();
        // With gamma correction enabled the stored colour is converted by inverseGammaCorrect
        // before it is written; the name follows it in the stream.
        stream << (VCOLOR::isGammaCorrectionEnabled() ? VCOLOR::inverseGammaCorrect(stored) : stored)
               << color->name();
    } else {
        // The path goes as it is: any character a file name may hold survives the drag.
        stream << static_cast<VAbstractLibraryItem*>(item)->dragText();
    }
    auto* data = new QMimeData;
    data->setData(QLatin1String(mimeType), bytes);
    return data;
}

void VFavoritesListWidget::startDrag(Qt::DropActions)
{
    // Several rows can be selected for removal, but a drag carries one item, so two selected rows
    // start none.
    const QList<QListWidgetItem*> rows = selectedItems();
    if (rows.size() != 1)
        return;
    QMimeData* data = dragData(rows.front());
    if (!data)
        return;
    // The drag takes ownership of the data, which is why dragData returns a new object and keeps
    // no pointer to it.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    if (kindOf(rows.front()) == Color)
        drag->setPixmap(
            static_cast<VColorLibraryItem*>(itemOf(rows.front()))->pixmap(QSize(kSwatchSize, kSwatchSize)));
    else
        drag->setPixmap(static_cast<VAbstractLibraryItem*>(itemOf(rows.front()))->pixmap());
    drag->setHotSpot(QPoint(0, 0));
    dragRunner()(drag);
    drag->deleteLater();
}

void VFavoritesListWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QList<QListWidgetItem*> rows = selectedItems();
    // A right click with nothing selected falls back to the row under the cursor.
    if (rows.isEmpty())
        if (QListWidgetItem* row = itemAt(event->pos()))
            rows.append(row);
    if (rows.isEmpty())
        return;
    QMenu menu;
    connect(menu.addAction(tr("Remove")), &QAction::triggered, this,
            [this, rows] { emit deleteItems(rows); });
    VPromptService::menu(&menu, event->globalPos());
}
