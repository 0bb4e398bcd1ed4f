/*
 * Turns drag-and-drop data into either a material id or a colour, and picks out the material ids
 * of the drop target. While dragging, only the offered formats are checked; the payload is decoded
 * in read, which resolve calls, so a drag that was accepted can still resolve to false.
 */
#include "VProjectMaterialDrops.h"

#include "VDragFormats.h"

#include <QDataStream>
#include <QDragMoveEvent>
#include <QIODevice>
#include <QMimeData>
#include <QVariant>

bool VProjectMaterialDrop::accepts(const QMimeData* data)
{
    return data && (data->hasFormat(QLatin1String(VDragFormats::MaterialData)) ||
                    data->hasFormat(QLatin1String(VDragFormats::VColorData)));
}

VProjectMaterialDrop VProjectMaterialDrop::read(const QMimeData* data)
{
    VProjectMaterialDrop drop;
    if (!data)
        return drop;
    // Material data takes precedence: when both formats are present and the id cannot be parsed,
    // the colour is not tried. Only the first id is used.
    if (data->hasFormat(QLatin1String(VDragFormats::MaterialData))) {
        const QStringList ids =
            VDragFormats::decodeStrings(data->data(QLatin1String(VDragFormats::MaterialData)));
        if (!ids.isEmpty() && VDragFormats::parseMaterialId(ids.first(), drop.materialId))
            drop.kind = Kind::Material;
        return drop;
    }
    if (data->hasFormat(QLatin1String(VDragFormats::VColorData))) {
        QByteArray bytes = data->data(QLatin1String(VDragFormats::VColorData));
        QDataStream in(&bytes, QIODevice::ReadOnly);
        // Pins the stream format so that decoding does not vary with the Qt version in use; the
        // writing side must use the same one.
        in.setVersion(QDataStream::Qt_4_8);
        VColor color;
        in >> color;
        if (in.status() != QDataStream::Ok)
            return drop;
        QString name;
        // A colour without a readable name still drops, unnamed.
        if (!in.atEnd() && !VDragFormats::readString(in, name))
            name.clear();
        drop.kind = Kind::Color;
        drop.color = color;
        drop.colorName = name;
    }
    return drop;
}

QByteArray VProjectMaterialDrop::idPayload(const QList<QVariant>& ids)
{
    QStringList texts;
    for (const QVariant& id : ids)
        texts << id.toString();
    return VDragFormats::encodeStrings(texts);
}

QList<int> VProjectMaterialDrop::materialIds(const QList<QVariant>& data)
{
    QList<int> ids;
    // Entries of another type are skipped, even text that looks like a number.
    for (const QVariant& id : data)
        if (id.typeId() == QMetaType::Int)
            ids << id.toInt();
    return ids;
}

void VProjectMaterialDrop::answerDrag(QDragMoveEvent* event)
{
    if (accepts(event->mimeData()))
        event->accept();
    else
        event->ignore();
}

bool VProjectMaterialDrop::resolve(const QList<QVariant>& targetData, const QMimeData* data,
                                   QList<int>& materials, VProjectMaterialDrop& drop)
{
    // Both outputs are overwritten even when the result is false.
    materials = materialIds(targetData);
    drop = read(data);
    return !materials.isEmpty() && drop.kind != Kind::None;
}
