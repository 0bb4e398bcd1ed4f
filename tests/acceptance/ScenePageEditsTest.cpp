// The scene tree's edits with real input over the showroom sample: the knob deleted from its
// row's menu (the question answered with a click) leaves the realtime view and Edit › Undo
// brings it back; the pattern tool, opened from the model's menu, makes numbered copies of the
// model from a count typed into its dialog, which the tree shows and the saved scene holds. Over
// box.bip: a row selected with a click keeps showing its tick. Over the showroom again: a part
// clicked in the view is the one a name typed into the properties renames.
#include "Driver.h"
#include "RoadSupport.h"

#include <optional>

#include <gtest/gtest.h>

namespace
{

class ScenePageEdits : public ::testing::Test
{
  protected:
    // The showroom (a speaker whose knob alone is red), the project window open on its scene
    // tree; ready once the view keeps its size and shows the red knob.
    void startOnTheShowroom()
    {
        scene = driver.copyTestData(QStringLiteral("../../samples/showroom.bip"));
        driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
        ASSERT_TRUE(driver.start({scene}));
        ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
        ASSERT_TRUE(driver.placeMainWindow());
        ASSERT_TRUE(
            driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
        ASSERT_TRUE(driver.item(sceneTree(), QStringLiteral("Studio")));
        int steady = 0;
        ASSERT_TRUE(Driver::waitUntil(
            [&] {
                const std::optional<Shown> view =
                    driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
                const QRect now = view ? view->shown : QRect();
                redAtStart = now.isEmpty() ? 0 : pixelsOf(driver.grab(now), Hue::Red);
                steady = now == viewRect && redAtStart > 20 ? steady + 1 : 0;
                viewRect = now;
                return steady >= 3;
            },
            Driver::kRenderWaitMs))
            << "the view shows the red knob and keeps its size";
    }

    // Opens the rows above `name` with clicks on their expanders until its row shows.
    std::optional<Entry> showRow(const QString& name)
    {
        Driver::waitUntil([&] {
            if (driver.item(sceneTree(), name, 0))
                return true;
            for (const Entry& row : driver.items(sceneTree()))
                if (row.expandable && !row.expanded) {
                    driver.screen().click(row.expander.center());
                    break;
                }
            return false;
        });
        return driver.item(sceneTree(), name);
    }

    // A click on the row, then a right click on it: its menu, open.
    bool openMenuOf(const QString& name)
    {
        const std::optional<Entry> row = showRow(name);
        if (!row)
            return false;
        driver.screen().click(row->rect.center());
        driver.screen().click(row->rect.center(), 3);
        return Driver::waitUntil(
            [&] { return !driver.windows().value(QLatin1String("activePopup")).toObject().isEmpty(); });
    }

    int redShown() { return pixelsOf(driver.grab(viewRect), Hue::Red); }

    QStringList rowTexts()
    {
        QStringList texts;
        for (const Entry& row : driver.items(sceneTree()))
            texts << row.text;
        return texts;
    }

    Driver driver;
    QString scene;
    QRect viewRect;
    int redAtStart = 0;
};

} // namespace

TEST_F(ScenePageEdits, TheKnobDeletedFromItsMenuLeavesTheViewAndEditUndoBringsItBack)
{
    startOnTheShowroom();
    ASSERT_TRUE(openMenuOf(QStringLiteral("Knob")));
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Delete")}));
    // The question, answered as a user does.
    EXPECT_TRUE(driver.widget(Find::withText(QStringLiteral("QLabel"),
                                             QStringLiteral("Are you sure you want to delete the part?"))))
        << "the program asks before it deletes";
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Yes")));
    EXPECT_TRUE(Driver::waitUntil([&] { return !rowTexts().contains(QStringLiteral("Knob")); }))
        << "the knob's row goes";
    EXPECT_TRUE(Driver::waitUntil([&] { return redShown() == 0; }, Driver::kRenderWaitMs))
        << "the view still shows " << redShown() << " red pixels of " << redAtStart;
    driver.keepGrab(QStringLiteral("knob-deleted.png"), viewRect);

    const std::optional<QString> undone = chooseUndo(driver);
    ASSERT_TRUE(undone);
    EXPECT_TRUE(Driver::waitUntil([&] { return rowTexts().contains(QStringLiteral("Knob")); }))
        << "the knob's row comes back with " << undone->toStdString();
    EXPECT_TRUE(Driver::waitUntil([&] { return redShown() > redAtStart / 2; }, Driver::kRenderWaitMs))
        << "the view shows " << redShown() << " red pixels, " << redAtStart << " before the delete";
}

// The properties follow a click in the view: with the speaker's row chosen in the tree, a click
// on the red knob in the view shows the knob's name in the properties, and a name typed there
// renames the knob, not the speaker.
TEST_F(ScenePageEdits, APartClickedInTheViewIsTheOneATypedNameRenames)
{
    startOnTheShowroom();
    const auto nameShown = [&] {
        const std::optional<Shown> field = driver.widget(Find::named(QStringLiteral("ObjectName")), 0);
        return field ? field->text : QString();
    };
    ASSERT_TRUE(showRow(QStringLiteral("Speaker")));
    ASSERT_TRUE(driver.selectItem(sceneTree(), QStringLiteral("Speaker")));
    ASSERT_TRUE(Driver::waitUntil([&] { return nameShown() == QLatin1String("Speaker"); }))
        << "the properties show the speaker, not " << nameShown().toStdString();

    // A click on the knob, where the view shows it red.
    const std::optional<QPoint> knob = middleOf(driver.grab(viewRect), Hue::Red);
    ASSERT_TRUE(knob) << "the view shows the red knob";
    driver.screen().click(viewRect.topLeft() + *knob);
    EXPECT_TRUE(Driver::waitUntil([&] {
        const std::optional<Entry> row = driver.item(sceneTree(), QStringLiteral("Knob"), 0);
        return row && row->selected;
    })) << "the tree selects the knob";
    ASSERT_TRUE(Driver::waitUntil([&] { return nameShown() == QLatin1String("Knob"); }))
        << "the properties show the knob, not " << nameShown().toStdString();

    // A new name typed into the properties' name field.
    const std::optional<Shown> field = driver.widget(Find::named(QStringLiteral("ObjectName")));
    ASSERT_TRUE(field);
    driver.screen().click(field->shown.center());
    ASSERT_TRUE(Driver::waitUntil([&] {
        const std::optional<Shown> now = driver.widget(Find::named(QStringLiteral("ObjectName")), 0);
        return now && now->focus;
    })) << "a click gives the name field the keys";
    driver.screen().key(QStringLiteral("ctrl+a"));
    driver.screen().type(QStringLiteral("Dial"));
    driver.screen().key(QStringLiteral("Return"));
    EXPECT_TRUE(Driver::waitUntil([&] {
        const QStringList rows = rowTexts();
        return rows.contains(QStringLiteral("Dial")) && !rows.contains(QStringLiteral("Knob"));
    })) << "the knob's row takes the name: "
        << rowTexts().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(rowTexts().contains(QStringLiteral("Speaker"))) << "the speaker keeps its name";
}

TEST_F(ScenePageEdits, APatternOfThreeTypedIntoThePatternToolIsSavedWithItsNumberedCopies)
{
    startOnTheShowroom();
    ASSERT_TRUE(openMenuOf(QStringLiteral("Studio")));
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Pattern")}));

    // The count along X: the top number field of the tool's dialog.
    const auto countX = [&]() -> std::optional<Shown> {
        std::optional<Shown> top;
        for (const Shown& field : driver.widgets(Find::ofClass(QStringLiteral("QLineEdit"))))
            if (field.json.value(QLatin1String("windowClass")).toString() ==
                    QLatin1String("VPatternToolDialog") &&
                !field.shown.isEmpty() && (!top || field.shown.top() < top->shown.top()))
                top = field;
        return top;
    };
    std::optional<Shown> field;
    ASSERT_TRUE(Driver::waitUntil([&] { return (field = countX()).has_value(); }))
        << "the pattern tool shows its counts";
    EXPECT_EQ(field->text, QStringLiteral("1"));
    // The click makes the tool the active window: the keys go there once it is.
    driver.screen().click(field->shown.center());
    ASSERT_TRUE(Driver::waitUntil([&] {
        const std::optional<Shown> now = countX();
        return now && now->focus;
    })) << "a click gives the count field the keys";
    driver.screen().key(QStringLiteral("ctrl+a"));
    driver.screen().type(QStringLiteral("3"));
    driver.screen().key(QStringLiteral("Return"));

    // The model stays and two numbered copies join it in the tree.
    const auto copies = [&] {
        QStringList found;
        for (const QString& text : rowTexts())
            if (text.startsWith(QLatin1String("Studio #")))
                found << text;
        found.sort();
        return found;
    };
    EXPECT_TRUE(Driver::waitUntil([&] {
        return copies() == QStringList{"Studio #0", "Studio #1"};
    })) << "the tree shows "
        << rowTexts().join(QLatin1Char(',')).toStdString();
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Ok"), QStringLiteral("VPatternToolDialog")));
    ASSERT_TRUE(Driver::waitUntil([&] { return !countX().has_value(); })) << "Ok closes the tool";

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Save")}));
    // The scene writer escapes '#' in names as "\x23".
    QByteArray text;
    EXPECT_TRUE(Driver::waitUntil([&] {
        text = readAll(scene);
        return text.contains("group \"Studio \\x230\"") && text.contains("group \"Studio \\x231\"");
    })) << "the saved scene holds both copies";
    EXPECT_FALSE(text.contains("group \"Studio \\x232\"")) << "and no third";
    EXPECT_TRUE(text.contains("group \"Studio\"")) << "and the model itself";
}

namespace
{

// The dark pixels of a tick box's grab that are no part of a straight line across it (the box's
// frame): the tick's.
int tickPixels(const QImage& box)
{
    const auto dark = [&](int x, int y) { return box.pixelColor(x, y).lightness() < 90; };
    QList<bool> lineRow(box.height()), lineColumn(box.width());
    for (int y = 0; y < box.height(); ++y) {
        int count = 0;
        for (int x = 0; x < box.width(); ++x)
            count += dark(x, y);
        lineRow[y] = count >= box.width() / 2;
    }
    for (int x = 0; x < box.width(); ++x) {
        int count = 0;
        for (int y = 0; y < box.height(); ++y)
            count += dark(x, y);
        lineColumn[x] = count >= box.height() / 2;
    }
    int tick = 0;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x)
            tick += dark(x, y) && !lineRow[y] && !lineColumn[x];
    return tick;
}

} // namespace

