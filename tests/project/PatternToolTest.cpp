// The pattern tool over a fixture scene: positions against hand-computed grids and rings,
// Cancel and undo putting the source back, the copy limit and the environment sizes.
#include "SceneTreeTestSupport.h"
#include "VPatternToolDialog.h"
#include "VScriptedPromptService.h"

#include "base/tvk_types.h"
#include "scene/tvk_group.h"

#include <QCheckBox>
#include <QSignalSpy>

#include <cmath>

namespace
{

// Drives a VPatternToolDialog over a scene of three models and reads the outcome back from the
// scene manager, the undo stack, the prompt log and the api sizes. Tests run buildScene() and then
// make() before they open a dialog. They write values through the references the dialog hands out,
// and linearUpdated() or circularUpdated() then applies them. patternNodes() and expectAt() turn
// the result into positions that can be compared with numbers worked out by hand.
class PatternToolTest : public SceneTreeTest
{
  protected:
    // A model "Knob" holding one part, an empty group whose box a test sets, and a second model.
    void buildScene()
    {
        knobGroup = fixture.group("Knob", tvkGROUP_KEEP_ROW);
        fixture.instance("Cap", "Paint");
        fixture.end();
        markerGroup = fixture.group("Marker", tvkGROUP_KEEP_ROW);
        fixture.end();
        fixture.group("Body", tvkGROUP_KEEP_ROW);
        fixture.instance("Shell", "Metal");
        fixture.end();
        fixture.camera("active");
        rebuild();
    }
    // Looked up again on each call, so no test holds a node pointer across a dialog or an undo.
    VNode* knob() { return rebuilt()->findByName("Knob"); }
    struct Placement {
        double translation[3];
        double rotation[3];
    };
    Placement placementOf(VNode* node)
    {
        // Zeroed first, so a failed read is reported and the test carries on with defined numbers.
        Placement p{};
        double scale[3];
        float uniform = 1.0f;
        EXPECT_TRUE(manager.node_transform_components(node, scale, p.rotation, p.translation, uniform));
        return p;
    }
    void place(VNode* node, double x, double y, double z, double rotationY)
    {
        const double scale[3] = {1, 1, 1};
        const double rotation[3] = {0, rotationY, 0};
        const double translation[3] = {x, y, z};
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(manager.set_node_transform_components(node, scale, rotation, translation, 1.0f));
    }
    // The source first, then the copies in the tool's order.
    std::vector<VNode*> patternNodes(const VPatternToolDialog& tool)
    {
        // Index 0 is the source, so copy i of copyIds() sits at index i + 1.
        std::vector<VNode*> nodes{knob()};
        for (int id : tool.copyIds())
            nodes.push_back(manager.find_node_by_item_id(id));
        return nodes;
    }
    void expectAt(VNode* node, double x, double y, double z, double rotationY)
    {
        // Guards the reads below against an id that no longer finds a node.
        ASSERT_NE(node, nullptr);
        const Placement p = placementOf(node);
        EXPECT_NEAR(p.translation[0], x, 1e-4) << node->name.constData();
        EXPECT_NEAR(p.translation[1], y, 1e-4) << node->name.constData();
        EXPECT_NEAR(p.translation[2], z, 1e-4) << node->name.constData();
        // (180, 180 - y, 180) is the same turn as (0, y, 0).
        double turn = p.rotation[1];
        if (std::fabs(std::fabs(p.rotation[0]) - 180) < 1e-3 &&
            std::fabs(std::fabs(p.rotation[2]) - 180) < 1e-3)
            turn = 180 - turn;
        // Whole turns drop out here. A wanted -135 that reads back as (180, -45, 180) becomes 180
        // + 45 = 225 above, and 225 + 135 = 360 leaves 0.
        turn = std::remainder(turn - rotationY, 360.0);
        EXPECT_NEAR(turn, 0.0, 1e-3) << node->name.constData();
    }

