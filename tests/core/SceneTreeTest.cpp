// The node tree mirrored from engine hierarchies: names and suffixes, scene sets, row
// collapse, material folding, hidden groups, bad instances, registration and dump.
#include "SceneModelTestSupport.h"

#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"

#include <functional>

namespace
{

using SceneTree = SceneModelTest;

// Names are cut where ":--tvk--" begins, and a "--nocollapse--" in the part cut off turns into the
// node's noCollapse mark. The rebuild also writes that mark to the engine group, so the
// information isn't lost with the suffix. Body, Inner and Deep sit at depths 1, 2 and 3, each with
// a single child.
TEST_F(SceneTree, TvkSuffixIsCutAndNoCollapseKeepsTheRowAndSetsTheEngineFlag)
{
    tvkGroup* keep = fixture.group("Body:--tvk--x--nocollapse--");
    fixture.group("Inner:--tvk--abc");
    fixture.group("Deep:--tvk--");
    fixture.instance("Part");
    fixture.end();
    fixture.end();
    fixture.end();
    rebuild();

    VNode* body = node("Body");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->noCollapse);
    EXPECT_TRUE(keep->flags & tvkGROUP_KEEP_ROW) << "the state survives without the suffix";
    // "Inner" follows the collapse rule: one child, depth 2 > 1, no row.
    VNode* inner = node("Inner");
    ASSERT_NE(inner, nullptr);
    // A suffix alone isn't enough: this one has no "--nocollapse--", so the name is cut but the
    // group stays subject to collapsing.
    EXPECT_FALSE(inner->noCollapse);
    EXPECT_EQ(inner->shown, 0);
    EXPECT_EQ(node("Deep")->shown, 0);
}

TEST_F(SceneTree, SceneSetsDecideRowsModelsAndExclusion)
{
    struct Case {
        const char* active;
        // Expected (shown, excluded) of Plain, SetA, SetB.
        int plainShown, plainExcluded, aShown, aExcluded, bShown, bExcluded;
    };
    // Row and exclusion are separate results. With "A" active, SetA takes part (excluded 0) yet
    // has no row of its own (shown 0), while Plain and SetB are both without a row and excluded.
    const Case cases[] = {
        {"", 1, 0, 0, 1, 0, 1},
        {"A", 0, 1, 0, 0, 0, 1},
    };
    fixture.group("Plain");
    fixture.instance("p1");
    fixture.instance("p2");
    fixture.end();
    fixture.group("SetA", 0, "A");
    fixture.instance("a1");
    fixture.instance("a2");
    fixture.end();
    fixture.group("SetB", 0, "B");
    fixture.instance("b1");
    fixture.instance("b2");
    fixture.end();
    fixture.finish();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active);
        // The active set has to be in place before rebuild_tree, which works out rows and
        // exclusion from it. The nodes are then looked up again, so no pointer is carried over
        // from the previous round.
        api.activeSet = c.active;
        manager.rebuild_tree();
        const VNode* plain = node("Plain");
        const VNode* a = node("SetA");
        const VNode* b = node("SetB");
        EXPECT_EQ(plain->shown, c.plainShown);
        // The masked flag is compared with 0 or 1, which works only as long as kNodeExcluded is
        // the lowest bit. Moving the flag to another bit would break these comparisons.
        EXPECT_EQ(plain->flags & kNodeExcluded, uint32_t(c.plainExcluded));
        EXPECT_EQ(a->shown, c.aShown);
        EXPECT_EQ(a->flags & kNodeExcluded, uint32_t(c.aExcluded));
        EXPECT_EQ(b->shown, c.bShown);
        EXPECT_EQ(b->flags & kNodeExcluded, uint32_t(c.bExcluded));
        // Being a model doesn't depend on the active set: excluded groups keep the mark too.
        for (const VNode* model : {plain, a, b})
            EXPECT_TRUE(model->isModel);
        EXPECT_TRUE(a->sceneSetGroup);
        EXPECT_FALSE(plain->sceneSetGroup);
        EXPECT_EQ(manager.active_scene_set(), QByteArray(c.active));
    }
}

