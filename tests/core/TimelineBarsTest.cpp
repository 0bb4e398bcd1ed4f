// Timeline bars over a fixture scene: one bar per animation or linked group, moves and
// resizes that reach the engine animations, folders, colours and the folder cascade.
#include "TimelineFixture.h"

#include <QSignalSpy>

#include <cmath>

namespace
{

using TimelineBars = TimelineTest;

TEST_F(TimelineBars, LinkedAnimationsShareOneBarThatMovesThemAll)
{
    // The name does not make a camera active: the flag on "Studio" does, as the assertion on
    // active_camera further down confirms.
    fixture.camera("active");
    fixture.camera("Studio", tvkCAMERA_ACTIVE);
    fixture.camera("Side");
    buildScene();
    // "Swing" is missing from the list because it shares the group id of "Spin" and is reached
    // through that bar.
    ASSERT_EQ(timelineNodes(timeline), (std::vector<VNode*>{node("Spin"), node("Slide")}));

    timeline.setCurrentSec(0.75f);
    // Forgets the time written by setCurrentSec, so the list holds just what the bar's move sends
    // to the scene.
    api.times.clear();
    bar("Spin")->setStart(4.0f);
    EXPECT_FLOAT_EQ(animation("Spin")->start(), 4.0f);
    EXPECT_FLOAT_EQ(animation("Swing")->start(), 4.0f) << "the linked animation moves with the bar";
    EXPECT_FLOAT_EQ(animation("Slide")->start(), 0.5f);
    EXPECT_EQ(api.times, std::vector<float>{0.75f}) << "the scene is shown at the current time at once";
    // The bar runs from 4 s to 6 s, and setEnd moves it instead of stretching it: 7 s less the
    // length of 2 s gives a start of 5 s.
    bar("Spin")->setEnd(7.0f);
    EXPECT_FLOAT_EQ(animation("Swing")->start(), 5.0f) << "a move that keeps the 2 s length";

    // Only the active camera's animations have bars; a deleted node and the second member of a
    // linked pair add nothing.
    QSignalSpy added(&timeline, &VTimelineContext::timelineAdded);
    // The spies start after the scene is built, so the initial bars are not counted and each
    // signal belongs to an add made below.
    QSignalSpy placed(&timeline, &VTimelineContext::newTimeline);
    VNode* studio = manager.find_camera_node("Studio");
    VNode* side = manager.find_camera_node("Side");
    ASSERT_EQ(manager.active_camera(), studio);
    VNode* studioOrbit = studio->addAnimation("orbit", "Studio orbit", false, false);
    VNode* sideOrbit = side->addAnimation("orbit", "Side orbit", false, false);
    ASSERT_NE(sideOrbit, nullptr);
    EXPECT_EQ(timelineNodes(timeline), (std::vector<VNode*>{node("Spin"), node("Slide"), studioOrbit}));
    // The mark has to be set before the bar is removed and offered again: it is what makes
    // addAnimation refuse the node.
    animation("Slide")->deleted = 1;
    timeline.removeAnimation(animation("Slide"), false);
    timeline.addAnimation(animation("Slide"));
    timeline.addAnimation(animation("Swing"));
    EXPECT_EQ(timelineNodes(timeline), (std::vector<VNode*>{node("Spin"), studioOrbit}));
    // Of the four adds, only the orbit of the active camera got a bar. The orbit of "Side", the
    // deleted "Slide" and the linked "Swing" were passed over without a signal.
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).value<VNode_animation*>(), studioOrbit);
    ASSERT_EQ(placed.count(), 1);
    // A new bar is placed directly under the root folder, which is the second argument of the
    // signal.
    EXPECT_EQ(placed.at(0).at(1).value<VFolderTimeline*>(), timeline.rootTimeline());
}

TEST_F(TimelineBars, DurationsLastAtLeastOneFrameOnEveryLinkedAnimation)
{
    buildScene();
    struct Case {
        double fps;
        float requested;
        float expected;
    };
    // One frame is 1 / fps: at 25 fps a length of 0 s becomes 0.04 s, and at 30 fps a negative
    // length becomes 1/30 s. The 1.5 s of the last case are 37.5 frames at 25 fps and stay as they
    // are, so setDuration applies the lower bound without snapping to frames.
    for (const Case& c :
         {Case{25.0, 0.0f, 0.04f}, Case{30.0, -1.0f, float(1.0 / 30.0)}, Case{25.0, 1.5f, 1.5f}}) {
        timeline.setFps(c.fps);
        bar("Spin")->setDuration(c.requested);
        EXPECT_FLOAT_EQ(animation("Spin")->duration(), c.expected) << c.requested << " s at " << c.fps;
        EXPECT_FLOAT_EQ(animation("Swing")->duration(), c.expected) << c.requested << " s at " << c.fps;
    }
}

