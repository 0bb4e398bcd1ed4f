// The render dialog with real input: Ctrl+P opens it over box.bip, PNG chosen from its format
// list, a name, a width and a folder typed; Render writes the picture of the size shown, with
// the red box on its ground, and the log says where. The dialog, open while File › Open… opens
// another scene with another view shape, closes with the old scene; opened again it names the
// output after the new scene and a width typed there gives the height of the new view's shape.
// The render shows the box where the view does (left and right the same way). With Settings ›
// Motion Blur on, Ctrl+P renders a moving ball's streak. On the Quality page the "Global
// illumination" quality follows the switches that decide whether the still uses its GI cache.
#include "Driver.h"
#include "RoadSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

namespace
{

class RenderDialog : public ::testing::Test
{
  protected:
    void startOnTheBox()
    {
        const QString scene = driver.copyTestData(QStringLiteral("box.bip"));
        driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
        ASSERT_TRUE(driver.start({scene}));
        ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
        ASSERT_TRUE(driver.placeMainWindow());
    }

    // A key of the main window's, pressed once the main window has the keyboard.
    void mainWindowKey(const QString& combination) { EXPECT_TRUE(driver.mainWindowKey(combination)); }

    // A click into the dialog's field of that name, its text replaced by the one typed, Tab.
    // The folder field's list of matching folders can open late, over the fields below it: a
    // click then only closes it, and the user clicks again (the driver's click closes a list
    // that is open before it clicks).
    bool typeInto(const QString& name, const QString& text)
    {
        const auto focused = [&] {
            const std::optional<Shown> now = driver.widget(Find::named(name), 0);
            return now && now->focus;
        };
        bool clicked = false;
        for (int attempt = 0; attempt < 4 && !clicked; ++attempt) {
            if (!driver.click(Find::named(name)))
                return false;
            clicked = Driver::waitUntil(focused, 5000);
        }
        if (!clicked) {
            ADD_FAILURE() << "a click gives " << name.toStdString() << " the keys";
            return false;
        }
        driver.screen().key(QStringLiteral("ctrl+a"));
        driver.screen().type(text);
        driver.screen().key(QStringLiteral("Tab"));
        // The field shows the text as soon as it is typed; the edit is taken (and the fields
        // that follow it, such as the height of a typed width, are set) when Tab moves on.
        return Driver::waitUntil([&] {
            const std::optional<Shown> now = driver.widget(Find::named(name), 0);
            return now && !now->focus && textOf(name) == text;
        });
    }

    QString textOf(const QString& name)
    {
        const std::optional<Shown> field = driver.widget(Find::named(name), 0);
        return field ? field->text : QString();
    }

    // The format list opened with a click, the entry chosen with another.
    bool chooseFormat(const QString& format)
    {
        if (!driver.click(Find::named(QStringLiteral("RenderFormat"))))
            return false;
        if (!driver.clickItem(Find::ofClass(QStringLiteral("QComboBoxListView")), format))
            return false;
        return Driver::waitUntil([&] { return textOf(QStringLiteral("RenderFormat")) == format; });
    }

    QString programLog() const
    {
        return QString::fromUtf8(
            readAll(driver.scratchPath(QStringLiteral("data/Tarvik/Vistrel 5/Vistrel.log"))));
    }

    // The Output page's VistrelVR button clicked, then the page scrolled with the wheel until its
    // name field shows whole.
    bool showTurntablePage()
    {
        const Find button = Find::withText(QStringLiteral("QPushButton"), QStringLiteral("VistrelVR"));
        const std::optional<Shown> vistrelVR = driver.widget(button);
        if (!vistrelVR || !driver.click(button))
            return false;
        const QPoint page = vistrelVR->shown.center() + QPoint(0, 150);
        return Driver::waitUntil([&] {
            const std::optional<Shown> name =
                driver.widget(Find::named(QStringLiteral("TurntableOutputName")), 0);
            if (name && name->shown == name->rect)
                return true;
            driver.screen().click(page, 5);
            return false;
        });
    }

