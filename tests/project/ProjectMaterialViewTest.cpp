// The in-project material view over tests/data/mat.bip (Red Plastic 1 on Part 1, Lacquer 2 on
// Part 2, Sticker Base 3 on Part 3 and the cube, Printed 4 with a colour map on Part 4): drag
// payloads and pictures, drops of library materials and colours, modes and icon sizes,
// rebuilds, the context menu, and the colour-change animation entries of the tree.
#include "MaterialEditorTestSupport.h"
#include "VColor.h"
#include "VDragFormats.h"
#include "VIntegerSlider.h"
#include "VNode.h"
#include "VProjectMaterialList.h"
#include "VProjectMaterialTreeWidget.h"
#include "VProjectMaterialView.h"
#include "VSelection.h"
#include "VTimelineContext.h"

#include "render_api/tvkShader_edit.h"
#include "scene/tvk_material.h"

#include <QContextMenuEvent>
#include <QDataStream>
#include <QDropEvent>
#include <QImage>
#include <QListWidgetItem>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidgetItem>

#include <cstring>
#include <map>
#include <set>

namespace
{

// Decodes a drag payload into its strings. The payload has no count in front, so the loop reads
// strings one after another until the bytes run out; empty bytes give an empty list.
QStringList readStrings(const QByteArray& bytes)
{
    // QDataStream takes a pointer to a non-const array, and the array has to outlive the stream,
    // hence the local copy.
    QByteArray copy = bytes;
    QDataStream in(&copy, QIODevice::ReadOnly);
    // The stream version fixes how values are laid out in the bytes. Reader and writer have to
    // agree on it, so colourDrag() sets the same one.
    in.setVersion(QDataStream::Qt_4_8);
    QStringList strings;
    while (!in.atEnd()) {
        QString text;
        in >> text;
        strings << text;
    }
    return strings;
}

// An icon of one flat colour, so that a single pixel of a composed picture tells which item's icon
// lies there.
QIcon solidIcon(QColor colour)
{
    QPixmap pixmap(128, 128);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// A payload naming one material by its id, written as decimal text and not as a binary number. The
// caller owns the result; dropOn() deletes it.
QMimeData* materialDrag(int id)
{
    auto* data = new QMimeData;
    data->setData(QLatin1String(VDragFormats::MaterialData),
                  VDragFormats::encodeStrings({QString::number(id)}));
    return data;
}

// The colour comes first and the name second, with no tag between them, so a reader has to take
// them in the same order. Ownership passes to the caller, as with materialDrag().
QMimeData* colourDrag(const VColor& colour, const QString& name)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_8);
    out << colour << name;
    auto* data = new QMimeData;
    data->setData(QLatin1String(VDragFormats::VColorData), bytes);
    return data;
}

// Drops the data on the presentation at pos; whether the drop was taken.
template <typename Presentation> bool dropOn(Presentation* view, const QPoint& pos, QMimeData* data)
{
    // Qt item views postpone their layout. Doing it now makes sure the positions are current when
    // the drop looks for the item at pos.
    view->doItemsLayout();
    const bool taken = view->dropAt(pos, data);
    // The payload is used up here, so each call needs a fresh one from the heap and the caller
    // must not touch it afterwards.
    delete data;
    return taken;
}

