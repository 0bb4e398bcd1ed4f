/*
 * Shows colours as a sorted icon grid or plain list and turns mouse, key, drop and menu input into
 * signals. Zoom, drops and edits are only announced, so a receiver must carry them out; adding to
 * a favourites group happens directly from the menu. A drag packs the selection into mime data,
 * and the drop handler reads the single-colour format back. m_dragEnded holds from the end of a
 * drag until the next left press.
 */
#include "VColorListWidget.h"

#include "VColor.h"
#include "VColorGamma.h"
#include "VColorItemDelegate.h"
#include "VColorLibraryGroup.h"
#include "VColorLibraryItem.h"
#include "VFavoriteLibrary.h"
#include "VFavoriteMenu.h"
#include "VLibraryContext.h"
#include "VPromptService.h"

#include <QContextMenuEvent>
#include <QDataStream>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QWheelEvent>

namespace
{

// A missing colour counts as locked, so callers need no null check; a colour without a group
// counts as unlocked.
bool lockedColor(const VColorLibraryItem* color)
{
    return !color || (color->group() && color->group()->locked());
}

} // namespace

VColorListWidget::VColorListWidget(VLibraryContext* context, QWidget* parent)
    : QListWidget(parent), m_delegate(new VColorItemDelegate), m_context(context)
{
    setViewMode(QListView::IconMode);
    setUniformItemSizes(true);
    setSelectionRectVisible(false);
    setFlow(QListView::LeftToRight);
    setMovement(QListView::Snap);
    setWrapping(true);
    setWordWrap(true);
    setTextElideMode(Qt::ElideRight);
    setResizeMode(QListView::Adjust);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(m_delegate);
    setSortingEnabled(true);
    sortItems(Qt::AscendingOrder);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

VColorListWidget::~VColorListWidget()
{
    // The view does not own its delegate; detach it first so the base destructor holds no freed
    // pointer.
    setItemDelegate(nullptr);
    delete m_delegate;
}

VColorLibraryItem* VColorListWidget::colorOf(const QListWidgetItem* entry)
{
    // A null entry, or one with nothing stored in this role, gives null.
    return entry ? static_cast<VColorLibraryItem*>(entry->data(Qt::UserRole).value<void*>()) : nullptr;
}

void VColorListWidget::setListMode()
{
    if (viewMode() == QListView::ListMode)
        return;
    setViewMode(QListView::ListMode);
    // Qt keeps explicitly set flow and wrapping across a view mode change, so each mode has to set
    // them itself.
    setFlow(QListView::TopToBottom);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setWrapping(false);
    emit listModeUpdated(true);
}

void VColorListWidget::setIconMode()
{
    if (viewMode() == QListView::IconMode)
        return;
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWordWrap(true);
    setTextElideMode(Qt::ElideRight);
    setWrapping(true);
    emit listModeUpdated(false);
}

void VColorListWidget::zoomTo(int size)
{
    // Steps are counted from iconSize(), so zooming advances only once a receiver has applied the
    // emitted size.
    emit iconSizeUpdated(qBound(minimumZoom, size, maximumZoom));
}

void VColorListWidget::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QListWidget::wheelEvent(event);
        return;
    }
    // A usual wheel notch of 120 adds 120 / 16 = 7 in whole numbers, so height 48 asks for 55
    // before clamping.
    zoomTo(iconSize().height() + event->angleDelta().y() / 16);
    event->accept();
}

void VColorListWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_Plus) {
            zoomTo(iconSize().height() + 8);
            return;
        }
        if (event->key() == Qt::Key_Minus) {
            zoomTo(iconSize().height() - 8);
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}

void VColorListWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragEnded)
        return;
    QListWidget::mouseMoveEvent(event);
}

void VColorListWidget::mousePressEvent(QMouseEvent* event)
{
    // The view is still in the DraggingState set by startDrag, so selection and state are reset
    // before the base class handles the press.
    if (event->button() == Qt::LeftButton && m_dragEnded) {
        clearSelection();
        if (QListWidgetItem* entry = itemAt(event->pos()))
            entry->setSelected(true);
        m_dragEnded = false;
        setState(NoState);
    }
    QListWidget::mousePressEvent(event);
}