    // The turntable settings a scene file keeps (its "vr_data" text, hexadecimal), decoded;
    // empty when the file keeps none.
    static QByteArray turntableSettingsIn(const QString& scene)
    {
        static const QRegularExpression vrData(QStringLiteral("\"vr_data\"\\s+string\\s+\"([0-9A-Fa-f]+)\""));
        const QRegularExpressionMatch match = vrData.match(QString::fromUtf8(readAll(scene)));
        return match.hasMatch() ? QByteArray::fromHex(match.captured(1).toLatin1()) : QByteArray();
    }

    Driver driver;
};

} // namespace

TEST_F(RenderDialog, CtrlPRendersAPngOfTheTypedNameAndWidthIntoTheTypedFolder)
{
    startOnTheBox();
    // Where across the view the red box shows (box.bip has it left of the world's origin).
    std::optional<double> inView;
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            const std::optional<Shown> view = driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
            inView = view ? redCentre(driver.grab(view->shown)) : std::nullopt;
            return inView.has_value();
        },
        Driver::kRenderWaitMs))
        << "the view shows the red box";
    mainWindowKey(QStringLiteral("ctrl+p"));
    ASSERT_TRUE(driver.widget(Find::named(QStringLiteral("RenderAction")))) << "Ctrl+P opens Render…";

    const QString folder = driver.scratchPath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(chooseFormat(QStringLiteral("PNG")));
    ASSERT_TRUE(typeInto(QStringLiteral("RenderName"), QStringLiteral("shot")));
    ASSERT_TRUE(typeInto(QStringLiteral("RenderFolder"), folder));
    ASSERT_TRUE(typeInto(QStringLiteral("RenderWidth"), QStringLiteral("320")));
    // The height follows the view's shape (the aspect lock is on by default).
    int height = 0;
    EXPECT_TRUE(Driver::waitUntil([&] {
        height = textOf(QStringLiteral("RenderHeight")).toInt();
        return height > 0;
    }));
    if (const std::optional<Shown> dialog = driver.widget(Find::ofClass(QStringLiteral("VRenderDialog")), 0))
        driver.keepGrab(QStringLiteral("render-dialog.png"), dialog->rect);

    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("RenderAction"))));
    const QString file = QDir(folder).filePath(QStringLiteral("shot.png"));
    ASSERT_TRUE(
        Driver::waitUntil([&] { return programLog().contains(QStringLiteral("Saved render to ") + file); },
                          Driver::kRenderWaitMs))
        << "the log says where the render went:\n"
        << programLog().toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("shot.png")})
        << "one file, named and typed as chosen";
    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(320, height)) << "the size the dialog showed";
    // box.bip in its colours: the red box on the grey ground, which shows most of the picture.
    const int red = pixelsOf(image, Hue::Red);
    EXPECT_GT(red, image.width() * image.height() / 100) << "the red box";
    EXPECT_LT(red, image.width() * image.height() / 2) << "the ground around it";
    // The render of the view's shape shows the box where the view does, on the same side.
    const std::optional<double> inRender = redCentre(image);
    ASSERT_TRUE(inRender);
    EXPECT_NEAR(*inRender, *inView, 0.05) << "the red box across the render and across the view";
    EXPECT_TRUE(Driver::waitUntil([&] {
        const std::optional<Shown> action = driver.widget(Find::named(QStringLiteral("RenderAction")), 0);
        return action && action->enabled && action->text == QStringLiteral("Render");
    })) << "the dialog takes the next render";
}