TEST_F(TimelineBars, EdgeResizesSnapToFramesAndKeepTheOtherEdge)
{
    buildScene();
    timeline.setFps(30.0);
    struct Case {
        bool leftEdge;
        float to;
        float start;
        float duration;
    };
    // From 1.0 s + 2.0 s: 0.51 s snaps to frame 15 (0.5 s), 2.49 s to frame 75 (2.5 s); a left
    // edge dragged past the end leaves one frame.
    const Case cases[] = {
        {true, 0.51f, 0.5f, 2.5f},
        {false, 2.49f, 1.0f, 1.5f},
        {true, 3.2f, 3.2f, float(1.0 / 30.0)},
    };
    for (const Case& c : cases) {
        // Writes the times of "Spin" directly, past its bar, so "Swing" enters the later cases
        // with the length the case before left on it. The check on "Swing" therefore shows that
        // the resize itself reaches the linked animation.
        place("Spin", 1.0f, 2.0f);
        // A fresh spy for each case keeps the earlier resizes out of the count.
        QSignalSpy changed(&timeline, &VTimelineContext::timelineChanged);
        if (c.leftEdge)
            bar("Spin")->setStartFrame(c.to);
        else
            bar("Spin")->setEndFrame(c.to);
        // In the last case 3.2 s is frame 96 and lies past the old end of 3.0 s. The start still
        // goes where it was dragged, and the end gives way to keep a length of one frame.
        EXPECT_FLOAT_EQ(animation("Spin")->start(), c.start) << c.to;
        EXPECT_FLOAT_EQ(animation("Spin")->duration(), c.duration) << c.to;
        EXPECT_FLOAT_EQ(animation("Swing")->duration(), c.duration) << c.to;
        // One resize is announced once, although it changes start and length on two linked
        // animations.
        ASSERT_EQ(changed.count(), 1) << c.to;
        EXPECT_EQ(changed.at(0).at(0).value<VTimeline*>(), bar("Spin"));
    }
}

TEST_F(TimelineBars, ACameraSwitchIsAnInstant)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.animation("camera_switch_event", "Cut");
    fixture.end();
    rebuild();
    // The length of 1.5 s would put the end at 3.5 s, but an instantaneous bar ends where it
    // starts, for the bar itself and for the end of the timeline.
    place("Cut", 2.0f, 1.5f);
    ASSERT_NE(bar("Cut"), nullptr);
    EXPECT_TRUE(bar("Cut")->isInstantaneous());
    EXPECT_FLOAT_EQ(bar("Cut")->end().seconds(), 2.0f);
    EXPECT_FLOAT_EQ(timeline.endTime(), 2.0f);
}

TEST_F(TimelineBars, FolderExtentsCoverTheirChildren)
{
    buildScene();
    auto* folder = new VFolderTimeline(QStringLiteral("Doors"), &timeline, nullptr);
    // A folder has to be inserted into the tree before bars are moved into it, because the extents
    // and the root's children are checked through that tree.
    timeline.rootTimeline()->insertChild(folder);
    EXPECT_FLOAT_EQ(folder->start().seconds(), 0.0f) << "empty";
    EXPECT_FLOAT_EQ(folder->end().seconds(), 0.0f) << "empty";

    QSignalSpy moved(&timeline, &VTimelineContext::moveTimeline);
    // addChild takes the bar out of the folder it was in. After both bars have moved, the root is
    // left with the new folder as its one child.
    folder->addChild(bar("Spin"));
    folder->addChild(bar("Slide"));
    folder->addChild(bar("Slide"));
    EXPECT_EQ(moved.count(), 2) << "a bar already in the folder does not move";
    EXPECT_EQ(timeline.rootTimeline()->children(), QList<VTimeline*>{folder});
    // The earliest start is that of "Slide" at 0.5 s, and the latest end is that of "Spin" at 3.0
    // s. They come from different bars.
    EXPECT_FLOAT_EQ(folder->start().seconds(), 0.5f);
    EXPECT_FLOAT_EQ(folder->end().seconds(), 3.0f);
    EXPECT_FLOAT_EQ(timeline.endTime(), 3.0f);

    // The bars now run from -3 s to -2 s and from -2.5 s to -2 s. The start follows them below
    // zero, while the end is held at 0 s instead of -2 s.
    place("Spin", -3.0f, 1.0f);
    place("Slide", -2.5f, 0.5f);
    EXPECT_FLOAT_EQ(folder->start().seconds(), -3.0f);
    EXPECT_FLOAT_EQ(folder->end().seconds(), 0.0f) << "a folder never ends before 0";
}

