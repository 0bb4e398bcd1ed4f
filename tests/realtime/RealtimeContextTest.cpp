// Click modes, picks for the modes, the graphics-effects switch of a new scene and the done panel.
#include "RealtimeTestSupport.h"
#include "VDoneControl.h"

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

namespace
{

// Records what a click on the rendered image broadcasts. Tests choose a mode on realtime, feed it
// pixels through handleImageClick and read the outcome from clicks, while the fields of api decide
// what a pick finds. The panel tests use the same realtime object, whose signals show and hide the
// panel.
class ClickModeTest : public RealtimeTest
{
  protected:
    void SetUp() override
    {
        // connect() dereferences realtime, so it comes last, after the base set-up and startApi().
        RealtimeTest::SetUp();
        api = startApi();
        connect();
    }
    void connect()
    {
        QObject::connect(realtime.get(), &VRealtimeContext::imageClicked, realtime.get(),
                         [this](RealtimeImageClickMode mode, VRealtimeImageClickData& data) {
                             // The data arrives by reference; push_back stores a copy, so an
                             // earlier entry keeps its values when a later click is broadcast.
                             clicks.push_back({mode, data});
                         });
    }

    struct Click {
        RealtimeImageClickMode mode;
        VRealtimeImageClickData data;
    };
    FrameApi* api = nullptr;
    std::vector<Click> clicks;
};

} // namespace

TEST_F(ClickModeTest, ModesOneToSevenShowTheirInstructionOthersShowNothing)
{
    QSignalSpy shown(realtime.get(), &VRealtimeContext::showDoneControl);
    const struct {
        int mode;
        const char* text;
    } cases[] = {
        {1, "Click to select the camera \"look at\" point"},
        {2, "Click to select the depth of field focus point"},
        {3, "Click to position the label"},
        {4, "Click to position texture"},
        {5, "Ctrl+Click adds highlight, click drag to position"},
        {6, "Click and drag to position diffuse highlight. (Ctrl+click for new)"},
        {7, "Click to select helper object"},
    };
    for (const auto& c : cases) {
        // Emptied on each pass, so the count of 1 and the text at index 0 belong to this mode
        // alone.
        shown.clear();
        realtime->setClickMode(c.mode);
        EXPECT_EQ(int(realtime->clickMode()), c.mode);
        ASSERT_EQ(shown.count(), 1) << c.mode;
        EXPECT_EQ(shown.at(0).at(0).toString(), QString::fromUtf8(c.text));
    }
    // The values on either side of the range 1 to 7. Mode 8 is stored as given, neither clamped
    // nor refused; it just announces no instruction.
    for (int mode : {0, 8}) {
        shown.clear();
        realtime->setClickMode(mode);
        EXPECT_EQ(int(realtime->clickMode()), mode);
        EXPECT_EQ(shown.count(), 0) << mode;
    }
}

TEST_F(ClickModeTest, ClearingTwiceLeavesThePreviousModeAtNone)
{
    QSignalSpy hidden(realtime.get(), &VRealtimeContext::hideDoneControl);
    realtime->setClickMode(ClickModeFocus);
    realtime->clearClickMode();
    // Clearing moves the current mode into the previous one: Focus after the first call, then None
    // after the second, which overwrites Focus.
    EXPECT_EQ(realtime->previousClickMode(), ClickModeFocus);
    EXPECT_EQ(realtime->clickMode(), ClickModeNone);
    realtime->clearClickMode();
    EXPECT_EQ(realtime->previousClickMode(), ClickModeNone);
    // The hide signal goes out on the second clear too, although no mode was active by then.
    EXPECT_EQ(hidden.count(), 2);
}

