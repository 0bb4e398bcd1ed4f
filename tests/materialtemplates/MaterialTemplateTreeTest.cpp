// The mapping tree: cell edits, material drops, row moves and parts dropped from the scene.
#include "MaterialTemplateWindowTestSupport.h"

#include "VDragFormats.h"
#include "VMaterialTemplateDialog.h"
#include "VMaterialTemplateTreeWidget.h"
#include "VMaterialTemplateTreeWidgetDelegate.h"
#include "VNode.h"
#include "VSceneTreeModel.h"

#include <QApplication>
#include <QDataStream>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTreeWidget>

namespace
{

using Rows = std::vector<VMaterialTemplateMapping>;

// Exercises the mapping tree inside a real dialog: open() saves a template with given rows and
// shows it, and the helpers then edit cells through the delegate or send drag events to the
// viewport. Nearly all results are judged by onDisk(), which reads the rule file again, so a
// change that reached only the widget would be noticed. The dialog shows the store's current
// template, so open() must come before the other helpers. Type 1 templates are keyed by part
// names, type 2 by material names.
class MaterialTemplateTreeTest : public MaterialTemplateWindowTest
{
  protected:
    // A template of the given type with rows, current, shown in a window.
    void open(int type, const Rows& rows)
    {
        VMaterialTemplate* made = store->createTemplate(QStringLiteral("Rows"), nullptr);
        ASSERT_NE(made, nullptr);
        made->sourceType = type;
        made->mappings = rows;
        ASSERT_TRUE(made->save(nullptr));
        // Must be current before the dialog is built, since the dialog opens on the current
        // template.
        store->currentTemplate = made;
        dialog = std::make_unique<VMaterialTemplateDialog>(nullptr);
        dialog->resize(640, 400);
        dialog->show();
        QApplication::processEvents();
        // Lays the rows out now, so that drop() gets real rectangles from visualItemRect.
        tree()->doItemsLayout();
    }
    VMaterialTemplateTreeWidget* tree() const { return dialog->mappingTree(); }
    Rows onDisk() const { return rowsOnDisk(store->currentTemplate->path); }
    void edit(int row, int column, const QString& text)
    {
        const QModelIndex index = tree()->model()->index(row, column);
        QLineEdit editor;
        editor.setText(text);
        // Commits the text as a closing editor would, without opening one in the view.
        tree()->itemDelegate()->setModelData(&editor, tree()->model(), index);
        QApplication::processEvents(); // the queued rebuild after a typed "*"
    }
    bool drop(const QMimeData& data, int row)
    {
        const QPoint at = tree()->visualItemRect(tree()->topLevelItem(row)).center();
        // Qt delivers a drop only to the widget that took the drag's enter.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared beforehand, so that acceptance can come only from the tree's own handling; the
        // same holds for the drop below.
        enter.setAccepted(false);
        QApplication::sendEvent(tree()->viewport(), &enter);
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.setAccepted(false);
        QApplication::sendEvent(tree()->viewport(), &event);
        return event.isAccepted();
    }