TEST_F(TimelineBars, FoldersShiftAndScaleTheirChildren)
{
    buildScene();
    auto* folder = new VFolderTimeline(QStringLiteral("Doors"), &timeline, nullptr);
    timeline.rootTimeline()->insertChild(folder);
    folder->addChild(bar("Spin"));
    folder->addChild(bar("Slide"));

    // Spin 1..3 and Slide 0.5..1.5: the folder spans 0.5..3.
    folder->setStart(1.5f);
    // The folder's start goes from 0.5 s to 1.5 s, so each child is shifted by the same 1 s, the
    // linked "Swing" included.
    EXPECT_FLOAT_EQ(animation("Spin")->start(), 2.0f);
    EXPECT_FLOAT_EQ(animation("Swing")->start(), 2.0f);
    EXPECT_FLOAT_EQ(animation("Slide")->start(), 1.5f);
    // Like the end of a bar, the end of a folder moves the whole: the span 1.5 to 4 s ends at 3 s
    // again after a shift of -1 s, which restores the original times.
    folder->setEnd(3.0f);
    EXPECT_FLOAT_EQ(animation("Spin")->start(), 1.0f);
    EXPECT_FLOAT_EQ(animation("Slide")->start(), 0.5f);

    // Scaling 2.5 s to 5 s doubles every offset from the folder's start and every length.
    folder->setDuration(5.0f);
    // "Spin" started 0.5 s after the folder and now starts 1 s after it, at 0.5 + 1.0 = 1.5 s.
    // "Slide" starts with the folder, so its offset of zero stays zero.
    EXPECT_FLOAT_EQ(animation("Spin")->start(), 1.5f);
    EXPECT_FLOAT_EQ(animation("Spin")->duration(), 4.0f);
    EXPECT_FLOAT_EQ(animation("Swing")->duration(), 4.0f);
    EXPECT_FLOAT_EQ(animation("Slide")->start(), 0.5f);
    EXPECT_FLOAT_EQ(animation("Slide")->duration(), 2.0f);

    // Edge resizes within 1e-5 s of the edge (at 30 fps 0.5 s and 5.5 s are frames) do nothing.
    timeline.setFps(30.0);
    // Created after the scaling above, so a count of zero speaks for the two edge calls alone.
    // 0.501 s is 15.03 frames and 5.499 s is 164.97 frames, and they round to the edges the folder
    // already has.
    QSignalSpy changed(&timeline, &VTimelineContext::timelineChanged);
    folder->setStartFrame(0.501f);
    folder->setEndFrame(5.499f);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FLOAT_EQ(animation("Spin")->start(), 1.5f);
    EXPECT_FLOAT_EQ(animation("Slide")->duration(), 2.0f);
    // The left edge to 1.5 s keeps the end at 5.5 s.
    folder->setStartFrame(1.5f);
    EXPECT_FLOAT_EQ(folder->start().seconds(), 1.5f);
    // The folder's end is taken from its children, whose times have been through float arithmetic,
    // so it is compared with a tolerance.
    EXPECT_NEAR(folder->end().seconds(), 5.5f, 1e-5f);
}

TEST_F(TimelineBars, AFolderWithoutSpanKeepsItsChildrenWhenResized)
{
    buildScene();
    auto* folder = new VFolderTimeline(QStringLiteral("Doors"), &timeline, nullptr);
    timeline.rootTimeline()->insertChild(folder);
    folder->addChild(bar("Slide"));
    // The one child has no length, so the folder runs from 1 s to 1 s. A scale factor would divide
    // by that zero span, which is why a resize must leave the children untouched.
    place("Slide", 1.0f, 0.0f);
    folder->setDuration(2.0f);
    folder->setEndFrame(4.0f);
    EXPECT_FLOAT_EQ(animation("Slide")->start(), 1.0f);
    EXPECT_FLOAT_EQ(animation("Slide")->duration(), 0.0f);
}

