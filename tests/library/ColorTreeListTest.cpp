// The colour group tree and the colour list: filling, new groups, group moves and colour drops
// (payload bytes written here by hand), file drops, drag payloads, zoom limits and menus.
#include "ColorWidgetsTestSupport.h"
#include "VColorGroupTree.h"
#include "VColorListWidget.h"
#include "VFavoritesLibrary.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QDataStream>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QWheelEvent>

namespace
{

// Packs each pointer as eight big-endian bytes in the order given, which is the layout the colour
// payload uses. With the header, the address of the sending tree and a 32-bit count go first, as
// the tree's row moves expect: two dragged rows make 8 + 4 + 2 * 8 = 28 bytes.
QByteArray addresses(std::initializer_list<const void*> pointers, bool withHeader = false,
                     const void* tree = nullptr)
{
    Bytes bytes;
    auto u64 = [&bytes](const void* p) {
        // Widened to 64 bits before the split, so the shift by 32 is defined and the width stays
        // eight bytes even where pointers have four.
        const quint64 v = quint64(quintptr(p));
        bytes.u32(quint32(v >> 32)).u32(quint32(v));
    };
    if (withHeader) {
        u64(tree);
        bytes.u32(quint32(pointers.size()));
    }
    for (const void* p : pointers)
        u64(p);
    return bytes.data;
}

// The result has no parent and belongs to the caller, so the tests put it straight into a
// unique_ptr.
QMimeData* payload(const char* type, const QByteArray& bytes)
{
    auto* data = new QMimeData;
    data->setData(QLatin1String(type), bytes);
    return data;
}

// The tree is built by fill() and not in SetUp, so a test first makes the groups it wants to see
// as rows. As a member of the derived fixture it is destroyed before the context behind its
// library.
struct ColorTree : ColorLibraryFixture {
    std::unique_ptr<VColorGroupTree> tree;
    void fill()
    {
        tree = std::make_unique<VColorGroupTree>(library);
        tree->populate(true);
    }
    // Searches all levels for the exact name and gives the first hit, or null when there is none.
    // Names have to be unique within a test for the row to be certain.
    QTreeWidgetItem* item(const QString& name) const
    {
        return tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    }
    // The sender goes into the payload's header, while the drop itself is always reported as
    // coming from this tree. The two can therefore disagree, which is how a payload naming another
    // tree is tried.
    bool moveGroups(QTreeWidgetItem* target, std::initializer_list<const void*> dragged, const void* sender)
    {
        std::unique_ptr<QMimeData> data(
            payload(VColorGroupTree::moveMimeType, addresses(dragged, true, sender)));
        return tree->dropOnItem(target, data.get(), tree.get());
    }
};

} // namespace

TEST_F(ColorTree, TheSeparatorComesOnceBeforeTheFirstSharedGroupAndCannotBeSelected)
{
    // The first flag makes a group read-only and the third one shared, so A is a writable shared
    // group and B a read-only one.
    library->createGroup("Shared A")->setFlags(false, false, true);
    library->createGroup("Shared B")->setFlags(true, false, true);
    fill();
    // Four rows: the fixture's own group, the separator and the two shared groups. An assertion,
    // because the lines below dereference all four.
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    const QStringList texts = {tree->topLevelItem(0)->text(0), tree->topLevelItem(1)->text(0),
                               tree->topLevelItem(2)->text(0), tree->topLevelItem(3)->text(0)};
    EXPECT_EQ(texts, (QStringList{"Colors", "", "Shared A", "Shared B"}));
    EXPECT_EQ(tree->topLevelItem(1)->flags(), Qt::NoItemFlags);
    // The number is the sum of Qt's item flags: 1 selectable + 32 enabled = 33. The writable row
    // adds 2 editable, 4 drag and 8 drop, giving 47.
    EXPECT_EQ(int(tree->topLevelItem(3)->flags()), 33); // read-only: selectable, enabled
    EXPECT_EQ(int(tree->topLevelItem(2)->flags()), 47); // writable: also edit, drag, drop
    tree->populate(false);                              // the store dialog's tree leaves read-only groups out
    // Colors, the separator and Shared A remain. Filling again replaces the earlier rows,
    // otherwise the count would grow.
    EXPECT_EQ(tree->topLevelItemCount(), 3);
}