// Feeds hand-made items to the drag code without a scene behind them. The id comes from
// Qt::UserRole, so "Twelve" with the id 12 has to travel as "12". One item and several items use
// different format names, and the payload offers just one of the two.
TEST(ProjectMaterialDrag, TreeItemsCarryTheirIdsUnderTheSingleOrMultiFormat)
{
    VProjectMaterialTreeWidget tree;
    auto* twelve = new QTreeWidgetItem(&tree, {QStringLiteral("Twelve")});
    twelve->setData(0, Qt::UserRole, 12);
    auto* seven = new QTreeWidgetItem(&tree, {QStringLiteral("Seven")});
    seven->setData(0, Qt::UserRole, 7);

    // dragMimeData() hands over a new object, which the unique_ptr frees. The items belong to the
    // tree and go with it.
    std::unique_ptr<QMimeData> one(tree.dragMimeData({twelve}));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->formats(), QStringList{QStringLiteral("vistrel/inproject-material-data")});
    EXPECT_EQ(readStrings(one->data(QStringLiteral("vistrel/inproject-material-data"))),
              QStringList{QStringLiteral("12")});

    // The ids come out in the order of the list passed in, 12 before 7.
    std::unique_ptr<QMimeData> two(tree.dragMimeData({twelve, seven}));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->formats(), QStringList{QStringLiteral("vistrel/multi-inproject-material-data")});
    EXPECT_EQ(readStrings(two->data(QStringLiteral("vistrel/multi-inproject-material-data"))),
              (QStringList{QStringLiteral("12"), QStringLiteral("7")}));
    // Nothing to drag gives a null pointer, not an empty payload, so a caller has to check before
    // starting a drag.
    EXPECT_EQ(tree.dragMimeData({}), nullptr);

    // The icon list writes the same stream of ids, not the names.
    VProjectMaterialList list;
    auto* item = new QListWidgetItem(QStringLiteral("Twelve"), &list);
    item->setData(Qt::UserRole, 12);
    std::unique_ptr<QMimeData> fromList(list.buildMimeData({item}));
    ASSERT_NE(fromList, nullptr);
    EXPECT_EQ(readStrings(fromList->data(QStringLiteral("vistrel/inproject-material-data"))),
              QStringList{QStringLiteral("12")});
}

// Composes a drag picture from flat-coloured icons and samples one pixel of it. Later items cover
// earlier ones: with five items, x 10 lies under items 0, 1 and 2, and item 2 wins because it was
// drawn last. With thirty, items 24 to 28 show at none of the sampled columns.
TEST(ProjectMaterialDrag, SeveralIconsFanOutOverTheFirstTwentyPixels)
{
    // Item i is drawn in its own grey level; the pixel shows which item was drawn last there.
    struct Case {
        int count;
        // Column sampled in row 50, the middle of the picture, so that a margin above or below the
        // icons does not matter.
        int x;
        int item; // -1: nothing drawn
    };
    // Five items: step 20 / 4 = 5, items 1..3 at 5, 10, 15, the last at 19. Thirty: step
    // 20 / 24 = 0, items 1..23 all at 0, the last at 19 (covering 19..98).
    const Case cases[] = {{2, 0, 0},   {2, 18, 0},   {2, 19, 1},   {2, 98, 1},   {2, 99, -1},
                          {5, 4, 0},   {5, 5, 1},    {5, 10, 2},   {5, 15, 3},   {5, 19, 4},
                          {30, 0, 23}, {30, 18, 23}, {30, 19, 29}, {30, 98, 29}, {30, 99, -1}};
    for (const Case& c : cases) {
        VProjectMaterialTreeWidget tree;
        QList<QTreeWidgetItem*> items;
        for (int i = 0; i < c.count; ++i) {
            auto* item = new QTreeWidgetItem(&tree, {QString::number(i)});
            // Red rises and green falls by 8 per item, which keeps both within 0 to 255 up to item
            // 31. Item 29, the last one used, gets 232 and 23.
            item->setIcon(0, solidIcon(QColor(i * 8, 255 - i * 8, 100)));
            items << item;
        }
        // Converted to plain ARGB32 so that pixels compare exactly with qRgb() values, whose alpha
        // is 255, and with the fully transparent zero expected where nothing is drawn.
        const QImage picture =
            VProjectMaterialTreeWidget::dragPixmap(items).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(picture.size(), QSize(100, 100));
        const QRgb expected = c.item < 0 ? qRgba(0, 0, 0, 0) : qRgb(c.item * 8, 255 - c.item * 8, 100);
        EXPECT_EQ(picture.pixel(c.x, 50), expected) << c.count << " items at x " << c.x;
    }
}

// Puts a filled and visible view on top of the material editor fixture, whose context, model,
// scene, undo stack and prompts it uses. The helpers read the state from different sides:
// materialOf() asks the scene's nodes, engineName() and firstColour() ask the render API, and
// listItem() and treeItem() ask the view. A test can thus check that a change reached each of
// them.
class ProjectMaterialViewTest : public MaterialEditorTest
{
  protected:
    static constexpr int kPrinted = 4;
    static constexpr int kPart2 = 5002;
    static constexpr int kPart3 = 5003;
    static constexpr int kPart4 = 5004;

