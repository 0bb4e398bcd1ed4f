// The web output written from a grid of rendered frames: files, frame positions, and the
// viewer's values on the page.
#include "QtMessages.h"
#include "ScratchFolder.h"
#include "VRTestFrames.h"
#include "VVRSettings.h"
#include "VVRWebPage.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{

// A file that cannot be opened and an empty file both give an empty array, so two missing files
// compare as equal. Tests that rest on a comparison or on the absence of a text need their own
// check that something was read.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The page's call of the viewer: its 23 arguments as written, and the values the page keeps
// in attributes (decoded as a browser reads them).
struct Page {
    // Trimmed source text of each argument in call order, indexed by Argument. Numbers keep the
    // digits the page has, so tests compare them as strings.
    QStringList arguments;
    QMap<QString, QString> values;

    // Finds the call by pattern, up to a closing bracket and semicolon with no semicolon in
    // between, and splits it at every comma; a comma inside an argument would therefore shift all
    // later positions. Without a call the split yields a single empty entry, which is why tests
    // assert the size 23 before they read a position.
    explicit Page(const QByteArray& html)
    {
        const QString text = QString::fromUtf8(html);
        const QRegularExpressionMatch call =
            QRegularExpression(QStringLiteral("new VistrelVR\\(([^;]*)\\);")).match(text);
        for (const QString& argument : call.captured(1).split(QLatin1Char(',')))
            arguments << argument.simplified();
        // The value ends at the first double quote, so a quote the page failed to encode cuts the
        // value short and a comparison with the setting then fails.
        const QRegularExpression attribute(QStringLiteral("data-([a-z-]+)=\"([^\"]*)\""));
        for (auto it = attribute.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            values[m.captured(1)] = decodeEntities(m.captured(2));
        }
    }
    // A position past the end gives an empty string instead of a failed access.
    QString argument(int index) const { return arguments.value(index); }

    // The ampersand is decoded last. Done first, the text "&amp;lt;" would become "&lt;" and then
    // "<", although a browser shows it as "&lt;".
    static QString decodeEntities(QString s)
    {
        s.replace(QLatin1String("&lt;"), QLatin1String("<"));
        s.replace(QLatin1String("&gt;"), QLatin1String(">"));
        s.replace(QLatin1String("&quot;"), QLatin1String("\""));
        s.replace(QLatin1String("&#39;"), QLatin1String("'"));
        s.replace(QLatin1String("&amp;"), QLatin1String("&"));
        return s;
    }
};

// Positions of the viewer's arguments.
enum Argument {
    // The order is that of the call on the page, as each name serves as an index into
    // Page::arguments: NameOfDiv is 0 and Fullscreen 22, which makes 23. A new viewer argument has
    // to be put in at its place here and in the size checks.
    NameOfDiv,
    FolderName,
    ImageWidth,
    ImageHeight,
    Background,
    UCount,
    VCount,
    UWrap,
    VWrap,
    USensitivity,
    VSensitivity,
    UStart,
    VStart,
    MinZoom,
    MaxZoom,
    Damping,
    DownScale,
    DownScaleButton,
    PlayButton,
    Extension,
    ShowLoading,
    LoadingIcon,
    Fullscreen
};

// One output in a scratch folder of its own, with the remaining settings at their defaults. The
// members build on each other from top to bottom (scratch, root, frames), so their order of
// declaration matters.
struct Output {
    ScratchFolder scratch{"vr_page"};
    QString root = QString::fromStdString(scratch.folder());
    QString frames = root + QStringLiteral("/frames");
    VVRSettings settings;

    Output()
    {
        settings.folder = root + QStringLiteral("/web");
        settings.name = QStringLiteral("shot");
    }
    // Writes the page without asking for the instructions to be opened, then parses what is on
    // disk. The result of writeWebPage is not checked here, so tests that expect no page can use
    // it too; their Page then comes from empty input. It may be called again on the same Output
    // after a change of settings.
    Page write(float azimuth = 0.0f, float inclination = 0.0f)
    {
        // Starts as true so that the check below proves the call itself clears the flag, even when
        // it writes nothing.
        bool iBooks = true;
        settings.writeWebPage(frames, false, azimuth, inclination, iBooks);
        EXPECT_FALSE(iBooks);
        return Page(
            readAll(settings.outputFolder() + QLatin1Char('/') + settings.name + QStringLiteral(".html")));
    }
};

} // namespace

