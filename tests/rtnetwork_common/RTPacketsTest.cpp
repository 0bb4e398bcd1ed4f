// State and frame packets of the slave connections, and the record images inside state
// packets, against bytes written by hand.
#include "RTFramePacket.h"
#include "RTRecordImages.h"
#include "RTStatePacket.h"
#include "RTTestSupport.h"

#include "render_api/types/VCameraRecord.h"
#include "render_api/types/tvkRT_settings.h"

#include <QDataStream>
#include <QIODevice>
#include <QSignalSpy>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using rttest::hex;
using rttest::Listener;
using rttest::RawPair;
using rttest::waitFor;

namespace
{

// A data-stream string: byte length, then UTF-16 big-endian.
QByteArray packetStreamKey(const char* key)
{
    // Four bytes kept free for the length, which counts bytes and not characters: "fps" gives
    // 00000006 0066 0070 0073.
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(quint32(2 * qstrlen(key)), bytes.data());
    // A zero high byte before each character is right for ASCII only, so keys passed in must be
    // plain ASCII.
    for (const char* c = key; *c; ++c)
        bytes += QByteArray(1, '\0') + *c;
    return bytes;
}

// The whole frame a packet hands out, asked for in chunks of chunkSize.
QByteArray wholeFrame(RTPacket& packet, qint64 chunkSize)
{
    QByteArray frame;
    for (;;) {
        qint64 size = 0;
        const char* chunk = packet.nextChunk(chunkSize, &size);
        // A chunk of size 0 is the packet's sign that its frame is complete; the pointer is not
        // looked at then.
        if (size == 0)
            return frame;
        frame.append(chunk, size);
    }
}

// ---------------------------------------------------------------- state packets

TEST(RTStatePacket, BodiesAreTheCompressedTypeAndEntriesFromTheLastKey)
{
    RTStatePacket stop(RTStatePacket::StopRendering);
    stop.serialize();
    // The uncompressed body is the type, 6, and the number of entries, 0. Comparing after
    // qUncompress keeps the test independent of the exact compressed bytes.
    EXPECT_EQ(qUncompress(stop.body()).toHex(), hex("00000006 00000000").toHex());

    RTStatePacket hide(RTStatePacket::HideObject);
    hide["obj_id"] = 7;
    hide["rt_frame_id"] = 12u;
    hide.serialize();
    // rt_frame_id comes first although obj_id was set first: entries run from the last key in sort
    // order to the first. Each value is its type number (3 for unsigned, 2 for int), a null flag
    // and four bytes.
    const QByteArray expected = hex("0000000f 00000002") + packetStreamKey("rt_frame_id") +
                                hex("00000003 00 0000000c") + packetStreamKey("obj_id") +
                                hex("00000002 00 00000007");
    EXPECT_EQ(qUncompress(hide.body()).toHex(), expected.toHex());
}

TEST(RTStatePacket, TheFrameIsTheLengthThenTheBodyInAnyChunkSize)
{
    // Size 1 cuts inside the four length bytes, 5 reaches one byte past them, and 1 MiB holds the
    // whole frame.
    for (const qint64 chunkSize : {qint64(1), qint64(5), qint64(1 << 20)}) {
        SCOPED_TRACE(chunkSize);
        RTStatePacket packet(RTStatePacket::LoadScene);
        packet["filename"] = QStringLiteral("cube.bip");
        // No serialize() call is needed here: asking for chunks builds the body, which is why
        // body() is read only afterwards.
        const QByteArray frame = wholeFrame(packet, chunkSize);
        const QByteArray body = packet.body();
        QByteArray length(4, '\0');
        qToBigEndian<qint32>(qint32(body.size()), length.data());
        EXPECT_EQ(frame.toHex(), (length + body).toHex());
        // The key helper also builds the value, since a streamed string has the same form in both
        // places: 00000010, then "cube.bip" as 16 bytes.
        EXPECT_EQ(qUncompress(body).toHex(), (hex("00000001 00000001") + packetStreamKey("filename") +
                                              hex("0000000a 00") + packetStreamKey("cube.bip"))
                                                 .toHex());
    }
}

TEST(RTStatePacket, ReceivedBodies)
{
    // The value is stored as a 64-bit double, 0x403e000000000000 = 1.875 * 16 = 30, and is read
    // back as a float below.
    const QByteArray frameRate =
        hex("0000000a 00000001") + packetStreamKey("fps") + hex("00000087 00 403e000000000000");
    struct Case {
        const char* name;
        QByteArray body;
        int type;
        int values;
    };
    // A body that cannot be read in full gives type 0 and no values. The one cut short loses the
    // last two bytes of its double, and neither its type nor its entry is kept.
    const Case cases[] = {
        {"frame rate 30", qCompress(frameRate), 10, 1},
        {"not a qCompress stream", hex("00000010 0102030405060708"), 0, 0},
        {"empty", QByteArray(), 0, 0},
        {"cut short", qCompress(frameRate.left(frameRate.size() - 2)), 0, 0},
        {"type 0", qCompress(hex("00000000 00000000")), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RTStatePacket packet(c.body);
        EXPECT_EQ(packet.type(), c.type);
        EXPECT_EQ(packet.values().size(), c.values);
    }
    const RTStatePacket rate(qCompress(frameRate));
    EXPECT_EQ(rate.values().value(QStringLiteral("fps")).toFloat(), 30.0f);
}

TEST(RTStatePacket, CopiesSentToSeveralPeersReportOneId)
{
    RTStatePacket start(RTStatePacket::StartRendering);
    start["rt_frame_id"] = 3u;
    const RTStatePacket other(RTStatePacket::StartRendering);
    // The id belongs to the packet made, not to its type: two StartRendering packets differ.
    EXPECT_NE(other.id(), start.id());

    Listener listener;
    std::vector<std::unique_ptr<RawPair>> pairs;
    std::vector<std::unique_ptr<QSignalSpy>> sent;
    // Pairs and spies are held by pointer because a QSignalSpy cannot be moved, and so that the
    // vectors can grow without moving them.
    for (int i = 0; i < 3; ++i) {
        pairs.push_back(std::make_unique<RawPair>(listener));
        ASSERT_NE(pairs.back()->server, nullptr);
        sent.push_back(std::make_unique<QSignalSpy>(pairs.back()->server, &RTTcpSocket::packetSent));
        // The copies are taken before start is serialized, so each one has to arrive at the same
        // body from its own values.
        pairs.back()->server->send(new RTStatePacket(start));
    }
    start.serialize();
    QByteArray frame(4, '\0');
    qToBigEndian<qint32>(qint32(start.body().size()), frame.data());
    frame += start.body();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitFor(*sent[size_t(i)], 1));
        EXPECT_EQ(sent[size_t(i)]->at(0).at(0).toLongLong(), start.id());
        // Closing comes after packetSent and flushes what is still pending; receivedUntilClosed()
        // needs the close to know it has everything.
        pairs[size_t(i)]->server->disconnectFromHost();
        EXPECT_EQ(pairs[size_t(i)]->receivedUntilClosed().toHex(), frame.toHex());
    }
}

