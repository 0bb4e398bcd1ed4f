// The CAD link against a loopback peer: packet framing, the handshake, the packet table as seen by
// a recording builder, chunked arrays, and every length a packet can get wrong.
#include "fuzz/VFuzzSupport.h"
#include "fuzz/VFuzzLiveLink.h"
#include "LinkPeer.h"
#include "capture_sink.h"
#include "recording_builder.h"
#include "render_api/tvkSocket.h"
#include "tvkLive_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace
{

// The stream's connection is closed and the link goes on listening for the next one.
bool streamEndedStillListening(const tvkLive_link& link)
{
    return link.socket && !link.socket->is_connected() && link.socket->is_listening();
}

class LiveLinkTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        auto* socket = new tvkSocket;
        ASSERT_TRUE(socket->listen_to(0, true, "127.0.0.1"));
        port = socket->get_port();
        ASSERT_TRUE(peer.connectTo(port));
        ASSERT_TRUE(socket->accept_connection(true, 5000));
        link.socket = socket;
    }

    // A fresh connection, builder and message record for the next case of a table.
    void reconnect()
    {
        release_live_link_socket(link);
        ::close(peer.handle);
        peer.handle = -1;
        sink.clear();
        builder.calls.clear();
        error = nullptr;
        SetUp();
    }
    // Sends the frames, ends the peer's side and runs the dispatch to the end of the stream.
    bool dispatch(const std::vector<Bytes>& frames)
    {
        for (const Bytes& f : frames)
            peer.send(f);
        peer.finishSending();
        return dispatch_live_link_packet(link, &builder, &error);
    }
    // The builder's calls other than progress reports.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> out;
        for (const std::string& c : builder.calls)
            if (c.rfind("progress", 0) != 0)
                out.push_back(c);
        return out;
    }
    std::vector<std::string> progress() const
    {
        std::vector<std::string> out;
        for (const std::string& c : builder.calls)
            if (c.rfind("progress", 0) == 0)
                out.push_back(c);
        return out;
    }

    CaptureSink sink;
    tvkLive_link link;
    LinkPeer peer;
    Recording_builder builder;
    const char* error = nullptr;
    int port = 0;
};

Bytes name(const std::string& text)
{
    return PayloadBytes().text(text).bytes;
}

Bytes handshake()
{
    return frame(34, handshakePayload(1));
}

TEST_F(LiveLinkTest, WrittenPacketsTakeSixtyFourBytesUpToFiftySixAndLengthPlusEightAbove)
{
    const Bytes payload(57, 0x5A);
    ASSERT_TRUE(write_live_link_packet(link, 9, payload.data(), 55));
    ASSERT_TRUE(write_live_link_packet(link, 9, payload.data(), 56));
    ASSERT_TRUE(write_live_link_packet(link, 9, payload.data(), 57));
    release_live_link_socket(link);
    const Bytes wire = peer.receiveAll();
    ASSERT_EQ(wire.size(), 64u + 64u + 65u);
    // The third packet's header at offset 128: id 9, length 57, then its 57 bytes.
    EXPECT_EQ(Bytes(wire.begin() + 128, wire.begin() + 136), (Bytes{9, 0, 0, 0, 57, 0, 0, 0}));
    EXPECT_TRUE(std::all_of(wire.begin() + 136, wire.end(), [](uint8_t b) { return b == 0x5A; }));
}

TEST_F(LiveLinkTest, ShortPacketsAreReadFromTheFirstBlockAndLongOnesWhole)
{
    for (int length : {55, 56, 57, 300}) {
        Bytes payload(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i)
            payload[size_t(i)] = uint8_t(i * 7 + length);
        peer.send(frame(42, payload));
    }
    peer.finishSending();
    for (int length : {55, 56, 57, 300}) {
        tvkLive_packet packet;
        ASSERT_TRUE(read_live_link_packet(link, packet)) << length;
        EXPECT_EQ(packet.id, 42);
        EXPECT_EQ(packet.length, length);
        EXPECT_EQ(packet.payload == link.firstBlock + 8, length <= 56) << length;
        for (int i = 0; i < length; ++i)
            ASSERT_EQ(packet.payload[i], uint8_t(i * 7 + length)) << length << " byte " << i;
    }
    tvkLive_packet end;
    EXPECT_FALSE(read_live_link_packet(link, end));
    // The peer closing between packets is the normal end: nothing to warn about.
    EXPECT_TRUE(sink.list("warning").empty()) << sink.texts("warning");
}

