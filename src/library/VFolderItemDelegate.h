// Paints the folder tree's rows: the "Shared Folders" heading and the read-only mark.
#pragma once
#include <QStyledItemDelegate>

class VFolderItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