// ---------------------------------------------------------------- frame packets

TEST(RTFramePacket, BodyHeaderAndPixelOffset)
{
    RTFrameHeader header;
    header.width = 640;
    header.firstRow = 0;
    header.endRow = 4;
    header.frames = 9;
    header.generation = 0x01020304;
    // 640 pixels * 4 rows * 3 bytes = 7680.
    const QByteArray pixels(7680, 'p');
    const QByteArray body = RTFramePacket::body(header, pixels);
    ASSERT_EQ(body.size(), 25 + 7680);
    // The leading 0x15 counts the 21 header bytes behind it: four integers, one data type byte and
    // the generation. Pixels therefore start at 4 + 21 = 25.
    EXPECT_EQ(body.left(25).toHex(), hex("00000015 00000280 00000000 00000004 00000009 00 01020304").toHex());
    EXPECT_TRUE(body.mid(25) == pixels);

    RTFrameHeader read;
    qsizetype offset = 0;
    ASSERT_TRUE(RTFramePacket::readHeader(body, &read, &offset));
    EXPECT_EQ(offset, 25);
    EXPECT_EQ(read.width, 640);
    EXPECT_EQ(read.endRow, 4);
    EXPECT_EQ(read.frames, 9);
    EXPECT_EQ(read.dataType, RTFrameHeader::Rgb8);
    EXPECT_EQ(read.generation, 0x01020304);
}