TEST(VRWebPage, AFrameGridBecomesAPageWithFramesAtTheirGridPosition)
{
    Output o;
    // The default grid is 18 columns by 9 rows, so frames 0 to 161 fill it exactly.
    drawFrames(o.frames, 0, 161);
    o.settings.width = 8;
    o.settings.height = 6;
    const Page page = o.write();

    const QString out = o.settings.outputFolder();
    // The lists are exact, so a stray file fails the test as well as a missing one. entries()
    // sorts by name with capitals first, and the expected lists must keep that order.
    EXPECT_EQ(entries(out), (QStringList{QStringLiteral("instructions.html"), QStringLiteral("shot"),
                                         QStringLiteral("shot.html")}));
    EXPECT_EQ(entries(out + QStringLiteral("/shot/files")),
              (QStringList{QStringLiteral("GoFixedSizeIcon.png"), QStringLiteral("GoFullScreenIcon.png"),
                           QStringLiteral("VistrelVR.js"), QStringLiteral("play_arrow.png"),
                           QStringLiteral("vs_logo.png")}));
    EXPECT_EQ(entries(out + QStringLiteral("/shot")).size(), 163); // 162 frames and files/
    // Frames are numbered row by row: 2_1.jpg must show frame 2 * 18 + 1 = 37. The colour is
    // checked, not just the file name, so swapped frames are noticed.
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 18; ++column)
            EXPECT_EQ(frameOf(out + QStringLiteral("/shot/%1_%2.jpg").arg(row).arg(column), 162),
                      row * 18 + column)
                << row << "_" << column;
    // The viewer script is the program's own resource, byte for byte.
    EXPECT_EQ(readAll(out + QStringLiteral("/shot/files/VistrelVR.js")),
              readAll(QStringLiteral(":/res/VR/VistrelVR.js")));
    // Without this, a script missing from both the output and the resources would pass the
    // comparison above as empty against empty.
    EXPECT_FALSE(readAll(out + QStringLiteral("/shot/files/VistrelVR.js")).isEmpty());

    ASSERT_EQ(page.arguments.size(), 23);
    EXPECT_EQ(page.argument(ImageWidth), QStringLiteral("8"));
    EXPECT_EQ(page.argument(UCount), QStringLiteral("18"));
    EXPECT_EQ(page.argument(VCount), QStringLiteral("9"));
    const QByteArray instructions = readAll(out + QStringLiteral("/instructions.html"));
    EXPECT_TRUE(instructions.contains("shot.html\" width=\"8\" height=\"6\"")) << instructions.constData();
    EXPECT_FALSE(instructions.contains("%^"));
}

