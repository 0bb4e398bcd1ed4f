/*
 * Checks the icon list, its item delegate and the plain drop list by sending events to their
 * viewports and reading the signals, geometry or pixels that follow. Drag contents are read from
 * the mime data the list builds, so no drag has to be started. A small subclass supplies the two
 * drag formats and can refuse to encode. Tests that depend on layout show the list first and then
 * poll, because the view lays its items out later from the event loop.
 */
#include "VIconListItemDelegate.h"
#include "VIconListWidget.h"
#include "VListWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDataStream>
#include <QHelpEvent>
#include <QIcon>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace
{

// Fixes the format for one item and the format for several, and overrides the encoding hook so
// that a test can make it return nothing. With refuse off, the base class's own encoding is what
// gets tested.
class NamedList : public VIconListWidget
{
  public:
    NamedList() : VIconListWidget(nullptr, "vistrel/material", "vistrel/multimaterial") {}
    bool refuse = false;
    QByteArray dragData(const QList<QListWidgetItem*>& items) override
    {
        return refuse ? QByteArray() : VIconListWidget::dragData(items);
    }
};

// Reads strings until the bytes run out, so the result also shows how many names were written and
// in what order. The stream version has to match the writer's.
QStringList readNames(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_8);
    QStringList names;
    while (!in.atEnd()) {
        QString name;
        in >> name;
        names << name;
    }
    return names;
}

// The delta goes into the angle delta, where 120 is one notch of an ordinary wheel; the pixel
// delta stays null. The event goes straight to the viewport, the widget that gets wheel events in
// a scroll area.
void sendWheel(QWidget* viewport, int delta, Qt::KeyboardModifiers modifiers)
{
    const QPointF at(10, 10);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}

} // namespace

// One item travels under the first format and several under the second, and the other format is
// absent, so a target can tell them apart by format alone. The caller owns the returned mime data,
// hence the unique_ptr. Null means there is nothing to drag, both for an empty selection and for
// an empty encoding.
TEST(IconList, DragCarriesTheBytesUnderOneOfTwoFormats)
{
    NamedList list;
    auto* chrome = new QListWidgetItem("Chrome", &list);
    auto* glass = new QListWidgetItem("Glass", &list);

    std::unique_ptr<QMimeData> one(list.buildMimeData({chrome}));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->formats(), QStringList{"vistrel/material"});
    EXPECT_EQ(readNames(one->data("vistrel/material")), QStringList{"Chrome"});

    std::unique_ptr<QMimeData> two(list.buildMimeData({chrome, glass}));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->formats(), QStringList{"vistrel/multimaterial"});
    EXPECT_EQ(readNames(two->data("vistrel/multimaterial")), QStringList({"Chrome", "Glass"}));

    EXPECT_EQ(list.buildMimeData({}), nullptr);
    list.refuse = true; // an item-encoding that has nothing to say means no drag
    EXPECT_EQ(list.buildMimeData({chrome}), nullptr);
}

// Qt switches dragging and drops off whenever the view mode changes or items are made static;
// the list keeps what it was set to through every mode change.
TEST(IconList, ModeChangesKeepDraggingAndTheOwnersDrops)
{
    for (const bool ownerDrops : {false, true}) {
        NamedList list;
        if (ownerDrops) {
            list.setAcceptDrops(true);
            // The viewport is a widget of its own with its own acceptDrops flag, so both flags are
            // set here and both are checked after each step.
            list.viewport()->setAcceptDrops(true);
        }
        EXPECT_TRUE(list.dragEnabled()) << "after construction";
        // Icon mode is set twice in a row, so that setting the mode already in use is covered as
        // well as a real change.
        const std::pair<const char*, void (VIconListWidget::*)()> steps[] = {
            {"list mode", &VIconListWidget::setListMode},
            {"icon mode", &VIconListWidget::setIconMode},
            {"icon mode again", &VIconListWidget::setIconMode},
            {"list mode again", &VIconListWidget::setListMode}};
        for (const auto& [name, step] : steps) {
            (list.*step)();
            EXPECT_TRUE(list.dragEnabled()) << name;
            EXPECT_EQ(list.acceptDrops(), ownerDrops) << name;
            EXPECT_EQ(list.viewport()->acceptDrops(), ownerDrops) << name;
            EXPECT_EQ(list.movement(), QListView::Static) << name;
        }
    }
}