TEST(RTFramePacket, HeadersFromAPeer)
{
    // The 21 header bytes without their length: width 1024, rows 0 to 4, one frame, data type 1
    // (Float), generation 5.
    const QByteArray base = hex("00000400 00000000 00000004 00000001 01 00000005");
    struct Case {
        const char* name;
        QByteArray body;
        bool readable;
        qsizetype pixelOffset;
    };
    // H is the announced header length. A longer header is accepted and its extra bytes skipped,
    // so H 29 puts the pixels at 4 + 29 = 33. Below 21, or past the end of the body, it is
    // refused; for 0x7fffffff even 4 + H no longer fits a signed 32-bit integer.
    const Case cases[] = {
        {"H 29: eight further header bytes skipped", hex("0000001d") + base + hex("ffffffffffffffff") + "rgb",
         true, 33},
        {"H 21 without pixels", hex("00000015") + base, true, 25},
        {"H 20", hex("00000014") + base, false, 0},
        {"H past the body", hex("00000030") + base, false, 0},
        {"H huge", hex("7fffffff") + base, false, 0},
        {"shorter than a header", hex("00000015 00000400"), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RTFrameHeader header;
        qsizetype offset = 0;
        EXPECT_EQ(RTFramePacket::readHeader(c.body, &header, &offset), c.readable);
        // Nothing is checked about header and offset after a refusal, so callers should not rely
        // on them then.
        if (c.readable) {
            EXPECT_EQ(offset, c.pixelOffset);
            EXPECT_EQ(header.width, 1024);
            EXPECT_EQ(header.dataType, RTFrameHeader::Float);
            EXPECT_EQ(header.generation, 5);
        }
    }
}

TEST(RTFramePacket, TheFrameIsTheLengthThenTheData)
{
    RTFramePacket packet(QByteArray("pixels"), 5);
    EXPECT_EQ(packet.id(), 5);
    // The id is reported locally and does not travel: the frame holds just the length 6 and the
    // data. Chunks of 3 split the length itself.
    EXPECT_EQ(wholeFrame(packet, 3).toHex(), (hex("00000006") + "pixels").toHex());
}

// ---------------------------------------------------------------- record images

TEST(RTRecordImages, CameraIsItsLittleEndianMemoryImage)
{
    VCameraRecord camera;
    camera.position[0] = 1.0f;
    camera.position[1] = 2.0f;
    camera.position[2] = 3.0f;
    camera.fieldOfView = 0.5f;
    camera.flags = 0x12;
    camera.orthographic = 1;
    camera.hasLookAt = 1;
    const QByteArray image = RTRecordImages::camera(camera);
    ASSERT_EQ(image.size(), 76);
    EXPECT_EQ(image.left(12).toHex(), QByteArray("0000803f0000004000004040"));
    // The field of view lies at byte 48; 0.5f is 0x3f000000, lowest byte first.
    EXPECT_EQ(image.mid(48, 4).toHex(), QByteArray("0000003f"));
    // Flags take four bytes from 68, then orthographic and hasLookAt two bytes each, which ends
    // the image at 76.
    EXPECT_EQ(image.mid(68, 8).toHex(), QByteArray("1200000001000100"));

    VCameraRecord back;
    ASSERT_TRUE(RTRecordImages::readCamera(image, &back));
    EXPECT_EQ(back.position[2], 3.0f);
    EXPECT_EQ(back.flags, 0x12u);
    EXPECT_EQ(back.hasLookAt, 1);
    // The size must match exactly: one byte less or one more is refused.
    EXPECT_FALSE(RTRecordImages::readCamera(image.left(75), &back));
    EXPECT_FALSE(RTRecordImages::readCamera(image + 'x', &back));
}

TEST(RTRecordImages, MaskExtraCodeAndMatrix)
{
    EXPECT_EQ(RTRecordImages::int32(0x40000000).toHex(), QByteArray("00000040"));
    // The two bits together are 0x80000001, beyond the positive range of int32_t, hence the cast.
    EXPECT_EQ(RTRecordImages::int32(int32_t(RTSET_EXTRA | RTSET_RESOLUTION)).toHex(), QByteArray("01000080"));
    int32_t value = 0;
    ASSERT_TRUE(RTRecordImages::readInt32(hex("03000000"), &value));
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(RTRecordImages::readInt32(hex("030000"), &value));

    double matrix[16] = {};
    matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0;
    matrix[12] = -2.0;
    const QByteArray image = RTRecordImages::matrix(matrix);
    ASSERT_EQ(image.size(), 128);
    EXPECT_EQ(image.left(8).toHex(), QByteArray("000000000000f03f"));
    // Element 12 starts at byte 12 * 8 = 96; -2.0 is 0xc000000000000000, so only its last byte is
    // set.
    EXPECT_EQ(image.mid(96, 8).toHex(), QByteArray("00000000000000c0"));
    double back[16] = {};
    ASSERT_TRUE(RTRecordImages::readMatrix(image, back));
    EXPECT_EQ(back[12], -2.0);
    EXPECT_FALSE(RTRecordImages::readMatrix(image.left(120), back));
}

TEST(RTRecordImages, NoPointerTravelsInTheSettings)
{
    // A real address, so that a pointer copied into the image would show up as bytes other than
    // zero.
    static const char sceneName[] = "scene";
    tvkRT_settings settings{};
    settings.width = 640;
    settings.plugin_data = sceneName;
    settings.extra.text = sceneName;
    settings.extra2.i = 4;

    struct Case {
        const char* name;
        int extra;
        QByteArray bytesAt304; // extra, then extra2
    };
    // For these codes extra holds a pointer, so both extra and extra2 are written as zeros, even
    // the plain 4 set in extra2 above.
    const Case cases[] = {
        {"scene name: a text", RTX_SCENE_NAME, QByteArray(16, '\0')},
        {"render layers: a list and its count", RTX_RENDER_LAYERS, QByteArray(16, '\0')},
        {"active scene set: a text", RTX_CODE_25, QByteArray(16, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray image = RTRecordImages::settings(settings, c.extra);
        ASSERT_EQ(image.size(), 320);
        EXPECT_EQ(image.mid(304, 16).toHex(), c.bytesAt304.toHex());
        EXPECT_EQ(image.mid(128, 8).toHex(), QByteArray(8, '\0').toHex()); // plugin_data
        // Ordinary fields still travel: 640 is 0x280, lowest byte first.
        EXPECT_EQ(image.mid(140, 4).toHex(), QByteArray("80020000"));      // width 640
    }

    tvkRT_settings threads{};
    threads.extra.i = 6;
    threads.plugin_data = sceneName;
    const QByteArray image = RTRecordImages::settings(threads, RTX_THREADS);
    // For RTX_THREADS extra is a plain number and is written, while plugin_data is cleared here
    // too.
    EXPECT_EQ(image.mid(304, 4).toHex(), QByteArray("06000000"));
    EXPECT_EQ(image.mid(128, 8).toHex(), QByteArray(8, '\0').toHex());
}

TEST(RTRecordImages, ReceivedSettingsCarryNoPointerAndAMaskWithoutTheirFields)
{
    // An image as a careless peer might send it: pointers in every pointer field.
    QByteArray image(320, '\x11');
    tvkRT_settings settings{};
    ASSERT_TRUE(RTRecordImages::readSettings(image, RTX_SCENE_NAME, &settings));
    // Reading clears the pointers again, whatever the image holds, so bytes from a peer never
    // become an address here; width keeps its bytes.
    EXPECT_EQ(settings.plugin_data, nullptr);
    EXPECT_EQ(settings.extra.p, nullptr);
    EXPECT_EQ(settings.extra2.p, nullptr);
    EXPECT_EQ(settings.width, 0x11111111);
    EXPECT_FALSE(RTRecordImages::readSettings(image.left(319), RTX_SCENE_NAME, &settings));

    struct Case {
        uint32_t mask;
        int extra;
        uint32_t receivable;
    };
    // A bit stays only if its field can be received: the extra bit goes when the code stands for a
    // pointer, as with RTX_SCENE_NAME, and the plugin data bit goes as well. With
    // RTX_RENDER_LAYERS and only the extra bit, the mask becomes 0.
    const Case cases[] = {
        {RTSET_RESOLUTION | RTSET_EXTRA, RTX_THREADS, RTSET_RESOLUTION | RTSET_EXTRA},
        {RTSET_RESOLUTION | RTSET_EXTRA, RTX_SCENE_NAME, RTSET_RESOLUTION},
        {RTSET_PLUGIN_DATA | RTSET_GROUND_SIZE, RTX_NONE, RTSET_GROUND_SIZE},
        {RTSET_EXTRA, RTX_RENDER_LAYERS, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RTRecordImages::receivableMask(c.mask, c.extra), c.receivable) << c.mask << " " << c.extra;
}

} // namespace