TEST_F(ClickModeTest, ClicksArePickedAndBroadcastOnlyWhileAModeIsActive)
{
    // The one pixel where the api reports a hit; the later click at (3, 4) misses it and counts as
    // background.
    api->hitX = 10;
    api->hitY = 20;
    api->hit.object_id = 42;
    api->hit.material_id = 7;
    api->hit.position[0] = 1.5;
    api->hit.position[1] = -2.0;
    api->hit.position[2] = 3.25;

    // With no mode set the click is reported as not handled, and nothing is broadcast.
    EXPECT_FALSE(realtime->handleImageClick(QPoint(10, 20), Qt::LeftButton, 0));
    EXPECT_TRUE(clicks.empty());

    realtime->setClickMode(ClickModeLookAt);
    EXPECT_TRUE(realtime->handleImageClick(QPoint(10, 20), Qt::LeftButton, Qt::ControlModifier));
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].mode, ClickModeLookAt);
    EXPECT_EQ(clicks[0].data.position, QPoint(10, 20));
    EXPECT_EQ(clicks[0].data.buttons, int(Qt::LeftButton));
    EXPECT_EQ(clicks[0].data.modifiers, int(Qt::ControlModifier));
    EXPECT_EQ(clicks[0].data.objectId, 42);
    EXPECT_EQ(clicks[0].data.materialId, 7);
    EXPECT_FLOAT_EQ(clicks[0].data.hit[0], 1.5f);
    EXPECT_FLOAT_EQ(clicks[0].data.hit[1], -2.0f);
    EXPECT_FLOAT_EQ(clicks[0].data.hit[2], 3.25f);

    // The background: no ids, the previous hit point kept.
    EXPECT_TRUE(realtime->handleImageClick(QPoint(3, 4), Qt::LeftButton, 0));
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[1].data.objectId, -1);
    EXPECT_EQ(clicks[1].data.materialId, -1);
    // Still the point from the click at (10, 20), so a receiver has to look at the ids, not at the
    // hit point, to tell a miss.
    EXPECT_FLOAT_EQ(clicks[1].data.hit[0], 1.5f);
    EXPECT_FLOAT_EQ(clicks[1].data.hit[2], 3.25f);
}

TEST_F(ClickModeTest, ANewSceneSwitchesGraphicsEffectsOnOnlyWithTheFloatDisplay)
{
    context->emitNewScene();
    EXPECT_FALSE(api->graphicsEffects);
    context->setGpuDisplayActive(true);
    context->emitNewScene();
    EXPECT_TRUE(api->graphicsEffects);
    // Guards the back() below, which is undefined on an empty vector.
    ASSERT_FALSE(api->masks.empty());
    // Equality, not a bit test: a last call that flagged further settings as well would fail here.
    EXPECT_EQ(api->masks.back(), uint32_t(RTSET_GRAPHICS_EFFECTS));
}

TEST_F(ClickModeTest, TheDonePanelShowsTheInstructionAndDoneEndsTheMode)
{
    // Built before any mode is set, since it learns of the mode through the signal realtime emits;
    // until then it keeps its placeholder title.
    VDoneControl panel(context);
    QSignalSpy closed(realtime.get(), &VRealtimeContext::doneControlClosed);
    QSignalSpy resized(&panel, &VDoneControl::resized);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.title(), QStringLiteral("Title"));

    realtime->setClickMode(ClickModeHelperObject);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.title(), VRealtimeContext::instructionText(ClickModeHelperObject));
    EXPECT_EQ(resized.count(), 1);

    // Done with no pick made.
    panel.findChild<QToolButton*>()->click();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(realtime->clickMode(), ClickModeNone);
    // Done ends the mode as clearClickMode() does, so the mode just left can still be read as the
    // previous one.
    EXPECT_EQ(realtime->previousClickMode(), ClickModeHelperObject);
    EXPECT_EQ(closed.count(), 1);

    // The same panel opens again after Done, this time to be closed from the context instead of by
    // its button.
    realtime->setClickMode(ClickModeFocus);
    EXPECT_TRUE(panel.isVisible());
    realtime->clearClickMode();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(closed.count(), 1); // only Done announces a close
}
