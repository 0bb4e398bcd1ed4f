// A turntable made with the wizard in the running program with real input: the wizard's pages
// clicked through, the frames typed in, Render Now; published by FTP (the question before
// deploying, the progress dialog and the iframe tag, against a local FTP server) or, with no
// server set up, a web page of the frames on disk that the program opens in the browser; its
// frames framed on the models.
#include "Driver.h"
#include "PyFtpServer.h"
#include "RoadSupport.h"
#include "SavedSceneBox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointF>
#include <QProcess>
#include <QRect>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether what a browser was given (one line) names the file at `path`: the desktop hands a page
// on as a file:// URL or as a plain path, depending on the packages installed (mailcap's
// run-mailcap and sensible-browser pass the path).
bool namesFile(const QByteArray& given, const QString& path)
{
    if (!given.endsWith('\n'))
        return false;
    const QString text = QString::fromUtf8(given).trimmed();
    const QUrl url(text);
    const QString local = url.isLocalFile() ? url.toLocalFile() : text;
    return !local.isEmpty() && QFileInfo(local).absoluteFilePath() == QFileInfo(path).absoluteFilePath();
}

// A browser for the program to open pages in: it writes what it was given into `record`.
QString recordingBrowser(Driver& driver, const QString& record)
{
    const QString path = driver.scratchPath(QStringLiteral("browser.sh"));
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(record).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The triangles of an axis-aligned block from low to high, for a scene file.
QByteArray blockGeometry(const double low[3], const double high[3])
{
    QByteArray vertices;
    for (int corner = 0; corner < 8; ++corner)
        for (int axis = 0; axis < 3; ++axis)
            vertices += QByteArray::number(((corner >> axis) & 1) ? high[axis] : low[axis]) + ' ';
    return "    geometry \"triangles\" {\n      \"vertices\" point[] { " + vertices +
           "}\n      \"triangles\" int[] { 0 2 1  1 2 3  4 5 6  5 7 6  0 1 4  1 5 4  2 6 3  3 6 7  "
           "0 4 2  2 4 6  1 3 5  3 7 5 }\n    }\n";
}

// A scene in millimetres with the start scene's ground (40 units square, at the origin) and two
// imported models far from it: a 200 mm cube and a 40 x 600 x 40 mm shaft through it, both
// centred on (1500, 400, -800) and shown in a flat red on black. The camera looks straight along
// z at the origin's side, so the models sit at the right edge of the view until it is framed.
QByteArray twoModelsInMillimetres()
{
    const double cubeLow[3] = {1400, 300, -900}, cubeHigh[3] = {1600, 500, -700};
    const double shaftLow[3] = {1480, 100, -820}, shaftHigh[3] = {1520, 700, -780};
    return "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
           "module \"tvkrtopt.so\" {\n  \"version\" int 83886160\n  \"meter_scale\" float 1000\n}\n"
           "image {\n  \"samples\" int 1\n  \"gain\" float 1\n  \"gamma\" float 2.2\n}\n"
           "camera \"active\" {\n  \"position\" vector 600 400 -3000\n  \"direction\" vector 0 0 1\n"
           "  \"up\" vector 0 1 0\n  \"fov\" float 40\n}\n"
           "#define material \"Red\" {\n  shader \"tvk_constant\" { \"color\" color 1 0 0 }\n  id 2\n}\n"
           "group \"Scene\" {\n  id 4100\n  object \"Ground\" {\n    id 4096\n"
           "    geometry \"triangles\" {\n      \"vertices\" point[] { -20 0 -20  -20 0 20  20 0 20  20 0 "
           "-20 }\n"
           "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n"
           "    #define material \"Ground\" {\n      shader \"tvk_ground\" { \"shadow_color\" color 0 0 0 }\n"
           "      id 1\n    }\n  }\n}\n"
           "group \"Housing\" {\n  id 4200\n  object \"Cube\" {\n    id 4201\n" +
           blockGeometry(cubeLow, cubeHigh) +
           "    material \"Red\"\n  }\n}\n"
           "group \"Shaft\" {\n  id 4300\n  object \"Post\" {\n    id 4301\n" +
           blockGeometry(shaftLow, shaftHigh) + "    material \"Red\"\n  }\n}\n";
}

// Where the red of a frame lies: the centroid and bounding box of its clearly red pixels.
struct RedArea {
    int pixels = 0;
    QPointF centroid;
    QRect bounds;
};

RedArea redAreaOf(const QImage& frame)
{
    RedArea area;
    double sumX = 0.0, sumY = 0.0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (c.red() - std::max(c.green(), c.blue()) < 128)
                continue;
            ++area.pixels;
            sumX += x;
            sumY += y;
            area.bounds |= QRect(x, y, 1, 1);
        }
    if (area.pixels)
        area.centroid = QPointF(sumX / area.pixels, sumY / area.pixels);
    return area;
}

