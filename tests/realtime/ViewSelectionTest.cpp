// Clicks in the view select parts: Ctrl-click toggles, a plain click replaces the selection,
// a band drag adds the part under its end, a double-click asks for the part's material, and
// a Ctrl+Alt right click opens nothing and navigates nothing.
#include "SceneModelTestSupport.h"
#include "VRealtimeContext.h"
#include "VRealtimeImage.h"

#include <QSignalSpy>

#include <memory>

namespace
{

constexpr int kLeft = Qt::LeftButton;
constexpr int kShift = Qt::ShiftModifier;
constexpr int kCtrl = Qt::ControlModifier;

class ViewSelectionTest : public SceneModelTest
{
  protected:
    void SetUp() override
    {
        fixture.group("Model", tvkGROUP_KEEP_ROW);
        fixture.group("Unit", tvkGROUP_ONE_UNIT);
        part = fixture.instance("Part");
        fixture.instance("Other");
        fixture.end();
        loose = fixture.instance("Loose", "Chrome");
        fixture.end();
        rebuild();
        context->setRealtime(&realtime);
        context->setSceneSelectionShown(true);
        image = std::make_unique<VRealtimeImage>(context, nullptr);
    }
    void TearDown() override
    {
        image.reset();
        context->setSceneSelectionShown(false);
        context->setRealtime(nullptr);
    }

    // The next pick at (x, y) hits the object.
    void aim(int x, int y, const tvkObject* object, int materialId = 3)
    {
        api.hitX = x;
        api.hitY = y;
        api.hit.object_id = object->id;
        api.hit.material_id = materialId;
    }
    void click(int x, int y, int modifiers)
    {
        image->mousePress(x, y, kLeft, modifiers);
        image->mouseRelease(x, y, 0, modifiers);
    }

    VRealtimeContext realtime{nullptr};
    std::unique_ptr<VRealtimeImage> image;
    tvkObject* part = nullptr;
    tvkObject* loose = nullptr;
};

} // namespace

TEST_F(ViewSelectionTest, APlainClickSelectsTheTargetAndTheBackgroundClears)
{
    aim(5, 6, part);
    click(5, 6, 0);
    EXPECT_EQ(selection.nodes(), std::vector<VNode*>{node("Unit")}); // a part of a one-unit group
    aim(7, 8, loose);
    click(7, 8, 0);
    EXPECT_EQ(selection.nodes(), std::vector<VNode*>{node("Loose")});
    click(50, 50, 0);
    EXPECT_FALSE(selection.hasNodes());

    // Without the scene page a click selects nothing.
    context->setSceneSelectionShown(false);
    click(7, 8, 0);
    EXPECT_FALSE(selection.hasNodes());
}

TEST_F(ViewSelectionTest, CtrlClicksToggleAndAMissClears)
{
    aim(5, 6, part);
    click(5, 6, kCtrl);
    aim(7, 8, loose);
    click(7, 8, kCtrl);
    EXPECT_EQ(selection.nodes(), (std::vector<VNode*>{node("Unit"), node("Loose")}));
    click(7, 8, kCtrl);
    EXPECT_EQ(selection.nodes(), std::vector<VNode*>{node("Unit")});
    click(60, 60, kCtrl);
    EXPECT_FALSE(selection.hasNodes());
}

TEST_F(ViewSelectionTest, ABandDragKeepsTheSelectionAndAddsThePartUnderItsEnd)
{
    aim(5, 6, part);
    click(5, 6, 0);
    aim(90, 70, loose);
    QSignalSpy boxes(image.get(), &VRealtimeImage::box_select);
    image->mousePress(10, 10, kLeft, kShift);
    image->mouseMove(90, 70, kLeft, kShift);
    image->mouseRelease(90, 70, 0, kShift);
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_EQ(selection.nodes(), (std::vector<VNode*>{node("Unit"), node("Loose")}));
}

TEST_F(ViewSelectionTest, ClicksInAClickModeGoToTheModeAndSelectNothing)
{
    int clicks = 0;
    QObject::connect(&realtime, &VRealtimeContext::imageClicked,
                     [&](RealtimeImageClickMode, VRealtimeImageClickData&) { ++clicks; });
    realtime.setClickMode(ClickModeFocus);
    aim(5, 6, part);
    click(5, 6, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(selection.hasNodes());
}

TEST_F(ViewSelectionTest, ADoubleClickOnAPartAsksForItsMaterial)
{
    QSignalSpy edits(&realtime, &VRealtimeContext::editMaterial);
    aim(5, 6, loose, 11);
    image->mouseDoubleClick(5, 6, kLeft, 0);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.at(0), (QList<QVariant>{11, loose->id}));
    image->mouseDoubleClick(50, 50, kLeft, 0);
    EXPECT_EQ(edits.count(), 1);
}