    tvkGroup* knobGroup = nullptr;
    tvkGroup* markerGroup = nullptr;
    VScriptedPromptService prompts;
    // Declared after prompts, so it is destroyed first and never outlives the service it points
    // to.
    VPromptServiceGuard promptGuard{&prompts};
};

TEST_F(PatternToolTest, OpeningCentresTheSourceAndCancelOrUndoPutsItBack)
{
    buildScene();
    make();
    place(knob(), 5, 1, 3, 30);
    {
        VPatternToolDialog tool(context, knob());
        // Opening alone moves the source: x, z and the turn go to 0, while the height of 1 stays.
        expectAt(knob(), 0, 1, 0, 0);
        tool.reject();
        expectAt(knob(), 5, 1, 3, 30);
    }
    {
        VPatternToolDialog tool(context, knob());
        // Taken after the dialog has opened, so the one extra entry expected below comes from
        // accept().
        const int before = undo.count();
        tool.accept();
        EXPECT_EQ(undo.count(), before + 1) << "the moved source is recorded even without copies";
        undo.undo();
        expectAt(knob(), 5, 1, 3, 30);
    }
}

TEST_F(PatternToolTest, ALinearGridStartsAtMinusHalfItsWidthAndCircularTakesItsCount)
{
    buildScene();
    make();
    place(knob(), 5, 1, 3, 0);
    VPatternToolDialog tool(context, knob());
    VPatternToolDialog::Linear& linear = tool.linearValues();
    linear.nx = 3;
    linear.ny = 2;
    linear.sx = 4.0f;
    linear.sy = 2.5f;
    tool.linearUpdated();
    std::vector<VNode*> nodes = patternNodes(tool);
    // 3 * 2 * 1 positions, the source filling the first, which leaves five copies.
    ASSERT_EQ(nodes.size(), 6u);
    // Rows along X from x0 = -0.5 * (3 - 1) * 4 = -4, then one row up by 2.5 from y = 1.
    const double expected[6][2] = {{-4, 1}, {0, 1}, {4, 1}, {-4, 3.5}, {0, 3.5}, {4, 3.5}};
    // X runs fastest: index 4 is column 1 of row 1, at (0, 3.5).
    for (int i = 0; i < 6; ++i)
        expectAt(nodes[std::size_t(i)], expected[i][0], expected[i][1], 0, 0);
    // Copies are numbered from 0 in order while the source keeps its name, so nodes[i] is "Knob
    // #(i - 1)".
    EXPECT_EQ(QString::fromUtf8(nodes[1]->name), "Knob #0");
    EXPECT_EQ(QString::fromUtf8(nodes[5]->name), "Knob #4");

    // Without centring the grid starts at the source's own position.
    tool.centerBox()->setChecked(false);
    // setChecked() does not emit clicked(), so the handler is called by hand.
    tool.centerClicked();
    expectAt(patternNodes(tool)[2], 5 + 8, 1, 3, 0);

    tool.formationButtonClicked(1);
    // The ring takes over the grid's total of 3 * 2 positions, source included.
    EXPECT_EQ(tool.circularValues().n, 6);
    EXPECT_EQ(patternNodes(tool).size(), 6u);
    tool.reject();
}

TEST_F(PatternToolTest, ARingOfFourOverHalfATurnPlacesQuarterSteps)
{
    buildScene();
    make();
    VPatternToolDialog tool(context, knob());
    tool.formationButtonClicked(1);
    VPatternToolDialog::Circular& ring = tool.circularValues();
    ring.n = 4;
    ring.fillAngle = 180.0f;
    ring.radius = 10.0f;
    tool.circularUpdated();
    const std::vector<VNode*> nodes = patternNodes(tool);
    ASSERT_EQ(nodes.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The step is 180 / 4 = 45 degrees, so the last node stands at 135 and the end of the arc
        // stays empty. Each node turns by minus its angle: index 1 is at about (7.07, 0, 7.07),
        // turned by -45.
        const double angle = 45.0 * i * M_PI / 180.0;
        expectAt(nodes[std::size_t(i)], 10 * std::cos(angle), 0, 10 * std::sin(angle), -45.0 * i);
    }
    tool.reject();
}

TEST_F(PatternToolTest, FewerCopiesLeaveNoUndoTraceAndOneUndoRemovesEveryCopy)
{
    buildScene();
    make();
    VPatternToolDialog tool(context, knob());
    const int before = undo.count();
    tool.linearValues().nx = 6;
    tool.linearUpdated();
    EXPECT_EQ(tool.copyIds().size(), 5u);
    tool.linearValues().nx = 4;
    tool.linearUpdated();
    ASSERT_EQ(tool.copyIds().size(), 3u);
    EXPECT_EQ(undo.count(), before) << "taking copies back while the tool is open records nothing";
    const std::vector<int> kept = tool.copyIds();
    tool.accept();
    ASSERT_EQ(undo.count(), before + 1);
    undo.undo();
    // Ids are kept instead of pointers, because an undone copy may be either gone or still there
    // and marked deleted; both count as removed.
    for (int id : kept)
        EXPECT_TRUE(manager.find_node_by_item_id(id) == nullptr || manager.find_node_by_item_id(id)->deleted);
    EXPECT_EQ(undo.count(), before);
    // Nothing left to undo brings a copy back.
    undo.undo();
    int live = 0;
    // Nodes marked deleted can still be among the children, so they are skipped in the count.
    for (VNode* child : rebuilt()->children)
        live += child->deleted ? 0 : 1;
    EXPECT_EQ(live, 3) << "Knob, Marker and Body";
}

TEST_F(PatternToolTest, TooManyPositionsAreRefusedWithAMessage)
{
    buildScene();
    make();
    VPatternToolDialog tool(context, knob());
    // An accepted grid of two comes first, giving the refusal below a state to fall back to.
    tool.linearValues().nx = 2;
    tool.linearUpdated();
    ASSERT_EQ(tool.copyIds().size(), 1u);
    tool.linearValues().nx = 1000;
    tool.linearValues().ny = 1000;
    tool.linearValues().nz = 1000;
    tool.linearUpdated();
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log.front().startsWith("warning: Pattern Tool: "))
        << prompts.log.front().toStdString();
    EXPECT_EQ(tool.copyIds().size(), 1u);
    // All three counts return to the last accepted values, not just the one that was valid before.
    EXPECT_EQ(tool.linearValues().nx, 2);
    EXPECT_EQ(tool.linearValues().ny, 1);
    EXPECT_EQ(tool.linearValues().nz, 1);
    tool.reject();
}