TEST_F(ColorTree, ANewTopGroupDifferingOnlyInCaseIsRefused)
{
    fill();
    // Neither a selected nor a current row may remain, so that no row can serve as the parent and
    // the new group goes to the top level.
    tree->clearSelection();
    tree->setCurrentItem(nullptr);
    // Two answers are queued because the first one clashes with "Colors" and the name is asked for
    // again.
    prompts.texts = {QStringLiteral("colors"), QStringLiteral("Fresh")};
    tree->onNewGroup();
    EXPECT_TRUE(
        prompts.log.contains("warning: New Group: Group colors already exists. Please choose another name."));
    EXPECT_TRUE(library->hasGroup("Fresh"));
    ASSERT_NE(item("Fresh"), nullptr);
    EXPECT_TRUE(item("Fresh")->isSelected());
}

TEST_F(ColorTree, SubgroupsMoveButNeverIntoThemselvesOrTheirDescendantsAndTopGroupsStay)
{
    VColorLibraryGroup* a = colors->addGroup("A");
    VColorLibraryGroup* child = a->addGroup("Child");
    VColorLibraryGroup* other = library->createGroup("Other");
    fill();
    // Onto its own descendant: accepted, nothing moves.
    EXPECT_TRUE(moveGroups(item("Child"), {item("A")}, tree.get()));
    // The drop above reports success although nothing moved, so the return value alone proves
    // nothing and the parent has to be checked as well.
    EXPECT_EQ(a->parentGroup(), colors);
    // Onto itself: refused.
    EXPECT_FALSE(moveGroups(item("A"), {item("A")}, tree.get()));
    // A top group never moves.
    EXPECT_TRUE(moveGroups(item("Child"), {item("Other")}, tree.get()));
    EXPECT_EQ(other->parentGroup(), nullptr);
    // A subgroup moves, in the tree and in the library.
    EXPECT_TRUE(moveGroups(item("Other"), {item("Child")}, tree.get()));
    EXPECT_EQ(child->parentGroup(), other);
    // The row is looked up afresh, so this checks where it hangs in the tree, apart from the
    // library's own parent link above.
    EXPECT_EQ(item("Child")->parent(), item("Other"));
    // A payload naming another tree, or rows that are not this tree's, is refused.
    VColorGroupTree stranger(library);
    EXPECT_FALSE(moveGroups(item("Colors"), {item("A")}, &stranger));
    // A valid address that is no row of the tree: the payload has to be matched against the known
    // rows before anything is done with it.
    int notAnItem = 0;
    EXPECT_FALSE(moveGroups(item("Colors"), {&notAnItem}, tree.get()));
    EXPECT_EQ(a->parentGroup(), colors);
}

