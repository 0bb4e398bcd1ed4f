#include "VLibraryListWidget.h"

#include "VAbstractLibraryItem.h"

#include <QDataStream>
#include <QDragEnterEvent>

VLibraryListWidget::VLibraryListWidget(QWidget* parent, const QString& mimeType, const QString& multiMimeType)
    : VIconListWidget(parent, mimeType, multiMimeType)
{
}

VAbstractLibraryItem* VLibraryListWidget::itemOf(const QListWidgetItem* row)
{
    return row ? static_cast<VAbstractLibraryItem*>(row->data(Qt::UserRole).value<void*>()) : nullptr;
}

QByteArray VLibraryListWidget::dragData(const QList<QListWidgetItem*>& rows)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    for (const QListWidgetItem* row : rows)
        if (VAbstractLibraryItem* item = itemOf(row))
            stream << item->dragText();
    return bytes;
}

void VLibraryListWidget::acceptDropsOnItems()
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

void VLibraryListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    event->ignore();
    emit dragEnter(event);
}

void VLibraryListWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
    emit dragLeave(event);
}

void VLibraryListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    event->accept();
    emit dragMove(event);
}

void VLibraryListWidget::dropEvent(QDropEvent* event)
{
    event->ignore();
    emit drop(event);
}