// The buffer of a long packet grows as its bytes come: 1000 bytes fit the first mebibyte, three
// million take it twice doubled.
TEST_F(LiveLinkTest, ALongTailSentInThreePiecesIsReadWhole)
{
    for (const size_t length : {size_t(1000), size_t(3000000)}) {
        Bytes payload(length);
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = uint8_t(i % 251);
        const Bytes wire = frame(42, payload);
        const size_t third = wire.size() / 3;
        std::thread writer([&] {
            peer.send(Bytes(wire.begin(), wire.begin() + 100));
            peer.send(Bytes(wire.begin() + 100, wire.begin() + std::ptrdiff_t(third)));
            peer.send(Bytes(wire.begin() + std::ptrdiff_t(third), wire.end()));
        });
        tvkLive_packet packet;
        const bool read = read_live_link_packet(link, packet);
        writer.join();
        ASSERT_TRUE(read) << length;
        EXPECT_EQ(packet.length, int32_t(length));
        EXPECT_TRUE(Bytes(packet.payload, packet.payload + length) == payload) << length;
    }
}

TEST_F(LiveLinkTest, APeerClosingInsideALongPacketEndsTheStreamWithACriticalMessage)
{
    // 300 announced: 64 bytes and 40 of the remaining 244 arrive, 204 never do. The same for
    // 200 MiB announced, more than the buffer holds before bytes come.
    const struct {
        int32_t announced;
        const char* message;
    } cases[] = {
        {300, "Live linking. Failed receiving 204 remaining bytes for packet 42\n"},
        {200 << 20, "Live linking. Failed receiving 209715104 remaining bytes for packet 42\n"},
    };
    for (const auto& c : cases) {
        reconnect();
        Bytes wire = frame(42, {}, c.announced);
        wire.resize(104, 1);
        EXPECT_TRUE(dispatch({wire})) << c.announced;
        EXPECT_EQ(sink.list("critical"), std::vector<std::string>{c.message});
        EXPECT_EQ(progress().back(), "progress \"Done\" 1");
    }
}

TEST_F(LiveLinkTest, LengthsOutsideZeroToTwoHundredFiftySixMebibytesEndTheStream)
{
    peer.send(frame(5, {}, 0xFFFFFFFFll)); // -1
    peer.finishSending();
    tvkLive_packet packet;
    EXPECT_FALSE(read_live_link_packet(link, packet));
    EXPECT_NE(sink.texts("warning").find("announces -1 bytes"), std::string::npos);

    // 256 MiB + 1 in a fresh connection.
    tvkLive_link second;
    auto* socket = new tvkSocket;
    ASSERT_TRUE(socket->listen_to(0, true, "127.0.0.1"));
    LinkPeer other;
    ASSERT_TRUE(other.connectTo(socket->get_port()));
    ASSERT_TRUE(socket->accept_connection(true, 5000));
    second.socket = socket;
    other.send(frame(5, {}, 268435457ll));
    other.finishSending();
    EXPECT_FALSE(read_live_link_packet(second, packet));
    EXPECT_NE(sink.texts("warning").find("announces 268435457 bytes"), std::string::npos);
}

TEST_F(LiveLinkTest, AHandshakeAloneIsAnsweredAndTheStreamEndsDone)
{
    EXPECT_TRUE(dispatch({handshake()}));
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(streamEndedStillListening(link));
    PayloadBytes expected;
    expected.i32(34).i32(24).raw("VISTREL-LINK-ACK").i32(1).i32(0x05000050).fill(64 - 32, 0);
    EXPECT_EQ(peer.receiveAll(), expected.bytes);
    EXPECT_EQ(progress().back(), "progress \"Done\" 1");
    EXPECT_TRUE(calls().empty());
}

