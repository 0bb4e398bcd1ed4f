// The colour groups and colours in memory: paths, look-ups, moves and copies, distances.
#include "VColor.h"
#include "VColorLibraryGroup.h"
#include "VColorLibraryItem.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPixmap>

#include <memory>

namespace
{

// Brand { Red, Blue; Greys { Mid; Dark { Black } } }
struct BrandTree {
    // The unique pointer owns the whole tree and the other members only point into it. Members are
    // initialised in the order they are declared, so brand has to come first, greys before mid and
    // dark before black. A pointer is dead once its colour or group has been removed.
    std::unique_ptr<VColorLibraryGroup> brand = std::make_unique<VColorLibraryGroup>("Brand");
    VColorLibraryItem* red = brand->addColor("Red", VColor(1, 0, 0));
    VColorLibraryItem* blue = brand->addColor("Blue", VColor(0, 0, 1));
    VColorLibraryGroup* greys = brand->addGroup("Greys");
    VColorLibraryItem* mid = greys->addColor("Mid", VColor(0.5f, 0.5f, 0.5f));
    VColorLibraryGroup* dark = greys->addGroup("Dark");
    VColorLibraryItem* black = dark->addColor("Black", VColor(0, 0, 0));
};

} // namespace

TEST(ColorLibraryGroup, PathsJoinTheGroupNamesFromTheTopDown)
{
    BrandTree tree;
    EXPECT_EQ(tree.dark->path(), "Brand/Greys/Dark");
    EXPECT_EQ(tree.black->path(), "Brand/Greys/Dark/Black");
    EXPECT_EQ(tree.red->path(), "Brand/Red");
    // Renaming a group in the middle changes the path of a colour two levels below, so paths have
    // to follow the current names of the parents.
    tree.greys->setName("Grays");
    EXPECT_EQ(tree.black->path(), "Brand/Grays/Dark/Black");
}