    void SetUp() override
    {
        // The base goes first because the lines below already use its context and model. Selection
        // and timeline are put into the context before the view is created.
        MaterialEditorTest::SetUp();
        context->setSelection(&selection);
        context->setTimeline(&timeline);
        view = std::make_unique<VProjectMaterialView>(model.get());
        view->refreshAll();
        settle();
        // Shown (after the fill, which left nothing stale), so that drops find their items.
        view->resize(400, 300);
        view->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // Takes things down in the reverse order of SetUp(): the view goes while its model,
        // selection and timeline still exist. The context then drops its pointers to the two
        // fixture members, which are destroyed after this method, and the base comes last.
        view.reset();
        context->setTimeline(nullptr);
        context->setSelection(nullptr);
        MaterialEditorTest::TearDown();
    }
    // Gives -2 when no node has the object id, so a missing part cannot pass for one that wears an
    // expected material.
    int materialOf(int objectId) const
    {
        const VNode* node = scene.node_by_object_id(objectId);
        return node ? node->materialId : -2;
    }
    // The name as the render API's scene holds it, empty for an unknown id. Comparing it with an
    // item's text shows whether view and engine agree.
    QString engineName(int id)
    {
        const tvkMaterial* material = tvk_material_get(api.scene(), id);
        return material ? QString::fromStdString(material->name) : QString();
    }
    // Null when the view shows no item for the id. The tests fetch items again after a rebuild and
    // do not keep the old pointers.
    QListWidgetItem* listItem(int id) const { return view->itemsOf(id).first; }
    QTreeWidgetItem* treeItem(int id) const { return view->itemsOf(id).second; }
    // Several undo steps can share a group, and the set counts each group once. It is also sorted,
    // so the groups can be picked by ascending id.
    std::set<int> groupsOnStack() const
    {
        std::set<int> groups;
        for (int i = 0; i < undo.count(); ++i)
            groups.insert(undo.element(i)->groupId);
        return groups;
    }
    // The first colour of a material, read by a manager of the test's own.
    std::array<float, 3> firstColour(int id, QString* colourName = nullptr)
    {
        // A separate manager leaves the material that the fixture's own manager is editing alone.
        tvkMaterial_manager reader(context, &api);
        reader.edit_material(id, -1);
        // Stays at -1 in each channel when the material has no colour parameter, so a missing
        // colour differs from black.
        std::array<float, 3> colour{-1, -1, -1};
        const auto colours = reader.color_parameters();
        if (!colours.empty()) {
            std::memcpy(colour.data(), colours.front()->value, sizeof(float) * 3);
            if (colourName)
                *colourName = reader.metadata(colours.front()->name);
        }
        // Value and name have been copied out by now; the parameters are not read after the edits
        // are released.
        reader.release_edits();
        return colour;
    }
    // visualItemRect() answers in viewport coordinates, the ones the drops in these tests are
    // given in.
    QPoint centreOf(QListWidgetItem* item) const
    {
        return view->iconListWidget()->visualItemRect(item).center();
    }

    // Members are destroyed in reverse order of declaration, so the view stays below the selection
    // and the timeline it may reach through the context.
    VSelection selection{context};
    VTimelineContext timeline{context};
    std::unique_ptr<VProjectMaterialView> view;
};

TEST_F(ProjectMaterialViewTest, AFillListsEveryUsedMaterialOnceInBothPresentations)
{
    const std::map<int, QString> expected = {
        {1, "Red Plastic"}, {2, "Lacquer"}, {3, "Sticker Base"}, {4, "Printed"}};
    // Five objects give four items, because Part 3 and the cube share material 3.
    ASSERT_EQ(view->iconListWidget()->count(), 4);
    ASSERT_EQ(view->treeWidget()->topLevelItemCount(), 4);
    for (const auto& [id, name] : expected) {
        ASSERT_NE(listItem(id), nullptr) << id;
        EXPECT_EQ(listItem(id)->text(), name);
        EXPECT_EQ(treeItem(id)->text(0), name);
        EXPECT_EQ(listItem(id)->data(Qt::UserRole).toInt(), id);
        EXPECT_EQ(treeItem(id)->data(0, Qt::UserRole).toInt(), id);
        // The painted preview: red on the left, blue on the right.
        const QImage icon =
            listItem(id)->icon().pixmap(128, 128).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(icon.pixel(10, 64), qRgb(255, 0, 0)) << id;
    }
    // The tree keeps itself sorted by name.
    EXPECT_EQ(view->treeWidget()->topLevelItem(0)->text(0), QStringLiteral("Lacquer"));
    // By name the order is Lacquer, Printed, Red Plastic, Sticker Base. By id Red Plastic would
    // come first, so the two checks tell the orders apart.
    EXPECT_EQ(view->treeWidget()->topLevelItem(3)->text(0), QStringLiteral("Sticker Base"));
}