TEST_F(LiveLinkTest, HandshakeFailuresEndTheStreamWithoutAnAnswer)
{
    struct Case {
        Bytes payload;
        const char* error;
        const char* warning;
    };
    const Case cases[] = {
        {handshakePayload(2), "Incorrect link request version", "Incorrect link version\n"},
        {handshakePayload(1, "SOMEONE-ELSE-REQ"), nullptr, "Wrong link identifier (SOMEONE-ELSE-REQ)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        reconnect();
        // A later object must not reach the builder: the stream ended at the handshake.
        EXPECT_FALSE(dispatch({frame(34, c.payload), frame(1, name("Late"))}));
        if (c.error)
            EXPECT_STREQ(error, c.error);
        else
            EXPECT_EQ(error, nullptr);
        EXPECT_EQ(sink.list("warning"), std::vector<std::string>{c.warning});
        EXPECT_TRUE(streamEndedStillListening(link));
        EXPECT_TRUE(peer.receiveAll().empty());
        EXPECT_TRUE(calls().empty());
    }
}

TEST_F(LiveLinkTest, PacketsBeforeTheHandshakeAreIgnored)
{
    EXPECT_TRUE(dispatch({frame(1, name("Early")), handshake(), frame(1, name("Box")), frame(2, {})}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"begin_object \"Box\" new", "end_object"}));
}

TEST_F(LiveLinkTest, ThePacketTableReachesTheBuilder)
{
    const Bytes empty;
    PayloadBytes matrix;
    for (int i = 0; i < 16; ++i)
        matrix.f64(i == 0 || i == 5 || i == 10 || i == 15 ? 2.0 : 0.0);
    PayloadBytes colour;
    colour.i32(1).text("diffuse").pad4().f32(0.25f).f32(0.5f).f32(1.0f);
    PayloadBytes shaderParameter;
    shaderParameter.i32(11).text("bump").pad4();
    PayloadBytes shaderValue;
    shaderValue.i32(11).text("x").pad4();
    PayloadBytes textParameter;
    textParameter.i32(10).text("map").pad4().text("wood.png").fill(4, 0);
    PayloadBytes intArray;
    intArray.i32(0x8006).i32(3).text("triangles").pad4().i32(0).i32(1).i32(2);
    PayloadBytes animation;
    animation.i32(5).text("spin").text("turn");
    PayloadBytes attribute;
    attribute.i32(4).text("key").text("value");
    const std::vector<Bytes> frames = {
        handshake(),
        frame(3, name("Assembly")),
        frame(4, name("Reused")),
        frame(5, empty),
        frame(41, name("Kept")),
        frame(2, empty),
        frame(1, name("Box")),
        frame(32, matrix.bytes),
        frame(33, PayloadBytes().i32(7001).bytes),
        frame(35, PayloadBytes().i32(-2).bytes),
        frame(6, name("triangles")),
        frame(31, intArray.bytes),
        frame(7, empty),
        frame(18, name("Paint")),
        frame(22, name("tvk_plastic")),
        frame(31, colour.bytes),
        frame(31, textParameter.bytes),
        frame(23, empty),
        frame(30, empty),
        frame(26, name("kept")),
        frame(31, shaderParameter.bytes),
        frame(27, name("layers")),
        frame(29, shaderValue.bytes),
        frame(28, empty),
        frame(20, empty),
        frame(19, name("Old")),
        frame(21, name("Named")),
        frame(38, animation.bytes),
        frame(39, empty),
        frame(40, attribute.bytes),
        frame(10, name("")),
        frame(11, empty),
        frame(10, name("Side")),
        frame(14, name("Lamp")),
        frame(15, empty),
        frame(8, name("tvkrtopt.so")),
        frame(9, empty),
        frame(12, empty),
        frame(13, empty),
        frame(16, empty),
        frame(17, empty),
        frame(24, empty),
        frame(25, empty),
        frame(2, empty),
    };
    EXPECT_TRUE(dispatch(frames));
    const std::vector<std::string> expected = {
        "begin_group \"Assembly\" new",
        "begin_group \"Reused\" ref",
        "end_group",
        "begin_object \"Kept\" ref",
        "end_object",
        "begin_object \"Box\" new",
        "transform 2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 2",
        "set_id 7001",
        "set_flags -2",
        "begin_geometry \"triangles\"",
        "set_parameter \"triangles\" 32774 [3] 0 1 2",
        "end_geometry",
        "begin_material \"Paint\" new",
        "begin_shader null \"tvk_plastic\"",
        "set_parameter \"diffuse\" 1 0.25 0.5 1",
        "set_parameter \"map\" 10 \"wood.png\"",
        "end_shader commit",
        "set_material_shader 0 shader#1",
        "named_shader \"kept\" shader#1",
        "set_parameter \"bump\" 11 shader#1",
        "begin_list \"layers\"",
        "add_list_value 11 shader#1",
        "end_list",
        "end_material",
        "begin_material \"Old\" ref",
        "named_material \"Named\" ref",
        "begin_animation \"spin\" \"turn\"",
        "end_animation",
        "set_attribute \"key\" \"value\"",
        "begin_camera null",
        "end_camera",
        "begin_camera \"Side\"",
        "begin_light \"Lamp\" new",
        "end_light",
        "begin_module \"tvkrtopt.so\"",
        "end_module",
        "begin_image_options",
        "end_image_options",
        "begin_raytrace_options",
        "end_raytrace_options",
        "begin_nested_shader",
        "end_nested_shader",
        "end_object",
    };
    EXPECT_EQ(calls(), expected);
    EXPECT_TRUE(sink.list("warning").empty()) << sink.texts("warning");
}

