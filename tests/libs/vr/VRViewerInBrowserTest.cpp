// The turntable page as a visitor sees it: written by the program from frames of known colours,
// opened in headless Chromium, dragged with the mouse through the browser's DevTools protocol
// (viewer_in_browser.js), and judged by screenshots: which frame fills the view.
#include "ScratchFolder.h"
#include "VRTestFrames.h"
#include "VVRSettings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

namespace
{

// The view the browser shows: the frame drawn to fit it (the window-filling view).
constexpr int kViewWidth = 800;
constexpr int kViewHeight = 600;
constexpr int kColumns = 8;

// A one-row grid of eight 64 x 48 frames, frame n in frameColor(n), turned without smoothing
// (each pointer move turns at once) at one frame per 360 / 8 degrees of drag sensitivity.
struct Viewer {
    ScratchFolder scratch{"vr_browser"};
    QString root = QString::fromStdString(scratch.folder());
    VVRSettings settings;

    // uRange 360 makes a full turn, which wraps at the row's ends; less stops there.
    explicit Viewer(float uRange)
    {
        settings.folder = root + QStringLiteral("/web");
        settings.name = QStringLiteral("spin");
        settings.width = 64;
        settings.height = 48;
        settings.hFrames = kColumns;
        settings.vFrames = 1;
        settings.uAngleBegin = -uRange / 2;
        settings.uAngleEnd = uRange / 2;
        settings.rotationDamping = 0;
        settings.mouseSensitivity = 100;
        const QString frames = root + QStringLiteral("/frames");
        drawFrames(frames, 0, kColumns - 1, 64, 48);
        bool iBooks = false;
        EXPECT_TRUE(settings.writeWebPage(frames, false, 0.0f, 0.0f, iBooks));
    }

    QString frameFile(int column) const
    {
        return settings.outputFolder() + QStringLiteral("/spin/0_%1.jpg").arg(column);
    }

    // Plays the steps in the browser; the values the plan asked for, or an empty object when
    // the browser run failed (the test has then failed).
    QJsonObject browse(const QJsonArray& steps)
    {
        QJsonObject plan;
        plan[QStringLiteral("url")] =
            QUrl::fromLocalFile(settings.outputFolder() + QStringLiteral("/spin.html")).toString();
        plan[QStringLiteral("profile")] = root + QStringLiteral("/profile");
        plan[QStringLiteral("width")] = kViewWidth;
        plan[QStringLiteral("height")] = kViewHeight;
        plan[QStringLiteral("steps")] = steps;
        const QString planPath = root + QStringLiteral("/plan.json");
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

    QString shot(const char* name) const { return root + QLatin1Char('/') + QLatin1String(name); }
};

// Every frame tried (the loading indicator gone, in the viewer's host "VistrelVR").
QJsonObject waitForFrames()
{
    return {{QStringLiteral("waitFor"),
             QStringLiteral(
                 "window.vistrelVR && !document.querySelector('#VistrelVR > div:not(.vistrelvr-message)')")}};
}

QJsonObject shot(const QString& path)
{
    return {{QStringLiteral("shot"), path}};
}

// A drag across the view's middle by dx pixels in 10-pixel moves.
QJsonObject dragAcross(int dx)
{
    const int y = kViewHeight / 2, x = kViewWidth / 2 - dx / 2;
    return {{QStringLiteral("drag"), QJsonArray{x, y, x + dx, y, std::abs(dx) / 10}}};
}

QJsonObject value(const QString& expression, const QString& name)
{
    return {{QStringLiteral("value"), expression}, {QStringLiteral("as"), name}};
}

} // namespace

// Azimuth 0 of a turn from -180 to 180 degrees in 8 columns is column 4. Dragging right turns to
// lower columns, one per 360 / 8 = 45 pixels: 290 pixels make 6 steps (6.44). Over a full turn the
// row wraps, 4 - 6 = -2 is column 6; over 315 degrees (39.4 pixels a column, 7.4 steps) it stops
// at column 0.
TEST(VRViewerInBrowser, ADragTurnsTheFrameAndTheRowWrapsOrStopsAsSet)
{
    struct Case {
        const char* what;
        float range;
        int after;
    };
    for (const Case& c : {Case{"full turn wraps", 360.0f, 6}, Case{"part turn stops", 315.0f, 0}}) {
        SCOPED_TRACE(c.what);
        Viewer viewer(c.range);
        const QJsonObject values = viewer.browse({waitForFrames(), shot(viewer.shot("start.png")),
                                                  dragAcross(290), shot(viewer.shot("after.png")),
                                                  value(QStringLiteral("vistrelVR.position.u"), "column")});
        EXPECT_EQ(frameOf(viewer.shot("start.png"), kColumns), 4) << "the page opens on azimuth 0";
        EXPECT_EQ(frameOf(viewer.shot("after.png"), kColumns), c.after);
        EXPECT_EQ(values[QStringLiteral("column")].toInt(-1), c.after);
    }
}

// A frame missing from the output: the page says so in its own words, and turning onto it shows
// a neighbouring frame rather than a broken picture.
TEST(VRViewerInBrowser, AMissingFrameShowsThePagesMessageAndANeighbour)
{
    Viewer viewer(360.0f);
    ASSERT_TRUE(QFile::remove(viewer.frameFile(5)));
    const QJsonObject values = viewer.browse(
        {waitForFrames(),
         value(QStringLiteral("document.querySelector('.vistrelvr-message').textContent"), "message"),
         shot(viewer.shot("start.png")), dragAcross(-50), shot(viewer.shot("after.png")),
         value(QStringLiteral("vistrelVR.position.u"), "column")});
    EXPECT_EQ(values[QStringLiteral("message")].toString(),
              QStringLiteral("1 of 8 pictures could not be loaded."));
    EXPECT_EQ(frameOf(viewer.shot("start.png"), kColumns), 4);
    EXPECT_EQ(values[QStringLiteral("column")].toInt(-1), 5) << "a drag left of 50 pixels is one step up";
    const int shown = frameOf(viewer.shot("after.png"), kColumns);
    EXPECT_TRUE(shown == 4 || shown == 6) << "the view shows frame " << shown;
}
