// Paints the camera list's rows (icon, name elided in the middle, lock icon at the right end)
// and commits names typed in place after checking them.
#pragma once
#include <QStyledItemDelegate>

class VCameraListWidget;

class VCameraListItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

  public:
    explicit VCameraListItemDelegate(VCameraListWidget* list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

  private:
    VCameraListWidget* list;
};