TEST_F(SceneTree, SingleChildGroupsBelowTheModelLoseTheirRowUnlessOneUnitOrNoCollapse)
{
    struct Case {
        const char* name;
        int32_t flags;
        int shown;
    };
    // The three groups are alike, at depth 2 with one part each, so only the flags can cause a
    // different result.
    const Case cases[] = {{"Plain", 0, 0}, {"OneUnit", tvkGROUP_ONE_UNIT, 1}, {"Keep", tvkGROUP_KEEP_ROW, 1}};
    fixture.group("Model");
    for (const Case& c : cases) {
        fixture.group(c.name, c.flags);
        fixture.instance((std::string(c.name) + " part").c_str());
        fixture.end();
    }
    fixture.end();
    rebuild();
    for (const Case& c : cases)
        EXPECT_EQ(node(c.name)->shown, c.shown) << c.name;
    // A first-level group with a single child keeps its row (depth 1 is not below level 1).
    EXPECT_EQ(node("Model")->shown, 1);
    // The part of a one-unit group has no row of its own.
    EXPECT_EQ(node("OneUnit part")->shown, 0);
    // Where the group loses its row, its part keeps one and still appears in the tree. A one-unit
    // group is the reverse: the group is shown and the part is not.
    EXPECT_EQ(node("Plain part")->shown, 1);
}

// A group takes its children's material when they agree and -1 when they don't. The cases differ
// in the second part's material and in added children that must not count.
TEST_F(SceneTree, GroupMaterialFoldsOverInstancesAndSubgroupsOnly)
{
    struct Case {
        const char* group;
        const char* first;
        const char* second;
        bool extras;
        const char* expected; // nullptr: -1
    };
    const Case cases[] = {
        {"Same", "M3", "M3", false, "M3"},
        {"Mixed", "M3", "M4", false, nullptr},
        {"SameWithExtras", "M3", "M3", true, "M3"},
    };
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    for (const Case& c : cases) {
        fixture.group(c.group);
        if (c.extras) {
            // The lamp uses M4 beside two parts in M3. If lights took part in the folding, this
            // group would come out as -1 instead of M3.
            fixture.light((std::string(c.group) + " lamp").c_str(), "M4");
            fixture.animation("rotation", (std::string(c.group) + " spin").c_str());
        }
        fixture.instance((std::string(c.group) + " a").c_str(), c.first);
        fixture.instance((std::string(c.group) + " b").c_str(), c.second);
        fixture.end();
    }
    fixture.end();
    rebuild();
    for (const Case& c : cases)
        EXPECT_EQ(node(c.group)->materialId, c.expected ? fixture.materialId(c.expected) : -1) << c.group;
    // If both names led to the same id, the lamp in M4 could not disturb a group in M3 and that
    // case would prove nothing.
    EXPECT_NE(fixture.materialId("M3"), fixture.materialId("M4"));
    // The model folds its three subgroups: two show M3, one shows "-".
    EXPECT_EQ(node("Model")->materialId, -1);
}

