// Scene tree rows follow their node's marks: deleted rows hide, hidden nodes clear the box of
// checkable rows only.
#include "VSceneTreeWidgetItem.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace
{

TEST(SceneTreeItem, NodeChangesReachTheRow)
{
    int argc = 1;
    char name[] = "project_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QTreeWidget tree;
    struct Case {
        int code;
        bool checkable;
        bool hidden;
        Qt::CheckState state;
    };
    const Case cases[] = {
        {7, true, true, Qt::Checked},   {8, true, false, Qt::Checked},  {9, true, false, Qt::Unchecked},
        {10, true, false, Qt::Checked}, {9, false, false, Qt::Checked}, {3, true, false, Qt::Checked},
    };
    for (const Case& c : cases) {
        auto* item = new VSceneTreeWidgetItem(&tree);
        Qt::ItemFlags flags = item->flags();
        flags.setFlag(Qt::ItemIsUserCheckable, c.checkable);
        item->setFlags(flags);
        item->setCheckState(0, Qt::Checked);
        if (c.code == 8 || c.code == 10)
            item->setHidden(c.code == 8);
        if (c.code == 10)
            item->setCheckState(0, Qt::Unchecked);
        item->nodeChanged(c.code);
        EXPECT_EQ(item->isHidden(), c.hidden) << c.code;
        EXPECT_EQ(item->checkState(0), c.state) << c.code << " checkable " << c.checkable;
    }
}

} // namespace
