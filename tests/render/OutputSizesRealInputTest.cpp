// Sizes and names as typed, in the built program with real keys and clicks: the render dialog's
// aspect lock is shown; with it on the side typed holds (leaving the other field moves nothing),
// with it off width and height stay as typed; a typed name is the name of the file written. The
// turntable wizard's frames take the width typed. Files are checked on disk.
#include "Driver.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace
{

// A fixture scene seen through a view of the given size, written into the scratch folder.
QString writeScene(const Driver& driver, const QString& fixture, const QString& name, QSize view)
{
    QFile source(Driver::testData(fixture));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = source.readAll();
    const QByteArray size = QStringLiteral("  \"realtime width\" int %1\n  \"realtime height\" int %2\n")
                                .arg(view.width())
                                .arg(view.height())
                                .toUtf8();
    if (text.contains("options {\n"))
        text.replace("options {\n", "options {\n" + size);
    else
        text.replace("image {", "options {\n" + size + "}\nimage {");
    const QString path = driver.scratchPath(name);
    QFile scene(path);
    if (!scene.open(QIODevice::WriteOnly))
        return {};
    scene.write(text);
    return path;
}

class OutputSizes : public ::testing::Test
{
  protected:
    QString textOf(const QString& name)
    {
        const std::optional<Shown> field = driver.widget(Find::named(name));
        return field ? field->text : QString();
    }

    // Replaces a field's text as a user does: a click into it, select all, type, Tab.
    void typeInto(const QString& name, const QString& text)
    {
        ASSERT_TRUE(driver.click(Find::named(name)));
        driver.screen().key(QStringLiteral("ctrl+a"));
        driver.screen().type(text);
        driver.screen().key(QStringLiteral("Tab"));
    }

    // A click into the field and out of it again with Tab: the user leaves it as it is.
    void passThrough(const QString& name)
    {
        ASSERT_TRUE(driver.click(Find::named(name)));
        driver.screen().key(QStringLiteral("Tab"));
    }

    bool fieldShows(const QString& name, const QString& text)
    {
        return Driver::waitUntil([&] { return textOf(name) == text; });
    }

    bool renderSaved()
    {
        return Driver::waitUntil(
            [&] {
                QFile log(driver.scratchPath(QStringLiteral("data/Tarvik/Vistrel 5/Vistrel.log")));
                return log.open(QIODevice::ReadOnly) && log.readAll().contains("Saved render to ");
            },
            Driver::kRenderWaitMs);
    }

    bool onWizardPage(const QString& heading)
    {
        return driver.widget(Find::withText(QStringLiteral("QLabel"), heading)).has_value();
    }

    Driver driver;
};

} // namespace