double meanDifference(const QImage& a, const QImage& b);

class TurntableDeploy : public ::testing::Test
{
  protected:
    // Waits for the wizard's page of that heading.
    bool onPage(const QString& heading)
    {
        return driver.widget(Find::withText(QStringLiteral("QLabel"), heading)).has_value();
    }

    // Clicks the round mark of a choice (a radio button takes a click only on its mark and text,
    // and its row can be wider than those). Only the wizard's: the main window has buttons of
    // the same texts ("Animation").
    bool choose(const QString& text)
    {
        const auto wizardRadio = [&]() -> std::optional<Shown> {
            for (const Shown& button : driver.widgets(Find::withText(QStringLiteral("QRadioButton"), text)))
                if (button.json.value(QLatin1String("windowClass")).toString() == QLatin1String("VVRWizard"))
                    return button;
            return std::nullopt;
        };
        std::optional<Shown> button;
        if (!Driver::waitUntil([&] { return (button = wizardRadio()).has_value() && button->enabled; }))
            return false;
        driver.screen().click(QPoint(button->shown.left() + 8, button->shown.center().y()));
        return Driver::waitUntil([&] {
            const std::optional<Shown> now = wizardRadio();
            return now && now->checked;
        });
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

    // The same for the number field beside a slider (a slider edit of that name).
    void typeIntoNumberField(const QString& sliderEdit, const QString& text)
    {
        const std::optional<Shown> edit = driver.widget(Find::named(sliderEdit));
        ASSERT_TRUE(edit) << sliderEdit.toStdString();
        std::optional<Shown> field;
        for (const Shown& line : driver.widgets(Find::ofClass(QStringLiteral("QLineEdit"))))
            if (edit->rect.contains(line.rect))
                field = line;
        ASSERT_TRUE(field) << "the number field of " << sliderEdit.toStdString();
        driver.screen().click(field->shown.center());
        driver.screen().key(QStringLiteral("ctrl+a"));
        driver.screen().type(text);
        driver.screen().key(QStringLiteral("Tab"));
        EXPECT_TRUE(Driver::waitUntil([&] {
            for (const Shown& line : driver.widgets(Find::ofClass(QStringLiteral("QLineEdit"))))
                if (edit->rect.contains(line.rect))
                    return line.text == text;
            return false;
        })) << sliderEdit.toStdString();
    }

    // Opens the page in headless Chromium and plays the steps on it (see viewer_in_browser.js);
    // the values the steps asked for.
#ifdef CHROMIUM_PROGRAM
    QJsonObject browsePage(const QString& page, const QJsonArray& steps)
    {
        QJsonObject plan;
        plan[QStringLiteral("url")] = QUrl::fromLocalFile(page).toString();
        plan[QStringLiteral("profile")] = driver.scratchPath(QStringLiteral("browser-profile"));
        plan[QStringLiteral("width")] = 800;
        plan[QStringLiteral("height")] = 600;
        plan[QStringLiteral("steps")] = steps;
        const QString planPath = driver.scratchPath(QStringLiteral("plan.json"));
        QFile file(planPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(plan).toJson());
        file.close();
        QProcess node;
        node.start(QStringLiteral(NODE_PROGRAM),
                   {QStringLiteral(VIEWER_IN_BROWSER), QStringLiteral(CHROMIUM_PROGRAM), planPath});
        EXPECT_TRUE(node.waitForFinished(240000)) << "the browser run did not end";
        EXPECT_EQ(node.exitCode(), 0) << node.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(node.readAllStandardOutput())
            .object()[QStringLiteral("values")]
            .toObject();
    }
#endif

    // Clicks a check box or radio button on its mark until the program shows it checked (a
    // dialog that lays itself out again after a choice lets a click meet the old place).
    bool checkOn(const Find& button)
    {
        return Driver::waitUntil([&] {
            std::optional<Shown> shown = driver.widget(button);
            if (shown && !shown->checked)
                driver.screen().click(QPoint(shown->shown.left() + 8, shown->shown.center().y()));
            shown = driver.widget(button);
            return shown && shown->checked;
        });
    }

    bool treeHasRow(const QString& text)
    {
        for (const Entry& row : driver.items(sceneTree()))
            if (row.text == text)
                return true;
        return false;
    }

    int scenesReady() const
    {
        return int(driver.log().count(QStringLiteral("Scene ready:")));
    }

    QString mainWindowTitle()
    {
        for (const QJsonValue& window : driver.windows().value(QLatin1String("windows")).toArray())
            if (window.toObject().value(QLatin1String("class")).toString() == QLatin1String("VMainWindow"))
                return window.toObject().value(QLatin1String("title")).toString();
        return {};
    }

    // The unsaved-changes mark of the main window's title.
    bool titleMarked()
    {
        return mainWindowTitle().contains(QLatin1Char('*'));
    }

    // The view once its progressive picture no longer changes to the eye.
    QImage settledView(const QRect& area)
    {
        QImage last = driver.grab(area);
        Driver::waitUntil(
            [&] {
                const QImage now = driver.grab(area);
                const bool settled = meanDifference(last, now) < 0.5;
                last = now;
                return settled;
            },
            Driver::kRenderWaitMs);
        return last;
    }

    // Opens the wizard from the menu and goes to the initial view with the Object centre.
    void openOnInitialView()
    {
        ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Window"), QStringLiteral("VistrelVR...")}));
        ASSERT_TRUE(onPage(QStringLiteral("Pick VistrelVR Mode")));
        ASSERT_TRUE(choose(QStringLiteral("Turntable")));
        ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
        ASSERT_TRUE(onPage(QStringLiteral("Pick VistrelVR rotation center")));
        ASSERT_TRUE(choose(QStringLiteral("Object")));
        ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
        ASSERT_TRUE(onPage(QStringLiteral("Pick Initial VistrelVR View")));
    }

    // The number in the field beside the slider of a slider edit of that name.
    double numberFieldValue(const QString& sliderEdit)
    {
        const std::optional<Shown> edit = driver.widget(Find::named(sliderEdit));
        if (!edit)
            return std::nan("");
        for (const Shown& line : driver.widgets(Find::ofClass(QStringLiteral("QLineEdit"))))
            if (edit->rect.contains(line.rect))
                return QString(line.text).remove(QLatin1Char(',')).toDouble();
        return std::nan("");
    }

    // Whether Edit offers an Undo: the menu opened with a click, read, and closed with Escape.
    std::optional<bool> undoOffered()
    {
        const std::optional<Entry> edit = driver.menuBarEntry(QStringLiteral("Edit"));
        if (!edit)
            return std::nullopt;
        std::optional<Entry> undo;
        Driver::waitUntil([&] {
            if (driver.windows().value(QLatin1String("activePopup")).toObject().isEmpty())
                driver.screen().click(edit->rect.center());
            for (const Entry& entry : driver.menuEntries())
                if (entry.text.startsWith(QLatin1String("Undo")))
                    undo = entry;
            return undo.has_value();
        });
        driver.screen().key(QStringLiteral("Escape"));
        Driver::waitUntil(
            [&] { return driver.windows().value(QLatin1String("activePopup")).toObject().isEmpty(); });
        return undo ? std::optional<bool>(undo->enabled) : std::nullopt;
    }

    Driver driver;
};

// Where a frame shows the imported models' red and blue plastic: how many pixels and their
// bounding box.
RedArea colouredPartsOf(const QImage& frame)
{
    RedArea area;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const Hue hue = hueOf(frame.pixelColor(x, y));
            if (hue != Hue::Red && hue != Hue::Blue)
                continue;
            ++area.pixels;
            area.bounds |= QRect(x, y, 1, 1);
        }
    return area;
}

