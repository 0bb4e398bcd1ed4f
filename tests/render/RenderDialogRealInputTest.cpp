// The render dialog in the built program, driven with real keys and clicks: Render... on one
// scene, File > Open of another scene whose view has another aspect ratio, Render... again. The
// dialog then edits the new scene's settings: a width typed into it gives the height of the new
// view's aspect ratio, and the render it starts writes an image of that size named after the new
// scene. (The first scene's settings are freed by the open; a page that kept them wrote freed
// memory while the new scene sized its view, which an AddressSanitizer build reports as a crash.)
#include "Driver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace
{

// The unit cube, seen through a view of the given size.
QString writeCubeScene(const Driver& driver, const QString& name, QSize view)
{
    QFile fixture(Driver::testData(QStringLiteral("cube.bip")));
    if (!fixture.open(QIODevice::ReadOnly))
        return {};
    const QByteArray options =
        QStringLiteral("options {\n  \"realtime width\" int %1\n  \"realtime height\" int %2\n}\n")
            .arg(view.width())
            .arg(view.height())
            .toUtf8();
    const QString path = driver.scratchPath(name);
    QFile scene(path);
    if (!scene.open(QIODevice::WriteOnly))
        return {};
    scene.write(fixture.readAll().replace("image {", options + "image {"));
    return path;
}

// Replaces a line edit's contents as a user does: a click into it, select all, type, Tab.
void typeInto(Driver& driver, const QString& name, const QString& text)
{
    ASSERT_TRUE(driver.click(Find::named(name)));
    driver.screen().key(QStringLiteral("ctrl+a"));
    driver.screen().type(text);
    driver.screen().key(QStringLiteral("Tab"));
}

QString textOf(Driver& driver, const QString& name)
{
    const std::optional<Shown> field = driver.widget(Find::named(name));
    return field ? field->text : QString();
}

// Render > Render... from the menu bar, and the render dialog on the screen.
bool openRenderDialog(Driver& driver)
{
    return driver.chooseMenu({QStringLiteral("Render"), QStringLiteral("Render...")}) &&
           driver.widget(Find::named(QStringLiteral("RenderWidth"))).has_value();
}

// The images in a folder, by name.
QStringList imagesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.tif")},
                                  QDir::Files, QDir::Name);
}

} // namespace

TEST(RenderDialogRealInput, AfterAnotherSceneIsOpenedTheDialogRendersTheNewScenesSettings)
{
    Driver driver;
    const QString square = writeCubeScene(driver, QStringLiteral("square.bip"), QSize(600, 600));
    const QString wide = writeCubeScene(driver, QStringLiteral("wide.bip"), QSize(800, 400));
    ASSERT_FALSE(square.isEmpty());
    ASSERT_FALSE(wide.isEmpty());
    ASSERT_TRUE(driver.start({square}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("- square.bip")));

    ASSERT_TRUE(openRenderDialog(driver)) << "Render... shows the render dialog";
    typeInto(driver, QStringLiteral("RenderWidth"), QStringLiteral("300"));
    EXPECT_TRUE(Driver::waitUntil([&] { return textOf(driver, QStringLiteral("RenderHeight")) == "300"; }))
        << "the square view keeps width and height equal, the dialog shows "
        << textOf(driver, QStringLiteral("RenderHeight")).toStdString();

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")}));
    ASSERT_TRUE(driver.widget(Find::ofClass(QStringLiteral("QFileDialog"))));
    driver.screen().type(wide);
    driver.screen().key(QStringLiteral("Return"));
    // A render size follows the view and is no edit of the scene: the open asks nothing (a save
    // question would hold the open, and the log below would never name the new scene).
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("- wide.bip")));
    ASSERT_TRUE(driver.isRunning()) << "the program survived the scene open";

    ASSERT_TRUE(openRenderDialog(driver)) << "Render... shows the render dialog again";
    typeInto(driver, QStringLiteral("RenderWidth"), QStringLiteral("240"));
    EXPECT_TRUE(Driver::waitUntil([&] { return textOf(driver, QStringLiteral("RenderHeight")) == "120"; }))
        << "the wide view is twice as wide as high, the dialog shows "
        << textOf(driver, QStringLiteral("RenderHeight")).toStdString();

    const QString output = driver.resourceFolder(QStringLiteral("Renderings"));
    ASSERT_TRUE(imagesIn(output).isEmpty());
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("RenderAction"))));
    // The program's own log (in its data folder) says when the image is written.
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            QFile log(driver.scratchPath(QStringLiteral("data/Tarvik/Vistrel 5/Vistrel.log")));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("Saved render to ");
        },
        Driver::kRenderWaitMs));
    const QStringList images = imagesIn(output);
    ASSERT_EQ(images.size(), 1) << "one image in " << output.toStdString();
    const QString file = images.first();
    const QImage image(QDir(output).filePath(file));
    EXPECT_EQ(image.size(), QSize(240, 120));
    EXPECT_TRUE(file.startsWith(QStringLiteral("wide")))
        << file.toStdString() << " is named after the new scene";
    EXPECT_TRUE(driver.isRunning());
}
