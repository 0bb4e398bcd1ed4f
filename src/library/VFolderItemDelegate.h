// Paints the folder tree's rows: the "Shared Folders" heading and the read-only mark; a name
// edited in place renames the folder's directory.
#pragma once
#include <QStyledItemDelegate>

class VFolderItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