TEST_F(ColorTree, ColoursFromAReadOnlyGroupAreCopiedFromAWritableOneMoved)
{
    VColorLibraryItem* red = colors->addColor("Red", VColor(1, 0, 0));
    VColorLibraryGroup* fixed = library->createGroup("Fixed");
    VColorLibraryItem* blue = fixed->addColor("Blue", VColor(0, 0, 1));
    VColorLibraryItem* grey = fixed->addColor("Grey", VColor(0.5f, 0.5f, 0.5f));
    // Set only after the colours have gone in, while the group was still writable.
    fixed->setFlags(true, false, false);
    VColorLibraryGroup* target = library->createGroup("Target");
    fill();
    QList<VColorLibraryItem*> copies;
    // The signal announces copies only: three colours land in the target, but two are reported.
    QObject::connect(tree.get(), &VColorGroupTree::newItem, [&copies](VColorLibraryItem* c) { copies << c; });
    QObject list; // the drag came from this process
    std::unique_ptr<QMimeData> data(payload(VColorGroupTree::colorsMimeType, addresses({red, blue, grey})));
    ASSERT_TRUE(tree->dropOnItem(item("Target"), data.get(), &list));
    EXPECT_EQ(colors->items().size(), 0);
    EXPECT_EQ(fixed->items().size(), 2);
    ASSERT_EQ(target->items().size(), 3);
    // The very same object, so a colour from a writable group changes its group and is not cloned.
    EXPECT_EQ(target->items().at(0), red);
    ASSERT_EQ(copies.size(), 2);
    // The announced objects are the ones now in the target, in payload order after the moved red.
    EXPECT_EQ(copies, (QList<VColorLibraryItem*>{target->items().at(1), target->items().at(2)}));
    EXPECT_EQ(target->items().at(1)->name(), "Blue");
    EXPECT_TRUE(item("Target")->isSelected());

    // Addresses that are no colour of the library, or data from another program: refused.
    int stray = 0;
    // One good address does not save the payload: a single unknown one refuses the whole drop, and
    // red stays where it is, as checked below.
    std::unique_ptr<QMimeData> bad(payload(VColorGroupTree::colorsMimeType, addresses({red, &stray})));
    EXPECT_FALSE(tree->dropOnItem(item("Colors"), bad.get(), &list));
    // The same kind of payload with a valid address, but Qt gives a null source for drags from
    // another program, where an address would mean nothing in this process.
    std::unique_ptr<QMimeData> foreign(payload(VColorGroupTree::colorsMimeType, addresses({red})));
    EXPECT_FALSE(tree->dropOnItem(item("Colors"), foreign.get(), nullptr));
    EXPECT_EQ(red->group(), target);
    // Nothing lands on a read-only group's row or beside the rows.
    EXPECT_FALSE(tree->dropOnItem(nullptr, data.get(), &list));
}

TEST_F(ColorTree, DroppedColourFilesAreHandedOnForImport)
{
    fill();
    QList<QPair<QString, VColorLibraryGroup*>> imports;
    QObject::connect(
        tree.get(), &VColorGroupTree::importFile,
        [&imports](const QString& path, VColorLibraryGroup* g) { imports << qMakePair(path, g); });
    QMimeData data;
    // The suffix is compared without regard to case, so A.VCP passes. b.txt has the wrong suffix,
    // and d.vcp is no local file. The files need not exist, as only their paths are handed on.
    data.setUrls({QUrl::fromLocalFile("/tmp/A.VCP"), QUrl::fromLocalFile("/tmp/b.txt"),
                  QUrl::fromLocalFile("/tmp/c.csv"), QUrl("http://host/d.vcp")});
    // One usable file is enough for the drop to be accepted, and the unsuitable ones are passed
    // over. No source widget is needed here, unlike for colour addresses.
    EXPECT_TRUE(tree->dropOnItem(item("Colors"), &data, nullptr));
    ASSERT_EQ(imports.size(), 2);
    EXPECT_EQ(imports.at(0), qMakePair(QStringLiteral("/tmp/A.VCP"), colors));
    EXPECT_EQ(imports.at(1), qMakePair(QStringLiteral("/tmp/c.csv"), colors));
    QMimeData none;
    none.setUrls({QUrl::fromLocalFile("/tmp/b.txt")});
    EXPECT_FALSE(tree->dropOnItem(item("Colors"), &none, nullptr));
}

