// Opening the render dialog, the animation window, the animation wizard or the turntable wizard leaves the
// realtime view's framing as it was, not a cropped close-up: in the built program with real input, for
// several window sizes and for a scene whose render size differs from the view's. The framing is
// the red base's place and size in the view, in units of the view's height (the animation window
// docks under the view and makes it lower), measured on the pixels no dialog covers; pixel
// differences would also see the picture refine while a dialog is open.
#include "Driver.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The mean difference of the grey levels of two grabs of one place, over the pixels outside
// `covered` (screen coordinates, `place` the grabs' own place on the screen).
double meanDifference(const QImage& before, const QImage& after, const QRect& place, const QRect& covered)
{
    double sum = 0.0;
    qint64 count = 0;
    for (int y = 0; y < before.height() && y < after.height(); y += 2)
        for (int x = 0; x < before.width() && x < after.width(); x += 2) {
            if (covered.contains(place.topLeft() + QPoint(x, y)))
                continue;
            sum += std::abs(qGray(before.pixel(x, y)) - qGray(after.pixel(x, y)));
            ++count;
        }
    return count ? sum / double(count) : 255.0;
}

double meanGrey(const QImage& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            sum += qGray(image.pixel(x, y));
    return sum / std::max(1.0, double((image.height() + 3) / 4) * double((image.width() + 3) / 4));
}

bool isRed(QRgb c)
{
    return qRed(c) > 90 && qRed(c) > 2 * qGreen(c) && qRed(c) > 2 * qBlue(c);
}

// The red part of a grab: its box in units of the grab's height, centred on the grab's middle
// (so a view that only grows or shrinks sideways or around the picture keeps the numbers).
struct RedBox {
    bool found = false;
    double centreX = 0, centreY = 0, width = 0, height = 0;
};

RedBox redBox(const QImage& image, const QRect& place = QRect(), const QRect& covered = QRect())
{
    QRect box;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (isRed(image.pixel(x, y)) && !covered.contains(place.topLeft() + QPoint(x, y)))
                box |= QRect(x, y, 1, 1);
    RedBox red;
    if (box.isEmpty() || image.height() <= 0)
        return red;
    const double h = image.height();
    red.found = true;
    red.centreX = (box.center().x() - image.width() / 2.0) / h;
    red.centreY = (box.center().y() - image.height() / 2.0) / h;
    red.width = box.width() / h;
    red.height = box.height() / h;
    return red;
}

// The road scene (a red base on a floor) seen through a realtime view of its own size, so that
// the size it renders at differs from the render size it asks for (640 x 360).
QString roadScene(Driver& driver, QSize view)
{
    QFile source(Driver::testData(QStringLiteral("road.bip")));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = source.readAll();
    const QByteArray size = "  \"realtime width\" int " + QByteArray::number(view.width()) +
                            "\n  \"realtime height\" int " + QByteArray::number(view.height()) + "\n";
    if (text.contains("options {\n"))
        text.replace("options {\n", "options {\n" + size);
    else
        text.replace("image {", "options {\n" + size + "}\nimage {");
    const QString path = driver.scratchPath(QStringLiteral("road.bip"));
    QFile scene(path);
    if (!scene.open(QIODevice::WriteOnly) || scene.write(text) != text.size())
        return {};
    return path;
}

enum class Opens { RenderDialog, AnimationWindow, AnimationWizard, TurntableWizard };

struct Case {
    const char* what;
    Opens opens;
    QSize window; // empty: the size the program takes for the scene
};

} // namespace