TEST_F(ProjectMaterialViewTest, ALibraryMaterialOnThreeSelectedMaterialsMakesThreeCopiesUndoneOneByOne)
{
    // Cleared so that the groups counted at the end come from this drop alone.
    undo.clear();
    for (int id : {kRedPlastic, kSticker, kPrinted})
        listItem(id)->setSelected(true);
    // Dropped on an unselected item: the selection is what gets replaced.
    ASSERT_TRUE(dropOn(view->iconListWidget(), centreOf(listItem(kLacquer)), materialDrag(kLacquer)));

    // The ids of the copies are not known beforehand, so they are read back from the parts that
    // wear them.
    const int part1 = materialOf(kPart1), part3 = materialOf(kPart3), part4 = materialOf(kPart4);
    // Equal ids collapse in a set. One copy shared by the three materials would leave a size of 1.
    const std::set<int> copies = {part1, part3, part4};
    EXPECT_EQ(copies.size(), 3u) << "one copy per replaced material";
    for (int copy : copies) {
        EXPECT_FALSE(copy == kLacquer || copy == kRedPlastic || copy == kSticker || copy == kPrinted) << copy;
        ASSERT_NE(listItem(copy), nullptr) << copy;
        EXPECT_EQ(listItem(copy)->text(), engineName(copy));
        EXPECT_EQ(treeItem(copy)->data(0, Qt::UserRole).toInt(), copy);
        EXPECT_NE(engineName(copy), engineName(kLacquer)) << "a copy has a name of its own";
    }
    EXPECT_EQ(materialOf(kCube), part3) << "every node of the replaced material follows";
    EXPECT_EQ(materialOf(kPart2), kLacquer);
    EXPECT_EQ(listItem(kRedPlastic), nullptr);
    // Three replaced materials leave and three copies arrive while Lacquer stays: 4 - 3 + 3 = 4.
    EXPECT_EQ(view->iconListWidget()->count(), 4);

    const std::set<int> groups = groupsOnStack();
    // One group per replaced material, which is what lets a single replacement be taken back. The
    // middle one belongs to the sticker material as long as the materials are handled in the order
    // 1, 3, 4 and group ids grow.
    ASSERT_EQ(groups.size(), 3u);
    // Undoing the middle group alone gives the sticker material back and leaves the others.
    undo.undoGroup(*std::next(groups.begin()));
    EXPECT_EQ(materialOf(kPart3), kSticker);
    EXPECT_EQ(materialOf(kCube), kSticker);
    EXPECT_EQ(materialOf(kPart1), part1);
    EXPECT_EQ(materialOf(kPart4), part4);
}

TEST_F(ProjectMaterialViewTest, ADropWithoutSelectionReplacesTheItemUnderIt)
{
    view->setListMode(); // the tree takes the drop
    VProjectMaterialTreeWidget* tree = view->treeWidget();
    // A selection would take precedence over the item under the pointer, as the previous test
    // shows, so it has to be empty here.
    tree->clearSelection();
    const QPoint at = tree->visualItemRect(treeItem(kRedPlastic)).center();
    ASSERT_TRUE(dropOn(tree, at, materialDrag(kLacquer)));
    // Neither the old material nor the dropped one: the part wears a new copy of Lacquer.
    EXPECT_NE(materialOf(kPart1), kRedPlastic);
    EXPECT_NE(materialOf(kPart1), kLacquer);
    EXPECT_EQ(materialOf(kPart3), kSticker);
    // Below the last row nothing is under the drop: ignored.
    EXPECT_FALSE(dropOn(tree, QPoint(5, tree->viewport()->height() - 2), materialDrag(kLacquer)));
}

