// The state channel of the local link: every frame body is an XMLPacket in its text form.
#pragma once
#include "LocalSocket.h"
#include "XMLPacket.h"

class LocalStateConnection : public LocalSocket
{
    Q_OBJECT

  public:
    explicit LocalStateConnection(QObject* parent = nullptr);
    ~LocalStateConnection() override;

  public slots:
    // Turns a frame body into a packet. An invalid one is dropped with a warning; the frames
    // around it are still delivered.
    void packetAvailable(const QByteArray& body);

  signals:
    // The packet lives only while this signal is delivered.
    void xmlPacket(const XMLPacket* packet);
};
