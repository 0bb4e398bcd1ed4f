// What the slaves of a session have been told that a slave joining later must be told too, kept
// as it stands now rather than as the messages that made it: the settings field by field (a
// later message taking a field over from an earlier one), the environment, and each object's
// last visibility and deletion change. Cameras, bands, pause and the start are the session's
// own state and are not kept here.
#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

class RTStatePacket;

class RTSessionState
{
  public:
    // Takes note of a packet that went to every slave; packets that change no lasting state
    // (ticks, the camera, bands, the start) are ignored.
    void sent(const RTStatePacket& packet);
    // New packets that bring a slave that has just loaded the scene to what the others were
    // told: the settings in the order they were sent, the environment, then the objects.
    // Changes are tagged with the given generation.
    QList<RTStatePacket*> replay(int generation) const;

  private:
    struct Settings {
        uint32_t mask = 0;
        int32_t extra = 0;
        QMap<QString, QVariant> values;
    };

    void settingsSent(const QMap<QString, QVariant>& values);
    void environmentSent(int type, const QMap<QString, QVariant>& values);

    QList<Settings> settings;
    std::optional<QMap<QString, QVariant>> environment;
    std::optional<QMap<QString, QVariant>> environmentTransform;
    bool lightingUpdated = false; // since the environment was last set
    QMap<int, int> visibility;    // object id: HideObject or ShowObject
    QMap<int, int> deletion;      // object id: DeleteObject or UndeleteObject
};