// The view sampled back at a frame's size (for a frame drawn to fill the view).
QImage viewOfFrame(const QImage& view, QSize frameSize)
{
    return view.scaled(frameSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The middle of the view, of a frame's size.
QImage middleOf(const QImage& view, QSize frameSize)
{
    return view.copy(QRect(
        QPoint((view.width() - frameSize.width()) / 2, (view.height() - frameSize.height()) / 2), frameSize));
}

// The mean difference per channel (0..255) of two pictures of one size, over their middle half
// (the viewer's buttons sit at the edges).
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull())
        return 255.0;
    double sum = 0.0;
    int count = 0;
    for (int row = x.height() / 4; row < x.height() * 3 / 4; ++row)
        for (int column = x.width() / 4; column < x.width() * 3 / 4; ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            count += 3;
        }
    return count ? sum / count : 255.0;
}

// A picture of the image's size in its mean colour over the middle half.
QImage flatLike(const QImage& image)
{
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    qint64 r = 0, g = 0, b = 0, count = 0;
    for (int row = x.height() / 4; row < x.height() * 3 / 4; ++row)
        for (int column = x.width() / 4; column < x.width() * 3 / 4; ++column) {
            const QRgb p = x.pixel(column, row);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++count;
        }
    QImage flat(x.size(), QImage::Format_RGB32);
    flat.fill(count ? QColor(int(r / count), int(g / count), int(b / count)) : QColor(Qt::black));
    return flat;
}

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