// Send to network with a folder typed outside the Renderings folder: the network queue renders
// the job into the folder typed, the one the user chose for it.
TEST_F(RenderDialog, SendToNetworkRendersIntoTheFolderTypedOutsideTheRenderings)
{
    QueueProgram queue(driver);
    ASSERT_TRUE(queue.listening()) << "the queue program listens";
    driver.setEnvironment(QStringLiteral("VISTREL_QUEUE_SOCKET"), queue.socket);
    startOnTheBox();
    mainWindowKey(QStringLiteral("ctrl+p"));
    ASSERT_TRUE(driver.widget(Find::named(QStringLiteral("RenderAction")))) << "Ctrl+P opens Render…";

    const QString folder = driver.scratchPath(QStringLiteral("network-shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_FALSE(folder.startsWith(driver.resourceFolder(QStringLiteral("Renderings"))));
    ASSERT_TRUE(chooseFormat(QStringLiteral("PNG")));
    ASSERT_TRUE(typeInto(QStringLiteral("RenderName"), QStringLiteral("net")));
    ASSERT_TRUE(typeInto(QStringLiteral("RenderFolder"), folder));
    ASSERT_TRUE(typeInto(QStringLiteral("RenderWidth"), QStringLiteral("160")));
    int height = 0;
    ASSERT_TRUE(Driver::waitUntil([&] {
        height = textOf(QStringLiteral("RenderHeight")).toInt();
        return height > 0;
    }));
    // The mode chosen with a click on its button's circle (a radio button takes a click on its
    // circle or its text, not on the rest of the row it is laid out in).
    const std::optional<Shown> sendToNetwork =
        driver.widget(Find::withText(QStringLiteral("QRadioButton"), QStringLiteral("Send to network")));
    ASSERT_TRUE(sendToNetwork && sendToNetwork->enabled) << "the queue program is found";
    driver.screen().click(QPoint(sendToNetwork->shown.left() + 8, sendToNetwork->shown.center().y()));
    ASSERT_TRUE(Driver::waitUntil([&] {
        const std::optional<Shown> action = driver.widget(Find::named(QStringLiteral("RenderAction")), 0);
        return action && action->text == QStringLiteral("Send to network");
    })) << "the render mode Send to network is chosen";
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("RenderAction"))));

    const QString file = QDir(folder).filePath(QStringLiteral("net.png"));
    ASSERT_TRUE(Driver::waitUntil([&] { return !QImage(file).isNull(); }, Driver::kRenderWaitMs))
        << "the network job wrote no picture into the folder typed";
    const QImage image(file);
    EXPECT_EQ(image.size(), QSize(160, height)) << "the size the dialog showed";
    EXPECT_GT(pixelsOf(image, Hue::Red), image.width() * image.height() / 100) << "the red box";
}

TEST_F(RenderDialog, OpenWhenAnotherSceneOpensItNamesAndSizesThatScenesOutputNext)
{
    // The next scene: box.bip's parts viewed at 2:1 with the view's size locked.
    QByteArray wide = readAll(Driver::testData(QStringLiteral("box.bip")));
    ASSERT_TRUE(wide.contains("image {"));
    wide.replace("image {",
                 "options {\n  \"realtime width\" int 800\n  \"realtime height\" int 400\n}\nimage {");
    wide.replace("module \"tvkrtopt.so\" {\n", "module \"tvkrtopt.so\" {\n  \"lock_resolution\" bool 1\n");
    const QString wideScene = driver.scratchPath(QStringLiteral("wide.bip"));
    {
        QFile file(wideScene);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(wide) == wide.size());
    }
    startOnTheBox();
    mainWindowKey(QStringLiteral("ctrl+p"));
    ASSERT_TRUE(driver.widget(Find::named(QStringLiteral("RenderAction")))) << "Ctrl+P opens Render…";
    EXPECT_TRUE(
        QFileInfo(textOf(QStringLiteral("RenderName"))).completeBaseName().startsWith(QLatin1String("box")))
        << textOf(QStringLiteral("RenderName")).toStdString();

    // The first scene's view is not 2:1 already.
    EXPECT_NE(textOf(QStringLiteral("RenderWidth")).toInt(),
              2 * textOf(QStringLiteral("RenderHeight")).toInt());

    // File › Open… with the dialog still open.
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")}));
    ASSERT_TRUE(driver.answerFileDialog(wideScene));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("- wide.bip"), Driver::kRenderWaitMs)) << "the scene opens";
    // The new scene closes the dialog; Ctrl+P shows it again, on the new scene.
    EXPECT_TRUE(Driver::waitUntil([&] {
        return driver.widgets(Find::named(QStringLiteral("RenderAction"))).isEmpty();
    })) << "the new scene closes the dialog";
    mainWindowKey(QStringLiteral("ctrl+p"));
    ASSERT_TRUE(driver.widget(Find::named(QStringLiteral("RenderAction")))) << "Ctrl+P opens Render… again";
    EXPECT_TRUE(Driver::waitUntil([&] {
        return QFileInfo(textOf(QStringLiteral("RenderName")))
            .completeBaseName()
            .startsWith(QLatin1String("wide"));
    })) << "the next output is named after the new scene, not "
        << textOf(QStringLiteral("RenderName")).toStdString();
    ASSERT_TRUE(typeInto(QStringLiteral("RenderWidth"), QStringLiteral("400")));
    EXPECT_TRUE(Driver::waitUntil([&] {
        return textOf(QStringLiteral("RenderHeight")) == QStringLiteral("200");
    })) << "400 across at the new view's 2:1 is 200 high, not "
        << textOf(QStringLiteral("RenderHeight")).toStdString();
    EXPECT_TRUE(driver.isRunning());
}