// Whether a group is hidden is worked out from its children, and neither lights nor animations
// count as something visible. The third group, holding a part, is the counterexample. All three
// keep their rows by flag, so collapsing plays no role.
TEST_F(SceneTree, GroupsWithOnlyLightsOrAnimationsAreHidden)
{
    fixture.group("Lights", tvkGROUP_KEEP_ROW);
    fixture.light("Sun");
    fixture.end();
    fixture.group("Motions", tvkGROUP_KEEP_ROW);
    fixture.animation("rotation", "Spin");
    fixture.end();
    fixture.group("Parts", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    fixture.end();
    rebuild();
    EXPECT_EQ(node("Lights")->hidden, 1);
    EXPECT_EQ(node("Motions")->hidden, 1);
    EXPECT_EQ(node("Parts")->hidden, 0);
    const VNode* sun = node("Sun");
    EXPECT_EQ(sun->type, NodeLight);
    // A light still has a material on its own node, although group folding passes over it.
    EXPECT_EQ(sun->materialId, fixture.materialId("Lamp"));
    EXPECT_EQ(node("Spin")->type, NodeAnimation);
}

TEST_F(SceneTree, EngineMarksReachTheNodes)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    tvkObject* hidden = fixture.instance("Hidden");
    tvkObject* gone = fixture.instance("Gone");
    fixture.instance("Plain");
    fixture.end();
    fixture.group("Deleted", tvkGROUP_DELETED | tvkGROUP_KEEP_ROW);
    fixture.instance("Inside");
    fixture.end();
    fixture.finish();
    // The marks are set on the engine objects after the scene is finished and before rebuild_tree,
    // because the nodes pick them up during the rebuild.
    hidden->flags |= tvkOBJECT_HIDDEN;
    gone->flags |= tvkOBJECT_DELETED;
    manager.rebuild_tree();

    EXPECT_EQ(node("Hidden")->hidden, 1);
    EXPECT_EQ(node("Hidden")->deleted, 0);
    // Only the deleted mark was set on this object, so being deleted also makes a node hidden. The
    // reverse doesn't hold: the hidden part above stays undeleted.
    EXPECT_EQ(node("Gone")->hidden, 1);
    EXPECT_EQ(node("Gone")->deleted, 1);
    EXPECT_EQ(node("Plain")->hidden, 0);
    EXPECT_EQ(node("Model")->hidden, 0) << "a visible child shows the group";
    // A deleted group with a live child: no row, excluded, yet not deleted any more.
    const VNode* deleted = node("Deleted");
    EXPECT_EQ(deleted->shown, 0);
    EXPECT_TRUE(deleted->flags & kNodeExcluded);
    EXPECT_EQ(deleted->deleted, 0);
}

TEST_F(SceneTree, AnObjectThatIsNoInstanceIsReportedAndLeftBare)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    tvkObject* object = fixture.instance("Loose", "M1");
    fixture.end();
    fixture.finish();
    // The hierarchy still lists the object as an instance while the object itself no longer claims
    // to be one. This contradiction is what the rebuild has to notice.
    object->flags &= ~tvkOBJECT_INSTANCE;
    // Created just before the rebuild, so the exact comparisons below see only what that call
    // reports.
    MessageLog log;
    manager.rebuild_tree();
    const VNode* loose = node("Loose");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->type, NodeInstance);
    EXPECT_EQ(loose->objectId, object->id);
    EXPECT_EQ(loose->materialId, -1) << "nothing beyond name, id and type is filled";
    // The same text arrives once as critical and once as a warning, and the rebuild goes on: the
    // node exists with its name, type and object id, though its M1 isn't taken over.
    EXPECT_EQ(log.criticals, std::vector<std::string>{"Must be an instance here (Loose is not)\n"});
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Must be an instance here (Loose is not)\n"});
}

TEST_F(SceneTree, InstancesWithoutExactlyOneMaterialWarnAndKeepTheFirst)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    tvkObject* none = fixture.instance("None", nullptr);
    tvkObject* two = fixture.instance("Two", "M1");
    fixture.instance("Helper", "M2");
    fixture.end();
    fixture.finish();
    // Two gets its second material here, after the first, so M1 stays in front and is the one the
    // node keeps. Helper has exactly one material and must cause no message.
    two->materials.push_back({fixture.materialId("M2"), 1});
    (void)none;
    MessageLog log;
    manager.rebuild_tree();
    // No material gives 0, unlike the -1 of a mixed group or a node left unfilled. Code that tests
    // for a missing material has to tell these values apart.
    EXPECT_EQ(node("None")->materialId, 0);
    EXPECT_EQ(node("Two")->materialId, fixture.materialId("M1"));
    // The messages come in the order of the parts in the group. Each bad part gives one warning
    // and one critical message, with different texts but the same count.
    EXPECT_EQ(log.warnings,
              (std::vector<std::string>{"Bad number of materials 0\n", "Bad number of materials 2\n"}));
    EXPECT_EQ(log.criticals,
              (std::vector<std::string>{"Incorrect hierarchy (nm = 0)\n", "Incorrect hierarchy (nm = 2)\n"}));
}

