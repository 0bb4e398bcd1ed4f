// The icon presentation of the in-project materials: thumbnails (or rows) of the scene's
// materials, each item holding its material id under Qt::UserRole. Library materials and
// colours dropped on it ask for a replacement of the target materials.
#pragma once
#include "VColor.h"
#include "VIconListWidget.h"

#include <QList>

class VProjectMaterialList : public VIconListWidget
{
    Q_OBJECT
  public:
    VProjectMaterialList();

    // Each item's material id in decimal, in item order.
    QByteArray dragData(const QList<QListWidgetItem*>& items) override;
    // A drop of data at pos (viewport coordinates): on the selected materials, or on the one
    // under pos when none is selected. False when it is not taken (nothing under pos, no
    // material among the targets, or data of another kind).
    bool dropAt(const QPoint& pos, const QMimeData* data);
    // Lets the items take drops again after a change of layout made them static.
    void acceptDropsOnItems();

  signals:
    void replaceMaterial(QList<int> items, int dst_id);
    void replaceColor(QList<int> items, VColor color, QString colorName);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
