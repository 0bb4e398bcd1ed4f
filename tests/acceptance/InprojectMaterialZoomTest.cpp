// The scene's materials below the material editor, zoomed with real clicks on the list's zoom
// buttons: once the balls are rendered and at every zoom step after, each material's ball lies
// inside its own cell, as large as the step makes it.
#include "Driver.h"
#include "RoadSupport.h"

#include <QImage>
#include <QMap>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

namespace
{

constexpr int kFirstIconSize = 64;
constexpr int kZoomStep = 16;
constexpr int kLargestIconSize = 128;
constexpr int kSmallestIconSize = 16;

Find materialList()
{
    return Find::ofClass(QStringLiteral("VProjectMaterialList"));
}

// The list's zoom buttons: the tool buttons level with its size slider just below the list, left
// and right of the slider.
struct ZoomButtons {
    QPoint out, in;
};

std::optional<ZoomButtons> zoomButtons(Driver& driver, const QRect& list)
{
    std::optional<Shown> slider;
    for (const Shown& each : driver.widgets(Find::ofClass(QStringLiteral("VIntegerSlider"))))
        if (!each.shown.isEmpty() && each.rect.top() > list.bottom() - 4 &&
            each.rect.top() < list.bottom() + 40 && each.rect.left() < list.center().x() &&
            each.rect.right() > list.center().x())
            slider = each;
    if (!slider)
        return std::nullopt;
    std::optional<QPoint> out, in;
    for (const Shown& button : driver.widgets(Find::ofClass(QStringLiteral("QToolButton")))) {
        if (button.shown.isEmpty() || std::abs(button.shown.center().y() - slider->rect.center().y()) > 6)
            continue;
        if (button.shown.right() <= slider->rect.left() && button.shown.right() > slider->rect.left() - 12)
            out = button.shown.center();
        if (button.shown.left() >= slider->rect.right() && button.shown.left() < slider->rect.right() + 12)
            in = button.shown.center();
    }
    if (!out || !in)
        return std::nullopt;
    return ZoomButtons{*out, *in};
}

// What the list draws on its background: the pixels that differ from the grab's most common
// colour.
class Ink
{
  public:
    explicit Ink(const QImage& grab) : image(grab.convertToFormat(QImage::Format_RGB32))
    {
        QMap<QRgb, int> counts;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                ++counts[image.pixel(x, y)];
        int most = 0;
        for (auto each = counts.cbegin(); each != counts.cend(); ++each)
            if (each.value() > most) {
                most = each.value();
                background = each.key();
            }
    }

    bool at(int x, int y) const
    {
        if (!image.rect().contains(x, y))
            return false;
        const QRgb c = image.pixel(x, y);
        return std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background)) +
                   std::abs(qBlue(c) - qBlue(background)) >
               30;
    }

    // The unbroken run of ink along row y through x (empty when x shows none).
    std::pair<int, int> runThrough(int x, int y) const
    {
        if (!at(x, y))
            return {x, x - 1};
        int left = x, right = x;
        while (at(left - 1, y))
            --left;
        while (at(right + 1, y))
            ++right;
        return {left, right};
    }

  private:
    QImage image;
    QRgb background = 0;
};

// Each whole shown cell's ball, found from the picture: every run of ink through the cell's
// middle column stays inside the cell (a ball or label reaching into a neighbour joins it), and
// the widest in the icon's rows at the cell's top is nearly the icon size (a ball fills most of
// its icon). Failures name the cell; true when all cells pass.
bool ballsInsideCells(Driver& driver, const QRect& list, int iconSize, QString* why)
{
    QList<Entry> cells;
    for (const Entry& cell : driver.items(materialList()))
        if (list.contains(cell.rect))
            cells << cell;
    if (cells.size() < 2) {
        *why = QStringLiteral("%1 whole cells shown").arg(cells.size());
        return false;
    }
    const Ink ink(driver.grab(list));
    for (const Entry& cell : cells) {
        const QRect inside = cell.rect.translated(-list.topLeft());
        const int middle = inside.center().x();
        int widest = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            const auto [left, right] = ink.runThrough(middle, y);
            if (left < inside.left() || right > inside.right()) {
                *why = QStringLiteral("%1: ink from x %2 to %3 in row %4, the cell spans %5 to %6")
                           .arg(cell.text)
                           .arg(left)
                           .arg(right)
                           .arg(y)
                           .arg(inside.left())
                           .arg(inside.right());
                return false;
            }
            if (y <= inside.top() + iconSize)
                widest = std::max(widest, right - left + 1);
        }
        if (widest < iconSize * 8 / 10 || widest > iconSize + 2) {
            *why = QStringLiteral("%1: the ball is %2 wide at icon size %3")
                       .arg(cell.text)
                       .arg(widest)
                       .arg(iconSize);
            return false;
        }
    }
    return true;
}

} // namespace

TEST(InprojectMaterialZoom, AtEveryZoomStepEachBallLiesInsideItsCell)
{
    Driver driver;
    const QString scene = driver.copyTestData(QStringLiteral("box.bip"));
    driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
    ASSERT_TRUE(driver.placeMainWindow());
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
    ASSERT_TRUE(driver.clickTab(QStringLiteral("Material")));
    const std::optional<Shown> list = driver.widget(materialList());
    ASSERT_TRUE(list);
    const std::optional<ZoomButtons> zoom = zoomButtons(driver, list->shown);
    ASSERT_TRUE(zoom) << "the zoom buttons beside the size slider";

    // The balls arrive once rendered; the picture at a zoom step is the one that stays.
    QString why;
    const auto expectBallsInside = [&](int iconSize) {
        SCOPED_TRACE(iconSize);
        QImage last;
        EXPECT_TRUE(Driver::waitUntil(
            [&] {
                const QImage now = driver.grab(list->shown);
                const bool steady = now == last;
                last = now;
                return steady && ballsInsideCells(driver, list->shown, iconSize, &why);
            },
            Driver::kRenderWaitMs))
            << why.toStdString();
        if (HasFailure())
            driver.keepGrab(QStringLiteral("list-%1.png").arg(iconSize), list->shown);
    };
    expectBallsInside(kFirstIconSize);
    for (int size = kFirstIconSize + kZoomStep; size <= kLargestIconSize; size += kZoomStep) {
        driver.screen().click(zoom->in);
        expectBallsInside(size);
    }
    for (int size = kLargestIconSize - kZoomStep; size >= kSmallestIconSize; size -= kZoomStep) {
        driver.screen().click(zoom->out);
        expectBallsInside(size);
    }
}