namespace
{

// A red constant ball of radius 0.25 seen from 20 above (+z up in the picture), slid along x
// by 37.5 units a second: 1.5 units in one frame at 25 frames a second, six times its
// diameter.
QByteArray slidingRedBallScene()
{
    QByteArray vertices, triangles;
    constexpr int kRings = 24, kSegments = 48;
    constexpr double kPi = 3.14159265358979323846;
    for (int i = 0; i <= kRings; ++i)
        for (int j = 0; j <= kSegments; ++j) {
            const double theta = kPi * i / kRings, phi = 2 * kPi * j / kSegments;
            vertices += QByteArray::number(0.25 * std::sin(theta) * std::cos(phi)) + ' ' +
                        QByteArray::number(0.25 * std::cos(theta)) + ' ' +
                        QByteArray::number(0.25 * std::sin(theta) * std::sin(phi)) + "  ";
        }
    for (int i = 0; i < kRings; ++i)
        for (int j = 0; j < kSegments; ++j) {
            const int a = i * (kSegments + 1) + j, b = a + kSegments + 1;
            for (int index : {a, b, a + 1, a + 1, b, b + 1})
                triangles += QByteArray::number(index) + ' ';
        }
    return "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
           "module \"tvkrtopt.so\" {\n  \"version\" int 83886160\n  \"meter_scale\" float 1\n}\n"
           "image {\n  \"gain\" float 1\n  \"gamma\" float 2.2\n}\n"
           "camera \"active\" {\n  \"position\" vector 0 20 0\n  \"direction\" vector 0 -1 0\n"
           "  \"up\" vector 0 0 1\n  \"fov\" float 10\n  transform 1 0 0 0  0 1 0 0  0 0 1 0  0 20 0 1\n}\n"
           "group \"Scene\" {\n  id 4100\n  object \"Ball\" {\n    id 4096\n    geometry \"triangles\" {\n"
           "      \"vertices\" point[] { " +
           vertices + "}\n      \"triangles\" int[] { " + triangles +
           "}\n    }\n    #define material \"Red\" {\n"
           "      shader \"tvk_constant\" { \"color\" color 1 0 0 }\n      id 1\n    }\n"
           "    transform 1 0 0 0  0 1 0 0  0 0 1 0  -0.75 0 0 1\n"
           "    animation \"translation\" \"Slide\" { \"translation\" color 37.5 0 0 \"duration\" float 1 }\n"
           "  }\n}\n";
}

// How red a pixel is over its other channels.
int rednessOf(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return c.red() - std::max(c.green(), c.blue());
}

} // namespace