// Two models imported far from the origin into a scene in millimetres, beside the start scene's
// ground: the Object centre frames the camera on them and the turntable turns them about their
// own centre, so in every frame the pair (symmetric about its vertical axis and level with the
// camera) stands whole in the middle of the picture.
TEST_F(TurntableDeploy, AnObjectCentreTurntableKeepsOffOriginModelsInTheMiddleOfEveryFrame)
{
    const QString opened = driver.scratchPath(QStringLiteral("opened.txt"));
    driver.setEnvironment(QStringLiteral("BROWSER"), recordingBrowser(driver, opened));
    const QString noHandlers = driver.scratchPath(QStringLiteral("no-handlers"));
    ASSERT_TRUE(QDir().mkpath(noHandlers));
    driver.setEnvironment(QStringLiteral("XDG_DATA_DIRS"), noHandlers);
    const QString scene = driver.scratchPath(QStringLiteral("models-mm.bip"));
    {
        QFile file(scene);
        const QByteArray text = twoModelsInMillimetres();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    }
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Window"), QStringLiteral("VistrelVR...")}));
    ASSERT_TRUE(onPage(QStringLiteral("Pick VistrelVR Mode")));
    ASSERT_TRUE(choose(QStringLiteral("Turntable")));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
    ASSERT_TRUE(onPage(QStringLiteral("Pick VistrelVR rotation center")));
    ASSERT_TRUE(choose(QStringLiteral("Object")));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
    ASSERT_TRUE(onPage(QStringLiteral("Pick Initial VistrelVR View")));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
    ASSERT_TRUE(onPage(QStringLiteral("Set VistrelVR Smoothness")));
    typeIntoNumberField(QStringLiteral("TurntableHorizontalFrames"), QStringLiteral("6"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
    ASSERT_TRUE(onPage(QStringLiteral("Set VistrelVR Output")));
    const QString folder = driver.scratchPath(QStringLiteral("web"));
    ASSERT_TRUE(QDir().mkpath(folder));
    typeInto(QStringLiteral("TurntableName"), QStringLiteral("spin"));
    typeInto(QStringLiteral("TurntableFolder"), folder);
    typeInto(QStringLiteral("TurntableWidth"), QStringLiteral("160"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Render Now"), QStringLiteral("VVRWizard")));

    // The page is done once its instructions are opened.
    ASSERT_TRUE(Driver::waitUntil([&] { return QFile::exists(opened); }, Driver::kRenderWaitMs))
        << "no page opened in the browser; written: " << filesBelow(folder).join(',').toStdString();
    const QString frames = folder + QStringLiteral("/spin/spin/");
    for (int column = 0; column < 6; ++column) {
        const QString name = QStringLiteral("0_%1.jpg").arg(column);
        SCOPED_TRACE(name.toStdString());
        const QImage frame(frames + name);
        ASSERT_EQ(frame.width(), 160);
        const RedArea red = redAreaOf(frame);
        const QPointF middle((frame.width() - 1) / 2.0, (frame.height() - 1) / 2.0);
        // Seen whole: big enough to tell and clear of every edge.
        EXPECT_GT(red.pixels, frame.width() * frame.height() / 50);
        EXPECT_TRUE(QRect(1, 1, frame.width() - 2, frame.height() - 2).contains(red.bounds))
            << "cut off: red over " << red.bounds.left() << ',' << red.bounds.top() << ' '
            << red.bounds.width() << 'x' << red.bounds.height();
        EXPECT_NEAR(red.centroid.x(), middle.x(), 2.5);
        EXPECT_NEAR(red.centroid.y(), middle.y(), 2.5);
    }
}

// Without a server to publish to: the frame count typed into the smoothness page, the step
// between frames the page shows for it, and Render Now writes the web page with that many
// frames at the width typed, then opens the page's instructions in the browser.
TEST_F(TurntableDeploy, SixFramesTypedIntoTheWizardRenderAWebPageOfSixFramesOpenedInTheBrowser)
{
    const QString opened = driver.scratchPath(QStringLiteral("opened.txt"));
    driver.setEnvironment(QStringLiteral("BROWSER"), recordingBrowser(driver, opened));
    // No handler the machine may have for web pages comes first: the browser above opens them.
    const QString noHandlers = driver.scratchPath(QStringLiteral("no-handlers"));
    ASSERT_TRUE(QDir().mkpath(noHandlers));
    driver.setEnvironment(QStringLiteral("XDG_DATA_DIRS"), noHandlers);
    ASSERT_TRUE(driver.start({driver.copyTestData(QStringLiteral("cube.bip"))}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Window"), QStringLiteral("VistrelVR...")}));
    ASSERT_TRUE(onPage(QStringLiteral("Pick VistrelVR Mode")));
    ASSERT_TRUE(choose(QStringLiteral("Turntable")));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
    ASSERT_TRUE(onPage(QStringLiteral("Pick VistrelVR rotation center")));
    ASSERT_TRUE(choose(QStringLiteral("Object")));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
    ASSERT_TRUE(onPage(QStringLiteral("Pick Initial VistrelVR View")));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
    ASSERT_TRUE(onPage(QStringLiteral("Set VistrelVR Smoothness")));

    // The number field of the horizontal frames (beside its slider): 6 frames, 60 degrees apart.
    const std::optional<Shown> frames =
        driver.widget(Find::named(QStringLiteral("TurntableHorizontalFrames")));
    ASSERT_TRUE(frames);
    std::optional<Shown> field;
    for (const Shown& edit : driver.widgets(Find::ofClass(QStringLiteral("QLineEdit"))))
        if (frames->rect.contains(edit.rect))
            field = edit;
    ASSERT_TRUE(field) << "the horizontal frames' number field";
    driver.screen().click(field->shown.center());
    driver.screen().key(QStringLiteral("ctrl+a"));
    driver.screen().type(QStringLiteral("6"));
    driver.screen().key(QStringLiteral("Tab"));
    const auto labelText = [&](const QString& name) {
        const std::optional<Shown> label = driver.widget(Find::named(name), 0);
        return label ? label->text : QString();
    };
    EXPECT_TRUE(Driver::waitUntil([&] {
        return labelText(QStringLiteral("TurntableImageCount")) == QLatin1String("6") &&
               labelText(QStringLiteral("TurntableHorizontalStep")) == QLatin1String("60.0");
    })) << "the page shows "
        << labelText(QStringLiteral("TurntableImageCount")).toStdString() << " images, "
        << labelText(QStringLiteral("TurntableHorizontalStep")).toStdString() << " degrees apart";
    driver.keepGrab(QStringLiteral("frames.png"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));

    ASSERT_TRUE(onPage(QStringLiteral("Set VistrelVR Output")));
    const QString folder = driver.scratchPath(QStringLiteral("web"));
    ASSERT_TRUE(QDir().mkpath(folder));
    typeInto(QStringLiteral("TurntableName"), QStringLiteral("spin"));
    typeInto(QStringLiteral("TurntableFolder"), folder);
    typeInto(QStringLiteral("TurntableWidth"), QStringLiteral("64"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Render Now"), QStringLiteral("VVRWizard")));
    EXPECT_TRUE(Driver::waitUntil([&] {
        return driver.widgets(Find::ofClass(QStringLiteral("VVRWizard"))).isEmpty();
    })) << "the wizard closes";

    // The page, then its instructions opened in the browser once every frame is written.
    const QString page = folder + QStringLiteral("/spin");
    const QString instructions = page + QStringLiteral("/instructions.html");
    ASSERT_TRUE(Driver::waitUntil([&] { return QFile::exists(opened); }, Driver::kRenderWaitMs))
        << "no page opened in the browser; written: " << filesBelow(folder).join(',').toStdString();
    EXPECT_TRUE(Driver::waitUntil([&] { return namesFile(fileText(opened), instructions); }))
        << "the browser was given " << fileText(opened).toStdString();
    EXPECT_TRUE(QFile::exists(page + QStringLiteral("/spin.html")));
    // The frames beside the viewer's own files (in "files/"), one per step, at the width typed.
    QStringList written;
    for (const QString& name : filesBelow(page + QStringLiteral("/spin")))
        if (!name.contains(QLatin1Char('/')))
            written << name;
    const QStringList sixFrames{QStringLiteral("0_0.jpg"), QStringLiteral("0_1.jpg"),
                                QStringLiteral("0_2.jpg"), QStringLiteral("0_3.jpg"),
                                QStringLiteral("0_4.jpg"), QStringLiteral("0_5.jpg")};
    EXPECT_EQ(written, sixFrames);
    for (const QString& name : written)
        EXPECT_EQ(QImage(page + QStringLiteral("/spin/") + name).width(), 64) << name.toStdString();
}

// An animation turntable: the Animation kind chosen, six frames typed over the scene's
// three-second spin, Render Now. The program assembles the rendered frames into the web page (one
// row, the animation's first frame in the last column), opens its instructions, leaves no frames
// behind in the temporary folder, and the page shows the frame it opens on in a real browser.
TEST_F(TurntableDeploy, AnAnimationTurntableRenderedFromTheWizardWritesAPageTheBrowserShows)
{
    const QString opened = driver.scratchPath(QStringLiteral("opened.txt"));
    driver.setEnvironment(QStringLiteral("BROWSER"), recordingBrowser(driver, opened));
    const QString noHandlers = driver.scratchPath(QStringLiteral("no-handlers"));
    ASSERT_TRUE(QDir().mkpath(noHandlers));
    driver.setEnvironment(QStringLiteral("XDG_DATA_DIRS"), noHandlers);
    const QString temp = driver.scratchPath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    driver.setEnvironment(QStringLiteral("TMPDIR"), temp);
    ASSERT_TRUE(driver.start({driver.copyTestData(QStringLiteral("timeline.bip"))}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Window"), QStringLiteral("VistrelVR...")}));
    ASSERT_TRUE(onPage(QStringLiteral("Pick VistrelVR Mode")));
    ASSERT_TRUE(choose(QStringLiteral("Animation")));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
    // The initial view comes first when the camera carries nothing.
    const auto shows = [&](const QString& heading) {
        return driver.widget(Find::withText(QStringLiteral("QLabel"), heading), 0).has_value();
    };
    ASSERT_TRUE(Driver::waitUntil([&] {
        return shows(QStringLiteral("Pick Initial VistrelVR View")) ||
               shows(QStringLiteral("VistrelVR Animation"));
    }));
    if (shows(QStringLiteral("Pick Initial VistrelVR View"))) {
        ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
    }
    ASSERT_TRUE(onPage(QStringLiteral("VistrelVR Animation")));
    ASSERT_TRUE(choose(QStringLiteral("Entire duration")));
    typeIntoNumberField(QStringLiteral("TurntableAnimationFrames"), QStringLiteral("6"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));

    ASSERT_TRUE(onPage(QStringLiteral("Set VistrelVR Output")));
    const QString folder = driver.scratchPath(QStringLiteral("web"));
    ASSERT_TRUE(QDir().mkpath(folder));
    typeInto(QStringLiteral("TurntableName"), QStringLiteral("spin"));
    typeInto(QStringLiteral("TurntableFolder"), folder);
    typeInto(QStringLiteral("TurntableWidth"), QStringLiteral("64"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Render Now"), QStringLiteral("VVRWizard")));

    const QString page = folder + QStringLiteral("/spin");
    ASSERT_TRUE(Driver::waitUntil([&] { return QFile::exists(opened); }, Driver::kRenderWaitMs))
        << "no page opened in the browser; written: " << filesBelow(folder).join(',').toStdString();
    EXPECT_TRUE(Driver::waitUntil([&] {
        return namesFile(fileText(opened), page + QStringLiteral("/instructions.html"));
    })) << "the browser was given "
        << fileText(opened).toStdString();
    ASSERT_TRUE(QFile::exists(page + QStringLiteral("/spin.html")));
    ASSERT_TRUE(QFile::exists(page + QStringLiteral("/spin/files/VistrelVR.js")))
        << filesBelow(page).join(',').toStdString();
    QStringList written;
    for (const QString& name : filesBelow(page + QStringLiteral("/spin")))
        if (!name.contains(QLatin1Char('/')))
            written << name;
    const QStringList sixFrames{QStringLiteral("0_0.jpg"), QStringLiteral("0_1.jpg"),
                                QStringLiteral("0_2.jpg"), QStringLiteral("0_3.jpg"),
                                QStringLiteral("0_4.jpg"), QStringLiteral("0_5.jpg")};
    EXPECT_EQ(written, sixFrames);
    EXPECT_TRUE(Driver::waitUntil([&] {
        return QDir(temp)
            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
            .filter(QStringLiteral("vistrel-vr-"))
            .isEmpty();
    })) << "frames left behind: "
        << filesBelow(temp).join(',').toStdString();

    // The page in headless Chromium opens on the last column: the view shows that frame.
#ifndef CHROMIUM_PROGRAM
    GTEST_SKIP() << "no headless Chromium on this machine to look at the page";
#else
    const QString shot = driver.scratchPath(QStringLiteral("page.png"));
    const QJsonObject values =
        browsePage(page + QStringLiteral("/spin.html"),
                   {QJsonObject{{QStringLiteral("waitFor"),
                                 QStringLiteral("window.vistrelVR && !document.querySelector('#VistrelVR > "
                                                "div:not(.vistrelvr-message)')")}},
                    QJsonObject{{QStringLiteral("shot"), shot}},
                    QJsonObject{{QStringLiteral("value"), QStringLiteral("vistrelVR.position.u")},
                                {QStringLiteral("as"), QStringLiteral("column")}}});
    EXPECT_EQ(values[QStringLiteral("column")].toInt(-1), 5);
    const QImage frame(page + QStringLiteral("/spin/0_5.jpg"));
    ASSERT_FALSE(frame.isNull());
    const QImage seen = QImage(shot).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(seen.isNull());
    // The frame shows in the middle of the view, at its own size or filling the view.
    const double shown = std::min(meanDifference(frame, middleOf(seen, frame.size())),
                                  meanDifference(frame, viewOfFrame(seen, frame.size())));
    const double flat = meanDifference(frame, flatLike(frame));
    EXPECT_LT(shown, 12.0) << "the view does not show the frame";
    EXPECT_GT(flat, 3 * shown) << "the frame is too plain to tell";
#endif
}

// The start scene with a STEP and an IGES model imported, saved with File > Save and opened
// again from File > Open Recent: the Object centre frames the models as the saved file places
// them (the sphere about their box just fits the view's narrower angle), and every frame of the
// turntable shows them. The wizard's camera move is the user's only when the wizard is
// finished: Cancel puts the camera back with nothing to undo and nothing to save; Render Now
// leaves one step to undo, which gives the first view back, and the scene marked modified.
TEST_F(TurntableDeploy, ImportedModelsSavedAndReopenedAreFramedAndTurnedWithTheCameraMoveOneUndoStep)
{
    const QString opened = driver.scratchPath(QStringLiteral("opened.txt"));
    driver.setEnvironment(QStringLiteral("BROWSER"), recordingBrowser(driver, opened));
    const QString noHandlers = driver.scratchPath(QStringLiteral("no-handlers"));
    ASSERT_TRUE(QDir().mkpath(noHandlers));
    driver.setEnvironment(QStringLiteral("XDG_DATA_DIRS"), noHandlers);
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
    ASSERT_TRUE(driver.widget(sceneTree()));

    const QStringList models{QStringLiteral("assembly.stp"), QStringLiteral("assembly.igs")};
    for (const QString& model : models) {
        SCOPED_TRACE(model.toStdString());
        ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Import...")}));
        ASSERT_TRUE(driver.answerFileDialog(driver.copyTestData(model)));
        if (model != models.first()) {
            ASSERT_TRUE(
                checkOn(Find::withText(QStringLiteral("QRadioButton"), QStringLiteral("Add to Scene"))));
        }
        ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("QPushButton"), QStringLiteral("&Import"))));
        ASSERT_TRUE(Driver::waitUntil([&] { return treeHasRow(model); }, Driver::kRenderWaitMs));
    }

    const QString saved = driver.scratchPath(QStringLiteral("models.bip"));
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Save")}));
    ASSERT_TRUE(driver.answerFileDialog(saved));
    ASSERT_TRUE(Driver::waitUntil([&] { return QFileInfo(saved).size() > 0 && !titleMarked(); }));
    const int ready = scenesReady();
    ASSERT_TRUE(driver.chooseMenu(
        {QStringLiteral("File"), QStringLiteral("Open Recent"), QDir::toNativeSeparators(saved)}));
    ASSERT_TRUE(Driver::waitUntil([&] { return scenesReady() > ready; }, Driver::kRenderWaitMs));
    ASSERT_TRUE(Driver::waitUntil([&] { return treeHasRow(models.last()); }, Driver::kRenderWaitMs));

    // What the saved file says: the models' box, the camera's field of view (which spans the
    // width) and the realtime view's size.
    const SavedSceneBox file(fileText(saved));
    ASSERT_GE(file.partCount(models), 2) << "both models are in the saved scene";
    const SavedSceneBox::Box box = file.modelsBox(models);
    ASSERT_FALSE(box.empty());
    const std::optional<double> fieldOfView = file.fieldOfView(QStringLiteral("last_active"));
    const std::optional<int> width = file.option(QStringLiteral("realtime width"));
    const std::optional<int> height = file.option(QStringLiteral("realtime height"));
    ASSERT_TRUE(fieldOfView && width && height && *width > 0 && *height > 0)
        << "the saved scene's camera and view";
    const double halfWidth = std::tan(*fieldOfView / 2.0 * M_PI / 180.0);
    const double narrower = std::min(halfWidth, halfWidth * *height / *width);
    const double expectedDistance = box.diagonal() / 2.0 * std::sqrt(1.0 + narrower * narrower) / narrower;
    const std::optional<Shown> view = driver.widget(Find::named(QStringLiteral("RealtimeView")));
    ASSERT_TRUE(view && !view->shown.isEmpty());
    const QImage before = settledView(view->shown);

    // Object framing, then Cancel: the camera goes back, nothing to undo, nothing to save.
    openOnInitialView();
    const double distance = numberFieldValue(QStringLiteral("TurntableDistance"));
    EXPECT_NEAR(distance, expectedDistance, expectedDistance * 0.01)
        << "the models' box runs from " << box.min[0] << ',' << box.min[1] << ',' << box.min[2] << " to "
        << box.max[0] << ',' << box.max[1] << ',' << box.max[2];
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Cancel"), QStringLiteral("VVRWizard")));
    ASSERT_TRUE(Driver::waitUntil(
        [&] { return driver.widgets(Find::ofClass(QStringLiteral("VVRWizard"))).isEmpty(); }));
    EXPECT_TRUE(Driver::waitUntil([&] { return meanDifference(before, driver.grab(view->shown)) < 4.0; },
                                  Driver::kRenderWaitMs))
        << "Cancel puts the view back";
    EXPECT_EQ(undoOffered(), std::optional<bool>(false)) << "Cancel leaves nothing to undo";
    EXPECT_FALSE(titleMarked()) << mainWindowTitle().toStdString();

    // Again, to the end: six frames, each showing the models.
    openOnInitialView();
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
    ASSERT_TRUE(onPage(QStringLiteral("Set VistrelVR Smoothness")));
    typeIntoNumberField(QStringLiteral("TurntableHorizontalFrames"), QStringLiteral("6"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Next"), QStringLiteral("VVRWizard")));
    ASSERT_TRUE(onPage(QStringLiteral("Set VistrelVR Output")));
    const QString folder = driver.scratchPath(QStringLiteral("web"));
    ASSERT_TRUE(QDir().mkpath(folder));
    typeInto(QStringLiteral("TurntableName"), QStringLiteral("spin"));
    typeInto(QStringLiteral("TurntableFolder"), folder);
    typeInto(QStringLiteral("TurntableWidth"), QStringLiteral("120"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Render Now"), QStringLiteral("VVRWizard")));
    ASSERT_TRUE(Driver::waitUntil([&] { return QFile::exists(opened); }, Driver::kRenderWaitMs))
        << "no page opened in the browser; written: " << filesBelow(folder).join(',').toStdString();
    for (int column = 0; column < 6; ++column) {
        const QString name = QStringLiteral("0_%1.jpg").arg(column);
        SCOPED_TRACE(name.toStdString());
        const QImage frame(folder + QStringLiteral("/spin/spin/") + name);
        ASSERT_EQ(frame.width(), 120);
        const RedArea parts = colouredPartsOf(frame);
        EXPECT_GT(parts.pixels, frame.width() * frame.height() / 50) << "the frame shows no model";
        EXPECT_TRUE(QRect(1, 1, frame.width() - 2, frame.height() - 2).contains(parts.bounds))
            << "cut off: parts over " << parts.bounds.left() << ',' << parts.bounds.top() << ' '
            << parts.bounds.width() << 'x' << parts.bounds.height();
    }

    EXPECT_TRUE(Driver::waitUntil([&] { return titleMarked(); })) << mainWindowTitle().toStdString();
    // The render's output window, in front of the main window's menu bar, dragged aside into the
    // free bottom corner of the screen.
    if (const std::optional<Shown> output =
            driver.widget(Find::ofClass(QStringLiteral("VOutputWindow")), 0)) {
        const QSize screen = driver.screen().size();
        ASSERT_TRUE(driver.screen().placeWindow(
            output->rect, QRect(QPoint(screen.width() - 100, screen.height() - 60), output->rect.size())));
        ASSERT_TRUE(Driver::waitUntil([&] {
            const std::optional<Shown> moved =
                driver.widget(Find::ofClass(QStringLiteral("VOutputWindow")), 0);
            return moved && moved->rect.left() >= screen.width() - 100;
        }));
    }
    const std::optional<QString> undone = chooseUndo(driver);
    ASSERT_TRUE(undone);
    EXPECT_TRUE(Driver::waitUntil([&] { return meanDifference(before, driver.grab(view->shown)) < 4.0; },
                                  Driver::kRenderWaitMs))
        << "the undo (" << undone->toStdString() << ") gives the first view back";
    EXPECT_EQ(undoOffered(), std::optional<bool>(false)) << "the wizard's move was one step";
}
