// The window's keys for a backplate (Ctrl+B) and an environment (Ctrl+E) with real input: the
// file chooser they open and the folder it opens in, the picture the view shows after, and the
// realtime size, which takes a backplate's aspect and keeps it (unless the preferences say
// otherwise or the file is no picture); one Undo takes a load back whole.
#include "Driver.h"
#include "RoadSupport.h"

#include <QDir>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

namespace
{

Find realtimeView()
{
    return Find::named(QStringLiteral("RealtimeView"));
}

Find lockAspect()
{
    return Find::withText(QStringLiteral("VCheckBox"), QStringLiteral("Lock Aspect"));
}

// The mean colour of a grab.
QColor meanOf(const QImage& image)
{
    qint64 red = 0, green = 0, blue = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            red += c.red();
            green += c.green();
            blue += c.blue();
        }
    const qint64 count = std::max<qint64>(1, qint64((image.width() + 1) / 2) * ((image.height() + 1) / 2));
    return QColor(int(red / count), int(green / count), int(blue / count));
}

class BackplateEnvironmentKeys : public ::testing::Test
{
  protected:
    // box.bip (a red box on a ground under the studio environment), with the project
    // window's Settings page in front and "Lock Aspect" unticked with a click (a scene file
    // that keeps no setting of its own opens with the realtime aspect locked); ready once the
    // box shows red and the view keeps its size.
    void startOnTheBox()
    {
        const QString scene = driver.copyTestData(QStringLiteral("box.bip"));
        driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
        ASSERT_TRUE(driver.start({scene}));
        ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
        ASSERT_TRUE(driver.placeMainWindow());
        ASSERT_TRUE(
            driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
        ASSERT_TRUE(driver.clickTab(QStringLiteral("Settings")));
        const std::optional<Shown> lock = driver.widget(lockAspect());
        ASSERT_TRUE(lock);
        ASSERT_TRUE(lock->checked) << "the scene opens with the aspect locked";
        clickCheckBox(*lock);
        ASSERT_TRUE(Driver::waitUntil([&] { return !aspectLocked(); })) << "a click unticks Lock Aspect";
        // The project window takes its room beside the view: the size once it stays.
        QRect last;
        int steady = 0;
        ASSERT_TRUE(Driver::waitUntil([&] {
            const QRect now = view();
            steady = now == last && !now.isEmpty() ? steady + 1 : 0;
            last = now;
            return steady >= 5 && pixelsOf(driver.grab(now), Hue::Red) > 100;
        })) << "the view shows the red box and keeps its size";
        viewAtStart = last;
        sizeAtStart = resolution();
        ASSERT_FALSE(sizeAtStart.isEmpty()) << "the Settings page shows the realtime size";
    }

    // A click on a check box's tick square, as a user ticks it (a click right of its text,
    // inside its row, is no click on the box).
    void clickCheckBox(const Shown& box)
    {
        driver.screen().click(QPoint(box.shown.left() + 8, box.shown.center().y()));
    }

    QRect view()
    {
        const std::optional<Shown> shown = driver.widget(realtimeView(), 0);
        return shown ? shown->shown : QRect();
    }

    bool aspectLocked()
    {
        const std::optional<Shown> box = driver.widget(lockAspect(), 0);
        return box && box->checked;
    }

    // The realtime size the Settings page shows: the two fields right of "Resolution".
    QSize resolution()
    {
        const std::optional<Shown> label =
            driver.widget(Find::withText(QStringLiteral("QLabel"), QStringLiteral("Resolution")), 0);
        if (!label)
            return {};
        QList<Shown> fields;
        for (const Shown& field : driver.widgets(Find::ofClass(QStringLiteral("QLineEdit"))))
            if (field.shown.left() > label->shown.right() &&
                std::abs(field.shown.center().y() - label->shown.center().y()) < label->shown.height())
                fields << field;
        std::sort(fields.begin(), fields.end(),
                  [](const Shown& a, const Shown& b) { return a.shown.left() < b.shown.left(); });
        return fields.size() >= 2 ? QSize(fields[0].text.toInt(), fields[1].text.toInt()) : QSize();
    }

    // A picture of dark green all over.
    QString picture(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = driver.scratchPath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // A key of the main window's, pressed once the main window has the keyboard.
    void mainWindowKey(const QString& combination) { EXPECT_TRUE(driver.mainWindowKey(combination)); }

    // The open file chooser's title.
    QString chooserTitle()
    {
        const std::optional<Shown> chooser = driver.widget(Find::ofClass(QStringLiteral("QFileDialog")));
        return chooser ? chooser->text : QString();
    }

    // The open file chooser's list of file types.
    QString chooserTypes()
    {
        const std::optional<Shown> combo = driver.widget(Find::named(QStringLiteral("fileTypeCombo")));
        return combo ? combo->text : QString();
    }

    // The folder the open file chooser shows.
    QString chooserFolder()
    {
        const std::optional<Shown> combo = driver.widget(Find::named(QStringLiteral("lookInCombo")));
        return combo ? combo->text : QString();
    }

    // The open file chooser's Cancel, clicked (a key pressed as the chooser shows can reach it
    // before it has the keyboard).
    bool cancelChooser()
    {
        return driver.clickButton(QStringLiteral("Cancel"), QStringLiteral("QFileDialog")) &&
               Driver::waitUntil(
                   [&] { return driver.widgets(Find::named(QStringLiteral("fileNameEdit"))).isEmpty(); });
    }

    // What the Edit menu's Undo entry offers now ("" when it offers nothing): the menu opened
    // with a click, read, closed with Escape.
    QString undoOffered()
    {
        const std::optional<Entry> edit = driver.menuBarEntry(QStringLiteral("Edit"));
        if (!edit)
            return QStringLiteral("<no Edit menu>");
        const auto popupOpen = [&] {
            return !driver.windows().value(QLatin1String("activePopup")).toObject().isEmpty();
        };
        for (int attempt = 0; attempt < 4 && !popupOpen(); ++attempt) {
            driver.screen().click(edit->rect.center());
            Driver::waitUntil(popupOpen, 5000);
        }
        QString offered = QStringLiteral("<no Undo entry>");
        Driver::waitUntil([&] {
            for (const Entry& entry : driver.menuEntries())
                if (entry.text.startsWith(QLatin1String("Undo"))) {
                    offered = entry.enabled ? entry.text : QString();
                    return true;
                }
            return false;
        });
        driver.screen().key(QStringLiteral("Escape"));
        Driver::waitUntil([&] { return !popupOpen(); });
        return offered;
    }

    Driver driver;
    QRect viewAtStart;
    QSize sizeAtStart;
};

} // namespace

// A 2:1 plate: the realtime size and the view become twice as wide as high, the Settings page
// shows the aspect locked, the view keeps the aspect in a smaller window, and the chooser opens
// in the plate's folder next time.
TEST_F(BackplateEnvironmentKeys, ABackplateChosenWithCtrlBSetsTheViewToItsAspectAndKeepsIt)
{
    startOnTheBox();
    ASSERT_NE(sizeAtStart.width(), 2 * sizeAtStart.height()) << "the view is not 2:1 already";
    const QString plate = picture(QStringLiteral("plates/wide.png"), {2000, 1000});
    mainWindowKey(QStringLiteral("ctrl+b"));
    EXPECT_EQ(chooserTitle(), QStringLiteral("Open Backplate"));
    const QString types = chooserTypes();
    for (const char* type : {"*.jpg", "*.jpeg", "*.tif", "*.tiff", "*.dds", "*.bmp", "*.png", "*.gif",
                             "*.hdr", "*.hdz", "*.exr", "*.tga", "*.ppm"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type << " in " << types.toStdString();
    ASSERT_TRUE(driver.answerFileDialog(plate));

    // The plate's aspect, letterboxed in the room the view had (an odd width drops the half
    // pixel); the view shows that size.
    QSize size;
    QRect now;
    EXPECT_TRUE(Driver::waitUntil([&] {
        size = resolution();
        now = view();
        return size.height() > 0 && std::abs(size.width() - 2 * size.height()) <= 1 &&
               std::abs(now.width() - size.width()) <= 1 && std::abs(now.height() - size.height()) <= 1;
    })) << "the realtime size is "
        << size.width() << "x" << size.height() << ", the view " << now.width() << "x" << now.height()
        << ", was " << sizeAtStart.width() << "x" << sizeAtStart.height();
    // The window keeps its size: the view fits the plate into the room it had.
    EXPECT_LE(size.width(), sizeAtStart.width()) << "the view stays within its room";
    EXPECT_LE(size.height(), sizeAtStart.height()) << "the view stays within its room";
    EXPECT_TRUE(Driver::waitUntil([&] {
        return pixelsOf(driver.grab(view()), Hue::Green) > view().width() * 10;
    })) << "the view shows the green backplate";
    EXPECT_TRUE(Driver::waitUntil([&] { return aspectLocked(); }))
        << "the Settings page shows the aspect locked";
    const std::optional<Shown> lockResolution =
        driver.widget(Find::withText(QStringLiteral("VCheckBox"), QStringLiteral("Lock Resolution")));
    ASSERT_TRUE(lockResolution);
    EXPECT_FALSE(lockResolution->checked) << "the size itself stays free";

    // The window made smaller: the view keeps the plate's aspect.
    const QRect wide = view();
    ASSERT_TRUE(driver.placeMainWindow(QSize(1200, 900)));
    EXPECT_TRUE(Driver::waitUntil([&] {
        now = view();
        return now.width() < wide.width() && std::abs(now.width() - 2 * now.height()) <= 2;
    })) << "the view is "
        << now.width() << "x" << now.height();

    // The chooser opens in the plate's folder next time.
    mainWindowKey(QStringLiteral("ctrl+b"));
    EXPECT_EQ(QDir(chooserFolder()).canonicalPath(), QFileInfo(plate).canonicalPath());
    EXPECT_TRUE(cancelChooser());
}

// A 2:1 plate chosen, the scene saved under a new name with File > Save As and opened again
// with File > Open: the view comes back at the plate's aspect, the aspect locked, the plate
// shown whole (green from edge to edge).
TEST_F(BackplateEnvironmentKeys, ABackplatesAspectComesBackWithTheSavedScene)
{
    startOnTheBox();
    const QString plate = picture(QStringLiteral("plates/wide.png"), {2000, 1000});
    mainWindowKey(QStringLiteral("ctrl+b"));
    ASSERT_TRUE(driver.answerFileDialog(plate));
    const auto atPlateAspect = [&] {
        const QRect now = view();
        return !now.isEmpty() && std::abs(now.width() - 2 * now.height()) <= 2;
    };
    ASSERT_TRUE(Driver::waitUntil(atPlateAspect)) << "the view takes the plate's aspect";
    const QRect wide = view();

    const QString saved = driver.scratchPath(QStringLiteral("saved/plate-scene.bip"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(saved).absolutePath()));
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Save As...")}));
    ASSERT_TRUE(driver.answerFileDialog(saved));
    ASSERT_TRUE(Driver::waitUntil([&] { return QFileInfo::exists(saved); })) << "the scene is saved";
    ASSERT_TRUE(Driver::waitUntil(
        [&] { return driver.widgets(Find::ofClass(QStringLiteral("QProgressDialog"))).isEmpty(); }));

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")}));
    ASSERT_TRUE(driver.answerFileDialog(saved));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready: Vistrel 5.0  - plate-scene.bip"),
                                  Driver::kRenderWaitMs));
    QRect now;
    EXPECT_TRUE(Driver::waitUntil(
        [&] {
            now = view();
            return atPlateAspect() && pixelsOf(driver.grab(now), Hue::Green) > now.width() * now.height() / 2;
        },
        Driver::kRenderWaitMs))
        << "the view is " << now.width() << "x" << now.height() << ", was " << wide.width() << "x"
        << wide.height();
    // An opened scene brings the project window's Scene page to the front.
    ASSERT_TRUE(driver.clickTab(QStringLiteral("Settings")));
    EXPECT_TRUE(Driver::waitUntil([&] { return aspectLocked(); }))
        << "the Settings page shows the aspect locked";
    // The plate shows whole: its top and bottom rows are in the view's top and bottom rows.
    const QImage shown = driver.grab(view());
    for (const int row : {2, shown.height() - 3})
        EXPECT_GT(pixelsOf(shown.copy(0, row, shown.width(), 1), Hue::Green), shown.width() / 3) << row;
}

// A backplate load is one step of Edit › Undo, and undoing it takes the whole load back: the
// plate leaves the view and Edit offers what it offered before the load.
TEST_F(BackplateEnvironmentKeys, OneUndoTakesABackplateChosenWithCtrlBBackWhole)
{
    startOnTheBox();
    const QString offeredBefore = undoOffered();
    mainWindowKey(QStringLiteral("ctrl+b"));
    ASSERT_TRUE(driver.answerFileDialog(picture(QStringLiteral("plates/wide.png"), {2000, 1000})));
    ASSERT_TRUE(Driver::waitUntil([&] {
        const QSize size = resolution();
        return size.height() > 0 && std::abs(size.width() - 2 * size.height()) <= 1 &&
               pixelsOf(driver.grab(view()), Hue::Green) > view().width() * 10;
    })) << "the view shows the green plate at its aspect";

    const std::optional<QString> undone = chooseUndo(driver);
    ASSERT_TRUE(undone);
    EXPECT_EQ(*undone, QStringLiteral("Undo - New backplate"));
    EXPECT_TRUE(Driver::waitUntil(
        [&] {
            const QImage shown = driver.grab(view());
            return pixelsOf(shown, Hue::Green) < view().width() && pixelsOf(shown, Hue::Red) > 100;
        },
        Driver::kRenderWaitMs))
        << "the plate leaves the view and the red box shows again";
    // The view is given back whole: with the aspect free again it fills the room the window
    // gives it, not a letterbox at the plate's aspect.
    const auto room = [&] {
        const std::optional<Shown> central =
            driver.widget(Find::ofClass(QStringLiteral("VCentralWidget")), 0);
        return central ? central->shown : QRect();
    };
    EXPECT_TRUE(Driver::waitUntil([&] {
        return !room().isEmpty() && view() == room() && resolution() == room().size();
    })) << "the view is "
        << view().width() << "x" << view().height() << ", the realtime size " << resolution().width() << "x"
        << resolution().height() << ", its room " << room().width() << "x" << room().height();
    EXPECT_FALSE(aspectLocked()) << "the Settings page shows the aspect free again";
    EXPECT_EQ(undoOffered(), offeredBefore) << "one Undo took the whole load back";
}

TEST_F(BackplateEnvironmentKeys, WithoutAdjustingInThePreferencesABackplateLeavesTheSizeAlone)
{
    startOnTheBox();
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Edit"), QStringLiteral("Preferences...")}));
    const Find adjust =
        Find::withText(QStringLiteral("QCheckBox"), QStringLiteral("Adjust aspect ratio to backplate"));
    const std::optional<Shown> box = driver.widget(adjust);
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->checked) << "on at first";
    clickCheckBox(*box);
    ASSERT_TRUE(Driver::waitUntil([&] {
        const std::optional<Shown> now = driver.widget(adjust, 0);
        return now && !now->checked;
    })) << "a click unticks it";
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Save changes")));
    ASSERT_TRUE(Driver::waitUntil([&] { return driver.widgets(adjust).isEmpty(); }))
        << "the preferences close";