TEST_F(ProjectMaterialViewTest, ADroppedMaterialThatCannotBeCopiedChangesNothing)
{
    undo.clear();
    listItem(kRedPlastic)->setSelected(true);
    listItem(kSticker)->setSelected(true);
    // No material of the scene has the id 999, so the copy fails. The call goes straight to the
    // replacing method, without a drop.
    view->replaceMaterial({kRedPlastic, kSticker}, 999);
    EXPECT_EQ(materialOf(kPart1), kRedPlastic);
    EXPECT_EQ(materialOf(kPart3), kSticker);
    ASSERT_NE(listItem(kRedPlastic), nullptr);
    EXPECT_EQ(listItem(kRedPlastic)->data(Qt::UserRole).toInt(), kRedPlastic);
    // A failed copy must not leave an item filed under -1 in place of the material's real id.
    EXPECT_EQ(view->itemsOf(-1).first, nullptr);
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(ProjectMaterialViewTest, ADroppedColourSetsTheFirstColourAndItsName)
{
    undo.clear();
    listItem(kRedPlastic)->setSelected(true);
    ASSERT_TRUE(dropOn(view->iconListWidget(), centreOf(listItem(kRedPlastic)),
                       colourDrag(VColor(0.1f, 0.7f, 0.2f), QStringLiteral("Leaf Green"))));
    QString name;
    const auto colour = firstColour(kRedPlastic, &name);
    EXPECT_FLOAT_EQ(colour[0], 0.1f);
    EXPECT_FLOAT_EQ(colour[1], 0.7f);
    EXPECT_FLOAT_EQ(colour[2], 0.2f);
    EXPECT_EQ(name, QStringLiteral("Leaf Green"));
    // Colour and name change together in one step, so a single undo is enough to take the drop
    // back.
    EXPECT_EQ(materialSteps(), 1);
    // The step brings the colour of the file back.
    undo.undo();
    const auto restored = firstColour(kRedPlastic);
    EXPECT_FLOAT_EQ(restored[0], 0.8f);
    EXPECT_FLOAT_EQ(restored[1], 0.1f);
}

TEST_F(ProjectMaterialViewTest, AColourOnAMaterialWithoutColoursLeavesOneMaterialChange)
{
    // Moves the sticker material to a shader without colour parameters, and the ASSERT on the
    // empty list confirms that before the test relies on it.
    materials->edit_material(kSticker, -1);
    ASSERT_TRUE(materials->set_shader("tvk_thinfilm"));
    materials->rebuild_composite();
    ASSERT_TRUE(materials->color_parameters().empty());
    // Cleared after the shader change, so that the steps of the preparation are not counted with
    // the one under test.
    undo.clear();
    view->replaceColor({kSticker}, VColor(0.1f, 0.7f, 0.2f), QStringLiteral("Leaf Green"));
    ASSERT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.element(0)->type, int(UndoMaterialChange));
}

TEST_F(ProjectMaterialViewTest, IconSizesFollowTheModesAndTheWheel)
{
    view->setListMode();
    EXPECT_EQ(view->iconListWidget()->iconSize(), QSize(32, 32));
    EXPECT_EQ(configuration.inprojectIconSize, 32);
    EXPECT_TRUE(configuration.inprojectListMode);
    EXPECT_EQ(view->stackWidget()->currentWidget(), view->treeWidget());
    // List mode fixes the icons at 32 pixels, so the size controls are disabled until icon mode
    // returns.
    EXPECT_FALSE(view->sizeSlider()->isEnabled());
    EXPECT_FALSE(view->zoomInToolButton()->isEnabled());
    view->setIconMode();
    EXPECT_EQ(view->iconListWidget()->iconSize(), QSize(64, 64));
    EXPECT_FALSE(configuration.inprojectListMode);
    EXPECT_EQ(view->stackWidget()->currentWidget(), view->iconListWidget());
    EXPECT_TRUE(view->sizeSlider()->isEnabled());

    // New size = delta / 16 (truncated toward zero) + the current height, kept in 16..128.
    struct Case {
        int from, delta, size;
    };
    // Worked through: 64 + 160/16 = 74; -15/16 truncates to 0 and leaves 64; -17/16 gives -1 and
    // so 63; 120 + 18 = 138 is cut to 128; 64 - 125 = -61 is raised to 16.
    for (const Case& c : {Case{64, 160, 74}, Case{64, -15, 64}, Case{64, -17, 63}, Case{120, 300, 128},
                          Case{64, -2000, 16}}) {
        // Sets the starting size on the list itself, not through the slider, because the resize
        // adds to the list's current icon height.
        view->iconListWidget()->setIconSize(QSize(c.from, c.from));
        view->iconListResize(c.delta);
        EXPECT_EQ(view->iconListWidget()->iconSize(), QSize(c.size, c.size)) << c.from << " " << c.delta;
        EXPECT_EQ(view->sizeSlider()->value(), c.size);
        EXPECT_EQ(configuration.inprojectIconSize, c.size);
    }
    // The zoom button steps the slider by 16, and the list follows.
    view->sizeSlider()->setValue(64);
    // The slider was put at 64 first, since the last case above left it at 16. One click gives 64
    // + 16 = 80.
    view->zoomInToolButton()->click();
    EXPECT_EQ(view->iconListWidget()->iconSize(), QSize(80, 80));
}