    std::unique_ptr<VMaterialTemplateDialog> dialog;
};

TEST_F(MaterialTemplateTreeTest, CellEditsAreTrimmedAndATypedCatchAllMovesLast)
{
    open(1, {{"Seat", "Oak", 1}, {"Leg", "Steel", 1}, {"*", "Old", 1}});
    edit(0, 1, QStringLiteral("  Red   Paint "));
    EXPECT_EQ(onDisk()[0], (VMaterialTemplateMapping{"Seat", "Red Paint", 1}));
    EXPECT_EQ(tree()->topLevelItem(0)->text(1), QStringLiteral("Red Paint"));

    // Row 1 is still Leg with Steel, and three blanks must not wipe its material.
    edit(1, 1, QStringLiteral("   "));
    EXPECT_EQ(tree()->topLevelItem(1)->text(1), QStringLiteral("Steel")) << "a blank edit changes nothing";
    edit(2, 1, QStringLiteral("Walnut"));
    EXPECT_EQ(onDisk()[2], (VMaterialTemplateMapping{"*", "Walnut", 1}));

    // Row 0 was Seat with Red Paint. As the new catch-all it replaces the old "*" row with Walnut
    // and moves to the end, so three rows become two.
    edit(0, 0, QStringLiteral("*"));
    EXPECT_EQ(onDisk(), (Rows{{"Leg", "Steel", 1}, {"*", "Red Paint", 1}}));
    ASSERT_EQ(tree()->topLevelItemCount(), 2);
    EXPECT_EQ(tree()->topLevelItem(1)->text(0), QStringLiteral("Default")) << "the tree was rebuilt";
    EXPECT_EQ(tree()->topLevelItem(1)->text(1), QStringLiteral("Red Paint"));

    // No editor for the Default source cell; the new-material cell has one.
    QStyleOptionViewItem option;
    EXPECT_EQ(tree()->itemDelegate()->createEditor(tree()->viewport(), option, tree()->model()->index(1, 0)),
              nullptr);
    std::unique_ptr<QWidget> editor(
        tree()->itemDelegate()->createEditor(tree()->viewport(), option, tree()->model()->index(1, 1)));
    EXPECT_NE(qobject_cast<QLineEdit*>(editor.get()), nullptr);
}

TEST(MaterialTemplateCompletion, EveryWordInAnyCaseAndOrder)
{
    const QStringList names = {"Car Paint Red", "Red Leather", "Paint Blue", "red paint matte"};
    // Each typed word must occur somewhere in the name: "Red Leather" lacks "paint" and "Paint
    // Blue" lacks "red". The matches keep the order of the given list.
    EXPECT_EQ(VMaterialTemplateTreeWidgetDelegate::namesMatching(names, QStringLiteral("paint RED")),
              (QStringList{"Car Paint Red", "red paint matte"}));
    // Blank text holds no words, so nothing is filtered out.
    EXPECT_EQ(VMaterialTemplateTreeWidgetDelegate::namesMatching(names, QStringLiteral("  ")), names);
}

TEST_F(MaterialTemplateTreeTest, AMaterialDroppedOnARowBecomesItsNewMaterial)
{
    open(2, {{"Plastic*", "", 2}, {"*", "", 2}});
    // A material drag carries ids as text. Here "2" is Lacquer and, below, "3" is Sticker Base;
    // the row stores the name, not the id.
    QMimeData library;
    library.setData(QLatin1String(VDragFormats::MaterialData),
                    VDragFormats::encodeStrings({QStringLiteral("2")}));
    EXPECT_TRUE(drop(library, 0));
    EXPECT_EQ(onDisk(), (Rows{{"Plastic*", "Lacquer", 2}, {"*", "", 2}}));
    EXPECT_EQ(tree()->topLevelItem(0)->text(1), QStringLiteral("Lacquer"));

    QMimeData inProject;
    inProject.setData(QLatin1String(VDragFormats::InprojectMaterialData),
                      VDragFormats::encodeStrings({QStringLiteral("3")}));
    EXPECT_TRUE(drop(inProject, 1));
    EXPECT_EQ(onDisk().back(), (VMaterialTemplateMapping{"*", "Sticker Base", 2})) << "the Default row";

    QMimeData unknown;
    unknown.setData(QLatin1String(VDragFormats::MaterialData),
                    VDragFormats::encodeStrings({QStringLiteral("999")}));
    // An id that no material has and, below, a text that is no number are both refused, and the
    // rows stay as they were.
    EXPECT_FALSE(drop(unknown, 0));
    QMimeData text;
    text.setData(QLatin1String(VDragFormats::MaterialData),
                 VDragFormats::encodeStrings({QStringLiteral("two")}));
    EXPECT_FALSE(drop(text, 0));
    EXPECT_EQ(onDisk(), (Rows{{"Plastic*", "Lacquer", 2}, {"*", "Sticker Base", 2}})) << "unchanged";
}

TEST_F(MaterialTemplateTreeTest, MovedRowsReachTheFileWithTheirFlagsAndTheDefaultRowStaysLast)
{
    open(2, {{"A", "a", 2}, {"B", "b", 2}, {"C", "c", 1}, {"*", "d", 2}});
    // Indexes count in the tree's present order, so each move below starts from the result of the
    // one before.
    auto rowsNamed = [this](std::initializer_list<int> indexes) {
        QList<QTreeWidgetItem*> rows;
        for (int i : indexes)
            rows << tree()->topLevelItem(i);
        return rows;
    };
    // C is the only row with flag 1, which shows that the flag travels with its row.
    tree()->moveItems(rowsNamed({2}), 0);
    EXPECT_EQ(onDisk(), (Rows{{"C", "c", 1}, {"A", "a", 2}, {"B", "b", 2}, {"*", "d", 2}}));

    // The Default row among the moved ones and the target among them: nothing is lost.
    tree()->moveItems(rowsNamed({0, 1, 3}), 1);
    EXPECT_EQ(onDisk(), (Rows{{"C", "c", 1}, {"A", "a", 2}, {"B", "b", 2}, {"*", "d", 2}}));
    // C leaves row 0 and the target is the Default row at 3: it lands after A and B but before
    // "*", which has to stay last.
    tree()->moveItems(rowsNamed({0}), 3);
    EXPECT_EQ(onDisk(), (Rows{{"A", "a", 2}, {"B", "b", 2}, {"C", "c", 1}, {"*", "d", 2}}))
        << "a move onto the Default row goes just before it";
    tree()->moveItems(rowsNamed({1}), -1);
    EXPECT_EQ(onDisk().front().src, QStringLiteral("A")) << "no target, no move";
}

// What a node drag of the scene tree carries: the dragged nodes as the scene-tree model names
// them.
class NodeRows
{
  public:
    explicit NodeRows(VNode* root) { add(root); }
    // Writes one 64-bit identity per matching node, in the order of the names. A name borne by
    // several nodes gives several numbers, an unknown one gives none. A non-zero extra is appended
    // as it is, to stand for a node outside the tree.
    QByteArray payload(std::initializer_list<const char*> names, quint64 extra = 0) const
    {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        // Pins the stream format, so the bytes do not depend on the default of the Qt in use.
        stream.setVersion(QDataStream::Qt_4_8);
        for (const char* name : names)
            for (VNode* node : nodes)
                if (node->name == name)
                    stream << qint64(VSceneTreeModel::dragIdentity(node));
        if (extra)
            stream << qint64(extra);
        return bytes;
    }