namespace
{

// Drop events outside a running drag are not delivered: the handler is called directly.
struct DropList : VColorListWidget {
    using VColorListWidget::dropEvent;
    using VColorListWidget::VColorListWidget;
};

// The list is constructed before SetUp runs, so it receives the context before init has been
// called on it. It is also destroyed before the context.
struct ColorList : ColorLibraryFixture {
    DropList list{context.get()};
    // Adds an entry by hand, with the colour's address in the user role as a void pointer, from
    // which the list gets back to the colour. The list owns the entry once it is added.
    QListWidgetItem* entry(VColorLibraryItem* color)
    {
        auto* e = new QListWidgetItem(color->name());
        e->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(color)));
        list.addItem(e);
        return e;
    }
    QString menuFor(const QList<QListWidgetItem*>& selected)
    {
        list.clearSelection();
        for (QListWidgetItem* e : selected)
            e->setSelected(true);
        // The position lies outside the viewport and so on no entry, which leaves the selection
        // alone to decide what the menu offers.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(-50, -50), QPoint(0, 0));
        QApplication::sendEvent(list.viewport(), &event);
        return prompts.log.value(prompts.log.size() - 1);
    }
};

} // namespace

TEST_F(ColorList, OneEntryDragsBothPayloadsSeveralOnlyTheMultiPayloadLockedNone)
{
    VColorLibraryItem* red = colors->addColor("Red", VColor(1, 0, 0));
    VColorLibraryItem* mint = colors->addColor("Mint", VColor(0.5f, 1, 0.75f));
    VColorLibraryGroup* locked = library->createGroup("Locked");
    VColorLibraryItem* ink = locked->addColor("Ink", VColor(0, 0, 0));
    VColorLibraryItem* paper = locked->addColor("Paper", VColor(1, 1, 1));
    locked->setFlags(true, true, false);
    QListWidgetItem *r = entry(red), *m = entry(mint), *i = entry(ink), *p = entry(paper);

    std::unique_ptr<QMimeData> one(list.mimeData({r}));
    // Three floats, then the name with its length in bytes: 12 + 4 + 6 = 22 bytes for "Red".
    EXPECT_EQ(one->data("vistrel/vcolor"), Bytes().f32(1).f32(0).f32(0).text("Red").data);
    EXPECT_EQ(one->data("vistrel/multivcolor"), addresses({red}));

    std::unique_ptr<QMimeData> several(list.mimeData({m, i, r}));
    EXPECT_FALSE(several->hasFormat("vistrel/vcolor"));
    // Ink is left out because its group is locked, and the others keep the order they were passed
    // in. There is no header, unlike in the tree's row moves.
    EXPECT_EQ(several->data("vistrel/multivcolor"), addresses({mint, red}));

    std::unique_ptr<QMimeData> lockedOnly(list.mimeData({i, p}));
    // With two entries there is no single-colour payload, and locked colours never enter the other
    // one, so nothing is left to drag.
    EXPECT_TRUE(lockedOnly->formats().isEmpty());
    std::unique_ptr<QMimeData> lockedOne(list.mimeData({i}));
    // A lone locked colour still gives its values and name, so it can be copied, but not its
    // address.
    EXPECT_TRUE(lockedOne->hasFormat("vistrel/vcolor"));
    EXPECT_FALSE(lockedOne->hasFormat("vistrel/multivcolor"));
    EXPECT_EQ(list.mimeData({}), nullptr);
}