// Settings › Motion Blur, then Ctrl+P and Render in the dialog's default quality mode (advanced
// control, which refused motion blur once): the picture shows the ball's streak over the frame.
// Its length across the middle row against its height down the middle column is the geometry's
// (2r + 1.5) / 2r = 4 (a sharp ball is as long as high), and nowhere along it is the ball
// there the whole frame (a sharp ball's middle is).
TEST_F(RenderDialog, CtrlPWithMotionBlurOnRendersTheStreakOfAMovingBall)
{
    const QString scene = driver.scratchPath(QStringLiteral("slide.bip"));
    {
        QFile file(scene);
        const QByteArray text = slidingRedBallScene();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    }
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
    ASSERT_TRUE(driver.placeMainWindow());
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Settings"), QStringLiteral("Motion Blur")}));
    mainWindowKey(QStringLiteral("ctrl+p"));
    ASSERT_TRUE(driver.widget(Find::named(QStringLiteral("RenderAction")))) << "Ctrl+P opens Render…";

    const QString folder = driver.scratchPath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(chooseFormat(QStringLiteral("PNG")));
    ASSERT_TRUE(typeInto(QStringLiteral("RenderName"), QStringLiteral("streak")));
    ASSERT_TRUE(typeInto(QStringLiteral("RenderFolder"), folder));
    ASSERT_TRUE(typeInto(QStringLiteral("RenderWidth"), QStringLiteral("240")));
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("RenderAction"))));
    const QString file = QDir(folder).filePath(QStringLiteral("streak.png"));
    ASSERT_TRUE(
        Driver::waitUntil([&] { return programLog().contains(QStringLiteral("Saved render to ") + file); },
                          Driver::kRenderWaitMs))
        << "the render is written, no refusal:\n"
        << programLog().toStdString();
    EXPECT_FALSE(programLog().contains(QStringLiteral("does not work with advanced render")));
    const QImage image(file);
    ASSERT_FALSE(image.isNull());

    // The reddest pixel, then the red run along its row and down its column.
    QPoint reddest;
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (rednessOf(image, x, y) > most) {
                most = rednessOf(image, x, y);
                reddest = QPoint(x, y);
            }
    ASSERT_GT(most, 40) << "the ball shows";
    constexpr int kSeen = 20;
    int length = 0, height = 0;
    for (int x = 0; x < image.width(); ++x)
        length += rednessOf(image, x, reddest.y()) > kSeen ? 1 : 0;
    const int middle = [&] {
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            if (rednessOf(image, x, reddest.y()) > kSeen) {
                last = x;
                first = first < 0 ? x : first;
            }
        return (first + last) / 2;
    }();
    for (int y = 0; y < image.height(); ++y)
        height += rednessOf(image, middle, y) > kSeen ? 1 : 0;
    ASSERT_GT(height, 2);
    EXPECT_GT(double(length) / height, 2.8) << length << " long, " << height << " high";
    EXPECT_LT(double(length) / height, 5.0) << length << " long, " << height << " high";
    EXPECT_LT(most, 230) << "the ball covers no pixel for the whole frame";
}

