// The 3D-mouse device over a driver the test feeds: what each driver event emits, the current
// device, a window's native window coming and going, and a connection that ends.
#include "FeedDriver.h"
#include "capture_sink.h"
#include "space_navigator_device.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace
{

// Lets the event loop hand the device what waits on its descriptor.
void pumpEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

std::array<double, 6> valuesOf(const QList<QVariant>& arguments)
{
    std::array<double, 6> values{};
    for (int i = 0; i < 6; ++i)
        values[std::size_t(i)] = arguments.at(i).toDouble();
    return values;
}

// A device over a fed driver, with what it emitted.
struct FedDevice {
    explicit FedDevice(QObject* window = nullptr, bool daemonThere = true, bool deviceThere = true)
    {
        auto owned = std::make_unique<FeedDriver>(counts, daemonThere, deviceThere);
        driver = owned.get();
        device = new space_navigator_device(window, std::move(owned));
        if (!window)
            ownedDevice.reset(device);
        motions = std::make_unique<QSignalSpy>(device, &space_navigator_device::sensor_update);
        fits = std::make_unique<QSignalSpy>(device, &space_navigator_device::fit);
    }

    FeedDriver::Counts counts;
    FeedDriver* driver = nullptr;
    space_navigator_device* device = nullptr;
    std::unique_ptr<space_navigator_device> ownedDevice; // when no window owns it
    std::unique_ptr<QSignalSpy> motions;
    std::unique_ptr<QSignalSpy> fits;
};

// A window whose native window the test can take away again.
class NativeWindowWidget : public QWidget
{
  public:
    using QWidget::destroy;
};

space_navigator_event otherEvent()
{
    return space_navigator_event{};
}

} // namespace

