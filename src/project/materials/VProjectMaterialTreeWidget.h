// The tree presentation of the in-project materials: one top-level item per material (its id
// under Qt::UserRole, sorted by name) with its colour-change animations as checkable children.
// Takes the same drops as the icon presentation and drags materials out with a fanned pixmap.
#pragma once
#include "VColor.h"

#include <QList>
#include <QTreeWidget>

class VProjectMaterialTreeWidget : public QTreeWidget
{
    Q_OBJECT
  public:
    VProjectMaterialTreeWidget();

    // The picture a drag of these items shows: one icon at 80 x 100, or several fanned out
    // over 100 x 100 (the first at the left, the last at x 19).
    static QPixmap dragPixmap(const QList<QTreeWidgetItem*>& items);
    // A drop of data at pos (viewport coordinates), as on the icon list.
    bool dropAt(const QPoint& pos, const QMimeData* data);

  signals:
    void replaceMaterial(QList<int> items, int dst_id);
    void replaceColor(QList<int> items, VColor color, QString colorName);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }

  public:
    // The drag data of items, for the drag and its tests.
    QMimeData* dragMimeData(const QList<QTreeWidgetItem*>& items) const { return mimeData(items); }
};