// A PNG render: the output window's Save offers PNG first; Render again onto the same file asks
// before it overwrites, in plain words.
TEST_F(RenderDialog, APngRenderIsSavedAsPngAndAnotherRenderAsksBeforeOverwritingIt)
{
    startOnTheBox();
    mainWindowKey(QStringLiteral("ctrl+p"));
    ASSERT_TRUE(driver.widget(Find::named(QStringLiteral("RenderAction")))) << "Ctrl+P opens Render…";
    const QString folder = driver.scratchPath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(chooseFormat(QStringLiteral("PNG")));
    ASSERT_TRUE(typeInto(QStringLiteral("RenderName"), QStringLiteral("shot")));
    ASSERT_TRUE(typeInto(QStringLiteral("RenderFolder"), folder));
    ASSERT_TRUE(typeInto(QStringLiteral("RenderWidth"), QStringLiteral("160")));
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("RenderAction"))));
    const QString file = QDir(folder).filePath(QStringLiteral("shot.png"));
    ASSERT_TRUE(
        Driver::waitUntil([&] { return programLog().contains(QStringLiteral("Saved render to ") + file); },
                          Driver::kRenderWaitMs));

    // The output window's Save: the chooser's file type is PNG, the render's.
    ASSERT_TRUE(driver.widget(Find::ofClass(QStringLiteral("VOutputWindow"))));
    ASSERT_TRUE(clickButtonWithTip(driver, QStringLiteral("Save image to file")));
    QString type;
    EXPECT_TRUE(Driver::waitUntil([&] {
        const std::optional<Shown> combo = driver.widget(Find::named(QStringLiteral("fileTypeCombo")), 0);
        type = combo ? combo->text : QString();
        return !type.isEmpty();
    }));
    EXPECT_EQ(type, QStringLiteral("PNG (*.png)"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Cancel"), QStringLiteral("QFileDialog")));

    // Render again onto shot.png: the question, answered No, leaves the file alone.
    ASSERT_TRUE(Driver::waitUntil([&] {
        const std::optional<Shown> action = driver.widget(Find::named(QStringLiteral("RenderAction")), 0);
        return action && action->enabled && action->text == QStringLiteral("Render");
    }));
    const QByteArray before = readAll(file);
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("RenderAction"))));
    const std::optional<Shown> question = driver.widget(Find::named(QStringLiteral("qt_msgbox_label")));
    ASSERT_TRUE(question) << "the render asks before it overwrites";
    EXPECT_EQ(question->text, file + QStringLiteral(" already exists.\nDo you want to overwrite it?"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("No")));
    EXPECT_EQ(readAll(file), before);
}

// The dialog kept open across File › Open takes up each scene's own turntable set-up: a name
// typed on the VistrelVR page of one scene is saved with that scene only; the next scene shows
// a name of its own, a name typed there is saved with it, and the first scene, opened again,
// shows its own name. Every scene file is read as the program wrote it.
TEST_F(RenderDialog, EachSceneOpenedWithTheDialogOpenKeepsItsOwnTurntableSetUp)
{
    const QString other =
        driver.copyTestData(QStringLiteral("box.bip"), driver.scratchPath(QStringLiteral("other.bip")));
    startOnTheBox();
    mainWindowKey(QStringLiteral("ctrl+p"));
    ASSERT_TRUE(driver.widget(Find::named(QStringLiteral("RenderAction")))) << "Ctrl+P opens Render…";
    ASSERT_TRUE(showTurntablePage());
    ASSERT_TRUE(typeInto(QStringLiteral("TurntableOutputName"), QStringLiteral("spin")));
    const QString spin = driver.scratchPath(QStringLiteral("spin.bip"));
    mainWindowKey(QStringLiteral("ctrl+alt+s"));
    ASSERT_TRUE(driver.answerFileDialog(spin));
    ASSERT_TRUE(Driver::waitUntil([&] { return turntableSettingsIn(spin).contains("spin"); }))
        << "Save As keeps the typed turntable name with the scene";

    // The other scene, opened with the dialog open: a name of its own, not the first scene's.
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")}));
    ASSERT_TRUE(driver.answerFileDialog(other));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("- other.bip"), Driver::kRenderWaitMs)) << "the scene opens";
    mainWindowKey(QStringLiteral("ctrl+p"));
    ASSERT_TRUE(showTurntablePage());
    EXPECT_TRUE(Driver::waitUntil([&] {
        return textOf(QStringLiteral("TurntableOutputName")).startsWith(QLatin1String("other"));
    })) << "the other scene's turntable is named after it, not "
        << textOf(QStringLiteral("TurntableOutputName")).toStdString();
    ASSERT_TRUE(typeInto(QStringLiteral("TurntableOutputName"), QStringLiteral("tilt")));
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Save")}));
    ASSERT_TRUE(Driver::waitUntil([&] { return turntableSettingsIn(other).contains("tilt"); }))
        << "File › Save keeps the other scene's own name";
    EXPECT_FALSE(turntableSettingsIn(other).contains("spin"));
    EXPECT_TRUE(turntableSettingsIn(spin).contains("spin")) << "the first scene's file is left alone";

    // The first scene again: its own name.
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")}));
    ASSERT_TRUE(driver.answerFileDialog(spin));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("- spin.bip"), Driver::kRenderWaitMs)) << "the scene opens";
    mainWindowKey(QStringLiteral("ctrl+p"));
    ASSERT_TRUE(showTurntablePage());
    EXPECT_TRUE(Driver::waitUntil([&] {
        return textOf(QStringLiteral("TurntableOutputName")) == QLatin1String("spin");
    })) << "the first scene shows its own turntable name, not "
        << textOf(QStringLiteral("TurntableOutputName")).toStdString();
    EXPECT_TRUE(driver.isRunning());
}

