// The realtime view behind a dialog, in the running program with real input: while the turntable
// wizard's first page or the import options of a second import are up, the view goes on showing
// the picture it showed before the dialog opened; only the dialog's own rectangle covers it.
#include "Driver.h"
#include "RoadSupport.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace
{

Find realtimeView()
{
    return Find::named(QStringLiteral("RealtimeView"));
}

// Whether the two pictures show this pixel alike: progressive refinement moves a channel by a
// few levels, another picture moves it far.
bool alike(const QImage& a, const QImage& b, int x, int y)
{
    const QColor p = a.pixelColor(x, y);
    const QColor q = b.pixelColor(x, y);
    return std::abs(p.red() - q.red()) <= 40 && std::abs(p.green() - q.green()) <= 40 &&
           std::abs(p.blue() - q.blue()) <= 40;
}

// The share of the pixels outside `covered` (in the pictures' coordinates) that the two
// pictures of one size show differently.
double changedShare(const QImage& before, const QImage& now, const QRect& covered = QRect())
{
    if (before.size() != now.size() || before.isNull())
        return 1.0;
    int compared = 0, changed = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            if (covered.contains(x, y))
                continue;
            ++compared;
            changed += !alike(before, now, x, y);
        }
    return compared > 0 ? double(changed) / compared : 1.0;
}

class ViewBehindDialogs : public ::testing::Test
{
  protected:
    // The view's place on the screen and its picture once the picture stays the same for a few
    // looks (the renderer has refined it).
    std::optional<std::pair<QRect, QImage>> settledView()
    {
        std::optional<std::pair<QRect, QImage>> last;
        int steady = 0;
        const bool settled = Driver::waitUntil(
            [&] {
                const std::optional<Shown> view = driver.widget(realtimeView(), 0);
                if (!view || view->shown.isEmpty())
                    return false;
                QImage picture = driver.grab(view->shown);
                steady = last && last->first == view->shown && changedShare(last->second, picture) < 0.002
                             ? steady + 1
                             : 0;
                last = std::make_pair(view->shown, picture);
                return steady >= 3;
            },
            Driver::kRenderWaitMs);
        return settled ? last : std::nullopt;
    }

    // Opens the dialog of that class with `open`, waits until the view behind it has settled
    // and compares it with the settled view before; then closes the dialog with `closeButton`.
    void expectViewKeptBehind(const QString& dialogClass, const std::function<void()>& open,
                              const QString& closeButton)
    {
        const std::optional<std::pair<QRect, QImage>> before = settledView();
        ASSERT_TRUE(before) << "the view settles before the dialog";
        driver.keepGrab(dialogClass + QStringLiteral("-before.png"), before->first);
        open();
        const std::optional<Shown> dialog = driver.widget(Find::ofClass(dialogClass));
        ASSERT_TRUE(dialog) << "the dialog shows";
        const std::optional<std::pair<QRect, QImage>> behind = settledView();
        ASSERT_TRUE(behind) << "the view settles behind the dialog";
        driver.keepGrab(dialogClass + QStringLiteral("-behind.png"), behind->first);
        ASSERT_EQ(behind->first, before->first) << "the view keeps its place";
        const QRect covered = dialog->rect.translated(-before->first.topLeft());
        // The dialog leaves most of the view in sight: the comparison sees the view.
        ASSERT_LT(double(covered.intersected(QRect(QPoint(), before->first.size())).width()) *
                      covered.intersected(QRect(QPoint(), before->first.size())).height(),
                  0.6 * before->first.width() * before->first.height());
        EXPECT_LT(changedShare(before->second, behind->second, covered), 0.02)
            << "the view behind the dialog shows another picture";
        ASSERT_TRUE(driver.clickButton(closeButton, dialogClass));
        EXPECT_TRUE(Driver::waitUntil([&] { return driver.widgets(Find::ofClass(dialogClass)).isEmpty(); }));
    }

    Driver driver;
};

} // namespace

// On a fresh start scene the wizard's first page; then, with a STEP model imported, the options
// of the next import: the view behind each shows what it showed before.
TEST_F(ViewBehindDialogs, TheViewKeepsItsPictureBehindTheWizardAndTheSecondImportsOptions)
{
    const QString first = driver.copyTestData(QStringLiteral("assembly.stp"));
    const QString second = driver.copyTestData(QStringLiteral("wedge.stl"));
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
    {
        SCOPED_TRACE("the turntable wizard on the start scene");
        expectViewKeptBehind(
            QStringLiteral("VVRWizard"),
            [&] {
                ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Window"), QStringLiteral("VistrelVR...")}));
            },
            QStringLiteral("Cancel"));
    }

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Import...")}));
    ASSERT_TRUE(driver.answerFileDialog(first));
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("QPushButton"), QStringLiteral("&Import"))));
    // The red box of the assembly shows in the view.
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            const std::optional<Shown> view = driver.widget(realtimeView(), 0);
            return view && !view->shown.isEmpty() && pixelsOf(driver.grab(view->shown), Hue::Red) > 500;
        },
        Driver::kRenderWaitMs));
    {
        SCOPED_TRACE("the options of a second import");
        expectViewKeptBehind(
            QStringLiteral("VImportDialog"),
            [&] {
                ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Import...")}));
                ASSERT_TRUE(driver.answerFileDialog(second));
            },
            QStringLiteral("Cancel"));
    }
}