TEST_F(ColorList, TheDragImageStepAndTheZoomLimits)
{
    // The step is 20 / n in whole numbers, where n is one less than the number of colours and
    // stops at 24.
    EXPECT_EQ(VColorListWidget::dragImageStep(30), 0); // n = 24, 20 / 24
    EXPECT_EQ(VColorListWidget::dragImageStep(3), 10); // n = 2
    EXPECT_EQ(VColorListWidget::dragImageStep(6), 4);  // n = 5

    QList<int> sizes;
    QObject::connect(&list, &VColorListWidget::iconSizeUpdated, [&sizes](int size) { sizes << size; });
    struct Case {
        int start;
        int wheel; // 0: a key instead
        int key;
        int expected;
    };
    // Wheel rows add wheel / 16 to the start size and keep the result within 32 to 128: 120 + 150
    // is cut to 128, and 40 - 150 is raised to 32. The last row starts below the lower limit and
    // is lifted onto it.
    const Case cases[] = {
        {64, 240, 0, 79}, // 240 / 16 = 15
        {120, 2400, 0, 128},
        {40, -2400, 0, 32},
        {64, -8, 0, 64}, // -8 / 16 truncates to 0
        {124, 0, Qt::Key_Plus, 128},
        {36, 0, Qt::Key_Minus, 32},
        {16, 0, Qt::Key_Plus, 32},
    };
    for (const Case& c : cases) {
        list.setIconSize(QSize(c.start, c.start));
        if (c.wheel) {
            // Scroll areas get wheel events through their viewport, but key events on the widget
            // itself, hence the different receivers. Both carry Ctrl.
            QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, c.wheel), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list.viewport(), &wheel);
        } else {
            QKeyEvent key(QEvent::KeyPress, c.key, Qt::ControlModifier);
            QApplication::sendEvent(&list, &key);
        }
        // The size is announced even when it did not change, as in the row with -8. Taking the
        // value out keeps it from standing in for a later row's missing signal.
        ASSERT_FALSE(sizes.isEmpty()) << c.start << " " << c.wheel;
        EXPECT_EQ(sizes.takeLast(), c.expected) << c.start << " " << c.wheel;
    }
}

TEST_F(ColorList, TheContextMenuOffersWhatTheEntriesAllow)
{
    VColorLibraryItem* red = colors->addColor("Red", VColor(1, 0, 0));
    VColorLibraryItem* mint = colors->addColor("Mint", VColor(0, 1, 0));
    VColorLibraryGroup* fixed = library->createGroup("Fixed");
    VColorLibraryItem* ink = fixed->addColor("Ink", VColor(0, 0, 0));
    fixed->setFlags(true, false, false);
    QListWidgetItem *r = entry(red), *m = entry(mint), *i = entry(ink);

    EXPECT_EQ(menuFor({}), "menu: Add Color");
    // The read-only group leaves only the favourites. An entry without text shows as an empty
    // place between the bars.
    EXPECT_EQ(menuFor({i}), "menu: Add to Favorite | ");
    EXPECT_EQ(menuFor({r}), "menu: Add to Favorite |  | Rename | Edit Color | Remove | Add Color");
    // Renaming and editing need exactly one colour, so they vanish with two selected, while
    // removing stays.
    EXPECT_EQ(menuFor({r, m}), "menu: Add to Favorite |  | Remove | Add Color");

    QList<QList<QListWidgetItem*>> removals;
    QObject::connect(&list, &VColorListWidget::removeItems,
                     [&removals](const QList<QListWidgetItem*>& entries) { removals << entries; });
    // Counted from 0 in the menu for two colours: Add to Favorite, the entry without text, Remove.
    prompts.menuChoices = {2}; // Remove
    menuFor({r, m});
    ASSERT_EQ(removals.size(), 1);
    // Both entries come in one signal, not in one signal each.
    EXPECT_EQ(removals.at(0).size(), 2);
}