TEST_F(ProjectMaterialViewTest, ARenamedMaterialKeepsItsItemsUntilItIsDeleted)
{
    // The answer has to be queued before the call, because renameMaterial() asks for the new name
    // while it runs.
    prompts.texts.push_back(QStringLiteral("Cherry"));
    view->renameMaterial(kRedPlastic);
    EXPECT_EQ(engineName(kRedPlastic), QStringLiteral("Cherry"));
    // Kept to prove later that a new thumbnail reuses this very item and does not create another.
    // It must not be used once the material is deleted below.
    QListWidgetItem* item = listItem(kRedPlastic);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Cherry"));
    EXPECT_EQ(treeItem(kRedPlastic)->text(0), QStringLiteral("Cherry"));

    // A later thumbnail of the id lands on the same items.
    QPixmap green(128, 128);
    green.fill(Qt::green);
    view->materialUpdated(kRedPlastic, &green);
    EXPECT_EQ(listItem(kRedPlastic), item);
    EXPECT_EQ(item->icon().pixmap(128, 128).toImage().pixel(64, 64), qRgb(0, 255, 0));

    // A name the scene already uses is refused and reported; the items keep "Cherry".
    prompts.texts.push_back(QStringLiteral("Lacquer"));
    view->renameMaterial(kRedPlastic);
    EXPECT_EQ(item->text(), QStringLiteral("Cherry"));
    EXPECT_TRUE(prompts.log.last().contains(QStringLiteral("Could not save material name: Lacquer")))
        << prompts.log.join(QLatin1Char('\n')).toStdString();

    view->materialDeleted(kRedPlastic);
    EXPECT_EQ(listItem(kRedPlastic), nullptr);
    EXPECT_EQ(view->iconListWidget()->count(), 3);
    EXPECT_EQ(view->treeWidget()->topLevelItemCount(), 3);
}

TEST_F(ProjectMaterialViewTest, SelectionsMirrorAndSurviveARebuildByName)
{
    listItem(kSticker)->setSelected(true);
    EXPECT_TRUE(treeItem(kSticker)->isSelected());
    EXPECT_EQ(view->treeWidget()->selectedItems().size(), 1);
    // Clearing in the tree also has to clear the list, which the check that the sticker's list
    // item is no longer selected confirms.
    view->treeWidget()->clearSelection();
    treeItem(kLacquer)->setSelected(true);
    EXPECT_TRUE(listItem(kLacquer)->isSelected());
    EXPECT_FALSE(listItem(kSticker)->isSelected());

    view->refreshAll();
    settle();
    // Looked up again, because the items from before the refill may be gone.
    ASSERT_NE(listItem(kLacquer), nullptr);
    EXPECT_TRUE(listItem(kLacquer)->isSelected());
    EXPECT_TRUE(treeItem(kLacquer)->isSelected());
    EXPECT_EQ(view->iconListWidget()->selectedItems().size(), 1);
}

TEST_F(ProjectMaterialViewTest, AFillOverTheLimitWaitsForViewAll)
{
    // One less than the four materials in use, so the fill stops and offers the button in place of
    // the items.
    configuration.maxPromptInprojectMaterials = 3;
    model->sceneUpdated();
    model->inprojectRefresh();
    view->refreshAll();
    ASSERT_NE(view->viewAllMaterialsButton(), nullptr);
    EXPECT_EQ(view->viewAllMaterialsButton()->text(), QStringLiteral("View all 4 materials"));
    EXPECT_EQ(view->iconListWidget()->count(), 0);
    view->viewAllMaterialsButton()->click();
    settle();
    // The button exists only while a fill is waiting; after the click the view returns null for
    // it.
    EXPECT_EQ(view->viewAllMaterialsButton(), nullptr);
    EXPECT_EQ(view->iconListWidget()->count(), 4);
    EXPECT_EQ(view->treeWidget()->topLevelItemCount(), 4);
}