TEST_F(SceneTree, RegistrationFillsBothMapsAndParents)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    tvkObject* a = fixture.instance("A");
    fixture.group("Sub");
    tvkObject* b = fixture.instance("B");
    fixture.animation("rotation", "Spin", 4);
    fixture.end();
    fixture.end();
    VNode* root = rebuild();

    for (tvkObject* object : {a, b}) {
        VNode* found = manager.node_by_object_id(object->id);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->name, QByteArray(object->name.c_str()));
        // An instance is also found through the id of its hierarchy item, not just through its
        // object id, and both ways must lead to the same node.
        EXPECT_EQ(manager.node_by_group_id(object->item->id), found);
        EXPECT_EQ(manager.find_node_by_item_id(object->item->id), found);
    }
    EXPECT_EQ(manager.node_by_object_id(999999), nullptr);
    // Every node below the root has its parent set, and animations lead their siblings.
    std::function<void(VNode*)> check = [&](VNode* n) {
        // Starts anew for each parent, so the order is checked among siblings only. Once a child
        // of another type has been seen, an animation after it fails the test.
        bool otherSeen = false;
        for (VNode* child : n->children) {
            EXPECT_EQ(child->parent, n) << child->name.constData();
            if (child->type != NodeAnimation)
                otherSeen = true;
            else
                EXPECT_FALSE(otherSeen) << "animation " << child->name.constData() << " after another child";
            check(child);
        }
    };
    check(root);
    // Spin was added to Sub after B, so its place at the front comes from the rebuild's ordering
    // and not from the order of insertion.
    EXPECT_EQ(node("Sub")->children.front()->name, QByteArray("Spin"));
    EXPECT_EQ(manager.animation_group_ids(), std::set<int>{4});
    // The next id isn't the highest one plus 1: with only 4 in use, the answer is 2.
    EXPECT_EQ(manager.next_animation_group_id(), 2);
}

TEST_F(SceneTree, DumpPrintsOneLinePerNodeAndWrapsTheIndent)
{
    fixture.group("Body:--tvk--x--nocollapse--");
    tvkObject* part = fixture.instance("Part", "M1");
    fixture.end();
    rebuild();
    MessageLog log;
    manager.dump_tree();
    const int m1 = fixture.materialId("M1");
    // Depth adds two blanks per level, the suffix is gone from Body's name, and both groups show
    // the material folded up from the part. Groups print -1 as object id; only the instance has a
    // real one.
    const std::vector<std::string> expected = {
        "group: " + fixture.root()->name + ", mat=" + std::to_string(m1) +
            ", show=1, del=0, hide=0, objid=-1, flags=0\n",
        "  group: Body, mat=" + std::to_string(m1) + ", show=1, del=0, hide=0, objid=-1, flags=0\n",
        "    instance: Part, mat=" + std::to_string(m1) +
            ", show=1, del=0, hide=0, objid=" + std::to_string(part->id) + ", flags=0\n",
    };
    EXPECT_EQ(log.infos, expected);

    // Twenty levels: the indent runs 0, 2, ..., 30 and then starts again at 0.
    VNode chainRoot;
    VNode* tip = &chainRoot;
    // Starts at 1 because chainRoot is level 0 itself, so 19 added nodes make a chain of 20.
    for (int level = 1; level < 20; ++level) {
        auto* child = new VNode;
        tip->children.push_back(child);
        tip = child;
    }
    // The log still holds the lines of the first dump, which would spoil the count and the indexes
    // below.
    log.infos.clear();
    chainRoot.dump(0, false);
    ASSERT_EQ(log.infos.size(), 20u);
    for (int level = 0; level < 20; ++level) {
        const std::string& line = log.infos[std::size_t(level)];
        const std::size_t blanks = line.find_first_not_of(' ');
        // Level 15 gives 30 blanks; level 16 gives 32 % 32 = 0 and starts again, and level 19 ends
        // at 6.
        EXPECT_EQ(blanks, std::size_t((2 * level) % 32)) << "level " << level;
    }
    log.infos.clear();
    // The first argument is a number of blanks, not a level: 4 prints four blanks. With true as
    // the second argument only the node itself is printed, although 19 others hang below it. The
    // line also shows the defaults of a bare VNode: unknown type, no material, shown, no object.
    chainRoot.dump(4, true);
    EXPECT_EQ(log.infos,
              std::vector<std::string>{"    unknown: , mat=-1, show=1, del=0, hide=0, objid=-1, flags=0\n"});
}

} // namespace
