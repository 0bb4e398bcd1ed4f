// Draws the timeline tree's cells with a light grid line under every row.
#pragma once
#include <QStyledItemDelegate>

class QTreeWidget;

class VTimelineTreeItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

  public:
    explicit VTimelineTreeItemDelegate(QTreeWidget* tree);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    QTreeWidget* tree;
};