TEST(ColorLibraryGroup, FindItemComparesWholePathsExactly)
{
    BrandTree tree;
    const struct {
        const char* path;
        VColorLibraryItem* expected;
    } cases[] = {
        {"Brand/Red", tree.red},
        {"Brand/Greys/Mid", tree.mid},
        {"Brand/Greys/Dark/Black", tree.black},
        {"brand/red", nullptr},   // case-sensitive
        {"Brand/Greys", nullptr}, // a group, not a colour
        {"Brand/Black", nullptr}, // not in that group
        {"Red", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tree.brand->findItem(c.path), c.expected) << c.path;
}

TEST(ColorLibraryGroup, SubgroupsTakeTheirParentsFlagsAndAncestryExcludesTheGroupItself)
{
    VColorLibraryGroup top("Paints", nullptr, true, true, true);
    // The arguments are ignored when there is a parent.
    VColorLibraryGroup child("Inner", &top, false, false, false);
    EXPECT_TRUE(child.readOnly());
    EXPECT_TRUE(child.locked());
    EXPECT_TRUE(child.shared());
    // Because the parent does not take the child over, both can live on the stack here. If it did,
    // the child would have two owners.
    EXPECT_TRUE(top.groups().isEmpty()); // not added by the constructor

    BrandTree tree;
    // Brand is two levels above Dark, so the test for ancestry follows the whole chain of parents
    // and not just the direct one.
    EXPECT_TRUE(tree.dark->isChildOf(tree.brand.get()));
    EXPECT_TRUE(tree.dark->isChildOf(tree.greys));
    EXPECT_FALSE(tree.dark->isChildOf(tree.dark));
    EXPECT_FALSE(tree.greys->isChildOf(tree.dark));
    // Case is ignored when looking for a subgroup by name, although findItem compares paths
    // exactly.
    EXPECT_TRUE(tree.brand->hasGroup("greys"));
    EXPECT_FALSE(tree.brand->hasGroup("Dark")); // only direct subgroups
}

TEST(ColorLibraryGroup, AddItemMovesFromAWritableGroupAndCopiesFromAReadOnlyOne)
{
    BrandTree tree;
    VColorLibraryGroup target("Target");
    // After a move the result is the same object; after a copy, as below, it is a new one. Callers
    // should go on with the returned pointer, not the one they passed in.
    EXPECT_EQ(target.addItem(tree.red), tree.red);
    EXPECT_EQ(tree.red->group(), &target);
    EXPECT_FALSE(tree.brand->items().contains(tree.red));
    EXPECT_EQ(tree.red->path(), "Target/Red");

    VColorLibraryGroup locked("Paints", nullptr, true, true, false);
    // The read-only flag does not stop addColor, so the group can be filled after it was created
    // with the flag set. It only decides here whether addItem moves or copies.
    VColorLibraryItem* white = locked.addColor("White", VColor(1, 1, 1));
    VColorLibraryItem* copy = target.addItem(white);
    ASSERT_NE(copy, white);
    EXPECT_EQ(copy->name(), "White");
    EXPECT_EQ(copy->color(), VColor(1, 1, 1));
    EXPECT_EQ(copy->group(), &target);
    EXPECT_EQ(white->group(), &locked);
    EXPECT_EQ(locked.items(), QList<VColorLibraryItem*>{white});
    EXPECT_EQ(target.items(), (QList<VColorLibraryItem*>{tree.red, copy}));
}

TEST(ColorLibraryGroup, AdoptingMovesASubtreeButNeverIntoItself)
{
    BrandTree tree;
    VColorLibraryGroup other("Other");
    // The subtree changes its owner as a whole: Other now holds Dark, and Black goes along without
    // being touched.
    EXPECT_TRUE(other.adoptGroup(tree.dark));
    EXPECT_EQ(tree.dark->parentGroup(), &other);
    EXPECT_TRUE(tree.greys->groups().isEmpty());
    EXPECT_EQ(tree.black->path(), "Other/Dark/Black");

    // A group into its own descendant (or itself) would make a loop: refused, nothing moves.
    EXPECT_FALSE(tree.greys->adoptGroup(tree.brand.get()));
    EXPECT_FALSE(tree.greys->adoptGroup(tree.greys));
    EXPECT_EQ(tree.greys->parentGroup(), tree.brand.get());
    // The refused calls must leave Brand a top group. Had it been placed under Greys, the chain of
    // parents would never end.
    EXPECT_EQ(tree.brand->parentGroup(), nullptr);
}

TEST(ColorLibraryGroup, RemovingDeletesOnlyWhatBelongsToTheGroup)
{
    BrandTree tree;
    VColorLibraryGroup other("Other");
    // Neither belongs directly to Other, so both calls refuse and the pointers stay valid for the
    // two removals that follow.
    EXPECT_FALSE(other.removeItem(tree.red));
    EXPECT_FALSE(other.removeGroup(tree.greys));
    EXPECT_TRUE(tree.brand->removeItem(tree.red));
    EXPECT_TRUE(tree.brand->removeGroup(tree.greys));
    // allItems also covers subgroups, so this shows that Mid and Black went with Greys and not
    // only that Red is gone.
    EXPECT_EQ(tree.brand->allItems(), QList<VColorLibraryItem*>{tree.blue});
}

TEST(ColorLibraryGroup, DistancesPairEveryColourOfTheSubtreeInOrder)
{
    BrandTree tree;
    const VColor probe(0.9f, 0.1f, 0.1f);
    // Each pair holds the distance first and the colour second. A group's own colours come before
    // those of its subgroups, which gives Red, Blue, Mid, Black.
    const auto distances = tree.brand->colorDistances(probe);
    const QList<VColorLibraryItem*> order{tree.red, tree.blue, tree.mid, tree.black};
    ASSERT_EQ(distances.size(), order.size());
    for (qsizetype i = 0; i < order.size(); ++i) {
        EXPECT_EQ(distances[i].second, order[i]);
        // Exact equality is right here, since the same function is applied to the same two colours
        // on both sides.
        EXPECT_EQ(distances[i].first, order[i]->color().euclideanDistance(probe));
    }
    // Red is the nearest of the four to a reddish probe.
    auto nearest = std::min_element(distances.begin(), distances.end());
    // Pairs compare by their first member, so the smallest pair is the one with the smallest
    // distance. The pointers would count only in a tie.
    EXPECT_EQ(nearest->second, tree.red);
}

TEST(ColorLibraryItem, SwatchAndToolTipShowTheColour)
{
    BrandTree tree;
    const QImage swatch = tree.red->pixmap(QSize(8, 4)).toImage();
    EXPECT_EQ(swatch.size(), QSize(8, 4));
    // Pixel (7, 3) is the last one of an 8 by 4 image, so the fill has to reach the far corner.
    EXPECT_EQ(swatch.pixelColor(7, 3), QColor(255, 0, 0));
    // The tool tip names only the group that holds the colour, Greys, and not its path from Brand
    // down.
    EXPECT_EQ(tree.mid->toolTip(),
              "<center><div style=\"background-color:" + tree.mid->color().getQColor().name() +
                  "\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<br><br><br></div><br><b>Mid</b><br>Group: "
                  "Greys</center>");
    VColorLibraryItem loose("Loose", VColor(0, 1, 0));
    // A colour without a group gets its bare name, with no markup and no group line.
    EXPECT_EQ(loose.toolTip(), "Loose");
}