TEST_F(ProjectMaterialViewTest, TheMenuCopiesLinksAndSelectsParts)
{
    listItem(kSticker)->setSelected(true);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    // Choices are zero-based positions that count separators too: Edit is 0, Copy is 1, and Select
    // Parts with Material is 8, after the separators at 3, 6 and 7.
    prompts.menuChoices.push_back(1); // Edit, Copy, ...
    QCoreApplication::sendEvent(view.get(), &event);
    EXPECT_EQ(context->copiedMaterialId(), kSticker);
    EXPECT_TRUE(prompts.log.last().startsWith(QStringLiteral(
        "menu: Edit Material | Copy Material | Rename Material |  | Render Selected Thumbnail | "
        "Render All Thumbnails |  |  | Select Parts with Material |  | Save to Library")))
        << prompts.log.last().toStdString();

    // "Select Parts with Material": the part and the cube that wear the sticker base.
    prompts.menuChoices.push_back(8);
    QCoreApplication::sendEvent(view.get(), &event);
    // Collected in a set, since the order in which the parts were selected does not matter.
    std::set<int> selected;
    for (const VNode* node : selection.nodes())
        selected.insert(node->objectId);
    EXPECT_EQ(selected, (std::set<int>{kPart3, kCube}));

    // Two selected: "Link Materials" gives every user of the second the first one.
    listItem(kRedPlastic)->setSelected(true);
    // Which of the two ids comes first is left to the view. The checks below therefore compare
    // with ids.first() and not with a named material.
    const QList<int> ids = view->selectedMaterialIds();
    ASSERT_EQ(ids.size(), 2);
    prompts.menuChoices.push_back(4); // separator, two renders, separator, Link
    QCoreApplication::sendEvent(view.get(), &event);
    EXPECT_EQ(materialOf(kPart1), ids.first());
    EXPECT_EQ(materialOf(kPart3), ids.first());
    EXPECT_EQ(materialOf(kCube), ids.first());
}

TEST_F(ProjectMaterialViewTest, OnlyAPlainColourWithoutMapOrPaintShaderCanBeAnimated)
{
    EXPECT_TRUE(view->supportColorChangeAnimation(kRedPlastic));
    EXPECT_FALSE(view->supportColorChangeAnimation(kPrinted)) << "its colour comes from a map";
    for (const char* shader : {"pellamy_paint", "tvk_thinfilm"}) {
        materials->edit_material(kSticker, -1);
        ASSERT_TRUE(materials->set_shader(shader));
        materials->rebuild_composite();
        EXPECT_FALSE(view->supportColorChangeAnimation(kSticker)) << shader;
    }
    // Without a realtime API the answer is no, even for a material that qualified above. The
    // pointer is put back at once because the tear-down still follows.
    context->setRealtimeApi(nullptr);
    EXPECT_FALSE(view->supportColorChangeAnimation(kRedPlastic));
    context->setRealtimeApi(&api);
}

