// The scene tree's rows moved with the mouse in the running program: a part dragged onto
// another group's row is asked about once, moves there and is saved there.
#include "Driver.h"
#include "RoadSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace
{

// The names of the groups around the object's block in a scene file, outermost first, read
// from the nesting of its braces (without the flags a name may carry after a colon).
QStringList groupsAround(const QString& file, const QByteArray& object)
{
    QFile scene(file);
    if (!scene.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> open;
    while (!scene.atEnd()) {
        const QByteArray line = scene.readLine().trimmed();
        if (line.startsWith("object \"" + object + "\"")) {
            QStringList groups;
            for (const QByteArray& block : open)
                if (block.startsWith("group \""))
                    groups << QString::fromUtf8(block.mid(7, block.indexOf('"', 7) - 7)).section(':', 0, 0);
            return groups;
        }
        if (line.endsWith('{'))
            open << line;
        else if (line.startsWith('}') && !open.isEmpty())
            open.removeLast();
    }
    return {};
}

// The tree's rows of that text.
QList<Entry> rowsNamed(Driver& driver, const QString& text)
{
    QList<Entry> found;
    for (const Entry& row : driver.items(sceneTree()))
        if (row.text == text)
            found << row;
    return found;
}

} // namespace

// groups.bip: the part "Left" and its sibling "Right" in the group "Pair" inside the model.
TEST(SceneTreeDrag, APartDraggedOntoTheModelsRowMovesThereAndIsSavedThere)
{
    Driver driver;
    const QString scene = driver.copyTestData(QStringLiteral("groups.bip"));
    ASSERT_EQ(groupsAround(scene, "Left"), (QStringList{"Model", "Pair"}));
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Model")));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Pair")));
    const std::optional<Entry> left = driver.item(sceneTree(), QStringLiteral("Left"));
    const std::optional<Entry> model = driver.item(sceneTree(), QStringLiteral("Model"));
    ASSERT_TRUE(left && model);
    const int pairDepth = driver.item(sceneTree(), QStringLiteral("Pair"))->depth;
    ASSERT_EQ(left->depth, pairDepth + 1);

    // The upper part of a group's row takes the rows dropped there inside the group.
    const QPoint intoModel(model->rect.left() + model->rect.width() / 4, model->rect.top() + 2);
    ASSERT_TRUE(driver.drag(left->rect.center(), intoModel));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Continue"), QStringLiteral("VHierarchyWarningDialog")))
        << "moving a part out of its group warns about the hierarchy";
    EXPECT_TRUE(Driver::waitUntil([&] {
        const QList<Entry> now = rowsNamed(driver, QStringLiteral("Left"));
        return now.size() == 1 && now.first().depth == model->depth + 1;
    })) << "the part's row shows right below the model";
    EXPECT_TRUE(driver.widgets(Find::ofClass(QStringLiteral("VHierarchyWarningDialog"))).isEmpty())
        << "the warning is asked once";

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Save")}));
    EXPECT_TRUE(Driver::waitUntil([&] { return groupsAround(scene, "Left") == QStringList{"Model"}; }))
        << "saved under: " << groupsAround(scene, "Left").join('/').toStdString();
    EXPECT_EQ(groupsAround(scene, "Right"), (QStringList{"Model", "Pair"})) << "its sibling stays";
}
