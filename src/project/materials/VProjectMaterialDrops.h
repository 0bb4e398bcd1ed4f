// What the in-project material presentations share about drags and drops: which drops they
// take (a library material or a colour), what a drop carries, and the drag payload of items.
#pragma once
#include "VColor.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QDragMoveEvent;
class QMimeData;
class QVariant;

struct VProjectMaterialDrop {
    enum class Kind { None, Material, Color };
    Kind kind = Kind::None;
    int materialId = -1;
    VColor color;
    QString colorName;

    // Accepted while dragged over: exactly the library material and the colour formats.
    static bool accepts(const QMimeData* data);
    // The dropped library material's id, or the colour and its name; None for other data or
    // a payload that does not read.
    static VProjectMaterialDrop read(const QMimeData* data);
    // The drag payload: each item's material id in decimal, in item order.
    static QByteArray idPayload(const QList<QVariant>& ids);
    // The material ids among item data (data that is no int gives none).
    static QList<int> materialIds(const QList<QVariant>& data);

    // Accepts a drag entering or moving over a presentation when it carries what a drop takes.
    static void answerDrag(QDragMoveEvent* event);
    // The materials a drop on items with that data replaces (the selected items, else the one
    // under the drop) and what the drop carries; false when there is nothing to do.
    static bool resolve(const QList<QVariant>& targetData, const QMimeData* data, QList<int>& materials,
                        VProjectMaterialDrop& drop);
};
