// The realtime view behind a dialog, in the running program with real input: while the turntable
// wizard's first page or the import options of a second import are up, the view goes on showing
// the picture it showed before the dialog opened; only the dialog's own rectangle covers it. The
// arrow keys that step between the dialog's radio buttons stay with them: they do not reach the
// view's brightness keys.
#include "Driver.h"
#include "RoadSupport.h"

#include <QDir>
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

// The view's pictures are compared block by block: progressive refinement takes the grain out of
// a block but leaves its mean colour, another picture (a jump, a crop) moves the mean far.
constexpr int kBlock = 8;

QColor blockMean(const QImage& image, const QRect& block)
{
    long r = 0, g = 0, b = 0;
    for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
        }
    const long n = long(block.width()) * block.height();
    return QColor(int(r / n), int(g / n), int(b / n));
}

bool alike(const QColor& p, const QColor& q)
{
    return std::abs(p.red() - q.red()) <= 24 && std::abs(p.green() - q.green()) <= 24 &&
           std::abs(p.blue() - q.blue()) <= 24;
}

// The share of the blocks outside `covered` (in the pictures' coordinates) that the two
// pictures of one size show differently.
double changedShare(const QImage& before, const QImage& now, const QRect& covered = QRect())
{
    if (before.size() != now.size() || before.isNull())
        return 1.0;
    int compared = 0, changed = 0;
    for (int y = 0; y + kBlock <= before.height(); y += kBlock)
        for (int x = 0; x + kBlock <= before.width(); x += kBlock) {
            const QRect block(x, y, kBlock, kBlock);
            if (covered.intersects(block))
                continue;
            ++compared;
            changed += !alike(blockMean(before, block), blockMean(now, block));
        }
    return compared > 0 ? double(changed) / compared : 1.0;
}

class ViewBehindDialogs : public ::testing::Test
{
  protected:
    // The view's place on the screen and its picture once the view draws a frame rendered at
    // its own size (after a resize it shows the last one scaled for a moment) and the picture
    // stays the same for a few looks (the renderer has refined it). What shows inside `covered`
    // (a dialog's rectangle on the screen, whose pictures may move) is not looked at.
    std::optional<std::pair<QRect, QImage>> settledView(const QRect& covered = QRect())
    {
        std::optional<std::pair<QRect, QImage>> last;
        int steady = 0;
        const bool settled = Driver::waitUntil(
            [&] {
                const std::optional<Shown> view = driver.widget(realtimeView(), 0);
                if (!view || view->shown.isEmpty() || !view->json.value(QLatin1String("value")).toBool()) {
                    last.reset();
                    return false;
                }
                QImage picture = driver.grab(view->shown);
                const QRect hidden = covered.translated(-view->shown.topLeft());
                steady =
                    last && last->first == view->shown && changedShare(last->second, picture, hidden) < 0.002
                        ? steady + 1
                        : 0;
                last = std::make_pair(view->shown, picture);
                return steady >= 3;
            },
            Driver::kRenderWaitMs);
        return settled ? last : std::nullopt;
    }

    // Keeps a compared picture beside the test's other artifacts.
    void keepPicture(const QImage& picture, const QString& name) const
    {
        QDir().mkpath(driver.artifactFolder());
        picture.save(QDir(driver.artifactFolder()).filePath(name));
    }

    // Clicks the radio button `from` and steps down from it with the arrow key, as far as `to`:
    // the keys move the choice there.
    void stepRadioButtons(const QString& from, const QString& to, int steps)
    {
        const auto radio = [](const QString& text) {
            return Find::withText(QStringLiteral("QRadioButton"), text);
        };
        const std::optional<Shown> start = driver.widget(radio(from));
        ASSERT_TRUE(start) << from.toStdString();
        // On its circle: a radio button wider than its text takes no click beyond the text.
        driver.screen().click(QPoint(start->shown.left() + 6, start->shown.center().y()));
        ASSERT_TRUE(Driver::waitUntil([&] {
            const std::optional<Shown> button = driver.widget(radio(from), 0);
            return button && button->checked && button->focus;
        }));
        for (int i = 0; i < steps; ++i)
            driver.screen().key(QStringLiteral("Down"));
        EXPECT_TRUE(Driver::waitUntil([&] {
            const std::optional<Shown> button = driver.widget(radio(to), 0);
            return button && button->checked;
        })) << "the arrow keys step from "
            << from.toStdString() << " to " << to.toStdString();
    }

    // Opens the dialog of that class with `open`, does `inside` in it, waits until the view
    // behind it has settled and compares it with the settled view before; then closes the
    // dialog with `closeButton`.
    void expectViewKeptBehind(const QString& dialogClass, const std::function<void()>& open,
                              const std::function<void()>& inside, const QString& closeButton)
    {
        const std::optional<std::pair<QRect, QImage>> before = settledView();
        ASSERT_TRUE(before) << "the view settles before the dialog";
        keepPicture(before->second, dialogClass + QStringLiteral("-before.png"));
        open();
        const std::optional<Shown> dialog = driver.widget(Find::ofClass(dialogClass));
        ASSERT_TRUE(dialog) << "the dialog shows";
        inside();
        const std::optional<std::pair<QRect, QImage>> behind = settledView(dialog->rect);
        ASSERT_TRUE(behind) << "the view settles behind the dialog";
        keepPicture(behind->second, dialogClass + QStringLiteral("-behind.png"));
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
// of the next import: the view behind each shows what it showed before, also after the user
// picked a choice of the dialog with the arrow keys.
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
            [&] { stepRadioButtons(QStringLiteral("Turntable"), QStringLiteral("Hemispherical"), 2); },
            QStringLiteral("Cancel"));
    }
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Import...")}));
    ASSERT_TRUE(driver.answerFileDialog(first));
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("QPushButton"), QStringLiteral("&Import"))));
    // The red box of the assembly shows in the view, the import's progress box (whose preview
    // shows it too) gone.
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            if (!driver.widgets(Find::ofClass(QStringLiteral("VImportProgressDialog"))).isEmpty())
                return false;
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
            [&] { stepRadioButtons(QStringLiteral("Automatic"), QStringLiteral("Keep Original"), 1); },
            QStringLiteral("Cancel"));
    }
}
