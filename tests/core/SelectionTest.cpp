// The selection: marks kept in step, order on removal, signals.
#include "SceneModelTestSupport.h"

#include <QSignalSpy>

namespace
{

// Checks that VSelection changes its node list and the selected mark of the nodes together, and
// that a change is announced just when the caller asks for it. The two spies are connected before
// a test body runs, so their counts cover all signals since the start of the test. The selection
// is declared ahead of the spies because members are built in declaration order and the spies
// attach to it.
struct SelectionTest : testing::Test {
    VSelection selection{nullptr};
    VNode a, b, c;
    QSignalSpy selected{&selection, &VSelection::nodeSelected};
    QSignalSpy cleared{&selection, &VSelection::nodesClear};
};

TEST_F(SelectionTest, AddingTwiceKeepsOneEntryAndEmitsOnce)
{
    selection.add(&a, true);
    selection.add(&a, true);
    // A null node adds neither an entry nor a signal, so the list and the counts below still
    // describe the first add alone.
    selection.add(nullptr, true);
    EXPECT_EQ(selection.nodes(), std::vector<VNode*>{&a});
    EXPECT_EQ(a.selected, 1);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<VNode*>(), &a);
    EXPECT_TRUE(selected.at(0).at(1).toBool());
    selection.add(&b, false);
    EXPECT_EQ(selected.count(), 1) << "no signal when not asked";
    EXPECT_EQ(b.selected, 1);
}

TEST_F(SelectionTest, ToggleMovesTheLastNodeIntoTheFreedSlot)
{
    for (VNode* n : {&a, &b, &c})
        selection.add(n, false);
    // Removal is by swapping: a leaves index 0, c moves from the end into it, and the list reads
    // c, b. Code that relies on selection order has to expect this.
    selection.toggle(&a, true);
    EXPECT_EQ(selection.nodes(), (std::vector<VNode*>{&c, &b}));
    EXPECT_EQ(a.selected, 0);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_FALSE(selected.at(0).at(1).toBool());
    // Adding appends, so a comes back at the end and not in its old slot.
    selection.toggle(&a, true);
    EXPECT_EQ(selection.nodes(), (std::vector<VNode*>{&c, &b, &a}));
    EXPECT_EQ(a.selected, 1);
    EXPECT_TRUE(selected.at(1).at(1).toBool());
    selection.toggle(nullptr, true);
    EXPECT_EQ(selected.count(), 2);
}

TEST_F(SelectionTest, ClearWithAndWithoutSignals)
{
    selection.add(&a, false);
    selection.add(&b, false);
    selection.clear(false);
    EXPECT_FALSE(selection.hasNodes());
    EXPECT_EQ(a.selected + b.selected, 0);
    EXPECT_EQ(selected.count() + cleared.count(), 0);

    selection.add(&a, false);
    selection.add(&b, false);
    // Each node is announced in list order, and nodesClear is emitted once for the whole list.
    selection.clear(true);
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.at(0).at(0).value<VNode*>(), &a);
    EXPECT_EQ(selected.at(1).at(0).value<VNode*>(), &b);
    EXPECT_EQ(cleared.count(), 1);
    selection.clear(true);
    EXPECT_EQ(selected.count(), 2);
    EXPECT_EQ(cleared.count(), 2) << "an empty selection still announces the clear";
}

// The marks follow the list, so a tree built anew selects the same rows.
TEST_F(SelectionTest, SetNodesTakesTheListWithItsMarksAndNoSignals)
{
    selection.add(&a, false);
    selection.setNodes({&b, &c});
    EXPECT_EQ(selection.nodes(), (std::vector<VNode*>{&b, &c}));
    EXPECT_EQ(a.selected, 0);
    EXPECT_EQ(b.selected + c.selected, 2);
    EXPECT_EQ(selected.count() + cleared.count(), 0);
    // Old and new list are the same here, so a mark that is taken off with the old list must be
    // set again with the new one.
    selection.setNodes(selection.nodes());
    EXPECT_EQ(selection.nodes(), (std::vector<VNode*>{&b, &c}));
    EXPECT_EQ(b.selected + c.selected, 2) << "taking its own list keeps the marks";
    selection.clear(false);
    EXPECT_EQ(b.selected + c.selected, 0);
}

} // namespace
