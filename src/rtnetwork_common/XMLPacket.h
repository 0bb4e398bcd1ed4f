// A typed set of named values: the messages of the local link to the network queue program.
// Two body forms exist: protocol 0, one XML element whose attributes carry the values in
// Base64 of their data-stream form, and protocol 1, a compressed data stream of the type and
// the values (also the body of the realtime state packets). Incoming packets come from another
// process: a body that cannot be read gives type 0, an invalid packet.
#pragma once
#include "Packet.h"

#include <QMap>
#include <QString>
#include <QVariant>

class XMLPacket : public Packet
{
  public:
    enum Protocol { TextProtocol = 0, CompressedProtocol = 1 };

    // An outgoing packet of the given type, empty, in the given body form.
    explicit XMLPacket(int type, int protocol = TextProtocol);
    // An incoming packet: parsed from the body at once.
    XMLPacket(const QByteArray& raw, int protocol);

    QByteArray nextChunk(int maxSize) override;
    qint64 id() const override { return packetId; }

    int type() const { return packetType; }
    int protocol() const { return bodyProtocol; }
    bool isValid() const { return packetType != 0; }

    // The value under key, inserted as an invalid value when missing; fills outgoing packets.
    QVariant& operator[](const QString& key) { return attributes[key]; }
    // A copy of the value under key, invalid when missing (reads as false, 0 or empty).
    QVariant value(const QString& key) const { return attributes.value(key); }
    const QMap<QString, QVariant>& values() const { return attributes; }

    // Builds the body from the type and the values.
    void serialize();
    // Rebuilds the type and the values from the body.
    void parse();
    // The body: as received, or as built and not yet handed out.
    const QByteArray& body() const { return raw; }

  private:
    void serializeText();
    void serializeCompressed();
    void parseText();
    void parseCompressed();

    int bodyProtocol = TextProtocol;
    QByteArray raw;
    int packetType = 0;
    QMap<QString, QVariant> attributes;
    bool serialized = false;
    bool firstChunk = true;
    qint64 packetId = 0;
};
