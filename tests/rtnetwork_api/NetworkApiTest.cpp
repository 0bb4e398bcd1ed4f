// The render API facade over a recording inner API and slaves of this process: what reaches
// the slaves, what reaches the in-process API, and what is answered from the session.
#include "FrameBuffer.h"
#include "RTNetwork.h"
#include "RTNetworkTestSupport.h"
#include "RTRecordImages.h"
#include "RTSlave.h"
#include "tvkRT_network_api.h"

#include "render_api/types/VCameraRecord.h"
#include "render_api/types/tvkRT_init_parm.h"
#include "render_api/types/tvkRT_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using rtapitest::LinkSlave;
using rtapitest::waitUntil;

// An in-process API that was never started, recording the calls the facade may pass on.
class RecordingInner : public tvkRT_api_base
{
  public:
    // The wrapper makes its own API handle here and frees it in the destructor, so each recorder
    // owns exactly one.
    RecordingInner() : tvkRT_api_base(tvkRT_create_api()) {}
    ~RecordingInner() override { tvkRT_free_api(inner()); }

    // The facade is also expected to answer 1, so the return value can't tell who answered. A
    // forwarded start would show up as an extra entry in the call list.
    int start_rendering() override
    {
        calls.push_back("start_rendering");
        return 1;
    }
    void stop_rendering() override { calls.push_back("stop_rendering"); }
    void set_paused(bool pause, bool wait) override
    {
        // The first digit is pause and the second is wait: set_paused(true, true) is recorded as
        // "set_paused 11".
        calls.push_back(std::string("set_paused ") + (pause ? "1" : "0") + (wait ? "1" : "0"));
        paused = pause;
    }
    // Left out of the call list, as is the frame rate, so queries for either never disturb the
    // expected sequences.
    bool is_paused() override { return paused; }
    const unsigned char* get_frame(bool) override
    {
        calls.push_back("get_frame");
        return localFrame;
    }
    float frame_rate() override { return 99.0f; }
    bool set_settings(const tvkRT_settings*, tvkRT_settings_mask mask, int) override
    {
        // The mask is written in decimal: 0x10 becomes "set_settings 16".
        calls.push_back("set_settings " + std::to_string(mask));
        return true;
    }
    void set_resolution(int width, int height) override
    {
        calls.push_back("set_resolution " + std::to_string(width) + "x" + std::to_string(height));
    }
    bool get_camera(const char* name, VCameraRecord* record) override
    {
        calls.push_back(std::string("get_camera ") + name);
        // A marker value: a camera with 11 was filled in here, one with another value was not.
        record->fieldOfView = 11.0f;
        return true;
    }
    bool update_active_camera(const VCameraRecord*) override
    {
        calls.push_back("update_active_camera");
        return true;
    }
    bool hide_object(int id) override
    {
        calls.push_back("hide_object " + std::to_string(id));
        return true;
    }
    // Answers true without filling in the centre, so a false from the facade can't have been
    // passed on from here.
    bool get_object_center(int, double[3]) override
    {
        calls.push_back("get_object_center");
        return true;
    }
    bool wait_for_commands() override
    {
        calls.push_back("wait_for_commands");
        return false;
    }

    // Tests compare the whole list, so an extra, missing or reordered call fails as well as a
    // wrong argument.
    std::vector<std::string> calls;
    bool paused = false;
    unsigned char localFrame[3] = {1, 2, 3};
};

// The facade with its session and recorder. Member order matters: the facade takes the addresses
// of the two members above it, and reverse destruction removes the slave and the facade before the
// objects they use.
struct Facade {
    RTNetwork network;
    RecordingInner inner;
    tvkRT_network_api api{&network, &inner};
    std::unique_ptr<LinkSlave> slave;

    explicit Facade(bool listen)
    {
        if (!listen)
            return;
        // Port 0 lets the system choose a free port, which the slave then reads back from the
        // network.
        EXPECT_TRUE(network.privateListen(0));
        slave = std::make_unique<LinkSlave>(network.serverPort(), 1, network.sessionSecret());
        // Both ends must know of the connection before a test sends anything, or a message could
        // go out with no slave listed.
        EXPECT_TRUE(waitUntil([&] { return slave->ready && network.slaves().size() == 1; }));
    }
};

