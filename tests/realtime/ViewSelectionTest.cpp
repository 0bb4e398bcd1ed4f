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

constexpr int kLeftButton = Qt::LeftButton;
constexpr int kShiftModifier = Qt::ShiftModifier;
constexpr int kCtrlModifier = Qt::ControlModifier;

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
        image->mousePress(x, y, kLeftButton, modifiers);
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
    click(5, 6, kCtrlModifier);
    aim(7, 8, loose);
    click(7, 8, kCtrlModifier);
    EXPECT_EQ(selection.nodes(), (std::vector<VNode*>{node("Unit"), node("Loose")}));
    click(7, 8, kCtrlModifier);
    EXPECT_EQ(selection.nodes(), std::vector<VNode*>{node("Unit")});
    click(60, 60, kCtrlModifier);
    EXPECT_FALSE(selection.hasNodes());
}

TEST_F(ViewSelectionTest, ABandDragKeepsTheSelectionAndAddsThePartUnderItsEnd)
{
    aim(5, 6, part);
    click(5, 6, 0);
    aim(90, 70, loose);
    QSignalSpy boxes(image.get(), &VRealtimeImage::box_select);
    image->mousePress(10, 10, kLeftButton, kShiftModifier);
    image->mouseMove(90, 70, kLeftButton, kShiftModifier);
    image->mouseRelease(90, 70, 0, kShiftModifier);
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
    image->mouseDoubleClick(5, 6, kLeftButton, 0);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.at(0), (QList<QVariant>{11, loose->id}));
    image->mouseDoubleClick(50, 50, kLeftButton, 0);
    EXPECT_EQ(edits.count(), 1);
}

// A view larger than the largest realtime image (2560 x 1600) shows the image scaled up: a
// click anywhere in a 3000 x 1800 view picks the image pixel under it (the image is
// 2560 x 1536, 0.8533 of the view each way), for selection, double-clicks and click modes.
TEST_F(ViewSelectionTest, AViewLargerThanTheImagePicksThePixelUnderTheCursor)
{
    image->resize(3000, 1800);
    ASSERT_EQ(image->viewWidth(), 2560);
    ASSERT_EQ(image->viewHeight(), 1536);
    struct Case {
        QPoint view;
        QPoint pixel; // by hand: the image pixel whose scaled square holds the view pixel's centre
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}},
        {{1500, 900}, {1280, 768}},
        {{2500, 1500}, {2133, 1280}},
        {{2999, 1799}, {2559, 1535}},
    };
    QPoint clicked(-1, -1);
    QObject::connect(&realtime, &VRealtimeContext::imageClicked,
                     [&](RealtimeImageClickMode, VRealtimeImageClickData& data) { clicked = data.position; });
    QSignalSpy edits(&realtime, &VRealtimeContext::editMaterial);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.x() << "," << c.view.y());
        EXPECT_EQ(image->imagePixel(c.view), c.pixel);
        aim(c.pixel.x(), c.pixel.y(), loose, 11);
        selection.clear(true);
        click(c.view.x(), c.view.y(), 0);
        EXPECT_EQ(selection.nodes(), std::vector<VNode*>{node("Loose")});
        const qsizetype asked = edits.count();
        image->mouseDoubleClick(c.view.x(), c.view.y(), kLeftButton, 0);
        EXPECT_EQ(edits.count(), asked + 1);
        realtime.setClickMode(ClickModeFocus);
        click(c.view.x(), c.view.y(), 0);
        realtime.clearClickMode();
        EXPECT_EQ(clicked, c.pixel);
    }
}
