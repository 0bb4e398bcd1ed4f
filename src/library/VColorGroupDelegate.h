// Draws the "Shared Folders" separator row and the read-only icon of the colour group tree,
// and commits in-place renames of groups.
#pragma once
#include <QStyledItemDelegate>

class VColorGroupDelegate : public QStyledItemDelegate
{
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