TEST_F(TimelineBars, FoldersRefuseThemselvesAndTheirAncestors)
{
    buildScene();
    auto* doors = new VFolderTimeline(QStringLiteral("Doors"), &timeline, nullptr);
    auto* left = new VFolderTimeline(QStringLiteral("Doors/Left"), &timeline, nullptr);
    auto* lights = new VFolderTimeline(QStringLiteral("Lights"), &timeline, nullptr);
    timeline.rootTimeline()->insertChild(doors);
    timeline.rootTimeline()->insertChild(lights);
    doors->insertChild(left);
    // "Left" lies in "Doors", which lies in the root. Taking in itself or one of these two would
    // close a loop in the tree, whereas "Lights" is beside "Doors" and may go in.
    EXPECT_FALSE(left->acceptsChild(left));
    EXPECT_FALSE(left->acceptsChild(doors));
    EXPECT_FALSE(left->acceptsChild(timeline.rootTimeline()));
    EXPECT_TRUE(left->acceptsChild(lights));
    EXPECT_TRUE(doors->acceptsChild(bar("Spin")));
    EXPECT_FALSE(bar("Spin")->acceptsChild(bar("Slide")));

    // Dropping a bar onto another puts both in the same folder; folders are not dropped there.
    left->addChild(bar("Spin"));
    // acceptsChild is false for a bar, yet addChild on it has an effect: the call is passed on to
    // the folder that holds the bar, here "Left".
    bar("Spin")->addChild(bar("Slide"));
    bar("Spin")->addChild(lights);
    EXPECT_EQ(left->children(), (QList<VTimeline*>{bar("Spin"), bar("Slide")}));
    EXPECT_EQ(lights->parent(), timeline.rootTimeline());
}

TEST_F(TimelineBars, ColoursFollowTheAnimationKind)
{
    struct Case {
        const char* installer;
        int kind;
        QColor color;
    };
    // The kind alone does not decide the colour. "fade" and "material_color" share kind 5 but
    // differ, and "camera_switch_event" has the kind of "rotation" with a colour of its own, so
    // the installer name counts too.
    const Case cases[] = {
        {"rotation", 0, QColor(59, 186, 59)},     {"translation", 1, QColor(59, 176, 186)},
        {"turntable", 2, QColor(59, 117, 186)},   {"fade", 5, QColor(0, 255, 0)},
        {"material_color", 5, QColor(255, 0, 0)}, {"camera_switch_event", 0, QColor(229, 116, 34)},
        {"dolly", 3, QColor(50, 50, 50)},
    };
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    // The installer string doubles as the animation's name, so bar() finds it by the same text.
    // The kind is set before the rebuild reads the scene.
    for (const Case& c : cases)
        fixture.animation(c.installer, c.installer)->kind = c.kind;
    fixture.end();
    rebuild();
    for (const Case& c : cases) {
        ASSERT_NE(bar(c.installer), nullptr) << c.installer;
        EXPECT_EQ(bar(c.installer)->color(), c.color) << c.installer;
    }
    // Being hidden overrides the colour of the kind. No rebuild follows, so the bar reads the flag
    // when it is asked for its colour.
    node("fade")->hidden = 1;
    EXPECT_EQ(bar("fade")->color(), QColor(200, 200, 200)) << "hidden";
    EXPECT_EQ(timeline.rootTimeline()->color(), QColor(152, 158, 27));
}

TEST_F(TimelineBars, RemovingTheLastBarOfAFolderRemovesTheFolder)
{
    buildScene();
    auto* doors = new VFolderTimeline(QStringLiteral("Doors"), &timeline, nullptr);
    timeline.rootTimeline()->insertChild(doors);
    doors->addChild(bar("Slide"));
    // Taken now because the lookup by animation no longer gives the bar once it is removed.
    // Afterwards the pointer serves only for comparison with the signal's argument.
    VTimeline* slideBar = bar("Slide");

    QSignalSpy removed(&timeline, &VTimelineContext::removeTimeline);
    timeline.removeAnimation(animation("Slide"), true);
    // The order matters to listeners: the bar leaves "Doors" first, and then the emptied folder
    // leaves the root. Each signal names the parent the item was in.
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed.at(0).at(0).value<VTimeline*>(), slideBar);
    EXPECT_EQ(removed.at(0).at(1).value<VFolderTimeline*>(), doors);
    EXPECT_EQ(removed.at(1).at(0).value<VTimeline*>(), doors);
    EXPECT_EQ(removed.at(1).at(1).value<VFolderTimeline*>(), timeline.rootTimeline());
    EXPECT_EQ(timeline.rootTimeline()->children(), QList<VTimeline*>{bar("Spin")});
}

} // namespace
