// Packets of the local link: their bodies and frames against bytes built by hand, and the
// parsing of bodies that come from another process.
#include "XMLPacket.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QIODevice>
#include <QStringList>

namespace
{

// QByteArray::fromHex skips characters that are not hex digits, so the spaces in the callers'
// strings only set the fields apart: "00000006 00000000" gives eight bytes.
QByteArray bytesOfHex(const char* text)
{
    return QByteArray::fromHex(text);
}

// A data-stream string: byte length, then UTF-16 big-endian.
QByteArray streamKey(const char* key)
{
    // Works for ASCII keys only, as each character gets a zero high byte: "c" becomes 00000002
    // 0063. The length counts bytes, not characters, hence the doubling.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << quint32(2 * qstrlen(key));
    // Appending to the array behind the stream's back is fine here because the stream writes
    // nothing after the length. The zero byte is built by count, since a "\0" literal would append
    // nothing.
    for (const char* c = key; *c; ++c)
        bytes += QByteArray(1, '\0') + *c;
    return bytes;
}

// All chunks of a packet until it reports none left.
QList<QByteArray> allChunks(Packet& packet, int maxSize)
{
    // An empty chunk is the only end mark. The loop uses the packet up, so a test that also needs
    // the body takes it beforehand.
    QList<QByteArray> chunks;
    for (QByteArray chunk = packet.nextChunk(maxSize); !chunk.isEmpty(); chunk = packet.nextChunk(maxSize))
        chunks.append(chunk);
    return chunks;
}

TEST(XMLPacket, EmptyPacketIsOneFrameOfTwentyBytes)
{
    // The frame is a four-byte big-endian length followed by the body. The length leaves itself
    // out: 0x14 is the 20 bytes of the element, while the whole frame has 24. No serialize() call
    // is needed before the first chunk.
    XMLPacket packet(46);
    const QByteArray frame = packet.nextChunk(Packet::LinkChunkSize);
    EXPECT_EQ(frame, bytesOfHex("00000014") + "<packet type='46' />");
    EXPECT_TRUE(packet.nextChunk(Packet::LinkChunkSize).isEmpty());
}

TEST(XMLPacket, TextBodyCarriesBase64OfTheStreamedValues)
{
    // Each attribute is the Base64 of a streamed QVariant: four bytes of type id, one null flag,
    // then the value. For port that is 00000002 00 00008233, type int and 33331. The host goes out
    // first although it was set second.
    XMLPacket packet(44);
    packet["port"] = 33331;
    packet["host"] = QStringLiteral("127.0.0.1");
    packet.serialize();
    const QByteArray expected =
        "<packet type='44' host='AAAACgAAAAASADEAMgA3AC4AMAAuADAALgAx' port='AAAAAgAAAIIz' />";
    EXPECT_EQ(packet.body(), expected);
    EXPECT_EQ(packet.body().size(), 84);

    const XMLPacket back(expected, XMLPacket::TextProtocol);
    EXPECT_EQ(back.type(), 44);
    EXPECT_EQ(back.value("host"), QVariant(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(back.value("port"), QVariant(33331));
}

TEST(XMLPacket, CompressedBodyStreamsEntriesFromTheLastKey)
{
    // Layout before compression: packet type, number of entries, then key and QVariant for each
    // entry. The size adds up as 8 + (26 + 9) + (16 + 9) = 68. Type id 3 for 12u against 2 for 7
    // shows that unsigned values stay unsigned.
    XMLPacket packet(15, XMLPacket::CompressedProtocol);
    packet["obj_id"] = 7;
    packet["rt_frame_id"] = 12u;
    packet.serialize();
    const QByteArray expected = bytesOfHex("0000000f 00000002") + streamKey("rt_frame_id") +
                                bytesOfHex("00000003 00 0000000c") + streamKey("obj_id") +
                                bytesOfHex("00000002 00 00000007");
    ASSERT_EQ(expected.size(), 68);
    // Compared after uncompressing, so the test does not depend on the exact bytes zlib produces.
    EXPECT_EQ(qUncompress(packet.body()).toHex(), expected.toHex());

    const XMLPacket back(qCompress(expected), XMLPacket::CompressedProtocol);
    EXPECT_EQ(back.type(), 15);
    EXPECT_EQ(back.value("obj_id"), QVariant(7));
    EXPECT_EQ(back.value("rt_frame_id"), QVariant(12u));
}

TEST(XMLPacket, CompressedBodyWithoutValues)
{
    // The entry count is written even when it is zero, so the smallest body uncompresses to eight
    // bytes.
    XMLPacket packet(6, XMLPacket::CompressedProtocol);
    packet.serialize();
    EXPECT_EQ(qUncompress(packet.body()).toHex(), bytesOfHex("00000006 00000000").toHex());
}

TEST(XMLPacket, KeysGoOutInTheirFormsOrder)
{
    // Keys are set as b, a, c, so neither result can come from insertion order: the text form goes
    // up from a to c, the compressed form down from c to a.
    XMLPacket text(5);
    XMLPacket compressed(5, XMLPacket::CompressedProtocol);
    for (XMLPacket* packet : {&text, &compressed}) {
        (*packet)["b"] = 2;
        (*packet)["a"] = 1;
        (*packet)["c"] = 3;
        packet->serialize();
    }
    EXPECT_EQ(text.body(), "<packet type='5' a='AAAAAgAAAAAB' b='AAAAAgAAAAAC' c='AAAAAgAAAAAD' />");
    EXPECT_EQ(qUncompress(compressed.body()).toHex(),
              (bytesOfHex("00000005 00000003") + streamKey("c") + bytesOfHex("00000002 00 00000003") +
               streamKey("b") + bytesOfHex("00000002 00 00000002") + streamKey("a") +
               bytesOfHex("00000002 00 00000001"))
                  .toHex());
}

TEST(XMLPacket, LargeBodyIsCutIntoChunksOfTheAskedSize)
{
    // A text body of 24 bytes around the value's Base64: 29973 bytes stream as 29982, which
    // encode as 39976 characters, so the body is 40000 bytes.
    XMLPacket packet(1);
    packet["k"] = QByteArray(29973, 'x');
    packet.serialize();
    const QByteArray body = packet.body();
    ASSERT_EQ(body.size(), 40000);

    const QList<QByteArray> chunks = allChunks(packet, 32768);
    // The four length bytes count towards the first chunk: 40004 bytes in all, cut into 32768 and
    // 7236. The first chunk thus holds only 32764 bytes of the body.
    ASSERT_EQ(chunks.size(), 2);
    EXPECT_EQ(chunks[0].size(), 32768);
    EXPECT_EQ(chunks[1].size(), 7236);
    EXPECT_EQ(chunks[0] + chunks[1], bytesOfHex("00009c40") + body);
}

// One input for a parsing test and the packet type it must give; 0 means the body was refused.
struct ParseCase {
    const char* label;
    QByteArray body;
    int type;
};

TEST(XMLPacket, TextBodiesThatAreNoPacketReadAsTypeZero)
{
    const ParseCase cases[] = {
        {"empty body", QByteArray(), 0},
        {"type 0", "<packet type='0' />", 0},
        {"element not packet", "<message type='5' />", 0},
        {"no type", "<packet n='AAAAAgAAAAAH' />", 0},
        {"type not a number", "<packet type='five' />", 0},
        {"not well-formed", "<packet type='5' n='AAAAAgAAAAAH'", 0},
        // Names the text form could not write back: refused, not read under another key.
        {"a name with a letter outside ASCII", "<packet type='4' a\xc4\x95='7' />", 0},
        {"a name with a prefix", "<packet type='4' xmlns:p='urn:p' p:n='AAAAAgAAAAAH' />", 0},
        {"well-formed", "<packet type='5' n='AAAAAgAAAAAH' />", 5},
        {"a name with digits, dot, dash and underscore", "<packet type='5' _a-1.b='AAAAAgAAAAAH' />", 5},
    };
    // The last two cases must be accepted, which keeps the name check from refusing more than it
    // should. Validity is expected to follow from the type alone.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.label);
        const XMLPacket packet(c.body, XMLPacket::TextProtocol);
        EXPECT_EQ(packet.type(), c.type);
        EXPECT_EQ(packet.isValid(), c.type != 0);
    }
}

TEST(XMLPacket, UnreadableValueIsInvalidUnderItsKey)
{
    // One bad value does not refuse the packet. '@@@@' holds no Base64 characters, and 'AAAA'
    // decodes to three bytes, fewer than the four of a type id. Both keys stay with an invalid
    // QVariant, and n after them still reads as 7.
    const XMLPacket packet("<packet type='5' bad='@@@@' short='AAAA' n='AAAAAgAAAAAH' />",
                           XMLPacket::TextProtocol);
    EXPECT_EQ(packet.type(), 5);
    EXPECT_TRUE(packet.values().contains("bad"));
    EXPECT_FALSE(packet.value("bad").isValid());
    EXPECT_FALSE(packet.value("short").isValid());
    EXPECT_EQ(packet.value("n"), QVariant(7));
    // A key the packet does not hold reads as false and 0.
    EXPECT_FALSE(packet.value("missing").toBool());
    EXPECT_EQ(packet.value("missing").toInt(), 0);
}

QByteArray withDeclaredSize(quint32 size, const QByteArray& zlibStream)
{
    // qUncompress expects the uncompressed size as four big-endian bytes before the zlib stream;
    // this puts a chosen size there, which need not match the data.
    QByteArray body;
    QDataStream stream(&body, QIODevice::WriteOnly);
    stream << size;
    return body + zlibStream;
}

TEST(XMLPacket, CompressedBodiesThatAreNoPacketReadAsTypeZero)
{
    const QByteArray oneEntry =
        bytesOfHex("0000000f 00000001") + streamKey("obj_id") + bytesOfHex("00000002 00 00000007");
    // qCompress's zlib stream, without its own size prefix.
    const QByteArray zeros = qCompress(QByteArray(1 << 20, '\0')).mid(4);
    // Sizes and counts here are claims the data does not back. Even the plain text starts with
    // one: "not " read as a size is 0x6e6f7420, about 1.8 billion bytes. The 2 GiB case has an
    // intact stream behind it, so only its size is wrong.
    const ParseCase cases[] = {
        {"no compressed stream", "not compressed at all", 0},
        {"shorter than its size", bytesOfHex("0000"), 0},
        {"claims 2 GiB", withDeclaredSize(0x80000000u, qCompress(oneEntry).mid(4)), 0},
        {"yields more than it claims", withDeclaredSize(100, zeros), 0},
        {"type 0", qCompress(bytesOfHex("00000000 00000000")), 0},
        {"entries cut short",
         qCompress(bytesOfHex("0000000f 00000002") + streamKey("obj_id") +
                   bytesOfHex("00000002 00 00000007")),
         0},
        {"4 billion entries announced", qCompress(bytesOfHex("0000000f ffffffff")), 0},
        {"one entry", qCompress(oneEntry), 15},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.label);
        const XMLPacket packet(c.body, XMLPacket::CompressedProtocol);
        EXPECT_EQ(packet.type(), c.type);
        // A refused body must leave no values behind, not even the complete first entry of the one
        // cut short. An accepted case added here needs at least one value, or this check fails.
        EXPECT_EQ(packet.values().isEmpty(), c.type == 0);
    }
}

} // namespace