// "Add to Favorite" › "Add to new Favorite" gathers the chosen colours in a new group file, a
// name another group has in other letters is asked again, and the group's own entry adds more.
TEST_F(ColorList, ChosenColoursGatherInAFavouriteGroup)
{
    struct SubmenuPrompts : VScriptedPromptService {
        QString entry;
        // Looks one level down, in the submenus, for the text set in entry. The action is
        // triggered before it is returned, as QMenu::exec does, so handlers connected to it run
        // too. Null stands for a menu closed without a choice.
        QAction* execMenu(QMenu* menu, const QPoint&) override
        {
            for (QAction* action : menu->actions())
                if (action->menu())
                    for (QAction* inner : action->menu()->actions())
                        if (inner->text() == entry) {
                            inner->trigger();
                            return inner;
                        }
            return nullptr;
        }
    } answers;
    // Declared after answers and so destroyed before it, which keeps the guard from outliving the
    // service it points to.
    const VPromptServiceGuard submenus(&answers);
    ASSERT_NE(context->favoritesLibrary()->addFavorite("Blues", false), nullptr);
    VColorLibraryItem* red = colors->addColor("Red", VColor(1, 0, 0));
    VColorLibraryItem* rose = colors->addColor("Rose", VColor(1, 0.5f, 0.5f));
    VColorLibraryItem* mint = colors->addColor("Mint", VColor(0, 1, 0));

    answers.entry = "Add to new Favorite";
    // "BLUES" clashes with the existing "Blues" and brings the warning, then "Reds" is taken at
    // the second question.
    answers.texts = {QString("BLUES"), QString("Reds")};
    menuFor({entry(red), entry(rose)});
    EXPECT_EQ(answers.log, (QStringList{"text: Add Favorite: New favorite name",
                                        "warning: Add Favorite: The favorite BLUES already exists. Please "
                                        "choose another name.",
                                        "text: Add Favorite: New favorite name"}));
    QFile reds(favoritesFolder.filePath("Reds.xml"));
    ASSERT_TRUE(reds.open(QIODevice::ReadOnly));
    const QByteArray written = reds.readAll();
    // The group file names its colours by path, so the paths of the two selected ones must appear
    // and that of mint must not.
    EXPECT_TRUE(written.contains(red->path().toUtf8())) << written.constData();
    EXPECT_TRUE(written.contains(rose->path().toUtf8())) << written.constData();
    EXPECT_FALSE(written.contains(mint->path().toUtf8())) << written.constData();

    answers.entry = "Blues";
    // The earlier entries are still in the list, but menuFor clears the selection first, so only
    // mint is added.
    menuFor({entry(mint)});
    QFile blues(favoritesFolder.filePath("Blues.xml"));
    ASSERT_TRUE(blues.open(QIODevice::ReadOnly));
    EXPECT_TRUE(blues.readAll().contains(mint->path().toUtf8()));
}

TEST_F(ColorList, OwnDragsAreRefusedAndDroppedColoursAnnounced)
{
    QList<VColor> drops;
    QObject::connect(&list, &VColorListWidget::dropColor, [&drops](const VColor& c) { drops << c; });
    QMimeData single;
    // The same layout a drag of one entry produces. The three values are exact in binary, so they
    // can be compared for equality after the trip through bytes.
    single.setData("vistrel/vcolor", Bytes().f32(0.25f).f32(0.5f).f32(1).text("Sky").data);
    QDropEvent dropSingle(QPointF(5, 5), Qt::CopyAction, &single, Qt::LeftButton, Qt::NoModifier);
    list.dropEvent(&dropSingle);
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops.at(0), VColor(0.25f, 0.5f, 1));

    QMimeData own;
    own.setData("vistrel/vcolor", single.data("vistrel/vcolor"));
    // The single-colour data beside it is valid, so it is the presence of this second format that
    // marks the drag as the list's own and has it ignored.
    own.setData("vistrel/multivcolor", QByteArray(8, '\0'));
    QDropEvent dropOwn(QPointF(5, 5), Qt::CopyAction, &own, Qt::LeftButton, Qt::NoModifier);
    list.dropEvent(&dropOwn);
    EXPECT_EQ(drops.size(), 1);

    QMimeData standard;
    // Qt's standard colour data, as other programs offer it, is accepted as well: 255 arrives as 1
    // and 0 as 0.
    standard.setColorData(QColor(255, 0, 0));
    QDropEvent dropStandard(QPointF(5, 5), Qt::CopyAction, &standard, Qt::LeftButton, Qt::NoModifier);
    list.dropEvent(&dropStandard);
    ASSERT_EQ(drops.size(), 2);
    EXPECT_EQ(drops.at(1), VColor(1, 0, 0));
}