TEST_F(OutputSizes, TheRenderDialogKeepsTheSizeAndTheNameAsTyped)
{
    // 64 / (1082 / 720) = 42.6, and 43 x 1082 / 720 = 64.6: deriving the width back gives 65.
    const QString scene =
        writeScene(driver, QStringLiteral("cube.bip"), QStringLiteral("view.bip"), {1082, 720});
    ASSERT_FALSE(scene.isEmpty());
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("- view.bip")));
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Render"), QStringLiteral("Render...")}));

    const std::optional<Shown> lock = driver.widget(Find::named(QStringLiteral("RenderAspectLock")));
    ASSERT_TRUE(lock) << "the aspect lock is shown";
    EXPECT_TRUE(lock->checked) << "the lock starts on";
    typeInto(QStringLiteral("RenderWidth"), QStringLiteral("64"));
    EXPECT_TRUE(fieldShows(QStringLiteral("RenderHeight"), QStringLiteral("43")));
    passThrough(QStringLiteral("RenderHeight"));
    EXPECT_TRUE(fieldShows(QStringLiteral("RenderWidth"), QStringLiteral("64")))
        << "leaving the height field moved the width typed to "
        << textOf(QStringLiteral("RenderWidth")).toStdString();

    // A click on the box itself, at the left end of the widget.
    driver.screen().click(QPoint(lock->shown.left() + 8, lock->shown.center().y()));
    ASSERT_TRUE(Driver::waitUntil([&] {
        const std::optional<Shown> box = driver.widget(Find::named(QStringLiteral("RenderAspectLock")), 0);
        return box && !box->checked;
    }));
    typeInto(QStringLiteral("RenderWidth"), QStringLiteral("128"));
    typeInto(QStringLiteral("RenderHeight"), QStringLiteral("72"));
    EXPECT_TRUE(fieldShows(QStringLiteral("RenderWidth"), QStringLiteral("128")));
    EXPECT_TRUE(fieldShows(QStringLiteral("RenderHeight"), QStringLiteral("72")));

    EXPECT_TRUE(textOf(QStringLiteral("RenderNameNote")).startsWith(QStringLiteral("Numbered")))
        << textOf(QStringLiteral("RenderNameNote")).toStdString();
    typeInto(QStringLiteral("RenderName"), QStringLiteral("bearing.png"));
    EXPECT_TRUE(Driver::waitUntil([&] {
        return textOf(QStringLiteral("RenderNameNote")).startsWith(QStringLiteral("Written as typed"));
    })) << "the dialog says the name is kept: "
        << textOf(QStringLiteral("RenderNameNote")).toStdString();

    const QString output = driver.resourceFolder(QStringLiteral("Renderings"));
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("RenderAction"))));
    ASSERT_TRUE(renderSaved());
    const QStringList images = QDir(output).entryList(QDir::Files);
    EXPECT_EQ(images, QStringList{QStringLiteral("bearing.png")});
    EXPECT_EQ(QImage(QDir(output).filePath(QStringLiteral("bearing.png"))).size(), QSize(128, 72));
    EXPECT_TRUE(fieldShows(QStringLiteral("RenderName"), QStringLiteral("bearing.png")))
        << "the next render keeps the typed name";
}

TEST_F(OutputSizes, TheTurntableWizardsFramesTakeTheWidthTyped)
{
    const QString scene =
        writeScene(driver, QStringLiteral("turntable.bip"), QStringLiteral("turntable.bip"), {1082, 720});
    ASSERT_FALSE(scene.isEmpty());
    driver.setEnvironment(QStringLiteral("BROWSER"), QStringLiteral("/bin/true"));
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Window"), QStringLiteral("VistrelVR...")}));
    ASSERT_TRUE(onWizardPage(QStringLiteral("Pick VistrelVR Mode")));
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("QRadioButton"), QStringLiteral("Turntable"))));
    for (const char* heading : {"Pick VistrelVR rotation center", "Pick Initial VistrelVR View",
                                "Set VistrelVR Smoothness", "Set VistrelVR Output"}) {
        ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
        ASSERT_TRUE(onWizardPage(QLatin1String(heading)));
        if (QLatin1String(heading) == QLatin1String("Pick VistrelVR rotation center")) {
            ASSERT_TRUE(driver.click(
                Find::withText(QStringLiteral("QAbstractButton"), QStringLiteral("Environment"))));
        }
    }
    const QString folder = driver.scratchPath(QStringLiteral("web"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(textOf(QStringLiteral("TurntableNameNote")).startsWith(QStringLiteral("Numbered")));
    typeInto(QStringLiteral("TurntableName"), QStringLiteral("bearing2"));
    EXPECT_TRUE(fieldShows(QStringLiteral("TurntableNameNote"), QStringLiteral("Written as typed.")));
    typeInto(QStringLiteral("TurntableFolder"), folder);
    typeInto(QStringLiteral("TurntableWidth"), QStringLiteral("64"));
    EXPECT_TRUE(fieldShows(QStringLiteral("TurntableWidth"), QStringLiteral("64")));
    // Tab left the width for the height field; Render Now takes the focus from it.
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Render Now"), QStringLiteral("VVRWizard")));

    // The first frame, once the page and its frames are written under the name typed.
    const QString frame = folder + QStringLiteral("/bearing2/bearing2/0_0.jpg");
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            return QFile::exists(folder + QStringLiteral("/bearing2/bearing2.html")) &&
                   !QImage(frame).isNull();
        },
        Driver::kRenderWaitMs))
        << QDir(folder + QStringLiteral("/bearing2"))
               .entryList(QDir::Files)
               .join(QLatin1Char(' '))
               .toStdString();
    EXPECT_EQ(QImage(frame).size(), QSize(64, 43));
}