// A row selected with a click keeps showing its tick: the selected Box row's box holds a tick
// as the unselected Ground row's does (both parts are shown, so both boxes are ticked).
TEST(SceneTreeTicks, TheSelectedRowsTickBoxShowsItsTick)
{
    Driver driver;
    const QString scene = driver.copyTestData(QStringLiteral("box.bip"));
    driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
    ASSERT_TRUE(driver.placeMainWindow());
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Scene")));
    ASSERT_TRUE(driver.selectItem(sceneTree(), QStringLiteral("Box")));
    // The tick box leads the row.
    const auto tickIn = [&](const QString& name) {
        const std::optional<Entry> row = driver.item(sceneTree(), name, 0);
        if (!row)
            return -1;
        return tickPixels(
            driver.grab(QRect(row->rect.topLeft(), QSize(row->rect.height() + 2, row->rect.height()))));
    };
    int selected = 0, unselected = 0;
    EXPECT_TRUE(Driver::waitUntil([&] {
        const std::optional<Entry> box = driver.item(sceneTree(), QStringLiteral("Box"), 0);
        selected = tickIn(QStringLiteral("Box"));
        unselected = tickIn(QStringLiteral("Ground"));
        return box && box->selected && unselected >= 8 && selected >= unselected * 3 / 4;
    })) << "tick pixels in the selected Box row's box: "
        << selected << ", in the Ground row's: " << unselected;
    if (HasFailure())
        driver.keepGrab(QStringLiteral("tree.png"), driver.widget(sceneTree())->shown);
}

