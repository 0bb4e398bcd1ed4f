// A state message between the session master and a render slave: a message type and named
// values, sent as the compressed body of a protocol-1 XMLPacket. Copies share body and values
// and keep the id, so one message sent to several slaves reports one id.
#pragma once
#include "RTPacket.h"

#include <QMap>
#include <QString>
#include <QVariant>

class RTStatePacket : public RTPacket
{
  public:
    // The message types (master to slave, then slave to master).
    enum Type {
        Invalid = 0,
        LoadScene = 1,
        SetBand = 2,
        SetCamera = 3,
        SetSettings = 4,
        StartRendering = 5,
        StopRendering = 6,
        SetPaused = 7,
        FirstFrameArrived = 8,
        SyncFrame = 9,
        FrameRate = 10,
        Cores = 11,
        Loading = 12,
        Loaded = 13,
        Error = 14,
        HideObject = 15,
        ShowObject = 16,
        DeleteObject = 17,
        UndeleteObject = 18,
        UseCamera = 21,
        UpdateEnvironmentLighting = 22,
        ReloadEnvironment = 23,
        SetEnvironmentTransform = 24,
        SetEnvironment = 25,
    };

    // An outgoing packet: no values, the next id.
    explicit RTStatePacket(int type);
    // An incoming packet, parsed at once; a body that is no packet gives type 0.
    explicit RTStatePacket(const QByteArray& body);
    RTStatePacket(const RTStatePacket& other) = default;

    int type() const { return messageType; }
    // The value under key, inserted as an invalid value when missing; fills outgoing packets.
    QVariant& operator[](const QString& key) { return entries[key]; }
    QMap<QString, QVariant> values() const { return entries; }
    const QByteArray& body() const { return raw; }

    void serialize();
    void parse();

    const char* nextChunk(qint64 maxSize, qint64* size) override;
    qint64 id() const override { return packetId; }

  private:
    QByteArray raw;
    QByteArray frame; // length and body, built with the first chunk
    int messageType = Invalid;
    QMap<QString, QVariant> entries;
    bool serialized = false;
    bool firstChunk = true;
    qint64 packetId = 0;
    qint64 offset = 0;
};
