/*
 * Folds the packets broadcast to a session's slaves into a current state and turns that state back
 * into packets for a slave that joins late. sent() sorts a packet by its type into the settings
 * list, the environment or the maps of objects, where a newer packet replaces what it overrides.
 * replay() reads these in a fixed order, changes nothing and builds new packets that belong to the
 * caller. The settings, environment and transform are kept as the name and value maps they came
 * in, so entries not read here are passed on as they were.
 */
#include "RTSessionState.h"

#include "RTRecordImages.h"
#include "RTStatePacket.h"

#include "render_api/types/tvkRT_settings.h"

namespace
{

RTStatePacket* packetOf(int type, const QMap<QString, QVariant>& values)
{
    auto* packet = new RTStatePacket(type);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        (*packet)[it.key()] = it.value();
    return packet;
}

// The map is taken by value: the current generation overwrites any older one in the copy, and the
// stored state stays as it was.
RTStatePacket* changeOf(int type, QMap<QString, QVariant> values, int generation)
{
    values[QStringLiteral("rt_frame_id")] = uint(generation);
    return packetOf(type, values);
}

} // namespace

void RTSessionState::sent(const RTStatePacket& packet)
{
    const QMap<QString, QVariant> values = packet.values();
    // A packet without an "obj_id" gives 0 here, which does no harm because only the object cases
    // use it.
    const int objectId = values.value(QStringLiteral("obj_id")).toInt();
    switch (packet.type()) {
    case RTStatePacket::SetSettings:
        settingsSent(values);
        return;
    case RTStatePacket::HideObject:
    case RTStatePacket::ShowObject:
        // Hide and show share one entry, so the last one wins: hide 7, then show 7 leaves
        // ShowObject for 7. Deletion has its own map, so an object hidden, deleted and undeleted
        // is still replayed as hidden.
        visibility[objectId] = packet.type();
        return;
    case RTStatePacket::DeleteObject:
    case RTStatePacket::UndeleteObject:
        deletion[objectId] = packet.type();
        return;
    case RTStatePacket::SetEnvironment:
    case RTStatePacket::SetEnvironmentTransform:
    case RTStatePacket::UpdateEnvironmentLighting:
        environmentSent(packet.type(), values);
        return;
    default:
        // A reload reads the environment's file again, which a slave loading it now reads anyway.
        return;
    }
}

void RTSessionState::settingsSent(const QMap<QString, QVariant>& values)
{
    int32_t mask = 0, extra = 0;
    // Without both numbers it is unknown which fields the message sets, so it is dropped whole and
    // the earlier entries keep theirs.
    if (!RTRecordImages::readInt32(values.value(QStringLiteral("flags")).toByteArray(), &mask) ||
        !RTRecordImages::readInt32(values.value(QStringLiteral("flags2")).toByteArray(), &extra))
        return;
    const uint32_t fields = uint32_t(mask) & ~uint32_t(RTSET_EXTRA);
    const bool extraCode = (uint32_t(mask) & RTSET_EXTRA) != 0;
    // The fields this message sets no longer come from earlier ones; nor does its extra code's
    // value (each extra code is a setting of its own).
    for (Settings& earlier : settings) {
        // With ordinary fields, an earlier mask of 0x6 followed by a message with 0x2 leaves 0x4
        // here, so no field is claimed by two entries.
        earlier.mask &= ~fields;
        if (extraCode && earlier.extra == extra)
            earlier.mask &= ~uint32_t(RTSET_EXTRA);
    }
    // Entries that lost their last field go, or the list would grow with every settings message of
    // a long session.
    settings.removeIf([](const Settings& earlier) { return earlier.mask == 0; });
    if (mask != 0)
        settings.append({uint32_t(mask), extra, values});
}

void RTSessionState::environmentSent(int type, const QMap<QString, QVariant>& values)
{
    if (type == RTStatePacket::SetEnvironment) {
        environment = values;
        // An update made before this belonged to the former environment. The transform is kept and
        // is replayed after the new environment.
        lightingUpdated = false;
    } else if (type == RTStatePacket::SetEnvironmentTransform) {
        environmentTransform = values;
    } else {
        lightingUpdated = true;
    }
}

QList<RTStatePacket*> RTSessionState::replay(int generation) const
{
    QList<RTStatePacket*> packets;
    for (const Settings& setting : settings) {
        QMap<QString, QVariant> values = setting.values;
        // The stored values still hold the mask as it was sent; the reduced one replaces it, so
        // fields taken over by a later message are not set from this one.
        values[QStringLiteral("flags")] = RTRecordImages::int32(int32_t(setting.mask));
        packets.append(packetOf(RTStatePacket::SetSettings, values));
    }
    if (environment)
        packets.append(changeOf(RTStatePacket::SetEnvironment, *environment, generation));
    if (environmentTransform)
        packets.append(changeOf(RTStatePacket::SetEnvironmentTransform, *environmentTransform, generation));
    if (lightingUpdated)
        packets.append(changeOf(RTStatePacket::UpdateEnvironmentLighting, {}, generation));
    for (auto it = deletion.constBegin(); it != deletion.constEnd(); ++it)
        packets.append(changeOf(it.value(), {{QStringLiteral("obj_id"), it.key()}}, generation));
    for (auto it = visibility.constBegin(); it != visibility.constEnd(); ++it)
        packets.append(changeOf(it.value(), {{QStringLiteral("obj_id"), it.key()}}, generation));
    return packets;
}
