// Draws list items as a thumbnail above elided text (icon mode) or beside it (list
// mode), and edits names in a QLineEdit under the thumbnail. Works for any list view;
// in a VIconListWidget's icon mode it cuts thumbnails to the list's material mask.
#pragma once
#include <QStyledItemDelegate>

class VIconListItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
  public:
    explicit VIconListItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};