TEST_F(PatternToolTest, EnvironmentSizesFollowTheFarthestCoordinateAndComeBack)
{
    buildScene();
    make();
    // Set before the dialog opens, since these are the sizes it must restore at the end.
    api.environmentSize = 50.0f;
    api.groundSize = 40.0f;
    VPatternToolDialog tool(context, knob());
    QSignalSpy sizes(&tool, &VPatternToolDialog::refreshEnvironmentAndGroundSize);
    struct Case {
        double farthest;
        float size;
    };
    // 2.5 times the farthest coordinate, by hand.
    const Case cases[] = {{12.7, 31.75f}, {0.8, 2.0f}, {-7.0, 17.5f}};
    for (const Case& test : cases) {
        tvkGroup* group = markerGroup;
        // The other corners stay within 0.5, so the Y value written below is the farthest. A
        // negative one goes into box_min, which keeps the box the right way round: -7 gives 7 *
        // 2.5 = 17.5.
        const double low[3] = {-0.5, -0.5, -0.25};
        const double high[3] = {0.5, 0.5, 0.5};
        std::copy(low, low + 3, group->box_min);
        std::copy(high, high + 3, group->box_max);
        (test.farthest < 0 ? group->box_min : group->box_max)[1] = test.farthest;
        VNode* marker = rebuilt()->findByName("Marker");
        ASSERT_NE(marker, nullptr);
        // The same node twice must give the same size as once.
        tool.resizeEnvironment({marker, marker});
        EXPECT_FLOAT_EQ(api.environmentSize, test.size) << test.farthest;
        EXPECT_FLOAT_EQ(api.groundSize, test.size) << test.farthest;
        ASSERT_FALSE(sizes.isEmpty());
        // Reads the newest emission, so several signals for one resize would still pass.
        EXPECT_FLOAT_EQ(sizes.takeLast().at(0).toFloat(), test.size);
    }
    tool.resizeBox()->setChecked(false);
    tool.resizeClicked();
    EXPECT_FLOAT_EQ(api.environmentSize, 50.0f) << "unchecking puts the opening sizes back";
    EXPECT_FLOAT_EQ(api.groundSize, 40.0f);
    tool.reject();
}

TEST_F(PatternToolTest, OpeningTheToolTwiceLeavesOneDialog)
{
    buildScene();
    make();
    tree()->clearSelection();
    row("Knob")->setSelected(true);
    page->duplicateAndArrange();
    // QPointer clears itself when the dialog is destroyed, which shows below that the first one is
    // really gone once the second call returns, not merely hidden.
    QPointer<VPatternToolDialog> first = page->patternTool();
    ASSERT_TRUE(first);
    row("Knob")->setSelected(true);
    page->duplicateAndArrange();
    EXPECT_TRUE(first.isNull()) << "the first tool was closed and deleted";
    EXPECT_EQ(page->findChildren<VPatternToolDialog*>().size(), 1);
    page->patternTool()->reject();
}

} // namespace
