// The position panel under the scene tree with real input: a translation typed for a part moves
// it in the realtime view, and the undo of that edit (Edit › Undo, or Ctrl+Z) puts the field and
// the part in the view back where they were.
#include "Driver.h"
#include "RoadSupport.h"

#include <cmath>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace
{

class PositionPanel : public ::testing::Test
{
  protected:
    // The red box's centre in the view now.
    std::optional<double> shownRedCentre()
    {
        const std::optional<Shown> view = driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
        return view ? redCentre(driver.grab(view->shown)) : std::nullopt;
    }

    // Waits (bounded) until the view shows the red box's centre where `near` says.
    std::optional<double> waitForRedCentre(const std::function<bool(double)>& near)
    {
        std::optional<double> centre;
        const bool reached = Driver::waitUntil(
            [&] {
                centre = shownRedCentre();
                return centre && near(*centre);
            },
            Driver::kRenderWaitMs);
        return reached ? centre : std::nullopt;
    }

    // The red box's centre once the view has kept its size and the box its place for a few
    // looks: the project window opening narrows the view after a while.
    std::optional<double> settledRedCentre()
    {
        QSize lastSize;
        std::optional<double> last;
        int steady = 0;
        const bool settled = Driver::waitUntil(
            [&] {
                const std::optional<Shown> view =
                    driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
                const QSize size = view ? view->shown.size() : QSize();
                const std::optional<double> centre = shownRedCentre();
                const bool same = centre && last && size == lastSize && std::abs(*centre - *last) < 0.005;
                steady = same ? steady + 1 : 0;
                lastSize = size;
                last = centre;
                return steady >= 5;
            },
            Driver::kRenderWaitMs);
        return settled ? last : std::nullopt;
    }

    // The translation's x field: the first number field under the panel's "Translation" label.
    std::optional<Shown> translationX()
    {
        const std::optional<Shown> label =
            driver.widget(Find::withText(QStringLiteral("QLabel"), QStringLiteral("Translation")), 0);
        if (!label)
            return std::nullopt;
        std::optional<Shown> found;
        for (const Shown& field : driver.widgets(Find::ofClass(QStringLiteral("VDoubleSpinBox"))))
            if (field.rect.top() > label->rect.bottom() && field.rect.right() > label->rect.left() &&
                (!found || field.rect.top() < found->rect.top() - 2 ||
                 (std::abs(field.rect.top() - found->rect.top()) <= 2 &&
                  field.rect.left() < found->rect.left())))
                found = field;
        return found;
    }

    // The number the translation's x field shows; NaN without the field.
    double shownX()
    {
        const std::optional<Shown> field = translationX();
        bool number = false;
        const double value = field ? field->text.toDouble(&number) : 0.0;
        return number ? value : std::nan("");
    }

    // Opens box.bip, waits for the red box, selects it in the scene tree with a click, brings
    // the Position tab to the front and types 1 into the translation's x field; the view's red
    // centre before the edit.
    std::optional<double> typeOneIntoTheBoxsX()
    {
        const QString scene =
            driver.copyTestData(QStringLiteral("box.bip"), driver.scratchPath(QStringLiteral("cube.bip")));
        driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
        if (!driver.start({scene}) ||
            !driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs) ||
            !driver.placeMainWindow())
            return std::nullopt;
        if (!driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))))
            return std::nullopt;
        // The rows above the part opened with clicks on their expanders until it shows.
        Driver::waitUntil([&] {
            if (driver.item(sceneTree(), QStringLiteral("Box"), 0))
                return true;
            for (const Entry& row : driver.items(sceneTree()))
                if (row.expandable && !row.expanded) {
                    driver.screen().click(row.expander.center());
                    break;
                }
            return false;
        });
        if (!driver.clickItem(sceneTree(), QStringLiteral("Box")) ||
            !driver.clickTab(QStringLiteral("Position")))
            return std::nullopt;
        std::optional<Shown> x;
        if (!Driver::waitUntil([&] { return (x = translationX()) && x->enabled; })) {
            ADD_FAILURE() << "the translation's x field shows, enabled";
            return std::nullopt;
        }
        // Measured once the project window took its room: the view is narrower than at start.
        const std::optional<double> before = settledRedCentre();
        if (!before) {
            ADD_FAILURE() << "the red box shows and stays";
            return std::nullopt;
        }
        driver.screen().click(x->shown.center());
        driver.screen().key(QStringLiteral("ctrl+a"));
        driver.screen().type(QStringLiteral("1"));
        driver.screen().key(QStringLiteral("Return"));
        return before;
    }

    Driver driver;
};

} // namespace

TEST_F(PositionPanel, ATranslationTypedForAPartMovesItInTheViewAndEditUndoTakesItBack)
{
    const std::optional<double> before = typeOneIntoTheBoxsX();
    ASSERT_TRUE(before) << "the red box shows and its x field takes the edit";
    EXPECT_TRUE(Driver::waitUntil([&] { return shownX() == 1.0; })) << "the field shows " << shownX();

    // One unit across at about five units from the camera (a 45 degree view): a quarter of the
    // picture's width; more than a tenth is what the test asks.
    const std::optional<double> moved =
        waitForRedCentre([&](double centre) { return std::abs(centre - *before) > 0.1; });
    EXPECT_TRUE(moved) << "the box moved from " << *before << " of the view's width to "
                       << shownRedCentre().value_or(-1.0);

    // Edit › Undo takes the step back in the scene: the field follows the part home.
    const std::optional<QString> undone = chooseUndo(driver);
    ASSERT_TRUE(undone);
    EXPECT_EQ(*undone, QStringLiteral("Undo - Translate"));
    EXPECT_TRUE(Driver::waitUntil([&] { return shownX() == 0.0; })) << "the field shows " << shownX();
}

// Ctrl+Z (with the scene tree, not the field, holding the keys) of a typed move puts the part
// back where it was loaded: the view shows it there again.
TEST_F(PositionPanel, CtrlZOfATypedMoveRedrawsThePartWhereItStood)
{
    const std::optional<double> before = typeOneIntoTheBoxsX();
    ASSERT_TRUE(before) << "the red box shows and its x field takes the edit";
    ASSERT_TRUE(waitForRedCentre([&](double centre) { return std::abs(centre - *before) > 0.1; }))
        << "the box moves";
    const std::optional<Entry> row = driver.item(sceneTree(), QStringLiteral("Box"));
    ASSERT_TRUE(row);
    driver.screen().click(row->rect.center());
    driver.screen().key(QStringLiteral("ctrl+z"));
    EXPECT_TRUE(Driver::waitUntil([&] { return shownX() == 0.0; })) << "the field shows " << shownX();
    const std::optional<double> back =
        waitForRedCentre([&](double centre) { return std::abs(centre - *before) < 0.02; });
    EXPECT_TRUE(back) << "the view shows the box at " << shownRedCentre().value_or(-1.0)
                      << " of its width, not " << *before;
}