  private:
    void add(VNode* node)
    {
        // A parent is listed before its children, depth first.
        nodes.push_back(node);
        for (VNode* child : node->children)
            add(child);
    }

    std::vector<VNode*> nodes;
};

TEST_F(MaterialTemplateTreeTest, PartsOfADroppedGroupAddOneRowEachAndForeignOrDeadRowsNothing)
{
    api.set_material_mapping({{"Part 2", "Lacquer"}});
    open(1, {{"*", "", 1}});
    NodeRows rows(scene.top_nodes().front());
    auto* dead = new VNode;
    // The identity is taken while the node lives and used after its deletion, so the tree must
    // turn it down without following it.
    const quint64 deadIdentity = VSceneTreeModel::dragIdentity(dead);
    delete dead;
    EXPECT_EQ(tree()->addNodeRows(rows.payload({}, deadIdentity)), 0);
    // Three bytes are less than the eight of a single identity.
    EXPECT_EQ(tree()->addNodeRows(QByteArray("\x01\x02\x03", 3)), 0) << "a cut number";
    EXPECT_EQ(onDisk(), (Rows{{"*", "", 1}}));

    // One identity of a group brings in the five parts below it. The file then has six rows,
    // because the catch-all stays at the end.
    EXPECT_EQ(tree()->addNodeRows(rows.payload({"Parts"})), 5);
    EXPECT_EQ(onDisk(), (Rows{{"Cube", "", 1},
                              {"Part 1", "", 1},
                              {"Part 2", "Lacquer", 1},
                              {"Part 3", "", 1},
                              {"Part 4", "", 1},
                              {"*", "", 1}}))
        << "a part named like an original material gets its current material";

    // A drop that does not come from a widget of this program adds nothing.
    QMimeData foreign;
    foreign.setData(QStringLiteral("DRAG_NODE_MOVE"), rows.payload({"Part 1"}));
    // The event built by drop() has no source widget, so even a well-formed payload is refused.
    EXPECT_FALSE(drop(foreign, 0));
    EXPECT_EQ(onDisk().size(), 6u);
}

TEST_F(MaterialTemplateTreeTest, PartsDroppedOnAMaterialTemplateGiveTheirOriginalMaterialNames)
{
    api.set_material_mapping({{"Plastic 7", "Red Plastic"}});
    open(2, {{"*", "", 2}});
    NodeRows rows(scene.top_nodes().front());
    // Three parts give two rows, because parts sharing a material share its row. Red Plastic is
    // entered under its original name with the current one as destination; Sticker Base has no
    // other original name, so its destination stays empty.
    EXPECT_EQ(tree()->addNodeRows(rows.payload({"Part 1", "Cube", "Part 3"})), 2);
    EXPECT_EQ(onDisk(), (Rows{{"Plastic 7", "Red Plastic", 2}, {"Sticker Base", "", 2}, {"*", "", 2}}));
}

} // namespace