// The Quality page's "Global illumination" quality sets how densely the GI cache's records lie:
// clicking "Sharp shadows" off (soft shadows gather through the cache) makes it settable,
// clicking the cache off takes it away again, whatever the realtime GI switch says (box.bip
// asks for no photon GI and no indirect trace level).
TEST_F(RenderDialog, TheGlobalIlluminationQualityFollowsWhetherTheStillUsesTheCache)
{
    startOnTheBox();
    mainWindowKey(QStringLiteral("ctrl+p"));
    ASSERT_TRUE(driver.widget(Find::named(QStringLiteral("RenderAction")))) << "Ctrl+P opens Render…";
    ASSERT_TRUE(driver.clickItem(Find::named(QStringLiteral("VDarkListWidget")), QStringLiteral("Quality")));
    ASSERT_TRUE(
        driver.click(Find::withText(QStringLiteral("QRadioButton"), QStringLiteral("Advanced control"))));

    const Find quality = Find::named(QStringLiteral("GlobalIlluminationQuality"));
    const Find sharp = Find::withText(QStringLiteral("QCheckBox"), QStringLiteral("Sharp shadows"));
    const Find cache =
        Find::withText(QStringLiteral("QCheckBox"), QStringLiteral("Global illumination cache"));
    auto enabled = [&](const Find& find) {
        const std::optional<Shown> shown = driver.widget(find, 0);
        return shown && shown->enabled;
    };
    auto checked = [&](const Find& find) -> std::optional<bool> {
        const std::optional<Shown> shown = driver.widget(find, 0);
        return shown ? std::optional<bool>(shown->checked) : std::nullopt;
    };
    // A box clicked on its tick (a check box takes clicks on its tick and its text only, and
    // the grid makes it wider) into the state wanted, as the page shows it.
    auto setBox = [&](const Find& box, bool on) {
        const std::optional<Shown> shown = driver.widget(box);
        if (!shown)
            return false;
        if (shown->checked != on)
            driver.screen().click(QPoint(shown->shown.left() + 8, shown->shown.center().y()));
        return Driver::waitUntil([&] { return checked(box) == std::optional<bool>(on); });
    };
    ASSERT_TRUE(driver.widget(quality)) << "the quality slider is on the page";
    ASSERT_TRUE(setBox(cache, true));
    ASSERT_TRUE(setBox(sharp, true));
    EXPECT_TRUE(Driver::waitUntil([&] { return !enabled(quality); })) << "sharp shadows take no records";

    ASSERT_TRUE(setBox(sharp, false));
    EXPECT_TRUE(Driver::waitUntil([&] { return enabled(quality); }))
        << "soft shadows gather through the cache";
    if (const std::optional<Shown> dialog = driver.widget(Find::ofClass(QStringLiteral("VRenderDialog")), 0))
        driver.keepGrab(QStringLiteral("render-quality-soft-shadows.png"), dialog->rect);

    ASSERT_TRUE(setBox(cache, false));
    EXPECT_TRUE(Driver::waitUntil([&] { return !enabled(quality); })) << "no cache, no records";
    ASSERT_TRUE(setBox(cache, true));
    EXPECT_TRUE(Driver::waitUntil([&] { return enabled(quality); })) << "the cache back";
}