TEST_F(ProjectMaterialViewTest, AColourChangeAnimationShowsAsACheckedChildThatToggles)
{
    view->setListMode();
    view->addColorChangeAnimation(kRedPlastic);
    QTreeWidgetItem* material = treeItem(kRedPlastic);
    ASSERT_EQ(material->childCount(), 1);
    QTreeWidgetItem* entry = material->child(0);
    EXPECT_EQ(entry->text(0), QStringLiteral("Red Plastic color change"));
    EXPECT_EQ(entry->checkState(0), Qt::Checked);
    // 49 = 1 + 16 + 32, Qt's flags for selectable, user-checkable and enabled. Editing, dragging
    // and dropping are off for these entries.
    EXPECT_EQ(int(entry->flags()), 49);
    EXPECT_FALSE(entry->icon(0).isNull());
    // Child entries keep a node pointer in the role where material rows keep an integer id, so
    // code reading Qt::UserRole has to know which kind of row it has.
    auto* node = static_cast<VNode_animation*>(entry->data(0, Qt::UserRole).value<void*>());
    ASSERT_NE(node, nullptr);

    // The installer drives the file's colour of Red Plastic, "diffuse" 0.8 0.1 0.1.
    api.wait_for_commands();
    // Read after waiting for the API's commands, so that the installer just added can be found.
    // The edit stays allocated until free_installer_edit(), which follows the last read of its
    // entries.
    tvkInstaller_edit* edit = api.get_installer_edit(node->item);
    ASSERT_NE(edit, nullptr);
    const tvkShader_edit_parm* parameter = edit->entry("parameter");
    ASSERT_NE(parameter, nullptr);
    EXPECT_STREQ(*reinterpret_cast<char* const*>(parameter->value), "surface/diffuse");
    int materialId = -1;
    std::memcpy(&materialId, edit->entry("material_id")->value, sizeof materialId);
    EXPECT_EQ(materialId, kRedPlastic);
    // Start and end colour both equal the material's present colour, so a new animation changes
    // nothing until one of them is edited.
    for (const char* key : {"color1", "color2"}) {
        float colour[3];
        std::memcpy(colour, edit->entry(key)->value, sizeof colour);
        EXPECT_FLOAT_EQ(colour[0], 0.8f) << key;
        EXPECT_FLOAT_EQ(colour[1], 0.1f) << key;
        EXPECT_FLOAT_EQ(colour[2], 0.1f) << key;
    }
    api.free_installer_edit(edit);
    ASSERT_EQ(scene.material_color_animations().at(kRedPlastic).size(), 1u);
    EXPECT_EQ(undo.topType(), int(UndoAddAnimation));

    // Unchecking hides the animation with one "Node hide" step; checking shows it again.
    const int before = undo.count();
    // Setting the check state from code emits the tree's change signal just as a click would, and
    // that is what hides the node.
    entry->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(node->hidden);
    EXPECT_EQ(undo.count(), before + 1);
    EXPECT_EQ(undo.topType(), int(UndoNodeHide));
    entry->setCheckState(0, Qt::Checked);
    EXPECT_FALSE(node->hidden);
    EXPECT_EQ(undo.topType(), int(UndoNodeShow));

    // A hide from the timeline shows in the tree.
    node->hide(false, false);
    view->animationHidden(node, true);
    EXPECT_EQ(entry->checkState(0), Qt::Unchecked);
}

TEST_F(ProjectMaterialViewTest, EntriesFollowDeletionRebuildsAndTheTimelineSelection)
{
    view->setListMode();
    view->addColorChangeAnimation(kRedPlastic);
    ASSERT_EQ(treeItem(kRedPlastic)->childCount(), 1);
    // The node is kept across the rebuild because it belongs to the scene side; the tree entry
    // merely points to it, and is looked up afresh afterwards.
    auto* node =
        static_cast<VNode_animation*>(treeItem(kRedPlastic)->child(0)->data(0, Qt::UserRole).value<void*>());

    // A rebuild brings the entry back from the scene manager's list.
    view->refreshAll();
    settle();
    ASSERT_EQ(treeItem(kRedPlastic)->childCount(), 1);
    EXPECT_EQ(treeItem(kRedPlastic)->child(0)->text(0), QStringLiteral("Red Plastic color change"));

    // A second add of the same node only refreshes its entry.
    view->animationAdded(node);
    EXPECT_EQ(treeItem(kRedPlastic)->childCount(), 1);

    // Selected in the timeline: the entry is selected and its material opened.
    timeline.setSelectedAnimations({node});
    // Confirms that the timeline holds the selection before the view is told to read it.
    ASSERT_EQ(timeline.selectedAnimations(), QList<VNode_animation*>{node});
    view->timelineSelectionChanged();
    EXPECT_TRUE(treeItem(kRedPlastic)->child(0)->isSelected());
    EXPECT_TRUE(treeItem(kRedPlastic)->isExpanded());

    // Deleted: the entry stays, hidden.
    view->deleteAnimation(treeItem(kRedPlastic)->child(0));
    // Deleting marks the node and does not free it, so the pointer can still be read and passed on
    // below.
    EXPECT_TRUE(node->deleted);
    view->updateAnimations(kRedPlastic);
    ASSERT_EQ(treeItem(kRedPlastic)->childCount(), 1);
    EXPECT_TRUE(treeItem(kRedPlastic)->child(0)->isHidden());
    // This notification, unlike the deletion itself, removes the entry from the tree.
    view->animationDeleted(node);
    EXPECT_EQ(treeItem(kRedPlastic)->childCount(), 0);
}

} // namespace