TEST_F(LiveLinkTest, ChunkedArraysReachTheBuilderOnceWhole)
{
    // Elements i of chunk c hold 1000 * c + i; the third 36 would run past 250 and is dropped.
    auto chunk = [](int id, int count, int c) {
        PayloadBytes p;
        p.i32(0x8006).i32(count).i32(4).i32(250).text("triangles").pad4();
        for (int i = 0; i < count; ++i)
            p.i32(1000 * c + i);
        return frame(id, p.bytes);
    };
    EXPECT_TRUE(
        dispatch({handshake(), chunk(36, 100, 1), chunk(36, 100, 2), chunk(36, 100, 3), chunk(37, 50, 4)}));
    std::string expected = "set_parameter \"triangles\" 32774 [250]";
    for (int c : {1, 2, 4})
        for (int i = 0; i < (c == 4 ? 50 : 100); ++i)
            expected += " " + std::to_string(1000 * c + i);
    EXPECT_EQ(calls(), std::vector<std::string>{expected});
    EXPECT_NE(sink.texts("warning").find("Packet 36 dropped"), std::string::npos);
}

TEST_F(LiveLinkTest, ChunksWithoutTheArrayBitAreUnsupported)
{
    PayloadBytes p;
    p.i32(6).i32(1).i32(4).i32(1).text("n").pad4().i32(9);
    EXPECT_TRUE(dispatch({handshake(), frame(37, p.bytes)}));
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(sink.list("critical"), std::vector<std::string>{"Unsupported data received\n"});
}

TEST_F(LiveLinkTest, ProgressRisesByOneHundredthAReadAndStartsOverAfterOne)
{
    std::vector<Bytes> frames(101, frame(42, {}));
    frames.front() = handshake();
    frames.push_back(frame(1, name(std::string(80, 'x'))));
    EXPECT_TRUE(dispatch(frames));
    const std::vector<std::string> reports = progress();
    // The handshake, 100 ignored packets, the object and the read that finds the end: 103
    // reports, then "Done".
    ASSERT_EQ(reports.size(), 104u);
    // The hundredth read: one hundred single-precision steps of 0.01 stay just under 1.
    const float hundredth = std::stof(reports[99].substr(reports[99].rfind(' ') + 1));
    EXPECT_GT(hundredth, 0.9999f);
    EXPECT_LT(hundredth, 1.0f);
    EXPECT_EQ(reports[100], "progress \"Receiving Data\" 0");
    // After an object's name: "Receiving " and its first 50 characters.
    EXPECT_EQ(reports[102].substr(0, 71), "progress \"Receiving " + std::string(50, 'x') + "\"");
    EXPECT_EQ(reports[103], "progress \"Done\" 1");
}

TEST_F(LiveLinkTest, UnknownIdsAreReadWholeAndIgnored)
{
    EXPECT_TRUE(dispatch({handshake(), frame(42, Bytes(300, 1)), frame(0, Bytes(10, 1)), frame(-3, {}),
                          frame(1, name("After"))}));
    EXPECT_EQ(calls(), std::vector<std::string>{"begin_object \"After\" new"});
}

