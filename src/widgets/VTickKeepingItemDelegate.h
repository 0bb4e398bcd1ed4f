// Draws a selected row's tick box as an unselected row has it. A selection drawn with white text
// (the scene tree's style) would draw the tick white on the box's white, so a ticked box of the
// selected row would look empty.
#pragma once
#include <QStyledItemDelegate>

class VTickKeepingItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