// After File > Open has replaced the scene, the tree still follows it: the Box unticked with a
// click and the hide undone with Edit › Undo, its box shows the tick again, as the Ground row's.
TEST(SceneTreeTicks, AfterFileOpenTheTreeShowsAnUndoneHide)
{
    Driver driver;
    const QString first = driver.copyTestData(QStringLiteral("box.bip"));
    const QString second =
        driver.copyTestData(QStringLiteral("box.bip"), driver.scratchPath(QStringLiteral("other.bip")));
    driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
    ASSERT_TRUE(driver.start({first}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
    ASSERT_TRUE(driver.placeMainWindow());
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")}));
    ASSERT_TRUE(driver.answerFileDialog(second));
    ASSERT_TRUE(
        driver.waitForLog(QStringLiteral("Scene ready: Vistrel 5.0  - other.bip"), Driver::kRenderWaitMs));
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Scene")));
    const auto tickIn = [&](const QString& name) {
        const std::optional<Entry> row = driver.item(sceneTree(), name, 0);
        if (!row)
            return -1;
        return tickPixels(
            driver.grab(QRect(row->rect.topLeft(), QSize(row->rect.height() + 2, row->rect.height()))));
    };
    int ground = 0;
    ASSERT_TRUE(Driver::waitUntil([&] { return (ground = tickIn(QStringLiteral("Ground"))) >= 8; }));
    ASSERT_GE(tickIn(QStringLiteral("Box")), ground * 3 / 4) << "the Box is shown at first";

    const std::optional<Entry> box = driver.item(sceneTree(), QStringLiteral("Box"));
    ASSERT_TRUE(box);
    driver.screen().click(QPoint(box->rect.left() + box->rect.height() / 2 + 1, box->rect.center().y()));
    ASSERT_TRUE(Driver::waitUntil([&] { return tickIn(QStringLiteral("Box")) == 0; }))
        << "a click unticks the Box";
    ASSERT_EQ(chooseUndo(driver).value_or(QString()), QStringLiteral("Undo - Node hide"));
    int shown = 0;
    EXPECT_TRUE(Driver::waitUntil([&] { return (shown = tickIn(QStringLiteral("Box"))) >= ground * 3 / 4; }))
        << "tick pixels in the Box's box after the undo: " << shown << ", in the Ground's: " << ground;
}