TEST_F(LiveLinkTest, PacketsWhoseFieldsLieOutsideTheirLengthAreDroppedAndTheStreamGoesOn)
{
    struct Case {
        const char* what;
        int32_t id;
        Bytes payload;
    };
    const std::vector<Case> cases = {
        {"name without terminator", 1, PayloadBytes().raw("Unterminated").bytes},
        {"empty name packet", 3, {}},
        {"matrix of 127 bytes", 32, Bytes(127, 0)},
        {"id of two bytes", 33, Bytes(2, 1)},
        {"animation n past the end", 38, PayloadBytes().i32(40).text("spin").text("x").bytes},
        {"attribute n negative", 40, PayloadBytes().i32(-8).text("key").text("value").bytes},
        {"attribute second text unterminated", 40, PayloadBytes().i32(4).text("key").raw("val").bytes},
        {"parameter text unterminated", 31, PayloadBytes().i32(10).text("map").pad4().raw("wood").bytes},
        {"parameter value short", 31, PayloadBytes().i32(1).text("c").pad4().f32(1).bytes},
        {"parameter array longer than its packet", 31,
         PayloadBytes().i32(0x8006).i32(1000).text("t").pad4().i32(1).bytes},
        {"parameter array negative count", 31, PayloadBytes().i32(0x8006).i32(-1).text("t").pad4().bytes},
        {"parameter array of texts", 31, PayloadBytes().i32(0x800A).i32(1).text("t").pad4().fill(8, 1).bytes},
        {"list value short", 29, PayloadBytes().i32(6).text("v").pad4().bytes},
        {"list value array", 29, PayloadBytes().i32(0x8006).text("v").pad4().i32(1).i32(1).bytes},
        {"chunk elements past the end", 36,
         PayloadBytes().i32(0x8006).i32(10).i32(4).i32(10).text("t").pad4().i32(1).bytes},
        {"chunk element size not the type's", 36,
         PayloadBytes().i32(0x8001).i32(1).i32(4).i32(1).text("t").pad4().i32(1).bytes},
        {"chunk more than its array", 37,
         PayloadBytes().i32(0x8006).i32(2).i32(4).i32(1).text("t").pad4().i32(1).i32(2).bytes},
        {"chunk header short", 36, PayloadBytes().i32(0x8006).i32(1).bytes},
        {"handshake short", 34, PayloadBytes().raw("VISTREL-LINK-REQ").bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reconnect();
        EXPECT_TRUE(dispatch({handshake(), frame(c.id, c.payload), frame(2, {})}));
        EXPECT_EQ(calls(), std::vector<std::string>{"end_object"});
        EXPECT_FALSE(sink.list("warning").empty());
    }
}

TEST_F(LiveLinkTest, ALaterChunkWithAnotherElementSizeIsDropped)
{
    PayloadBytes first, other, last;
    first.i32(0x8006).i32(1).i32(4).i32(3).text("t").pad4().i32(5);
    other.i32(0x8001).i32(1).i32(12).i32(3).text("t").pad4().f32(1).f32(2).f32(3);
    last.i32(0x8006).i32(2).i32(4).i32(3).text("t").pad4().i32(6).i32(7);
    EXPECT_TRUE(
        dispatch({handshake(), frame(36, first.bytes), frame(36, other.bytes), frame(37, last.bytes)}));
    EXPECT_EQ(calls(), std::vector<std::string>{"set_parameter \"t\" 32774 [3] 5 6 7"});
}

TEST_F(LiveLinkTest, AnUnfinishedArrayDoesNotCarryIntoTheNextStream)
{
    PayloadBytes first, last;
    first.i32(0x8006).i32(1).i32(4).i32(2).text("t").pad4().i32(5);
    last.i32(0x8006).i32(1).i32(4).i32(1).text("t").pad4().i32(9);
    EXPECT_TRUE(dispatch({handshake(), frame(36, first.bytes)}));
    EXPECT_TRUE(calls().empty());
    reconnect();
    EXPECT_TRUE(dispatch({handshake(), frame(37, last.bytes)}));
    EXPECT_EQ(calls(), std::vector<std::string>{"set_parameter \"t\" 32774 [1] 9"});
}

TEST_F(LiveLinkTest, ChunkedArraysTheirChunksDidNotFillOrLargerThanAPacketAreDropped)
{
    // 60 million elements announced (240 MB), three sent, then the last chunk with none.
    auto chunk = [](int id, int32_t total, std::initializer_list<int32_t> values) {
        PayloadBytes p;
        p.i32(0x8006).i32(int32_t(values.size())).i32(4).i32(total).text("t").pad4();
        for (int32_t v : values)
            p.i32(v);
        return frame(id, p.bytes);
    };
    EXPECT_TRUE(dispatch({handshake(), chunk(36, 60000000, {1, 2, 3}), chunk(37, 60000000, {})}));
    EXPECT_TRUE(calls().empty());
    EXPECT_NE(sink.texts("warning").find("Array \"t\" dropped: 3 of its 60000000 elements came"),
              std::string::npos)
        << sink.texts("warning");

    // More than a packet may carry (2^31 - 1 elements of 4 bytes): not even begun, so the last
    // chunk finds no array either.
    reconnect();
    EXPECT_TRUE(dispatch({handshake(), chunk(36, 0x7FFFFFFF, {1}), chunk(37, 0x7FFFFFFF, {2})}));
    EXPECT_TRUE(calls().empty());
    EXPECT_NE(sink.texts("warning").find("its array is larger than a packet may be"), std::string::npos)
        << sink.texts("warning");

    // The same stream with every element sent still arrives whole.
    reconnect();
    EXPECT_TRUE(dispatch({handshake(), chunk(36, 3, {1, 2}), chunk(37, 3, {3})}));
    EXPECT_EQ(calls(), std::vector<std::string>{"set_parameter \"t\" 32774 [3] 1 2 3"});
}

TEST_F(LiveLinkTest, APeerThatNeverShakesHandsIsClosedOnceTheHandshakeTimeIsOut)
{
    // Connected and silent; the peer keeps its end open.
    link.handshakeTimeoutMs = 50;
    EXPECT_FALSE(dispatch_live_link_packet(link, &builder, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(streamEndedStillListening(link));
    EXPECT_TRUE(calls().empty());
    EXPECT_NE(sink.texts("warning").find("sent nothing for too long"), std::string::npos)
        << sink.texts("warning");
    EXPECT_TRUE(peer.receiveAll().empty()) << "the connection was closed without an answer";
}

TEST_F(LiveLinkTest, APeerFallingSilentEndsTheStreamWithWhatItSent)
{
    struct Case {
        const char* what;
        Bytes tail; // sent after the object, then nothing more
    };
    const Bytes longPacket = frame(42, Bytes(300, 1));
    const Case cases[] = {
        {"between packets", {}},
        {"inside a long packet", Bytes(longPacket.begin(), longPacket.begin() + 100)},
        {"inside a first block", Bytes(longPacket.begin(), longPacket.begin() + 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reconnect();
        link.idleTimeoutMs = 50;
        peer.send(handshake());
        peer.send(frame(1, name("Box")));
        peer.send(frame(2, {}));
        peer.send(c.tail);
        EXPECT_TRUE(dispatch_live_link_packet(link, &builder, &error));
        EXPECT_EQ(calls(), (std::vector<std::string>{"begin_object \"Box\" new", "end_object"}));
        EXPECT_EQ(progress().back(), "progress \"Done\" 1");
        EXPECT_NE(sink.texts("warning").find("sent nothing for too long"), std::string::npos)
            << sink.texts("warning");
        EXPECT_TRUE(sink.list("critical").empty()) << sink.texts("critical");
        EXPECT_TRUE(streamEndedStillListening(link));
    }
}

TEST_F(LiveLinkTest, APeerThatTakesNoAnswersIsClosedOnceTheIdleTimeIsOut)
{
    // A peer with a small receive buffer (set before it connects, so it stays small) sends
    // handshakes by the hundred thousand and reads none of the answers: more than every buffer
    // on the way holds. The time-out is long enough that a loaded machine never leaves the
    // link waiting that long for the peer's next bytes: only the answers can time out.
    tvkLive_link flooded;
    flooded.idleTimeoutMs = 1000;
    auto* socket = new tvkSocket;
    ASSERT_TRUE(socket->listen_to(0, true, "127.0.0.1"));
    LinkPeer greedy;
    greedy.handle = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    ::setsockopt(greedy.handle, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(socket->get_port()));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(::connect(greedy.handle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(socket->accept_connection(true, 5000));
    flooded.socket = socket;
    const Bytes one = handshake();
    Bytes many;
    for (int i = 0; i < 100000; ++i)
        many.insert(many.end(), one.begin(), one.end());
    std::thread flood([&greedy, &many] { greedy.send(many); });
    EXPECT_FALSE(dispatch_live_link_packet(flooded, &builder, &error));
    EXPECT_TRUE(streamEndedStillListening(flooded));
    flood.join();
    EXPECT_NE(sink.texts("warning").find("Timed out writing to socket"), std::string::npos)
        << sink.texts("warning");
}

TEST_F(LiveLinkTest, AClientComingWhileAStreamIsReadIsToldAtOnceThatTheLinkIsBusy)
{
    LinkPeer second;
    ASSERT_TRUE(second.connectTo(port));
    second.limitWaits(10);
    peer.send(handshake());
    bool received = false;
    std::thread stream([&] { received = dispatch_live_link_packet(link, &builder, &error); });
    // The first stream is still open: its peer has not finished.
    const Bytes answer = second.receiveAll();
    peer.send(frame(1, name("Box")));
    peer.finishSending();
    stream.join();

    const std::string text = "Another CAD link import is under way; try again when it is done";
    PayloadBytes expected;
    expected.i32(34)
        .i32(int32_t(24 + text.size() + 1))
        .raw("VISTREL-LINK-BSY")
        .i32(0)
        .i32(0x05000050)
        .text(text);
    EXPECT_EQ(answer, expected.bytes);
    EXPECT_TRUE(received);
    EXPECT_EQ(calls(), std::vector<std::string>{"begin_object \"Box\" new"}) << "the first stream went on";
}

// Waits for the next connection on the link; a link that gets none within the bound is
// stopped, and the wait fails.
bool acceptWithin(tvkLive_link& link, int port, int boundMs)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_for(lock, std::chrono::milliseconds(boundMs), [&] { return done; }))
            close_live_link(link);
    });
    const bool accepted = listen_for_live_link(link, port);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    return accepted;
}

// A plug-in that sends its next update as soon as the last one is sent: each reconnect made
// right after a stream ends is accepted on the same listening socket and read, never reset
// nor told the link is busy.
TEST_F(LiveLinkTest, ImmediateReconnectsAfterAStreamAreAcceptedAndRead)
{
    constexpr int kStreams = 5;
    for (int stream = 0; stream < kStreams; ++stream) {
        SCOPED_TRACE(stream);
        builder.calls.clear();
        const std::string object = "Box" + std::to_string(stream);
        bool received = false;
        std::thread reading([&] { received = dispatch_live_link_packet(link, &builder, &error); });
        if (stream == 0)
            peer.send(handshake());
        peer.send(frame(1, name(object)));
        peer.send(frame(2, {}));
        peer.finishSending();
        // The next connection, at once, saying hello as a plug-in does: the stream may still
        // be read.
        LinkPeer next;
        ASSERT_TRUE(next.connectTo(port));
        next.send(handshake());
        reading.join();
        EXPECT_TRUE(received);
        EXPECT_EQ(calls(), (std::vector<std::string>{"begin_object \"" + object + "\" new", "end_object"}));
        const Bytes answer = peer.receiveAll();
        ASSERT_GE(answer.size(), size_t(24));
        EXPECT_EQ(std::string(answer.begin() + 8, answer.begin() + 24), "VISTREL-LINK-ACK");
        ::close(peer.handle);
        peer.handle = std::exchange(next.handle, -1);
        ASSERT_TRUE(streamEndedStillListening(link));
        ASSERT_TRUE(acceptWithin(link, port, 60000)) << "the reconnect was not accepted";
    }
    // The last connection is served too; the answers prove that nobody was told it is busy.
    peer.finishSending();
    EXPECT_TRUE(dispatch_live_link_packet(link, &builder, &error));
    const Bytes last = peer.receiveAll();
    ASSERT_GE(last.size(), size_t(24));
    EXPECT_EQ(std::string(last.begin() + 8, last.begin() + 24), "VISTREL-LINK-ACK");
}

// A connection is handed on to the import only once its peer said something: while a peer stays
// silent the listener holds it, and a plug-in that comes meanwhile is told the link is busy at
// once; the silent peer's first packet hands it on, and it is served.
TEST(LiveLinkListen, ASilentPeerIsHeldUntilItsFirstPacketAndOthersAreToldTheLinkIsBusy)
{
    CaptureSink sink;
    tvkLive_link link;
    ASSERT_TRUE(open_live_link_listener(link, 0));
    const int port = link.socket->get_port();
    std::atomic<bool> handedOn{false};
    bool accepted = false;
    std::thread listener([&] {
        accepted = acceptWithin(link, port, 60000);
        handedOn = true;
    });
    LinkPeer silent;
    EXPECT_TRUE(silent.connectTo(port));
    LinkPeer other;
    EXPECT_TRUE(other.connectTo(port));
    other.limitWaits(30);
    other.send(handshake());
    const Bytes answer = other.receiveAll();
    EXPECT_EQ(answer.size() >= 24 ? std::string(answer.begin() + 8, answer.begin() + 24) : std::string(),
              "VISTREL-LINK-BSY")
        << "the plug-in that came second was not told the link is busy";
    EXPECT_FALSE(handedOn) << "a connection that said nothing was handed on";

    silent.send(handshake());
    silent.finishSending();
    listener.join();
    ASSERT_TRUE(accepted);
    Recording_builder builder;
    const char* error = nullptr;
    EXPECT_TRUE(dispatch_live_link_packet(link, &builder, &error));
    const Bytes served = silent.receiveAll();
    ASSERT_GE(served.size(), size_t(24));
    EXPECT_EQ(std::string(served.begin() + 8, served.begin() + 24), "VISTREL-LINK-ACK");
    release_live_link_socket(link);
}

// A peer silent for the handshake's time is closed by the listener, which goes on waiting: the
// next peer that speaks is handed on.
TEST(LiveLinkListen, APeerSilentForTheHandshakeTimeIsClosedAndTheNextOneIsTaken)
{
    CaptureSink sink;
    tvkLive_link link;
    link.handshakeTimeoutMs = 50;
    ASSERT_TRUE(open_live_link_listener(link, 0));
    const int port = link.socket->get_port();
    bool accepted = false;
    std::thread listener([&] { accepted = acceptWithin(link, port, 60000); });
    LinkPeer silent;
    EXPECT_TRUE(silent.connectTo(port));
    silent.limitWaits(30);
    // The listener closes it without a word.
    EXPECT_TRUE(silent.receiveAll().empty());
    LinkPeer speaking;
    EXPECT_TRUE(speaking.connectTo(port));
    speaking.send(handshake());
    speaking.finishSending();
    listener.join();
    ASSERT_TRUE(accepted);
    EXPECT_NE(sink.texts("warning").find("sent nothing for too long"), std::string::npos)
        << sink.texts("warning");
    Recording_builder builder;
    const char* error = nullptr;
    EXPECT_TRUE(dispatch_live_link_packet(link, &builder, &error));
    const Bytes served = speaking.receiveAll();
    ASSERT_GE(served.size(), size_t(24));
    EXPECT_EQ(std::string(served.begin() + 8, served.begin() + 24), "VISTREL-LINK-ACK");
    release_live_link_socket(link);
}

TEST(LiveLinkWake, CloseWakesAnAcceptWaitingWithoutTimeLimit)
{
    tvkLive_link link;
    auto* socket = new tvkSocket;
    ASSERT_TRUE(socket->listen_to(0, true, "127.0.0.1"));
    link.socket = socket;
    bool accepted = true;
    std::thread waiter([&] { accepted = socket->accept_connection(true, 0); });
    // Whether the close comes before or during the wait, the accept returns.
    close_live_link(link);
    waiter.join();
    EXPECT_FALSE(accepted);
    EXPECT_EQ(link.stop.load(), 1);
    release_live_link_socket(link);
    EXPECT_EQ(link.socket, nullptr);
}

// Every stream the CAD link's fuzz target starts from or once found is sent to a link whose
// dispatch feeds the engine's real scene builder.
TEST(LiveLinkFuzz, CorpusReplays)
{
    CaptureSink quiet;
    EXPECT_GE(VFuzz::replayCorpus(QStringLiteral(VISTREL_TEST_DATA "/fuzz/live_link"), VFuzz::streamLiveLink),
              5);
}

} // namespace