TEST(NetworkApi, SceneChangesGoToTheSlavesWithANewGenerationAndThenToTheLocalApi)
{
    Facade f(true);
    // Read before the call, because the change itself starts the next generation and its message
    // must carry that new number.
    const int before = f.network.generation();
    EXPECT_TRUE(f.api.hide_object(12));
    ASSERT_TRUE(f.slave->waitFor(RTStatePacket::HideObject));
    const QMap<QString, QVariant> sent = f.slave->of(RTStatePacket::HideObject).front().values;
    EXPECT_EQ(sent.value("obj_id"), QVariant(12));
    EXPECT_EQ(sent.value("rt_frame_id"), QVariant(uint(before + 1)));
    EXPECT_EQ(f.network.generation(), before + 1);
    EXPECT_EQ(f.inner.calls, std::vector<std::string>{"hide_object 12"});
}

TEST(NetworkApi, SettingsGoToTheSlavesInTheSameGeneration)
{
    Facade f(true);
    const int before = f.network.generation();
    tvkRT_settings settings{};
    settings.gamma = 2.2f;
    EXPECT_TRUE(f.api.set_settings(&settings, 0x10, 0));
    ASSERT_TRUE(f.slave->waitFor(RTStatePacket::SetSettings));
    const QMap<QString, QVariant> sent = f.slave->of(RTStatePacket::SetSettings).front().values;
    tvkRT_settings received{};
    ASSERT_TRUE(RTRecordImages::readSettings(sent.value("settings").toByteArray(), 0, &received));
    EXPECT_EQ(received.gamma, 2.2f);
    // The mask travels as four bytes, lowest first: 0x10 becomes 10 00 00 00. The third argument,
    // 0, arrives the same way in flags2.
    EXPECT_EQ(sent.value("flags").toByteArray().toHex(), QByteArray("10000000"));
    EXPECT_EQ(sent.value("flags2").toByteArray().toHex(), QByteArray("00000000"));
    // Unlike hiding an object, changing settings leaves the generation as it was.
    EXPECT_EQ(f.network.generation(), before);
    EXPECT_EQ(f.inner.calls, std::vector<std::string>{"set_settings 16"});
}

TEST(NetworkApi, PauseAndStartActOnTheSessionAndKeepTheLocalRendererPaused)
{
    Facade f(true);
    f.slave->send(RTStatePacket::Loaded);
    // The slave's message arrives asynchronously, so the test waits until the session has
    // registered the load before starting.
    ASSERT_TRUE(waitUntil([&] { return f.network.slaves().front()->state == RTSlave::Loaded; }));
    EXPECT_EQ(f.api.start_rendering(), 1);
    EXPECT_TRUE(f.inner.paused);
    f.api.set_paused(false, true);
    ASSERT_TRUE(f.slave->waitFor(RTStatePacket::SetPaused));
    EXPECT_EQ(f.slave->of(RTStatePacket::SetPaused).front().values.value("pause"), QVariant(false));
    ASSERT_TRUE(f.slave->waitFor(RTStatePacket::StartRendering));
    EXPECT_TRUE(f.inner.paused);
    EXPECT_FALSE(f.api.is_paused());
    f.api.set_paused(true, true);
    EXPECT_TRUE(f.api.is_paused());
    // One entry for three facade calls: starting pauses the local renderer, and the later resume
    // and pause go to the session alone.
    EXPECT_EQ(f.inner.calls, std::vector<std::string>{"set_paused 11"});
}

