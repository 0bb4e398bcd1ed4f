// A turntable made with the wizard and published by FTP, in the running program with real input:
// the wizard's pages clicked through, Render Now, the question before deploying, the progress
// dialog and the iframe tag, against a local FTP server.
#include "Driver.h"
#include "PyFtpServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace
{

// The turntable fixture scene, its settings naming the FTP server (an older scene: the password
// travels in the settings text), written into the driver's scratch folder.
QString sceneNamingTheServer(Driver& driver, const PyFtpServer& server)
{
    QFile fixture(Driver::testData(QStringLiteral("turntable.bip")));
    EXPECT_TRUE(fixture.open(QIODevice::ReadOnly));
    QByteArray text = fixture.readAll();
    const int start = text.indexOf("\"vr_data\" string \"") + 18;
    const int end = text.indexOf('"', start);
    QByteArray xml = QByteArray::fromHex(text.mid(start, end - start));
    xml.replace("/>", QStringLiteral(" ftpHost=\"127.0.0.1\" ftpPort=\"%1\" ftpRemoteRoot=\"/\" "
                                     "ftpUsername=\"%2\" ftpPassword=\"%3\"/>")
                          .arg(server.port)
                          .arg(QLatin1String(PyFtpServer::kUser), QLatin1String(PyFtpServer::kPassword))
                          .toUtf8());
    text.replace(start, end - start, xml.toHex());
    const QString path = driver.scratchPath(QStringLiteral("turntable.bip"));
    QFile scene(path);
    EXPECT_TRUE(scene.open(QIODevice::WriteOnly));
    scene.write(text);
    return path;
}

// The files below a folder, as paths relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

class TurntableDeploy : public ::testing::Test
{
  protected:
    // Waits for the wizard's page of that heading.
    bool onPage(const QString& heading)
    {
        return driver.widget(Find::withText(QStringLiteral("QLabel"), heading)).has_value();
    }

    // Replaces a field's text as a user does: a click into it, select all, type, Tab.
    void typeInto(const QString& field, const QString& text)
    {
        ASSERT_TRUE(driver.click(Find::named(field)));
        driver.screen().key(QStringLiteral("ctrl+a"));
        driver.screen().type(text);
        driver.screen().key(QStringLiteral("Tab"));
        EXPECT_TRUE(Driver::waitUntil([&] {
            const std::optional<Shown> shown = driver.widget(Find::named(field), 0);
            return shown && shown->text == text;
        })) << field.toStdString();
    }

    Driver driver;
};

} // namespace

TEST_F(TurntableDeploy, RenderNowInTheWizardAsksThenUploadsAndOffersTheIframeTag)
{
    PyFtpServer server;
    ASSERT_TRUE(server.running()) << server.serverLog().toStdString();
    const QString scene = sceneNamingTheServer(driver, server);
    // The instructions page the program opens goes to no browser here.
    driver.setEnvironment(QStringLiteral("BROWSER"), QStringLiteral("/bin/true"));
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Window"), QStringLiteral("VistrelVR...")}));
    ASSERT_TRUE(onPage(QStringLiteral("Pick VistrelVR Mode")));
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("QRadioButton"), QStringLiteral("Turntable"))));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
    ASSERT_TRUE(onPage(QStringLiteral("Pick VistrelVR rotation center")));
    ASSERT_TRUE(
        driver.click(Find::withText(QStringLiteral("QAbstractButton"), QStringLiteral("Environment"))));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
    ASSERT_TRUE(onPage(QStringLiteral("Pick Initial VistrelVR View")));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
    ASSERT_TRUE(onPage(QStringLiteral("Set VistrelVR Smoothness")));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
    ASSERT_TRUE(onPage(QStringLiteral("Set VistrelVR Output")));
    const QString folder = driver.scratchPath(QStringLiteral("web"));
    ASSERT_TRUE(QDir().mkpath(folder));
    typeInto(QStringLiteral("TurntableName"), QStringLiteral("spin"));
    typeInto(QStringLiteral("TurntableFolder"), folder);
    typeInto(QStringLiteral("TurntableWidth"), QStringLiteral("32"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Render Now"), QStringLiteral("VVRWizard")));

    // Once the frames are rendered and the page is written, the program asks before publishing.
    const Find question{
        QStringLiteral("qt_msgbox_label"), {}, QStringLiteral("Do you want to deploy to FTP now?")};
    ASSERT_TRUE(driver.widget(question, Driver::kRenderWaitMs)) << "no question before deploying";
    driver.keepGrab(QStringLiteral("question.png"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Yes")));

    // The progress dialog ends on "Transmission finished …" with its OK button.
    const std::optional<Shown> finished = driver.widget(
        Find::withText(QStringLiteral("QAbstractButton"), QStringLiteral("OK")), Driver::kRenderWaitMs);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(Driver::waitUntil([&] {
        for (const Shown& label : driver.widgets(Find::ofClass(QStringLiteral("QLabel"))))
            if (label.text.startsWith(QStringLiteral("Transmission finished")))
                return true;
        return false;
    })) << "the progress dialog tells the upload finished";
    driver.keepGrab(QStringLiteral("progress.png"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("OK"), QStringLiteral("VVRFtpDialog")));

    // The server holds what was written, file for file.
    const QString local = folder + QStringLiteral("/spin");
    const QStringList written = filesBelow(local);
    ASSERT_GT(written.size(), 18) << "the pages, 18 frames and the viewer's files";
    EXPECT_EQ(filesBelow(server.folder() + QStringLiteral("/spin")), written);
    for (const QString& name : written) {
        QFile mine(local + QLatin1Char('/') + name);
        QFile theirs(server.folder() + QStringLiteral("/spin/") + name);
        ASSERT_TRUE(mine.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(mine.readAll(), theirs.readAll()) << name.toStdString();
    }

    // Then the tag that embeds the published page, sized as the frames are.
    const int height = QImage(local + QStringLiteral("/spin/0_0.jpg")).height();
    ASSERT_GT(height, 0);
    const QString tag = QStringLiteral("<iframe src=\"http://127.0.0.1/spin/spin.html\" width=\"100%\" "
                                       "height=\"%1px\" frameborder=\"0\" marginwidth=\"10px\"></iframe>")
                            .arg(height);
    const std::optional<Shown> box = driver.widget(Find::named(QStringLiteral("qt_msgbox_label")));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text.endsWith(tag)) << box->text.toStdString();
    driver.keepGrab(QStringLiteral("tag.png"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Copy to Clipboard")));
    EXPECT_TRUE(Driver::waitUntil([&] {
        return driver.widgets(Find::named(QStringLiteral("qt_msgbox_label"))).isEmpty();
    })) << "the tag box closes";
}