TEST(VRWebPage, DefaultSettingsGiveTheViewersDefaultValues)
{
    Output o;
    // One frame is enough here, since the values checked come from the settings and not from the
    // pictures.
    drawFrames(o.frames, 0, 0);
    const Page page = o.write();
    ASSERT_EQ(page.arguments.size(), 23);
    EXPECT_EQ(page.argument(USensitivity), QStringLiteral("-0.050000")); // 18 frames over 360 degrees
    EXPECT_EQ(page.argument(VSensitivity), QStringLiteral("0.050000"));  // 9 frames over 180 degrees
    EXPECT_EQ(page.argument(Damping), QStringLiteral("0.960000"));
    // Both limits are 1 while the zoom switches are off, which leaves no range to zoom in.
    EXPECT_EQ(page.argument(MinZoom), QStringLiteral("1.000000"));
    EXPECT_EQ(page.argument(MaxZoom), QStringLiteral("1.000000"));
    EXPECT_EQ(page.argument(UWrap), QStringLiteral("true"));
    EXPECT_EQ(page.argument(VWrap), QStringLiteral("false"));
    EXPECT_EQ(page.argument(ShowLoading), QStringLiteral("true"));
    EXPECT_EQ(page.argument(Fullscreen), QStringLiteral("true"));
    EXPECT_EQ(page.values.value(QStringLiteral("background-color")), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(page.values.value(QStringLiteral("name-of-div")), QStringLiteral("VistrelVR"));
    EXPECT_EQ(page.values.value(QStringLiteral("folder-name")), QStringLiteral("shot"));
    EXPECT_EQ(page.values.value(QStringLiteral("image-extension")), QStringLiteral("jpg"));
    EXPECT_EQ(page.values.value(QStringLiteral("loading-icon")), QString());
}

TEST(VRWebPage, ValuesFollowTheSettings)
{
    // One change to the default settings and the one argument it must show in. The expected text
    // is exact, down to the six decimals of a fractional number.
    struct Case {
        const char* what;
        std::function<void(VVRSettings&)> edit;
        float azimuth, inclination;
        Argument argument;
        const char* expected;
    };
    const Case cases[] = {
        {"azimuth 30 of 18 columns over 360", [](VVRSettings&) {}, 30.0f, 0.0f, UStart, "9"},
        {"inclination 0 of 9 rows over 180", [](VVRSettings&) {}, 0.0f, 0.0f, VStart, "5"},
        {"azimuth 0 of 4 columns over 90",
         [](VVRSettings& s) {
             // The range begins at azimuth 0, so the start is the first column.
             s.hFrames = 4;
             s.uAngleBegin = 0.0f;
             s.uAngleEnd = 90.0f;
         },
         0.0f, 0.0f, UStart, "0"},
        {"one column starts at 0",
         [](VVRSettings& s) {
             // With a single column 0 is the only valid index, whatever the azimuth asks for.
             s.hFrames = 1;
             s.vFrames = 1;
         },
         170.0f, 80.0f, UStart, "0"},
        {"one row starts at 0",
         [](VVRSettings& s) {
             s.hFrames = 1;
             s.vFrames = 1;
         },
         170.0f, 80.0f, VStart, "0"},
        {"359.9999 degrees do not wrap", [](VVRSettings& s) { s.uAngleEnd = 179.9999f; }, 0.0f, 0.0f, UWrap,
         "false"},
        {"an animation that does not loop does not wrap",
         [](VVRSettings& s) {
             // The angles stay at the default full turn, which wraps by itself, so it is the loop
             // switch that turns wrapping off here.
             s.vrType = VVRSettings::Animation;
             s.animLoop = false;
         },
         0.0f, 0.0f, UWrap, "false"},
        {"a full vertical turn wraps",
         [](VVRSettings& s) {
             // The default vertical range of 180 degrees does not wrap; only the range is changed
             // here.
             s.vAngleBegin = 0.0f;
             s.vAngleEnd = 360.0f;
         },
         0.0f, 0.0f, VWrap, "true"},
        {"a reversed range turns the other way",
         [](VVRSettings& s) { std::swap(s.uAngleBegin, s.uAngleEnd); }, 0.0f, 0.0f, USensitivity, "0.050000"},
        {"few frames over a small range move at most one frame a pixel",
         [](VVRSettings& s) {
             // 36 frames over 10 degrees would be 3.6 frames a pixel. That is limited to 1 first
             // and then scaled by the sensitivity of 50 percent, giving 0.5; scaling first would
             // give 1.8 and end at the limit of 1.
             s.hFrames = 36;
             s.uAngleBegin = 0.0f;
             s.uAngleEnd = 10.0f;
             s.mouseSensitivity = 50;
         },
         0.0f, 0.0f, USensitivity, "-0.500000"},
        {"zoom limits when switched on",
         [](VVRSettings& s) {
             // The zoom settings are percentages, 25 becoming 0.25, and count only together with
             // their switch.
             s.zoomOutEnabled = true;
             s.zoomOut = 25;
         },
         0.0f, 0.0f, MinZoom, "0.250000"},
        {"largest zoom when switched on",
         [](VVRSettings& s) {
             s.zoomInEnabled = true;
             s.zoomIn = 250;
         },
         0.0f, 0.0f, MaxZoom, "2.500000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Output for each case keeps one case's edits and files out of the next.
        Output o;
        drawFrames(o.frames, 0, 0);
        c.edit(o.settings);
        const Page page = o.write(c.azimuth, c.inclination);
        ASSERT_EQ(page.arguments.size(), 23);
        EXPECT_EQ(page.argument(c.argument), QLatin1String(c.expected));
    }
}

TEST(VRWebPage, BackgroundColourIsWrittenAsHex)
{
    struct Case {
        float red, green, blue;
        const char* expected;
    };
    // Channels are cut off, not rounded: 0.5 * 255 = 127.5 gives 7F and 0.25 * 255 = 63.75 gives
    // 3F, where rounding would give 80 and 40.
    for (const Case c : {Case{1, 1, 1, "#FFFFFF"}, Case{0, 0, 0, "#000000"},
                         Case{0.5f, 0.5f, 0.5f, "#7F7F7F"}, Case{1, 0, 0.25f, "#FF003F"}}) {
        // No frames are drawn: the page is written even when the frames folder does not exist.
        Output o;
        o.settings.backgroundColor[0] = c.red;
        o.settings.backgroundColor[1] = c.green;
        o.settings.backgroundColor[2] = c.blue;
        EXPECT_EQ(o.write().values.value(QStringLiteral("background-color")), QLatin1String(c.expected));
    }
}

// Only files named by a number are frames: a pass written beside frame 0 ("0_clown.jpg") or any
// other picture never takes a frame's place.
TEST(VRWebPage, FrameFilesMapToRowAndColumnByNumber)
{
    Output o;
    // Frame 37 belongs at row 2, column 1, as 37 = 2 * 18 + 1. The frames between may be missing
    // without moving it.
    drawFrames(o.frames, 37, 37);
    drawFrames(o.frames, 0, 0);
    drawFrames(o.frames, 5, 5);
    drawFrames(o.frames, 6, 6);
    // Both renamed files are real pictures, so only their names can keep them out.
    QFile::rename(o.frames + QStringLiteral("/5.jpg"), o.frames + QStringLiteral("/abc.jpg"));
    QFile::rename(o.frames + QStringLiteral("/6.jpg"), o.frames + QStringLiteral("/0_clown.jpg"));
    QFile text(o.frames + QStringLiteral("/notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    o.write();
    const QString grid = o.settings.outputFolder() + QStringLiteral("/shot");
    EXPECT_EQ(entries(grid),
              (QStringList{QStringLiteral("0_0.jpg"), QStringLiteral("2_1.jpg"), QStringLiteral("files")}));
    EXPECT_EQ(frameOf(grid + QStringLiteral("/2_1.jpg"), 162), 37);
    // The renamed 0_clown.jpg has the colour of frame 6, so this would show it if it had replaced
    // frame 0.
    EXPECT_EQ(frameOf(grid + QStringLiteral("/0_0.jpg"), 162), 0);
}

// Every failure to write the output is reported: the output folder cannot be made (a file is in
// its way), or a part of the tree cannot (the frames' folder name is taken by a file).
TEST(VRWebPage, AnOutputThatCannotBeWrittenIsReported)
{
    struct Case {
        const char* what;
        const char* blocker; // a plain file made at this path below the root first
        const char* named;   // what the warning names
    };
    // The first two blockers are files where a folder is needed. In the third, making the path for
    // "x" turns shot.html into a folder, so the page cannot be opened for writing.
    const Case cases[] = {
        {"output folder", "web", "web"},
        {"frames folder", "web/shot/shot", "shot/shot"},
        {"page", "web/shot/shot.html/x", "shot.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Output o;
        // The full grid is drawn so that the blocker is the only thing wrong; the same frames
        // without a blocker succeed at the end of the test.
        drawFrames(o.frames, 0, 161);
        const QString blocker = o.root + QLatin1Char('/') + QLatin1String(c.blocker);
        QDir().mkpath(QFileInfo(blocker).path());
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // Has to exist before the write, whose warnings are searched below.
        QtMessages messages;
        bool iBooks = false;
        EXPECT_FALSE(o.settings.writeWebPage(o.frames, false, 0, 0, iBooks));
        EXPECT_FALSE(messages.warnings.filter(QLatin1String(c.named)).isEmpty())
            << messages.warnings.join('\n').toStdString();
    }
    // The same output with nothing in the way is written.
    Output o;
    drawFrames(o.frames, 0, 161);
    bool iBooks = false;
    EXPECT_TRUE(o.settings.writeWebPage(o.frames, false, 0, 0, iBooks));
}

TEST(VRWebPage, PngFramesAreSavedOneQualityStepLower)
{
    // A second way to the expected bytes: the same image saved by hand at the lower quality.
    for (const int quality : {1, 30, 0}) {
        SCOPED_TRACE(quality);
        Output o;
        drawFrames(o.frames, 0, 0, 40, 30, QStringLiteral("png"));
        // The extension is given in capitals, yet the frames are found as .png and the output is
        // named in lower case.
        o.settings.imageExtension = QStringLiteral("PNG");
        o.settings.quality = quality;
        o.write();
        QByteArray expected;
        {
            QBuffer buffer(&expected);
            buffer.open(QIODevice::WriteOnly);
            // Quality 30 is saved as 29 and 1 as 0. Quality 0 stays 0, because -1 would make Qt
            // use its default quality.
            QImage(o.frames + QStringLiteral("/0.png")).save(&buffer, "PNG", std::max(quality - 1, 0));
        }
        EXPECT_EQ(readAll(o.settings.outputFolder() + QStringLiteral("/shot/0_0.png")), expected);
    }
}

TEST(VRWebPage, TextValuesStayInertInThePage)
{
    Output o;
    // Holds all five characters that decodeEntities knows, so the round trip below covers each of
    // them.
    o.settings.name_of_div = QStringLiteral("a'b<script>alert(1)</script>\"c&d");
    o.settings.name = QStringLiteral("Würfel 1");
    const Page page = o.write();
    const QByteArray html = readAll(o.settings.outputFolder() + QStringLiteral("/Würfel 1.html"));
    // The checks for absent text that follow would pass on an empty page.
    ASSERT_FALSE(html.isEmpty());
    EXPECT_FALSE(html.contains("<script>alert(1)"));
    EXPECT_FALSE(html.contains("a'b"));
    EXPECT_EQ(page.values.value(QStringLiteral("name-of-div")), o.settings.name_of_div);
    // A plain name stands in the page as it is.
    EXPECT_TRUE(html.contains("data-folder-name=\"Würfel 1\""));
}

TEST(VRWebPage, LoadingIconIsCopiedOnlyWhenItIsAnImage)
{
    Output o;
    const QString icon = o.root + QStringLiteral("/spinner.png");
    QImage(4, 4, QImage::Format_ARGB32).save(icon);
    // Has the extension of an image but not the content, so a check of the name alone would let it
    // through.
    const QString fake = o.root + QStringLiteral("/fake.png");
    QFile text(fake);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain text");
    text.close();
    const QString files = o.settings.outputFolder() + QStringLiteral("/shot/files");

    o.settings.loadingIcon = fake;
    EXPECT_EQ(o.write().values.value(QStringLiteral("loading-icon")), QString());
    EXPECT_FALSE(QFileInfo::exists(files + QStringLiteral("/fake.png")));

    o.settings.loadingIcon = icon;
    // The page gets the bare file name, not the path in the settings, as the icon is copied into
    // the files folder. This second write goes over the output of the first.
    EXPECT_EQ(o.write().values.value(QStringLiteral("loading-icon")), QStringLiteral("spinner.png"));
    EXPECT_EQ(readAll(files + QStringLiteral("/spinner.png")), readAll(icon));
}

TEST(VRWebPage, LoadingIconBesideAMovedScene)
{
    // A queued job's frames lie two levels below its scene; the icon may be found beside it.
    Output o;
    const QString sceneFolder = o.root + QStringLiteral("/job");
    o.frames = sceneFolder + QStringLiteral("/render/frames");
    // Also makes the scene folder, as a parent of the frames folder; the icon saved next needs it
    // to exist.
    drawFrames(o.frames, 0, 0);
    QImage(4, 4, QImage::Format_ARGB32).save(sceneFolder + QStringLiteral("/spinner.png"));
    // Nothing is at this path, so the icon can be found only by its file name beside the scene.
    o.settings.loadingIcon = QStringLiteral("/elsewhere/spinner.png");
    EXPECT_EQ(o.write().values.value(QStringLiteral("loading-icon")), QString()); // no scene there

    // An empty file will do: its presence is what makes the folder count as the scene's.
    QFile scene(sceneFolder + QStringLiteral("/job.bip"));
    ASSERT_TRUE(scene.open(QIODevice::WriteOnly));
    scene.close();
    EXPECT_EQ(o.write().values.value(QStringLiteral("loading-icon")), QStringLiteral("spinner.png"));
}

TEST(VRWebPage, InstructionsOpenOnlyWhenAsked)
{
    QList<QUrl> opened;
    // The opener is shared by the whole program and this one refers to a local list, so it must
    // not stay set after the test.
    VVRWebPage::setUrlOpener([&opened](const QUrl& url) { opened << url; });
    Output o;
    bool iBooks = false;
    o.settings.writeWebPage(o.frames, false, 0, 0, iBooks);
    EXPECT_TRUE(opened.isEmpty());
    o.settings.writeWebPage(o.frames, true, 0, 0, iBooks);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), o.settings.outputFolder() + QStringLiteral("/instructions.html"));
    // An opener that does nothing takes its place, so later tests do not open a browser either.
    VVRWebPage::setUrlOpener([](const QUrl&) {});
}

TEST(VRWebPage, NoPageForAnUnsafeNameOrAnEmptyGrid)
{
    // Joined to the output path, "../x" would climb out of its folder and "a/b" would add a level.
    // Such names are refused before even the output folder is made.
    for (const char* name : {"../x", "a/b"}) {
        Output o;
        drawFrames(o.frames, 0, 0);
        o.settings.name = QLatin1String(name);
        o.write();
        EXPECT_FALSE(QFileInfo::exists(o.root + QStringLiteral("/x"))) << name;
        EXPECT_FALSE(QFileInfo::exists(o.settings.folder)) << name;
    }
    Output o;
    // A grid without columns has no place for a frame, so the write must stop before it makes a
    // folder and must return false.
    o.settings.hFrames = 0;
    o.write();
    EXPECT_FALSE(QFileInfo::exists(o.settings.folder));
    bool iBooks = false;
    EXPECT_FALSE(o.settings.writeWebPage(o.frames, false, 0, 0, iBooks)) << "nothing written is no success";
}
