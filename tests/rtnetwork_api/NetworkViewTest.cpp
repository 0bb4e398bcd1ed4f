// A network session handed to the running realtime view: the view shows the picture the
// slaves send, and ending the session gives the view its in-process API back as it was.
#include "RTNetwork.h"
#include "RTNetworkTestSupport.h"
#include "RTSlave.h"
#include "RealtimeTestSupport.h"
#include "VCentralWidget.h"
#include "VRealtimeImage.h"
#include "VRealtimeScene.h"
#include "tvkRT_network_api.h"

#include "render_api/types/tvkRT_init_parm.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace
{

using rtapitest::LinkSlave;
using rtapitest::waitUntil;

// The view's in-process API: keeps its resolution and its paused state.
class LocalApi : public FrameApi
{
  public:
    void set_resolution(int w, int h) override
    {
        FrameApi::set_resolution(w, h);
        width = w;
        height = h;
    }
    void get_resolution(int* w, int* h) override
    {
        *w = width;
        *h = height;
    }
    void set_paused(bool pause, bool) override { paused = pause; }

    int width = 0, height = 0;
};

class NetworkViewTest : public RealtimeTest
{
  protected:
    void SetUp() override
    {
        RealtimeTest::SetUp();
        // The float display path is what the view takes on a capable display.
        services.config.enableGpu = true;
        render->setApiFactory([this] {
            auto* api = new LocalApi;
            made.push_back(api);
            return api;
        });
    }
};

// The colour of the grabbed view at a point.
std::vector<int> colourAt(const QImage& image, int x, int y)
{
    const QRgb pixel = image.pixel(x, y);
    return {qRed(pixel), qGreen(pixel), qBlue(pixel)};
}

TEST_F(NetworkViewTest, TheViewShowsTheSlavesPictureUntilTheSessionEnds)
{
    auto* local = static_cast<LocalApi*>(startApi());
    ASSERT_NE(local, nullptr);
    VCentralWidget central(context);
    central.setImageSize(64, 32, true);
    central.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&central));
    VRealtimeImage* image = central.realtimeScene()->image();
    ASSERT_TRUE(waitUntil([image] { return image->isGlReady(); }));
    // The in-process renderer runs at the view's size (as a loaded scene sets it).
    local->set_resolution(64, 32);
    local->paused = false;

    RTNetwork network;
    ASSERT_TRUE(network.privateListen(0));
    LinkSlave lower(network.serverPort(), 1, network.sessionSecret()),
        upper(network.serverPort(), 2, network.sessionSecret());
    ASSERT_TRUE(waitUntil([&] { return network.slaves().size() == 2 && lower.ready && upper.ready; }));
    tvkRT_network_api facade(&network, local);
    QSignalSpy initialized(&network, &RTNetwork::slavesInitialized);
    tvkRT_init_parm parm;
    parm.scene_path = "/scenes/session.bip";
    facade.initSession(&parm, 0);
    ASSERT_TRUE(lower.waitFor(RTStatePacket::LoadScene));
    ASSERT_TRUE(upper.waitFor(RTStatePacket::LoadScene));
    lower.send(RTStatePacket::Loaded);
    upper.send(RTStatePacket::Loaded);
    ASSERT_TRUE(waitUntil([&] { return initialized.count() == 1; }));

    render->onNetworkRTSessionStarted(&facade);
    EXPECT_EQ(context->realtimeApi(), &facade);
    EXPECT_TRUE(local->paused);
    ASSERT_TRUE(lower.waitFor(RTStatePacket::StartRendering));
    ASSERT_TRUE(upper.waitFor(RTStatePacket::StartRendering));
    // Equal cores: rows 0 to 16 and 16 to 32 of the frame; frame rows run bottom up.
    const int generation = lower.of(RTStatePacket::StartRendering).back().values.value("rt_frame_id").toInt();
    RTFrameHeader header;
    header.width = 64;
    header.generation = generation;
    QByteArray red, blue;
    for (int i = 0; i < 64 * 16; ++i) {
        red += QByteArray("\xc8\x14\x0a", 3);
        blue += QByteArray("\x0a\x14\xc8", 3);
    }
    header.firstRow = 0;
    header.endRow = 16;
    lower.sendFrame(header, red);
    header.firstRow = 16;
    header.endRow = 32;
    upper.sendFrame(header, blue);
    ASSERT_TRUE(waitUntil([&] { return facade.get_frame(true) != nullptr; }));
    image->check_for_new_frame(20);
    QByteArray bytes;
    ASSERT_TRUE(central.grabImage(bytes, QSize(-1, -1), "PNG"));
    const QImage shot = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(shot.size(), QSize(64, 32));
    EXPECT_EQ(colourAt(shot, 10, 4), (std::vector<int>{10, 20, 200}));
    EXPECT_EQ(colourAt(shot, 50, 28), (std::vector<int>{200, 20, 10}));

    render->onNetworkRTSessionEnded();
    EXPECT_EQ(context->realtimeApi(), local);
    EXPECT_FALSE(local->paused);
}

} // namespace
