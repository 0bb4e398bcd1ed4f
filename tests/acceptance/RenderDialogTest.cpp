// The render dialog with real input: Ctrl+P opens it over box.bip, PNG chosen from its format
// list, a name, a width and a folder typed; Render writes the picture of the size shown, with
// the red box on its ground, and the log says where. The dialog, open while File › Open… opens
// another scene with another view shape, closes with the old scene; opened again it names the
// output after the new scene and a width typed there gives the height of the new view's shape.
// The render shows the box where the view does (left and right the same way).
#include "Driver.h"
#include "RoadSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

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
        return Driver::waitUntil([&] { return textOf(name) == text; });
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