    mainWindowKey(QStringLiteral("ctrl+b"));
    ASSERT_TRUE(driver.answerFileDialog(picture(QStringLiteral("wide.png"), {2000, 1000})));
    ASSERT_TRUE(Driver::waitUntil([&] {
        return pixelsOf(driver.grab(view()), Hue::Green) > view().width() * 10;
    })) << "the view shows the green backplate";
    EXPECT_EQ(view(), viewAtStart);
    EXPECT_EQ(resolution(), sizeAtStart);
    EXPECT_FALSE(aspectLocked());
}

// A file that is no picture: nothing to take an aspect from, so the size and the unlocked
// aspect stay; the chooser opens in the file's folder next time.
TEST_F(BackplateEnvironmentKeys, AnUnreadableBackplateLeavesTheSizeAlone)
{
    startOnTheBox();
    const QString broken = driver.scratchPath(QStringLiteral("broken/broken.png"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(broken).absolutePath()));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("not a picture") == 13);
    }
    mainWindowKey(QStringLiteral("ctrl+b"));
    ASSERT_TRUE(driver.answerFileDialog(broken));
    // The next Ctrl+B opens the chooser once the choice was handled in full.
    mainWindowKey(QStringLiteral("ctrl+b"));
    EXPECT_EQ(QDir(chooserFolder()).canonicalPath(), QFileInfo(broken).canonicalPath());
    EXPECT_TRUE(cancelChooser());
    EXPECT_EQ(view(), viewAtStart);
    EXPECT_EQ(resolution(), sizeAtStart);
    EXPECT_FALSE(aspectLocked());
    EXPECT_TRUE(driver.isRunning());
}