TEST(NetworkApi, FramesCameraAndSizeComeFromTheSession)
{
    Facade f(true);
    f.api.set_resolution(8, 4);
    // With a resolution set but no rows received there is no frame yet, and the held size stays 0.
    EXPECT_EQ(f.api.get_frame(true), nullptr);
    EXPECT_EQ(f.api.held_frame_size().width, 0);
    VCameraRecord camera;
    camera.fieldOfView = 33.0f;
    EXPECT_TRUE(f.api.update_active_camera(&camera));
    RTFrameHeader header;
    header.width = 8;
    header.endRow = 4;
    // Taken after the camera update, so the frame carries the session's current generation. One
    // band of rows 0 to 4 covers the whole picture: 3 * 8 * 4 = 96 bytes.
    header.generation = f.network.generation();
    f.slave->sendFrame(header, QByteArray(3 * 8 * 4, char(77)));
    ASSERT_TRUE(waitUntil([&] { return f.api.get_frame(true) != nullptr; }));
    const unsigned char* frame = f.api.get_frame(true);
    // Asking again with no new frame in between returns the same pointer.
    EXPECT_EQ(f.api.get_frame(true), frame);
    EXPECT_EQ(frame[0], 77);
    const tvkRT_frame_size size = f.api.held_frame_size();
    EXPECT_EQ(size.width, 8);
    EXPECT_EQ(size.height, 4);
    EXPECT_EQ(size.channels, 3);
    EXPECT_EQ(f.api.get_float_frame(true), nullptr);

    VCameraRecord read;
    EXPECT_TRUE(f.api.get_camera("active", &read));
    // "active" is answered from the session with the 33 set above, while "view" gets the
    // recorder's 11. The call list below confirms that just the second lookup was forwarded.
    EXPECT_EQ(read.fieldOfView, 33.0f);
    EXPECT_TRUE(f.api.get_camera("view", &read));
    EXPECT_EQ(read.fieldOfView, 11.0f);
    double centre[3];
    EXPECT_FALSE(f.api.get_object_center(7001, centre));
    EXPECT_EQ(f.inner.calls,
              (std::vector<std::string>{"set_resolution 8x4", "update_active_camera", "get_camera view"}));
}

TEST(NetworkApi, WithoutAListeningSessionItForwardsButNeverResumesOrStarts)
{
    Facade f(false);
    // Starts out paused, so a resume that slipped through would turn the flag false and fail the
    // next check.
    f.inner.paused = true;
    f.api.set_paused(false, true);
    EXPECT_TRUE(f.api.is_paused());
    EXPECT_EQ(f.api.start_rendering(), 1);
    EXPECT_EQ(f.api.get_frame(true), f.inner.localFrame);
    EXPECT_EQ(f.api.frame_rate(), 99.0f);
    VCameraRecord camera;
    // The recorder returns true and its call is listed below, yet the facade answers false: with
    // no listening session the result isn't simply passed through.
    EXPECT_FALSE(f.api.update_active_camera(&camera));
    double low[3], high[3];
    EXPECT_FALSE(f.api.get_object_bounds(1, low, high));
    tvkRT_init_parm parm;
    parm.scene_path = "/somewhere/session.bip";
    // The result is 0 with or without a session, so the loading flag is what shows that no load
    // began.
    EXPECT_EQ(f.api.initSession(&parm, 0), 0);
    EXPECT_FALSE(f.network.isLoading());
    // Waiting for commands is the in-process API's answer, whatever the session.
    EXPECT_FALSE(f.api.wait_for_commands());
    EXPECT_EQ(f.inner.calls, (std::vector<std::string>{"set_paused 11", "get_frame", "update_active_camera",
                                                       "wait_for_commands"}));
}

TEST(NetworkApi, TheSessionSceneIsLoadedByItsFileName)
{
    Facade f(true);
    tvkRT_init_parm parm;
    // Spaces in both the folder and the file name check that the path is cut at the last separator
    // and the name arrives whole.
    parm.scene_path = "/tmp/session folder/rt session.bip";
    EXPECT_EQ(f.api.initSession(&parm, 0), 0);
    ASSERT_TRUE(f.slave->waitFor(RTStatePacket::LoadScene));
    EXPECT_EQ(f.slave->of(RTStatePacket::LoadScene).front().values.value("filename"),
              QVariant(QStringLiteral("rt session.bip")));
    EXPECT_TRUE(f.network.isLoading());
}

} // namespace