TEST(DialogViewFraming, OpeningARenderDialogKeepsTheViewsFraming)
{
    const Case cases[] = {
        {"render dialog, 1600 x 1000", Opens::RenderDialog, QSize(1600, 1000)},
        {"render dialog, 1024 x 640", Opens::RenderDialog, QSize(1024, 640)},
        {"render dialog, the scene's size", Opens::RenderDialog, QSize()},
        {"turntable wizard, 1600 x 1000", Opens::TurntableWizard, QSize(1600, 1000)},
        {"turntable wizard, the scene's size", Opens::TurntableWizard, QSize()},
        {"animation window, 1600 x 1000", Opens::AnimationWindow, QSize(1600, 1000)},
        {"animation window, the scene's size", Opens::AnimationWindow, QSize()},
        // At the scene's size the docked animation window leaves a view the wizard covers nearly whole.
        {"animation wizard, 1600 x 1000", Opens::AnimationWizard, QSize(1600, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver driver;
        driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
        const QString scene = roadScene(driver, QSize(900, 380));
        ASSERT_FALSE(scene.isEmpty());
        ASSERT_TRUE(c.window.isEmpty() ? driver.startInOwnSize({scene}) : driver.start({scene}, c.window));
        ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
        // The animation wizard opens from the animation window, which docks under the view and makes
        // it lower: the framing to keep is the one with the window open.
        if (c.opens == Opens::AnimationWizard) {
            ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Window"), QStringLiteral("Animation...")}));
            ASSERT_TRUE(driver.widget(Find::named(QStringLiteral("VTimelineWindow"))));
        }
        std::optional<Shown> view = driver.widget(Find::named(QStringLiteral("RealtimeView")));
        ASSERT_TRUE(view);
        // The view has drawn the scene and settled once two grabs a while apart agree (and the view
        // kept its place between them).
        QImage before = driver.grab(view->shown);
        ASSERT_TRUE(Driver::waitUntil(
            [&] {
                const std::optional<Shown> shown =
                    driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
                if (!shown)
                    return false;
                const bool moved = shown->shown != view->shown;
                view = shown;
                const QImage now = driver.grab(view->shown);
                const bool settled = !moved && meanDifference(before, now, view->shown, QRect()) < 1.0 &&
                                     meanGrey(now) > 5.0 && redBox(now).found;
                before = now;
                return settled;
            },
            Driver::kRenderWaitMs))
            << "the view shows the scene";
        driver.keepGrab(QString::fromLatin1(c.what) + QStringLiteral(" before.png"), view->shown);

        if (c.opens == Opens::RenderDialog)
            ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Render"), QStringLiteral("Render...")}));
        else if (c.opens == Opens::TurntableWizard)
            ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Window"), QStringLiteral("VistrelVR...")}));
        else if (c.opens == Opens::AnimationWizard)
            ASSERT_TRUE(driver.click(Find::named(QStringLiteral("animationWizardButton"))));
        else
            ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Window"), QStringLiteral("Animation...")}));

        QRect covered;
        if (c.opens != Opens::AnimationWindow) {
            const QString windowClass = c.opens == Opens::RenderDialog ? QStringLiteral("VRenderDialog")
                                        : c.opens == Opens::AnimationWizard
                                            ? QStringLiteral("VAnimationWizard")
                                            : QStringLiteral("VVRWizard");
            const std::optional<Shown> dialog = driver.widget(Find::ofClass(windowClass));
            ASSERT_TRUE(dialog);
            covered = dialog->rect;
        } else {
            ASSERT_TRUE(driver.widget(Find::named(QStringLiteral("VTimelineWindow"))));
        }
        const RedBox redBefore = redBox(before, view->shown, covered);
        ASSERT_TRUE(redBefore.found) << "the red base shows beside the dialog";
        // The view may redraw a while; its framing must come out as it was.
        RedBox red;
        QRect place;
        const bool kept = Driver::waitUntil(
            [&] {
                const std::optional<Shown> now =
                    driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
                if (!now)
                    return false;
                place = now->shown;
                red = redBox(driver.grab(place), place, covered);
                return red.found && std::abs(red.centreX - redBefore.centreX) < 0.05 &&
                       std::abs(red.centreY - redBefore.centreY) < 0.05 &&
                       std::abs(red.width / redBefore.width - 1.0) < 0.1 &&
                       std::abs(red.height / redBefore.height - 1.0) < 0.1;
            },
            10000);
        driver.keepGrab(QString::fromLatin1(c.what) + QStringLiteral(" with.png"), place);
        EXPECT_TRUE(kept) << "the red base moved or grew under the " << c.what << ": centre " << red.centreX
                          << ", " << red.centreY << " (was " << redBefore.centreX << ", " << redBefore.centreY
                          << "), size " << red.width << " x " << red.height << " (was " << redBefore.width
                          << " x " << redBefore.height << ")";
    }
}