TEST_F(BackplateEnvironmentKeys, CancellingTheEnvironmentChooserChangesNothingAndAChosenOneLightsTheView)
{
    startOnTheBox();
    const QColor before = meanOf(driver.grab(view()));
    mainWindowKey(QStringLiteral("ctrl+e"));
    EXPECT_EQ(chooserTitle(), QStringLiteral("Open Environment"));
    const QString types = chooserTypes();
    for (const char* type : {"*.hdr", "*.hdz", "*.exr", "*.dds"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type << " in " << types.toStdString();
    EXPECT_FALSE(types.contains(QLatin1String("*.png"))) << types.toStdString();
    const QString folderAtFirst = chooserFolder();
    ASSERT_TRUE(cancelChooser());
    // Nothing changed: the same picture, and the chooser opens where it did.
    const QColor cancelled = meanOf(driver.grab(view()));
    EXPECT_LT(std::abs(cancelled.green() - before.green()) + std::abs(cancelled.red() - before.red()), 12);
    mainWindowKey(QStringLiteral("ctrl+e"));
    EXPECT_EQ(chooserFolder(), folderAtFirst);

    // A green sky chosen: the view turns green, and the chooser opens in the sky's folder.
    const QString sky = driver.scratchPath(QStringLiteral("skies/sky.hdr"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(sky).absolutePath()));
    writeUniformEnvironment(sky, 0.1f, 1.5f, 0.1f);
    ASSERT_TRUE(driver.answerFileDialog(sky));
    QColor lit;
    EXPECT_TRUE(Driver::waitUntil(
        [&] {
            lit = meanOf(driver.grab(view()));
            return lit.green() > 2 * lit.red() + 20 && lit.green() > 2 * lit.blue() + 20;
        },
        Driver::kRenderWaitMs))
        << "the view's mean colour is " << lit.name().toStdString();
    mainWindowKey(QStringLiteral("ctrl+e"));
    EXPECT_EQ(QDir(chooserFolder()).canonicalPath(), QFileInfo(sky).canonicalPath());
    EXPECT_TRUE(cancelChooser());
}
