// The binary channel of the local link: every frame body is an int64 id and a payload.
#pragma once
#include "BinaryPacket.h"
#include "LocalSocket.h"

class LocalBinaryConnection : public LocalSocket
{
    Q_OBJECT

  public:
    explicit LocalBinaryConnection(QObject* parent = nullptr);
    ~LocalBinaryConnection() override;

  public slots:
    // Turns a frame body into a packet; a body too short for its id is dropped with a warning.
    void packetAvailable(const QByteArray& body);

  signals:
    // The packet lives only while this signal is delivered.
    void binaryPacket(const BinaryPacket* packet);
};