// Thumbnails often arrive after the items are shown (rendered later): the items that grow with
// them, and with a larger icon size, are laid out anew, side by side without overlapping.
TEST(IconList, ItemsGivenTheirIconsLateAreLaidOutSideBySide)
{
    NamedList list;
    list.resize(600, 300);
    list.setIconSize(QSize(64, 64));
    QList<QListWidgetItem*> items;
    for (const char* name : {"Ground", "Red Plastic", "Steel"})
        items << new QListWidgetItem(QString::fromLatin1(name), &list);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Compares each pair of items once. Rectangles that merely touch do not intersect, so tightly
    // packed items pass.
    const auto overlapping = [&] {
        for (int i = 0; i < items.size(); ++i)
            for (int j = i + 1; j < items.size(); ++j)
                if (list.visualItemRect(items[i]).intersects(list.visualItemRect(items[j])))
                    return true;
        return false;
    };
    // Tells whether the layout has taken in the icons. Without it the wait below could end at once
    // on the old layout of text-only items, which does not overlap either.
    const auto atLeast = [&](int side) {
        for (QListWidgetItem* item : items)
            if (list.visualItemRect(item).width() < side)
                return false;
        return true;
    };
    ASSERT_FALSE(overlapping()) << "the text-only items";

    // Larger than both icon sizes used here, because QIcon scales a pixmap down but not up: a
    // 64-pixel image would not fill the later 96-pixel size.
    QPixmap ball(128, 128);
    ball.fill(Qt::red);
    for (QListWidgetItem* item : items)
        item->setIcon(QIcon(ball));
    EXPECT_TRUE(QTest::qWaitFor([&] { return atLeast(64) && !overlapping(); }));

    list.setIconSize(QSize(96, 96));
    EXPECT_TRUE(QTest::qWaitFor([&] { return atLeast(96) && !overlapping(); }));
}

// With Control held, the delta is passed on with its sign and the owner decides on the new size.
// The third event has no modifier and must add no signal, so the count stays at two.
TEST(IconList, ControlWheelAsksForAResizeAndPlainWheelScrolls)
{
    NamedList list;
    QSignalSpy resize(&list, qOverload<int>(&VIconListWidget::resize));
    sendWheel(list.viewport(), 120, Qt::ControlModifier);
    sendWheel(list.viewport(), -240, Qt::ControlModifier);
    sendWheel(list.viewport(), 120, Qt::NoModifier);
    ASSERT_EQ(resize.count(), 2);
    EXPECT_EQ(resize.at(0).at(0).toInt(), 120);
    EXPECT_EQ(resize.at(1).at(0).toInt(), -240);
}