QMimeData* VColorListWidget::mimeData(const QList<QListWidgetItem*>& entries) const
{
    if (entries.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    if (entries.size() == 1 && colorOf(entries.first())) {
        QByteArray single;
        QDataStream stream(&single, QIODevice::WriteOnly);
        // dropEvent reads with this same stream version; change both together.
        stream.setVersion(QDataStream::Qt_4_8);
        const VColor& stored = colorOf(entries.first())->color();
        // The colour goes first because dropEvent reads only that and leaves the name unread.
        stream << (VCOLOR::isGammaCorrectionEnabled() ? VCOLOR::inverseGammaCorrect(stored) : stored)
               << entries.first()->text();
        data->setData(QLatin1String(colorMimeType), single);
    }
    QByteArray multi;
    QDataStream stream(&multi, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_8);
    // Colours travel as raw pointers, valid only inside this process and while the colours exist.
    // Locked ones are left out.
    for (const QListWidgetItem* entry : entries)
        if (!lockedColor(colorOf(entry)))
            stream << qint64(quintptr(colorOf(entry)));
    if (!multi.isEmpty())
        data->setData(QLatin1String(colorsMimeType), multi);
    return data;
}

// Whole-number spacing between swatches: 2 entries give 20, 5 give 20 / 4 = 5, and 22 or more give
// 0. One entry or none also gives 0, which avoids dividing by zero.
int VColorListWidget::dragImageStep(int entryCount)
{
    const int n = qMin(entryCount - 1, 24);
    return n > 0 ? 20 / n : 0;
}

// Needs at least one entry; startDrag ensures this because mimeData returns null for an empty
// list.
QPixmap VColorListWidget::dragImage(const QList<QListWidgetItem*>& entries) const
{
    auto swatch = [&](int i) {
        const VColorLibraryItem* color = colorOf(entries.at(i));
        return color ? color->pixmap(QSize(80, 100)) : QPixmap();
    };
    if (entries.size() == 1 && colorOf(entries.first()))
        return colorOf(entries.first())->pixmap(QSize(100, 100));
    QPixmap image(100, 100);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, swatch(0));
    const int n = qMin(int(entries.size()) - 1, 24);
    const int step = dragImageStep(int(entries.size()));
    for (int i = 1; n > 1 && i < n; ++i)
        painter.drawPixmap(i * step, 0, swatch(i));
    // At 19 the 80-pixel swatch ends at 99, inside the image. Five entries land at 0, 5, 10, 15
    // and 19.
    painter.drawPixmap(19, 0, swatch(int(entries.size()) - 1));
    return image;
}

void VColorListWidget::startDrag(Qt::DropActions)
{
    const QList<QListWidgetItem*> entries = selectedItems();
    QMimeData* data = mimeData(entries);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(dragImage(entries));
    drag->setHotSpot(QPoint(0, 0));
    setState(DraggingState);
    // Only copying is offered, whatever the view asked for, so the drag is never a move that takes
    // entries out of the list.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    m_dragEnded = true;
}

void VColorListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Drags carrying library pointers are refused even if the single format is present too. A lone
    // colour from a locked group carries no pointer, so it is let in.
    if (data->hasFormat(QLatin1String(colorsMimeType)) ||
        !(data->hasFormat(QLatin1String(colorMimeType)) ||
          data->hasFormat(QStringLiteral("application/x-color")))) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void VColorListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    event->accept();
}

void VColorListWidget::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->hasFormat(QLatin1String(colorsMimeType))) {
        event->ignore();
        return;
    }
    if (data->hasFormat(QLatin1String(colorMimeType))) {
        QDataStream stream(data->data(QLatin1String(colorMimeType)));
        stream.setVersion(QDataStream::Qt_4_8);
        VColor color;
        stream >> color;
        // A truncated colour puts the stream in an error state and is refused before any signal
        // goes out.
        if (stream.status() != QDataStream::Ok) {
            event->ignore();
            return;
        }
        emit dropColor(color);
        event->acceptProposedAction();
        return;
    }
    if (data->hasColor()) {
        emit dropColor(VColor(data->colorData().value<QColor>()));
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void VColorListWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QList<QListWidgetItem*> entries = selectedItems();
    if (entries.isEmpty())
        if (QListWidgetItem* entry = itemAt(event->pos()))
            entries << entry;
    const VColorLibraryItem* first = entries.isEmpty() ? nullptr : colorOf(entries.first());
    // The first entry's group decides for the whole selection.
    const bool readOnly = first && first->group() && first->group()->readOnly();

    QMenu menu;
    if (!entries.isEmpty()) {
        QList<VColorLibraryItem*> colors;
        for (QListWidgetItem* entry : entries)
            colors << colorOf(entry);
        // The list is captured by value because it goes out of scope before the menu is shown.
        VFavoriteMenu::addTo(&menu, m_context ? m_context->favoritesLibrary() : nullptr, this,
                             [colors](VFavoriteLibrary* group) {
                                 group->addColors(colors);
                                 group->save();
                             });
        menu.addSeparator();
    }
    QAction *rename = nullptr, *edit = nullptr, *remove = nullptr;
    if (!readOnly) {
        if (entries.size() == 1) {
            rename = menu.addAction(tr("Rename"));
            edit = menu.addAction(tr("Edit Color"));
        }
        if (!entries.isEmpty())
            remove = menu.addAction(tr("Remove"));
    }
    QAction* add = readOnly ? nullptr : menu.addAction(tr("Add Color"));
    QAction* chosen = VPromptService::menu(&menu, event->globalPos());
    // Must come before the comparisons: actions not offered stay null, so a null choice would
    // match one and could call first() on an empty list.
    if (!chosen)
        return;
    if (chosen == rename)
        emit renameItem(entries.first());
    else if (chosen == edit)
        emit editItem(entries.first());
    else if (chosen == remove)
        emit removeItems(entries);
    else if (chosen == add)
        emit addColor();
}