TEST(SpaceNavigatorDevice, EachDriverEventEmitsWhatTheTableSays)
{
    // Rotation counts are 1/256, translation counts 1/8192; translation y changes sign; the
    // pressed button 1 fits; every motion and button event is taken.
    const struct {
        const char* name;
        space_navigator_event event;
        bool taken;
        bool moves;
        std::array<double, 6> values; // rot_x, rot_y, rot_z, trans_x, trans_y, trans_z
        int fits;
    } cases[] = {
        {"translation x and y", motionEvent(8192, 8192, 0, 0, 0, 0), true, true, {0, 0, 0, 1.0, -1.0, 0}, 0},
        {"rotation", motionEvent(0, 0, 0, 256, 0, -512), true, true, {1.0, 0, -2.0, 0, 0, 0}, 0},
        {"all six axes",
         motionEvent(-4096, 2048, 16384, 128, -64, 32),
         true,
         true,
         {0.5, -0.25, 0.125, -0.5, -0.25, 2.0},
         0},
        {"one count each",
         motionEvent(1, 1, 1, 1, 1, 1),
         true,
         true,
         {0.00390625, 0.00390625, 0.00390625, 0.0001220703125, -0.0001220703125, 0.0001220703125},
         0},
        {"fit button pressed", buttonEvent(1, true), true, false, {}, 1},
        {"fit button released", buttonEvent(1, false), true, false, {}, 0},
        {"button 2 pressed", buttonEvent(2, true), true, false, {}, 0},
        {"button 0 pressed", buttonEvent(0, true), true, false, {}, 0},
        {"no device event", otherEvent(), false, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Through the driver and the event loop ...
        FedDevice fed;
        fed.driver->feed(c.event);
        pumpEvents();
        ASSERT_EQ(fed.motions->count(), c.moves ? 1 : 0);
        if (c.moves) {
            const std::array<double, 6> got = valuesOf(fed.motions->at(0));
            for (std::size_t i = 0; i < 6; ++i)
                EXPECT_DOUBLE_EQ(got[i], c.values[i]) << "value " << i;
        }
        EXPECT_EQ(fed.fits->count(), c.fits);
        // ... and handed over directly, which says whether the event was the device's.
        EXPECT_EQ(fed.device->handleNativeMessage(c.event), c.taken);
        EXPECT_EQ(fed.fits->count(), 2 * c.fits);
    }
}

TEST(SpaceNavigatorDevice, EventsArriveInTheOrderTheDriverGivesThem)
{
    FedDevice fed;
    fed.driver->feed(motionEvent(8192, 0, 0, 0, 0, 0));
    fed.driver->feed(buttonEvent(1, true));
    fed.driver->feed(motionEvent(0, 0, 0, 0, 0, 512));
    pumpEvents();
    ASSERT_EQ(fed.motions->count(), 2);
    EXPECT_DOUBLE_EQ(valuesOf(fed.motions->at(0))[3], 1.0);
    EXPECT_DOUBLE_EQ(valuesOf(fed.motions->at(1))[2], 2.0);
    EXPECT_EQ(fed.fits->count(), 1);
    EXPECT_TRUE(isSpaceNavigatorConnected());
}

TEST(SpaceNavigatorDevice, WithoutADriverTheDeviceStaysInertAndSaysSoOnce)
{
    CaptureSink sink;
    QWidget window;
    FedDevice fed(&window, false);
    EXPECT_EQ(space_navigator_device::current(), fed.device);
    EXPECT_FALSE(fed.device->isOpen());
    EXPECT_FALSE(isSpaceNavigatorConnected());
    // Nothing watches the window: a native window does not try the driver again.
    window.winId();
    EXPECT_EQ(fed.counts.opens, 1);
    EXPECT_EQ(sink.list("warning"), std::vector<std::string>{"3D mouse: no spacenavd connection\n"});
    EXPECT_TRUE(sink.list("info").empty());
}

TEST(SpaceNavigatorDevice, ADriverWithoutADeviceIsClosedAndTriedAgainForANewNativeWindow)
{
    CaptureSink sink;
    QWidget window;
    FedDevice fed(&window, true, false);
    EXPECT_FALSE(isSpaceNavigatorConnected());
    EXPECT_EQ(fed.counts.closes, 1);
    EXPECT_EQ(sink.list("warning"), std::vector<std::string>{"Error connecting to device\n"});
    window.winId();
    EXPECT_EQ(fed.counts.opens, 2);
    EXPECT_EQ(fed.counts.closes, 2);
}

TEST(SpaceNavigatorDevice, TheWindowsNativeWindowReopensTheDeviceAndItsLossClosesIt)
{
    CaptureSink sink;
    NativeWindowWidget window;
    FedDevice fed(&window);
    EXPECT_EQ(fed.counts.opens, 1);
    EXPECT_TRUE(isSpaceNavigatorConnected());

    window.winId(); // a native window is made
    EXPECT_EQ(fed.counts.opens, 2);
    EXPECT_EQ(fed.counts.closes, 1);
    EXPECT_TRUE(isSpaceNavigatorConnected());

    window.destroy(); // and goes: the device stays closed
    EXPECT_EQ(fed.counts.opens, 2);
    EXPECT_EQ(fed.counts.closes, 2);
    EXPECT_FALSE(isSpaceNavigatorConnected());

    window.winId(); // a new one: open again, and events flow
    EXPECT_EQ(fed.counts.opens, 3);
    fed.driver->feed(motionEvent(0, 8192, 0, 0, 0, 0));
    pumpEvents();
    ASSERT_EQ(fed.motions->count(), 1);
    EXPECT_DOUBLE_EQ(valuesOf(fed.motions->at(0))[4], -1.0);
    EXPECT_EQ(sink.list("info"), std::vector<std::string>(3, "Connected to 3d mouse\n"));
    EXPECT_TRUE(sink.list("warning").empty());
}

TEST(SpaceNavigatorDevice, AnEndedConnectionClosesTheDeviceAndIsNotWatchedAgain)
{
    FedDevice fed;
    fed.driver->feed(motionEvent(8192, 0, 0, 0, 0, 0));
    fed.driver->hangUp();
    pumpEvents();
    EXPECT_EQ(fed.motions->count(), 1); // what came before the end still counts
    EXPECT_FALSE(fed.device->isOpen());
    EXPECT_FALSE(isSpaceNavigatorConnected());
    EXPECT_EQ(fed.counts.closes, 1);

    // The ended descriptor stays readable; a device that still watched it would be asked
    // again on every turn of the event loop.
    const int polls = fed.counts.polls;
    pumpEvents();
    pumpEvents();
    EXPECT_EQ(fed.counts.polls, polls);
    EXPECT_EQ(fed.counts.closes, 1);
}

TEST(SpaceNavigatorDevice, TheNewestDeviceIsCurrentUntilItGoes)
{
    auto first = std::make_unique<FedDevice>();
    EXPECT_EQ(space_navigator_device::current(), first->device);
    {
        FedDevice second(nullptr, false);
        EXPECT_EQ(space_navigator_device::current(), second.device);
        EXPECT_FALSE(isSpaceNavigatorConnected()); // the current one has none, whatever the first has
    }
    EXPECT_EQ(space_navigator_device::current(), nullptr);

    FedDevice third;
    first.reset(); // an older device going leaves the current one alone
    EXPECT_EQ(space_navigator_device::current(), third.device);
    EXPECT_TRUE(isSpaceNavigatorConnected());
}