TEST(IconList, ToolTipsCopyAndRenameAreTheListsSignals)
{
    NamedList list;
    list.setListMode();
    EXPECT_TRUE(list.isListMode());
    auto* chrome = new QListWidgetItem("Chrome", &list);
    // List items are not editable by default, and without this flag F2 would open no editor in
    // either rename check below.
    chrome->setFlags(chrome->flags() | Qt::ItemIsEditable);
    list.resize(200, 200);
    list.show();
    QSignalSpy shown(&list, &VIconListWidget::showToolTip), hidden(&list, &VIconListWidget::hideToolTip),
        copied(&list, &VIconListWidget::copyItem);

    const QPoint onItem = list.visualItemRect(chrome).center();
    QHelpEvent overItem(QEvent::ToolTip, onItem, list.viewport()->mapToGlobal(onItem));
    QApplication::sendEvent(list.viewport(), &overItem);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).value<QListWidgetItem*>(), chrome);
    // The list holds a single row at the top, so this point near the bottom of the 200 x 200 list
    // is over no item, and the list asks for the tip to be hidden.
    QHelpEvent overNothing(QEvent::ToolTip, QPoint(150, 190), list.viewport()->mapToGlobal(QPoint(150, 190)));
    QApplication::sendEvent(list.viewport(), &overNothing);
    EXPECT_EQ(hidden.count(), 1);

    // Copying and renaming both act on the current item, so one has to be set before the keys are
    // sent.
    list.setCurrentItem(chrome);
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(copied.count(), 1);

    list.setEditTriggers(QAbstractItemView::NoEditTriggers); // as the library pages do
    QTest::keyClick(&list, Qt::Key_F2);
    // The editor opened by a rename is a QLineEdit child of the list, so finding one or none tells
    // whether renaming started.
    EXPECT_EQ(list.findChild<QLineEdit*>(), nullptr); // renaming in place is off
    list.setInPlaceRename(true);
    QTest::keyClick(&list, Qt::Key_F2);
    EXPECT_NE(list.findChild<QLineEdit*>(), nullptr);

    // Hiding the list must also take down a tip that may still be open, hence the second
    // hideToolTip.
    list.hide();
    EXPECT_EQ(hidden.count(), 2);
}

TEST(IconList, DelegateWorksForAPlainListAndAMaskedIconList)
{
    QListWidget plain;
    auto* delegate = new VIconListItemDelegate(&plain);
    plain.setItemDelegate(delegate);
    auto* item = new QListWidgetItem("Favourite", &plain);
    QStyleOptionViewItem option;
    option.widget = &plain;
    // The test calls createEditor() itself, so it also has to delete the editor. Being declared
    // after the list, the editor goes first, while its parent viewport still exists.
    std::unique_ptr<QWidget> editor(
        delegate->createEditor(plain.viewport(), option, plain.indexFromItem(item)));
    EXPECT_NE(qobject_cast<QLineEdit*>(editor.get()), nullptr);

    // The material mask cuts the icons: an empty mask hides the whole red icon, a full one
    // lets all of it show.
    const auto redPixels = [](bool showAll) {
        NamedList masked;
        QPixmap ball(32, 32);
        ball.fill(Qt::red);
        new QListWidgetItem(QIcon(ball), "Red", &masked);
        QBitmap mask(8, 8);
        mask.fill(showAll ? Qt::color1 : Qt::color0);
        masked.setMaterialMask(mask);
        masked.resize(200, 200);
        const QImage drawn = masked.grab().toImage(); // paints through the masking path
        int red = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                red += drawn.pixelColor(x, y) == QColor(Qt::red);
        return red;
    };
    EXPECT_EQ(redPixels(false), 0);
    // A 32 x 32 icon has about a thousand pixels, so 100 leaves room for edges and scaling, yet it
    // is more than the 64 pixels of the 8 x 8 mask: the mask has to be stretched over the icon,
    // not laid on it at its own size.
    EXPECT_GT(redPixels(true), 100);
}

// The enter event comes first, as in a real drag, where a refused enter means no drop follows.
// Comparing addresses shows that the owner is handed the very mime data of the event; in a real
// drop that object belongs to the drag, so a receiver should read it during the signal and not
// keep the pointer.
TEST(DropList, HandsAnyDropToItsOwner)
{
    VListWidget list;
    list.resize(100, 100);
    list.show();
    const QMimeData* seen = nullptr;
    QObject::connect(&list, &VListWidget::gotDropData, [&](const QMimeData* data) { seen = data; });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/label.png")});

    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &drop);
    EXPECT_EQ(seen, &data);
    EXPECT_TRUE(drop.isAccepted());
}
