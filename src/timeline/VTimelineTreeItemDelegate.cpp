/*
 * Paints each cell as the styled base class does, then adds the row's separator.
 */
#include "VTimelineTreeItemDelegate.h"

#include <QPainter>
#include <QTreeWidget>

VTimelineTreeItemDelegate::VTimelineTreeItemDelegate(QTreeWidget* tree)
    : QStyledItemDelegate(tree), tree(tree)
{
}

void VTimelineTreeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QRect cell = tree->visualRect(index);
    painter->save();
    painter->setPen(QColor(QStringLiteral("#F0F0F0")));
    // Starting at 0 rather than at the cell's left edge carries the line under the tree's
    // indentation too.
    painter->drawLine(0, cell.bottom(), cell.right(), cell.bottom());
    painter->restore();
}
