/*
 * Paints the row normally first, then draws the check indicator a second time on top with the
 * selected state removed. Rows that are unselected or have no check box stop after the first step.
 */
#include "VTickKeepingItemDelegate.h"

#include <QApplication>
#include <QPainter>

void VTickKeepingItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    if (!(row.state & QStyle::State_Selected) || !(row.features & QStyleOptionViewItem::HasCheckIndicator))
        return;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The box again over the one the selection drew, in the colours of an unselected row.
    QStyleOptionViewItem box = row;
    box.state &= ~QStyle::State_Selected;
    // The position is asked for with the full row option, since it depends on the row's whole
    // layout.
    box.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &row, widget);
    box.state |= row.checkState == Qt::Checked     ? QStyle::State_On
                 : row.checkState == Qt::Unchecked ? QStyle::State_Off
                                                   : QStyle::State_NoChange;
    // Without a widget the option's own palette stays.
    if (widget)
        box.palette = widget->palette();
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
}
