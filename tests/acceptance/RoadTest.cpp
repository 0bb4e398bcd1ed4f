// The designer's road through the program, driven with real input: one case per step group,
// each starting the program afresh and checking what the user sees or gets on disk.
#include "Driver.h"
#include "ReservedPort.h"
#include "RoadSupport.h"
#include "TestWaits.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace
{

// The rectangle around every pixel of the hue (empty when the image shows none).
QRect boundsOf(const QImage& image, Hue hue)
{
    QRect bounds;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (hueOf(image.pixelColor(x, y)) == hue)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Pixels of a grab by what they show.
struct ColourCount {
    int red = 0, green = 0, blue = 0, magenta = 0, dark = 0;
};

ColourCount countColours(const QImage& image)
{
    ColourCount count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count.red += hueOf(c) == Hue::Red;
            count.green += hueOf(c) == Hue::Green;
            count.blue += hueOf(c) == Hue::Blue;
            count.magenta += c.red() > 2 * c.green() + 20 && c.blue() > 2 * c.green() + 20;
            count.dark += c.value() < 30;
        }
    return count;
}

// The mean colour of a grab.
QColor meanOf(const QImage& image)
{
    qint64 red = 0, green = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red();
            green += c.green();
            blue += c.blue();
        }
    const qint64 count = std::max<qint64>(1, qint64(image.width()) * image.height());
    return QColor(int(red / count), int(green / count), int(blue / count));
}

// How much pixels a few apart differ in grey on average: the noise of a render still refining.
// Not next-door pixels: the first frames are drawn at a fraction of the view's size, in blocks
// of equal pixels, whose neighbours differ no more than a refined picture's.
double pixelNoise(const QImage& image)
{
    constexpr int kApart = 4;
    double total = 0;
    qint64 count = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x + kApart < image.width(); x += 3) {
            total += std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x + kApart, y)));
            ++count;
        }
    return count ? total / double(count) : 255.0;
}

// "3, 5": numbers for a message.
std::string describe(const QList<int>& numbers)
{
    QStringList texts;
    for (int n : numbers)
        texts << QString::number(n);
    return texts.join(QStringLiteral(", ")).toStdString();
}

// The render slave programs running whose command line names `text` (a test's scratch folder).
int slavesNaming(const QString& text)
{
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!pid.front().isDigit() || !file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = file.readAll().replace('\0', ' ');
        count += line.contains("vistrel-rtslave") && line.contains(text.toUtf8());
    }
    return count;
}

class Road : public ::testing::Test
{
  protected:
    // File › Import… of the STEP assembly (a red box "Base" with two blue cylinders "Pin"),
    // through the file dialog and the import options, into the program started without a scene.
    void importAssembly()
    {
        const QString step = driver.copyTestData(QStringLiteral("assembly.stp"));
        ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Import...")}));
        ASSERT_TRUE(driver.answerFileDialog(step));
        ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("QPushButton"), QStringLiteral("&Import"))));
        expectNoSaveQuestion([this] { return !rows(QStringLiteral("assembly.stp")).isEmpty(); },
                             "importing into the untouched start scene");
    }

    // The library materials "Red", "Green" and "Blue" (plastics of those colours) and the road's
    // scene, lit, with the assembly's parts; started on it and ready once the base shows red.
    // `edit`, when given, changes the scene's text first.
    void startOnTheRoadScene(const std::function<void(QByteArray&)>& edit = {})
    {
        ASSERT_TRUE(writePlasticMaterial(driver, "Red", "0.8 0.05 0.05"));
        ASSERT_TRUE(writePlasticMaterial(driver, "Green", "0.05 0.7 0.1"));
        ASSERT_TRUE(writePlasticMaterial(driver, "Blue", "0.05 0.1 0.8"));
        const QString scene = driver.copyTestData(QStringLiteral("road.bip"));
        if (edit) {
            QByteArray text = readAll(scene);
            edit(text);
            QFile file(scene);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        }
        driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
        ASSERT_TRUE(driver.start({scene}));
        ASSERT_TRUE(
            driver.waitForLog(QStringLiteral("Scene ready: Vistrel 5.0  - road.bip"), Driver::kRenderWaitMs));
        // Opening a scene sizes the window to the scene's view; the user makes it room again.
        ASSERT_TRUE(driver.placeMainWindow());
        const std::optional<Shown> shown = driver.widget(Find::named(QStringLiteral("RealtimeView")));
        ASSERT_TRUE(shown);
        view = shown->shown;
        ASSERT_TRUE(Driver::waitUntil([&] { return middleOf(driver.grab(view), Hue::Red).has_value(); },
                                      Driver::kRenderWaitMs))
            << "the base shows red";
    }

    // The realtime view's place now (docks beside it may have changed it).
    QRect currentView()
    {
        const std::optional<Shown> shown = driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
        return shown ? shown->shown : QRect();
    }

    // Waits until the view's colours meet the condition. Every such colour is the renderer's
    // picture converging again after a change, so the wait is a render's.
    bool waitForColours(const std::function<bool(const ColourCount&)>& condition,
                        int timeoutMs = Driver::kRenderWaitMs)
    {
        ColourCount now;
        const bool met = Driver::waitUntil(
            [&] {
                now = countColours(driver.grab(currentView()));
                return condition(now);
            },
            timeoutMs);

        return met;
    }

    // The library page's row of that name, selected with a click.
    std::optional<Entry> libraryRow(const QString& name) { return selectedRow(libraryList(), name); }

    // The view's row of that name, clicked until it is selected: a view of thumbnails lays its
    // rows out again as they arrive, and a row that took the click is where it was found.
    std::optional<Entry> selectedRow(const Find& view, const QString& name)
    {
        const std::optional<Entry> row = driver.selectItem(view, name);
        if (!row)
            ADD_FAILURE() << "no row \"" << name.toStdString() << "\" takes a click";
        return row;
    }

    // Drags the library's green material onto the red base of the road's scene, which takes it.
    void dropGreenOntoTheBase()
    {
        const std::optional<QPoint> base = middleOf(driver.grab(view), Hue::Red);
        ASSERT_TRUE(base);
        const std::optional<Entry> row = libraryRow(QStringLiteral("Green"));
        ASSERT_TRUE(row);
        ASSERT_TRUE(
            driver.drag(row->rect.center(), [&] { return std::optional<QPoint>(view.topLeft() + *base); }));
        ASSERT_TRUE(waitForColours([&](const ColourCount& now) { return now.red < 20 && now.green > 200; }))
            << "the base takes the dropped material";
    }

    static Find projectButton()
    {
        return Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"));
    }
    static Find sceneMaterials() { return Find::ofClass(QStringLiteral("VProjectMaterialList")); }
    static Find libraryList() { return Find::ofClass(QStringLiteral("VLibraryListWidget")); }

    // The scene tree's rows of that name (the tree shows in the Project window).
    QList<Entry> rows(const QString& name)
    {
        QList<Entry> found;
        for (const Entry& row : driver.items(sceneTree()))
            if (row.text == name)
                found << row;
        return found;
    }

    // A scene the user has not changed since it was opened (or the untouched start scene) is
    // no work of theirs: nothing asks to save it. Waits for what comes next or a save question,
    // whichever shows; a question that shows anyway is answered Discard so the road goes on.
    void expectNoSaveQuestion(const std::function<bool()>& nextShows, const char* when)
    {
        QString asked;
        ASSERT_TRUE(Driver::waitUntil([&] {
            asked = saveQuestionShown();
            return !asked.isEmpty() || nextShows();
        })) << when;
        EXPECT_TRUE(asked.isEmpty()) << when << ": the unchanged scene asks \"" << asked.toStdString() << '"';
        if (!asked.isEmpty()) {
            ASSERT_TRUE(driver.clickButton(QStringLiteral("Discard")));
        }
    }

    // The text of the save question on the screen, empty when none shows.
    QString saveQuestionShown()
    {
        for (const Shown& label : driver.widgets(Find::named(QStringLiteral("qt_msgbox_label"))))
            if (label.text.startsWith(QStringLiteral("Do you want to save your changes")))
                return label.text;
        return {};
    }

    // A picture of one colour, as a library image.
    static void writeImage(const QString& path, const QColor& colour)
    {
        QImage image(128, 72, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path));
    }

    // Replaces a field's contents as a user does: a click into it, select all, type, Tab.
    void typeInto(const QString& name, const QString& text)
    {
        ASSERT_TRUE(driver.click(Find::named(name)));
        driver.screen().key(QStringLiteral("ctrl+a"));
        driver.screen().type(text);
        driver.screen().key(QStringLiteral("Tab"));
    }

    QString textOf(const QString& name)
    {
        const std::optional<Shown> field = driver.widget(Find::named(name), 0);
        return field ? field->text : QString();
    }

    // Clicks the shown, enabled tool button with that text (an action's text on a tool bar).
    bool clickToolButton(const QString& text)
    {
        return clickShownButton(
            [&] {
                std::optional<Shown> found;
                for (const Shown& button :
                     driver.widgets(Find::withText(QStringLiteral("QToolButton"), text)))
                    if (button.enabled && !button.shown.isEmpty())
                        found = button;
                return found;
            },
            "no tool button \"" + text.toStdString() + '"');
    }

    // Waits for the button `find` gives and clicks it; `missing` says what was not there.
    bool clickShownButton(const std::function<std::optional<Shown>()>& find, const std::string& missing)
    {
        std::optional<Shown> found;
        Driver::waitUntil([&] { return (found = find()).has_value(); });
        if (!found) {
            ADD_FAILURE() << missing;
            return false;
        }
        driver.screen().click(found->shown.center());
        return true;
    }

    // The saved scene rendered by `vistrel -server`, the file exactly as the program saved it:
    // the files the render added to `folder`, by name. Nothing may land in the folder the
    // render runs in.
    QStringList renderHeadless(const QString& scene, const QString& folder)
    {
        const QString workFolder = driver.scratchPath(QString());
        const QStringList before = QDir(folder).entryList(QDir::Files, QDir::Name);
        const QStringList workBefore = QDir(workFolder).entryList(QDir::Files, QDir::Name);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VISTREL5"), driver.scratchPath(QStringLiteral("resources")));
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.insert(QLatin1String(variable), driver.scratchPath(QStringLiteral("headless")));
        // As on a render node without a display: no X server and no platform chosen (ctest
        // chooses xcb for the GUI test itself).
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("VISTREL_TEST_PROBE"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workFolder);
        process.start(Driver::programPath(), {QStringLiteral("-server"), scene});
        process.closeWriteChannel();
        const bool ended = process.waitForFinished(Driver::kRenderWaitMs * 2);
        EXPECT_TRUE(ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            << "the headless render: " << process.readAllStandardError().toStdString();
        if (!ended)
            process.kill();
        EXPECT_EQ(QDir(workFolder).entryList(QDir::Files, QDir::Name), workBefore)
            << "the headless render wrote into the folder it runs in";
        QStringList added;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            if (!before.contains(name))
                added << name;
        added.sort();
        return added;
    }

    // The text value of a key of the saved scene's render options, as the file holds it.
    static QString savedText(const QByteArray& scene, const QByteArray& key)
    {
        const QByteArray start = "\"" + key + "\" string \"";
        const qsizetype at = scene.indexOf(start);
        if (at < 0)
            return QString();
        const qsizetype from = at + start.size();
        return QString::fromUtf8(scene.mid(from, scene.indexOf('"', from) - from));
    }

    // An OpenEXR file (its magic number) with something after its header.
    static bool isExr(const QString& path)
    {
        const QByteArray bytes = readAll(path);
        return bytes.size() > 1024 && bytes.startsWith(QByteArray("\x76\x2f\x31\x01", 4));
    }

    // How two renders of one scene differ block by block (16×16 pixels, where the noise of
    // the samples averages out): the mean and the worst block's difference of a channel.
    struct BlockDifference {
        double mean = 255;
        int worst = 255;
        QPoint worstAt;
    };
    static BlockDifference blockDifference(const QImage& image, const QImage& reference)
    {
        BlockDifference result;
        if (image.size() != reference.size())
            return result;
        const int block = 16;
        double total = 0;
        int blocks = 0;
        result.worst = 0;
        for (int y = 0; y + block <= image.height(); y += block)
            for (int x = 0; x + block <= image.width(); x += block) {
                const QRect area(x, y, block, block);
                const QColor a = meanOf(image.copy(area)), b = meanOf(reference.copy(area));
                const int difference = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                                 std::abs(a.blue() - b.blue())});
                total += difference;
                ++blocks;
                if (difference > result.worst) {
                    result.worst = difference;
                    result.worstAt = area.topLeft();
                }
            }
        result.mean = total / std::max(1, blocks);
        return result;
    }

    // Two renders of one scene with other samples: alike block by block, though every pixel
    // differs a little. A part in another colour or another place makes the blocks over it
    // differ by far more.
    static bool sameWithinNoise(const BlockDifference& difference)
    {
        return difference.mean < 4.0 && difference.worst < 24;
    }

    static void expectSameWithinNoise(const QImage& image, const QImage& reference, const char* what)
    {
        ASSERT_EQ(image.size(), reference.size()) << what;
        const BlockDifference difference = blockDifference(image, reference);
        EXPECT_LT(difference.mean, 4.0) << what << ": the blocks differ on average";
        EXPECT_LT(difference.worst, 24) << what << ": the block at " << difference.worstAt.x() << ","
                                        << difference.worstAt.y() << " differs by " << difference.worst;
    }

    // Render › Realtime Network, with the queue program of the test running: the dialog moved
    // off the view, the cluster the queue offers, a free port, Start Session; returns once the
    // session runs.
    void startRealtimeSession()
    {
        ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Render"), QStringLiteral("Realtime Network")}));
        ASSERT_TRUE(moveAside(QStringLiteral("VRealtimeNetworkDialog")));
        ASSERT_TRUE(driver.clickItem(Find::named(QStringLiteral("NetworkClusters")),
                                     QStringLiteral("Main (2 cores)")));
        ASSERT_GT(sessionPort.port(), 0);
        typeInto(QStringLiteral("NetworkPort"), QString::number(sessionPort.port()));
        ASSERT_TRUE(
            driver.clickButton(QStringLiteral("Start Session"), QStringLiteral("VRealtimeNetworkDialog")));
        ASSERT_TRUE(
            driver.widget(Find::withText(QStringLiteral("QPushButton"), QStringLiteral("Stop Session")),
                          Driver::kRenderWaitMs))
            << "the session runs";
    }

    // The main window's title (what a window manager shows in its frame).
    QString mainWindowTitle()
    {
        for (const QJsonValue& window : driver.windows().value(QLatin1String("windows")).toArray())
            if (window.toObject().value(QLatin1String("class")).toString() == QLatin1String("VMainWindow"))
                return window.toObject().value(QLatin1String("title")).toString();
        return {};
    }

    // Moves the top-level window of that class into a bottom corner of the screen, off the
    // view, as a user drags a dialog aside.
    bool moveAside(const QString& windowClass, Qt::Corner corner = Qt::BottomRightCorner)
    {
        const std::optional<Shown> window = driver.widget(Find::ofClass(windowClass));
        if (!window)
            return false;
        const QSize screen = driver.screen().size();
        const int left = corner == Qt::BottomLeftCorner ? 0 : screen.width() - window->rect.width();
        const QRect wanted(QPoint(left, screen.height() - window->rect.height()), window->rect.size());
        if (!driver.screen().placeWindow(window->rect, wanted))
            return false;
        return Driver::waitUntil([&] {
            const std::optional<Shown> now = driver.widget(Find::ofClass(windowClass), 0);
            return now && now->rect == wanted;
        });
    }

    // Replaces the text of the timeline settings' first field of that class (the frame rate's
    // edit, the samples' spin box): a click into it, select all, type; true once it shows it.
    bool typeIntoDialogField(const QString& className, const QString& text)
    {
        const auto field = [&]() -> std::optional<Shown> {
            std::optional<Shown> top;
            for (const Shown& each : driver.widgets(Find::ofClass(className)))
                if (each.json.value(QLatin1String("windowClass")).toString() ==
                        QLatin1String("VTimelineSettings") &&
                    each.enabled && (!top || each.shown.top() < top->shown.top()))
                    top = each;
            return top;
        };
        std::optional<Shown> found;
        if (!Driver::waitUntil([&] { return (found = field()).has_value(); }))
            return false;
        driver.screen().click(found->shown.center());
        driver.screen().key(QStringLiteral("ctrl+a"));
        driver.screen().type(text);
        // (Delete drops what an editable list's completion added after the typed text.)
        driver.screen().key(QStringLiteral("Delete"));
        return Driver::waitUntil([&] {
            const std::optional<Shown> now = field();
            return now && now->text == text;
        });
    }

    // The time field of that place (0 start, 1 end, 2 duration) in the animation properties
    // at `panel`, brought into sight with clicks on the panel's scroll bar below its handle.
    std::optional<Shown> timeField(const QRect& panel, int place, int timeoutMs = Driver::kWaitMs)
    {
        std::optional<Shown> found;
        Driver::waitUntil(
            [&] {
                QList<Shown> fields;
                for (const Shown& field : driver.widgets(Find::ofClass(QStringLiteral("VTimeEdit"))))
                    if (panel.contains(field.rect.center()))
                        fields << field;
                std::sort(fields.begin(), fields.end(),
                          [](const Shown& a, const Shown& b) { return a.rect.top() < b.rect.top(); });
                if (fields.size() > place && fields[place].shown.height() == fields[place].rect.height()) {
                    found = fields[place];
                    return true;
                }
                for (const Shown& bar : driver.widgets(Find::ofClass(QStringLiteral("QScrollBar"))))
                    if (panel.contains(bar.shown.center()) && bar.shown.height() > 3 * bar.shown.width())
                        driver.screen().click(QPoint(bar.shown.center().x(), bar.shown.bottom() - 24));
                return false;
            },
            timeoutMs);
        return found;
    }

    // The ffprobe count of the pictures in a video's first video stream; -1 when it fails.
    static int videoFrameCount(const QString& video)
    {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                     QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                     QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_frames"),
                     QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1:nokey=1"), video});
        if (!probe.waitForFinished(TestWaits::kProgramEndMs) || probe.exitCode() != 0)
            return -1;
        bool number = false;
        const int count = probe.readAllStandardOutput().trimmed().toInt(&number);
        return number ? count : -1;
    }

    // A picture of a video as ffmpeg decodes it (its index counted from 0).
    QImage videoFrame(const QString& video, int index)
    {
        const QString picture = driver.scratchPath(QStringLiteral("frame-%1.png").arg(index));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                      QStringLiteral("-i"), video, QStringLiteral("-vf"),
                      QStringLiteral("select=eq(n\\,%1)").arg(index), QStringLiteral("-frames:v"),
                      QStringLiteral("1"), picture});
        if (!ffmpeg.waitForFinished(TestWaits::kProgramEndMs))
            return {};
        return QImage(picture);
    }

    Driver driver;
    // The realtime view's place on the screen.
    QRect view;
    // The network session's port, held for the test's life: nothing else takes it before the
    // master listens on it.
    ReservedPort sessionPort;
};

} // namespace

TEST_F(Road, Step1_FirstStartWelcomePanelThenImportAStepAssembly)
{
    ASSERT_TRUE(driver.start());
    const std::optional<Shown> welcome = driver.widget(Find::named(QStringLiteral("WelcomeWidgetTitle")));
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->text, QStringLiteral("Welcome to Vistrel 5"));
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
    importAssembly();
    // The model's row opens onto the parts under their STEP names.
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("assembly.stp")));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Fixture")));
    EXPECT_TRUE(Driver::waitUntil([&] { return rows(QStringLiteral("Pin")).size() == 2; }));
    EXPECT_EQ(rows(QStringLiteral("Base")).size(), 1);

    // The view shows the model in its colours: the box red, the pins blue.
    const std::optional<Shown> view = driver.widget(Find::named(QStringLiteral("RealtimeView")));
    ASSERT_TRUE(view);
    // The start scene's studio environment lights the model: it shows in its colours, not black.
    ColourCount count;
    Driver::waitUntil(
        [&] {
            count = countColours(driver.grab(view->shown));
            return count.red > 50 && count.blue > 50;
        },
        Driver::kRenderWaitMs);
    driver.keepGrab(QStringLiteral("imported.png"));
    EXPECT_GT(count.red, 50);
    EXPECT_GT(count.blue, 50);
}

TEST_F(Road, Step2_DragALibraryMaterialOntoAPartAndOntoATreeRowThenUndo)
{
    startOnTheRoadScene();
    // The base is the scene's only red, the pins its only blue.
    const ColourCount before = countColours(driver.grab(view));
    const std::optional<Entry> green = libraryRow(QStringLiteral("Green"));
    ASSERT_TRUE(green);

    // A real press on the ball, a move onto the base and a release. Held over the base, the
    // material is previewed there; leaving the view takes the preview back.
    const auto previewThenLeave = [&] {
        EXPECT_TRUE(waitForColours([&](const ColourCount& now) {
            return now.red < before.red / 10 && now.green > before.red / 4;
        })) << "the base hovered over previews the material";
        driver.screen().moveTo(green->rect.center());
        EXPECT_TRUE(waitForColours([&](const ColourCount& now) { return now.red > before.red / 2; }))
            << "leaving the view takes the preview back";
    };
    ASSERT_TRUE(driver.drag(
        green->rect.center(),
        [&]() -> std::optional<QPoint> {
            const QRect now = currentView();
            const std::optional<QPoint> base = middleOf(driver.grab(now), Hue::Red);
            return base ? std::optional<QPoint>(now.topLeft() + *base) : std::nullopt;
        },
        true, previewThenLeave));
    EXPECT_TRUE(waitForColours([&](const ColourCount& now) {
        return now.red < before.red / 10 && now.green > before.red / 4;
    })) << "the base takes the dropped material";
    driver.keepGrab(QStringLiteral("dropped.png"));

    // One undo brings the base's own material back; the layout's resizes are no steps of the
    // user's.
    int undos = 0;
    bool restored = false;
    while (!restored && undos < 10) {
        const QRect window = driver.mainWindowRect();
        driver.screen().key(QStringLiteral("ctrl+z"));
        ++undos;
        Driver::waitUntil([&] {
            restored = countColours(driver.grab(currentView())).red > before.red / 2;
            return restored || driver.mainWindowRect() != window;
        });
    }
    EXPECT_TRUE(restored) << "undo restores the base's own material";
    EXPECT_EQ(undos, 1) << "the layout's resizes (\"Resolution change\") are no steps before the user's edit";
    // The program has no redo: an undone step is gone.

    // Onto a part's row in the scene tree (in the project window): the pin takes the material.
    ASSERT_TRUE(driver.click(projectButton()));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Studio")));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Fixture")));
    const QList<Entry> pinRows = rows(QStringLiteral("Pin"));
    ASSERT_FALSE(pinRows.isEmpty());
    const std::optional<Entry> red = libraryRow(QStringLiteral("Red"));
    ASSERT_TRUE(red);
    ASSERT_TRUE(driver.drag(red->rect.center(), pinRows.first().rect.center()));
    // The project window is closed again to see the whole view.
    EXPECT_GE(currentView().width(), view.width() / 4) << "the project dock does not grow at panel swaps";
    ASSERT_TRUE(driver.click(projectButton()));
    EXPECT_TRUE(waitForColours([&](const ColourCount& now) {
        return now.blue < before.blue * 7 / 10 && now.red > before.blue / 4;
    })) << "the pin dropped on in the tree takes the material";
    driver.keepGrab(QStringLiteral("dropped-on-tree.png"));
}

TEST_F(Road, Step3_EditTheDroppedMaterialsColourInTheMaterialPage)
{
    startOnTheRoadScene();
    dropGreenOntoTheBase();
    const ColourCount dropped = countColours(driver.grab(currentView()));

    // The Material page shows the scene's materials as thumbnails; a double-click on the
    // dropped copy puts it under edit.
    ASSERT_TRUE(driver.click(projectButton()));
    ASSERT_TRUE(driver.clickTab(QStringLiteral("Material")));
    // The dropped copy is named after the library's material with a number the program picks
    // (#1 or #2 in runs seen): it is the scene material whose name starts so.
    QString edited;
    ASSERT_TRUE(Driver::waitUntil([&] {
        for (const Entry& row : driver.items(sceneMaterials()))
            if (row.text.startsWith(QLatin1String("Green #")))
                edited = row.text;
        return !edited.isEmpty();
    })) << "the dropped copy is listed on the Material page";
    const auto thumbnail = [&](const QString& name) {
        const std::optional<Entry> row = driver.item(sceneMaterials(), name, 0);
        return row ? countColours(driver.grab(row->rect)) : ColourCount();
    };
    // (Looked at before it is chosen: a chosen thumbnail is tinted.)
    EXPECT_TRUE(Driver::waitUntil([&] { return thumbnail(edited).green > 100; }))
        << "the dropped material's thumbnail is a green sphere";
    // Double-clicked until the page edits it (its name in the Name field): thumbnails that
    // arrive lay the rows out again.
    const Find nameField{{}, QStringLiteral("QLineEdit"), edited};
    ASSERT_TRUE(Driver::waitUntil([&] {
        if (!driver.widgets(nameField).isEmpty())
            return true;
        if (const std::optional<Entry> row = driver.item(sceneMaterials(), edited, 0))
            driver.screen().doubleClick(row->rect.center());
        return false;
    })) << "a double-click puts the dropped material under edit";

    // Its colour: a click on the swatch, the colour typed into the dialog's HTML field (the
    // one edit there showing a colour as "#rrggbb"), OK.
    std::optional<Shown> swatch;
    Driver::waitUntil([&] {
        for (const Shown& each : driver.widgets(Find::ofClass(QStringLiteral("VColorWidget"))))
            if (!swatch || each.shown.top() < swatch->shown.top())
                swatch = each;
        return swatch.has_value();
    });
    ASSERT_TRUE(swatch) << "the Material page shows the colour";
    driver.screen().click(swatch->shown.center());
    std::optional<Shown> html;
    Driver::waitUntil([&] {
        for (const Shown& edit : driver.widgets(Find::ofClass(QStringLiteral("QLineEdit"))))
            if (edit.json.value(QLatin1String("windowClass")).toString() == QLatin1String("VColorDialog") &&
                edit.text.startsWith(QLatin1Char('#')))
                html = edit;
        return html.has_value();
    });
    ASSERT_TRUE(html) << "the swatch opens the colour dialog";
    // The dialog may still be placed when first seen: the field is clicked until it has the
    // keys.
    const Find htmlField{{}, QStringLiteral("QLineEdit"), html->text};
    ASSERT_TRUE(Driver::waitUntil([&] {
        const std::optional<Shown> now = driver.widget(htmlField, 0);
        if (now && !now->focus)
            driver.screen().click(now->shown.center());
        return now && now->focus;
    })) << "the HTML field takes the keys";
    driver.screen().key(QStringLiteral("ctrl+a"));
    driver.screen().type(QStringLiteral("#d000d0"));
    ASSERT_TRUE(driver.widget(Find{{}, QStringLiteral("QLineEdit"), QStringLiteral("#d000d0")}))
        << "the HTML field shows the typed colour";
    // (Return would press the colour picker's own default button, Pick Screen Color.)
    ASSERT_TRUE(driver.clickButton(QStringLiteral("OK"), QStringLiteral("VColorDialog")));

    // The view's base and the material's thumbnail turn magenta.
    EXPECT_TRUE(waitForColours([&](const ColourCount& now) {
        return now.green < dropped.green / 10 && now.magenta > dropped.green / 4;
    })) << "the base shows the new colour";
    EXPECT_TRUE(Driver::waitUntil([&] {
        const ColourCount now = thumbnail(edited);
        return now.magenta > 100 && now.green < 20;
    })) << "the edited material's thumbnail shows the new colour";
    driver.keepGrab(QStringLiteral("edited.png"));

    // Every other thumbnail is a picture of its own material: the pins' blue, the floor's grey.
    const ColourCount pin = thumbnail(QStringLiteral("Pin Blue"));
    const ColourCount floor = thumbnail(QStringLiteral("Studio Floor"));
    EXPECT_GT(pin.blue, 100) << "the pins' material shows blue";
    EXPECT_LT(pin.magenta, 20) << "the pins' thumbnail is not the edited material's";
    EXPECT_LT(floor.magenta, 20) << "the floor's thumbnail is not the edited material's";
    EXPECT_LT(floor.blue, pin.blue / 4) << "the floor's grey thumbnail is not the pins' blue";
}

TEST_F(Road, Step4_ChooseAnEnvironmentByDoubleClickAndByDrag)
{
    // Two environments of opposite colours, each lighting the grey floor in its own.
    const QString environments = driver.resourceFolder(QStringLiteral("Environments"));
    writeUniformEnvironment(environments + QStringLiteral("/Amber.hdr"), 2.0f, 0.7f, 0.1f);
    writeUniformEnvironment(environments + QStringLiteral("/Teal.hdr"), 0.1f, 0.8f, 2.0f);
    startOnTheRoadScene();
    // The floor far behind the model fills the view's top strip.
    const auto floorColour = [&] {
        const QRect now = currentView();
        return meanOf(driver.grab(QRect(now.left(), now.top(), now.width(), now.height() / 6)));
    };
    ASSERT_TRUE(driver.clickTab(QStringLiteral("Environments")));

    const std::optional<Entry> amber = libraryRow(QStringLiteral("Amber"));
    ASSERT_TRUE(amber);
    driver.screen().doubleClick(amber->rect.center());
    QColor floor;
    EXPECT_TRUE(Driver::waitUntil(
        [&] {
            floor = floorColour();
            return floor.red() > 3 * floor.blue() / 2 + 20;
        },
        Driver::kRenderWaitMs))
        << "the amber environment lights the floor amber; it shows " << floor.name().toStdString();
    driver.keepGrab(QStringLiteral("amber.png"));

    const std::optional<Entry> teal = libraryRow(QStringLiteral("Teal"));
    ASSERT_TRUE(teal);
    ASSERT_TRUE(
        driver.drag(teal->rect.center(), [&] { return std::optional<QPoint>(currentView().center()); }));
    EXPECT_TRUE(Driver::waitUntil(
        [&] {
            floor = floorColour();
            return floor.blue() > 3 * floor.red() / 2 + 20;
        },
        Driver::kRenderWaitMs))
        << "the teal environment dragged onto the view lights the floor teal; it shows "
        << floor.name().toStdString();
    driver.keepGrab(QStringLiteral("teal.png"));
}

// A backplate and a texture from their library pages, each dragged with the mouse: the backplate
// onto the view shows behind the model, the texture onto the base asks for its map type and,
// as the colour map, paints the base and goes with its material into the saved scene. The scene
// tree takes materials and colours only: the same texture dropped on a pin's row changes nothing.
TEST_F(Road, Step4_DragABackplateOntoTheViewAndATextureOntoAPart)
{
    writeImage(driver.resourceFolder(QStringLiteral("Backplates")) + QStringLiteral("/Violet.png"),
               QColor(200, 0, 200));
    writeImage(driver.resourceFolder(QStringLiteral("Textures")) + QStringLiteral("/Leaf.png"),
               QColor(0, 190, 0));
    // The floor cut to the base's size and no ground under the camera: the background shows
    // around the model.
    startOnTheRoadScene([](QByteArray& scene) {
        const QByteArray floor = "-15 0 -15  -15 0 15  15 0 15  15 0 -15";
        ASSERT_TRUE(scene.contains(floor));
        scene.replace(floor, "-1.2 0 -0.8  -1.2 0 0.8  1.2 0 0.8  1.2 0 -0.8");
        scene.replace("\"camera_above_ground\" bool 1", "\"camera_above_ground\" bool 0");
    });
    const ColourCount before = countColours(driver.grab(view));
    ASSERT_LT(before.magenta, 50) << "the scene shows no violet of its own";

    ASSERT_TRUE(showLibraryPage(driver, QStringLiteral("Backplates")));
    const std::optional<Entry> plate = libraryRow(QStringLiteral("Violet"));
    ASSERT_TRUE(plate);
    ASSERT_TRUE(
        driver.drag(plate->rect.center(), [&] { return std::optional<QPoint>(currentView().center()); }));
    EXPECT_TRUE(
        waitForColours([&](const ColourCount& now) { return now.magenta > 2000; }, Driver::kRenderWaitMs))
        << "the backplate shows behind the model";
    EXPECT_TRUE(middleOf(driver.grab(currentView()), Hue::Red)) << "in front of it the base is still red";
    driver.keepGrab(QStringLiteral("backplate.png"));

    ASSERT_TRUE(showLibraryPage(driver, QStringLiteral("Textures")));
    const std::optional<Entry> leaf = libraryRow(QStringLiteral("Leaf"));
    ASSERT_TRUE(leaf);
    // Onto a pin's row in the scene tree: refused, nothing asked, the pins stay blue.
    ASSERT_TRUE(driver.click(projectButton()));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Studio")));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Fixture")));
    const QList<Entry> pins = rows(QStringLiteral("Pin"));
    ASSERT_FALSE(pins.isEmpty());
    ASSERT_TRUE(driver.drag(leaf->rect.center(), pins.first().rect.center(), false));
    EXPECT_FALSE(driver.pointer().value(QLatin1String("dragging")).toBool()) << "the drag ended";
    EXPECT_TRUE(driver.widgets(Find{{}, {}, QStringLiteral("Texture Map Type")}).isEmpty())
        << "a texture on the tree asks for no map type";
    ASSERT_TRUE(driver.click(projectButton()));
    EXPECT_TRUE(waitForColours([&](const ColourCount& now) {
        return now.blue > before.blue * 8 / 10 && now.green < 50;
    })) << "the pins keep their material";

    // Onto the base in the view: the map type asked, Color chosen, the base shows the texture.
    ASSERT_TRUE(driver.drag(leaf->rect.center(), [&]() -> std::optional<QPoint> {
        const QRect now = currentView();
        const std::optional<QPoint> base = middleOf(driver.grab(now), Hue::Red);
        return base ? std::optional<QPoint>(now.topLeft() + *base) : std::nullopt;
    }));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Color"))) << "the drop asks for the map type";
    EXPECT_TRUE(waitForColours([&](const ColourCount& now) {
        return now.red < before.red / 10 && now.green > before.red / 4;
    })) << "the base shows the green texture";
    driver.keepGrab(QStringLiteral("texture.png"));

    // File › Save: the base's material names the texture; the pins' does not.
    const QString scene = driver.scratchPath(QStringLiteral("road.bip"));
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Save")}));
    ASSERT_TRUE(Driver::waitUntil([&] { return readAll(scene).contains("Leaf.png"); }))
        << "the saved scene names the texture";
    const QByteArray saved = readAll(scene);
    const auto objectText = [&](const QByteArray& name) {
        const qsizetype start = saved.indexOf("object \"" + name + "\"");
        const qsizetype end = saved.indexOf("object \"", start + 1);
        return start < 0 ? QByteArray() : saved.mid(start, end < 0 ? -1 : end - start);
    };
    EXPECT_TRUE(objectText("Base").contains("Leaf.png")) << "the base's material holds the texture";
    EXPECT_FALSE(objectText("Pin").contains("Leaf.png")) << "the pins' material does not";
    EXPECT_TRUE(waitForColours([&](const ColourCount& now) {
        return now.red < before.red / 10 && now.green > before.red / 4;
    })) << "after the save the base still shows the texture";
    driver.keepGrab(QStringLiteral("saved.png"));
}

// Render › Render… at 640×360 with the depth and normal passes: the output window shows the
// image, the render writes it and its passes, Save in the output window writes the file chosen,
// and both match a headless render of the saved scene within the noise of two sample sets.
TEST_F(Road, Step5_RenderWithTwoPassesSaveAndMatchAHeadlessRender)
{
    startOnTheRoadScene();
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Render"), QStringLiteral("Render...")}));
    ASSERT_TRUE(driver.widget(Find::named(QStringLiteral("RenderWidth"))));
    // The size follows the view's shape while the aspect lock is on (its default): the user
    // switches it off with a click on its box, then types width and height in turn.
    const Find lock = Find::named(QStringLiteral("RenderAspectLock"));
    const std::optional<Shown> lockShown = driver.widget(lock);
    ASSERT_TRUE(lockShown);
    if (lockShown->checked)
        driver.screen().click(QPoint(lockShown->shown.left() + 8, lockShown->shown.center().y()));
    ASSERT_TRUE(Driver::waitUntil([&] {
        const std::optional<Shown> now = driver.widget(lock, 0);
        return now && !now->checked;
    })) << "a click switches the aspect lock off";
    typeInto(QStringLiteral("RenderWidth"), QStringLiteral("640"));
    typeInto(QStringLiteral("RenderHeight"), QStringLiteral("360"));
    const QSize size(640, 360);
    EXPECT_TRUE(Driver::waitUntil([&] {
        return QSize(textOf(QStringLiteral("RenderWidth")).toInt(),
                     textOf(QStringLiteral("RenderHeight")).toInt()) == size;
    })) << "the dialog keeps the size typed: "
        << textOf(QStringLiteral("RenderWidth")).toStdString() << "x"
        << textOf(QStringLiteral("RenderHeight")).toStdString();
    ASSERT_TRUE(driver.clickItem(Find::named(QStringLiteral("VDarkListWidget")), QStringLiteral("Passes")));
    for (const QString& pass : {QStringLiteral("Depth pass"), QStringLiteral("Geometric normal pass")}) {
        const Find box = Find::withText(QStringLiteral("QCheckBox"), pass);
        const std::optional<Shown> shown = driver.widget(box);
        ASSERT_TRUE(shown);
        // On its box: a check box takes clicks on its box and label only.
        driver.screen().click(QPoint(shown->shown.left() + 8, shown->shown.center().y()));
        EXPECT_TRUE(Driver::waitUntil([&] {
            const std::optional<Shown> now = driver.widget(box, 0);
            return now && now->checked;
        })) << pass.toStdString()
            << " is on";
    }

    const QString renderings = driver.resourceFolder(QStringLiteral("Renderings"));
    ASSERT_TRUE(QDir(renderings).isEmpty());
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("RenderAction"))));
    const QString programLog = driver.scratchPath(QStringLiteral("data/Tarvik/Vistrel 5/Vistrel.log"));
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            QFile log(programLog);
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("Saved render to ");
        },
        Driver::kRenderWaitMs))
        << "the render ends";
    // The image and a file per pass, beside each other.
    const QStringList written = QDir(renderings).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(written.size(), 3) << written.join(QLatin1Char(' ')).toStdString();
    const QStringList images = written.filter(QStringLiteral(".jpg"));
    ASSERT_EQ(images.size(), 1) << "the image in the format chosen, JPEG: "
                                << written.join(QLatin1Char(' ')).toStdString();
    const QString stem = QFileInfo(images.first()).completeBaseName();
    const QImage rendered(QDir(renderings).filePath(images.first()));
    EXPECT_EQ(rendered.size(), size) << "the image has the size in the dialog";
    for (const QString& suffix : {QStringLiteral("_depth.exr"), QStringLiteral("_normals.exr")})
        EXPECT_TRUE(isExr(QDir(renderings).filePath(stem + suffix))) << (stem + suffix).toStdString();

    // The output window shows the image: the base red, the pins blue.
    const std::optional<Shown> shown = driver.widget(Find::ofClass(QStringLiteral("VImageView")));
    ASSERT_TRUE(shown) << "the output window shows";
    EXPECT_TRUE(Driver::waitUntil([&] {
        const QImage now = driver.grab(shown->shown);
        return middleOf(now, Hue::Red) && middleOf(now, Hue::Blue);
    })) << "the output window shows the base and the pins";
    driver.keepGrab(QStringLiteral("output-window.png"));

    // Save image, into a file of the user's choice.
    const QString saved = driver.scratchPath(QStringLiteral("saved.png"));
    ASSERT_TRUE(clickToolButton(QStringLiteral("Save image")));
    ASSERT_TRUE(driver.answerFileDialog(saved));
    ASSERT_TRUE(Driver::waitUntil([&] { return !QImage(saved).isNull(); })) << "Save writes the file";

    // The render dialog closed (Escape in it), File › Save As…, then the saved scene rendered
    // headless into files of its own.
    ASSERT_TRUE(driver.clickItem(Find::named(QStringLiteral("VDarkListWidget")), QStringLiteral("Passes")));
    driver.screen().key(QStringLiteral("Escape"));
    ASSERT_TRUE(Driver::waitUntil([&] {
        return driver.widgets(Find::named(QStringLiteral("RenderAction"))).isEmpty();
    })) << "Escape closes the render dialog";
    const QString scene = driver.scratchPath(QStringLiteral("rendered.bip"));
    // With the output window gone no window has the keys: a click on the library's empty
    // room makes the main window the active one again.
    const std::optional<Shown> library = driver.widget(libraryList());
    ASSERT_TRUE(library);
    ASSERT_TRUE(Driver::waitUntil([&] {
        const QJsonObject active = driver.windows().value(QLatin1String("activeWindow")).toObject();
        if (active.value(QLatin1String("class")).toString() == QLatin1String("VMainWindow"))
            return true;
        driver.screen().click(library->shown.bottomLeft() + QPoint(20, -20));
        return false;
    })) << "the main window takes the keys again";
    // (By its shortcut: after the output window the menu bar opens no menu on a click here.)
    driver.screen().key(QStringLiteral("ctrl+alt+s"));
    ASSERT_TRUE(driver.answerFileDialog(scene));
    ASSERT_TRUE(Driver::waitUntil([&] { return readAll(scene).contains("render_width"); }))
        << "Save As writes the scene";
    // The scene as saved names its still, its folder and its passes: the headless render writes
    // the image and both passes beside the window's, under the name the scene keeps.
    const QByteArray savedScene = readAll(scene);
    const QString savedName = savedText(savedScene, "render_filename");
    ASSERT_TRUE(savedName.endsWith(QStringLiteral(".jpg"))) << savedName.toStdString();
    EXPECT_EQ(QDir(savedText(savedScene, "render_folder")), QDir(renderings));
    const QStringList headless = renderHeadless(scene, renderings);
    const QString savedStem = QFileInfo(savedName).completeBaseName();
    QStringList expected{savedName, savedStem + QStringLiteral("_depth.exr"),
                         savedStem + QStringLiteral("_normals.exr")};
    expected.sort();
    EXPECT_EQ(headless, expected) << headless.join(QLatin1Char(' ')).toStdString();
    for (const QString& suffix : {QStringLiteral("_depth.exr"), QStringLiteral("_normals.exr")})
        EXPECT_TRUE(isExr(QDir(renderings).filePath(savedStem + suffix)))
            << (savedStem + suffix).toStdString();
    const QImage reference(QDir(renderings).filePath(savedName));
    ASSERT_EQ(reference.size(), size) << "the saved scene keeps the render size";
    expectSameWithinNoise(rendered, reference, "the render's own file");
    expectSameWithinNoise(QImage(saved), reference, "the file Save wrote");
}

TEST_F(Road, Step6_SaveQuitAndReopenFromTheWelcomePanelsRecentList)
{
    startOnTheRoadScene();
    const std::optional<QPoint> baseBefore = middleOf(driver.grab(view), Hue::Red);
    ASSERT_TRUE(baseBefore);
    dropGreenOntoTheBase();

    // File › Save writes the scene over the file it came from.
    const QString scene = driver.scratchPath(QStringLiteral("road.bip"));
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Save")}));
    EXPECT_TRUE(Driver::waitUntil([&] {
        QFile file(scene);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("#define material \"Green");
    })) << "the saved scene holds the dropped material";

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Exit")}));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Quit")));
    ASSERT_EQ(driver.waitForExit(), 0);

    // Started again without a scene, the welcome panel lists the scene; a click opens it.
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.click(
        Find{QStringLiteral("WelcomeWidget"), QStringLiteral("QToolButton"), QStringLiteral("road.bip")}));
    EXPECT_TRUE(Driver::waitUntil([&] {
        return driver.widgets(Find::named(QStringLiteral("WelcomeWidget"))).isEmpty();
    })) << "the welcome panel closes once a recent scene is asked for";
    // The log goes on from the first run, which loaded the scene once already.
    const auto reopened = [&] {
        return driver.log().count(QStringLiteral("Scene ready: Vistrel 5.0  - road.bip")) >= 2;
    };
    expectNoSaveQuestion(reopened, "opening a recent scene from the untouched start scene");
    ASSERT_TRUE(Driver::waitUntil(reopened, Driver::kRenderWaitMs));
    ASSERT_TRUE(driver.placeMainWindow());
    view = currentView();
    // The base is green where it was (the camera as left), the pins still blue.
    std::optional<QPoint> baseAfter;
    EXPECT_TRUE(Driver::waitUntil(
        [&] {
            const QImage now = driver.grab(view);
            baseAfter = middleOf(now, Hue::Green);
            return baseAfter && !middleOf(now, Hue::Red) && middleOf(now, Hue::Blue);
        },
        Driver::kRenderWaitMs))
        << "the reopened scene shows the base green and the pins blue";
    if (baseAfter) {
        EXPECT_LE((*baseAfter - *baseBefore).manhattanLength(), 12) << "the camera is where it was";
    }
    driver.keepGrab(QStringLiteral("reopened.png"));

    // The tree holds the parts under their names.
    ASSERT_TRUE(driver.click(projectButton()));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Studio")));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Fixture")));
    EXPECT_EQ(rows(QStringLiteral("Base")).size(), 1);
    EXPECT_EQ(rows(QStringLiteral("Pin")).size(), 2);
}

TEST_F(Road, Step6_OpenASceneAndQuitWithoutASaveQuestion)
{
    const QString scene = driver.copyTestData(QStringLiteral("road.bip"));
    driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")}));
    ASSERT_TRUE(driver.answerFileDialog(scene));
    const auto opened = [&] {
        return driver.log().contains(QStringLiteral("Scene ready: Vistrel 5.0  - road.bip"));
    };
    expectNoSaveQuestion(opened, "opening a scene over the untouched start scene");
    ASSERT_TRUE(Driver::waitUntil(opened, Driver::kRenderWaitMs));
    // The user makes the window room again and looks at the scene: nothing of theirs changed.
    ASSERT_TRUE(driver.placeMainWindow());
    ASSERT_TRUE(Driver::waitUntil([&] { return middleOf(driver.grab(currentView()), Hue::Red).has_value(); },
                                  Driver::kRenderWaitMs))
        << "the base shows red";

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Exit")}));
    const auto quitQuestion = [&] {
        return !driver
                    .widgets(Find{QStringLiteral("qt_msgbox_label"),
                                  {},
                                  QStringLiteral("Are you sure you want to quit Vistrel?")})
                    .isEmpty();
    };
    expectNoSaveQuestion(quitQuestion, "quitting right after opening a scene");
    ASSERT_TRUE(Driver::waitUntil(quitQuestion)) << "Exit asks whether to quit";
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Quit")));
    EXPECT_EQ(driver.waitForExit(), 0);
}

// Animate a part from its row's menu in the scene tree, play it on the timeline, then Preview and
// Save video: the video ffprobe reads has a frame for each frame of the animation (its length at
// the scene's frame rate).
TEST_F(Road, Step7_AnimateAPartPlayItAndPreviewAVideoOfItsFrames)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    // The preview's frames go into the system's temporary folder: the test's own.
    const QString temporary = driver.scratchPath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    driver.setEnvironment(QStringLiteral("TMPDIR"), temporary);
    startOnTheRoadScene();

    // The base's row, its menu (a right click), Animation › Rotation.
    ASSERT_TRUE(driver.click(projectButton()));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Studio")));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Fixture")));
    const std::optional<Entry> base = driver.item(sceneTree(), QStringLiteral("Base"));
    ASSERT_TRUE(base);
    driver.screen().click(base->rect.center(), 3);
    ASSERT_TRUE(Driver::waitUntil([&] {
        return !driver.windows().value(QLatin1String("activePopup")).toObject().isEmpty();
    })) << "a right click on the row opens its menu";
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Animation"), QStringLiteral("Rotation")}));
    const QString animation = QStringLiteral("Base rotation 1");
    ASSERT_TRUE(driver.item(sceneTree(), animation)) << "the rotation shows under the base";

    // Its panel's Properties button opens the timeline beside the animation's properties; the
    // user scrolls them down to the time settings and types a duration of two seconds.
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Properties")));
    const std::optional<Shown> properties =
        driver.widget(Find::ofClass(QStringLiteral("VAnimationProperties")));
    ASSERT_TRUE(properties) << "the timeline shows the animation's properties";
    const std::optional<Shown> durationField = timeField(properties->rect, 2);
    ASSERT_TRUE(durationField) << "the time settings show start, end and duration";
    const int seconds = 2;
    const QString typed = QStringLiteral("00.%1.000").arg(seconds, 2, 10, QLatin1Char('0'));
    driver.screen().click(durationField->shown.center());
    driver.screen().key(QStringLiteral("ctrl+a"));
    driver.screen().type(typed);
    driver.screen().key(QStringLiteral("Tab"));
    ASSERT_TRUE(Driver::waitUntil([&] {
        const std::optional<Shown> now = timeField(properties->rect, 2, 0);
        return now && now->text == typed;
    })) << "the duration field takes the typed time";

    // The timeline's settings: a frame rate unlike any default (the video must be made at it),
    // and one realtime sample per preview frame for a quick preview.
    const int fps = 6;
    ASSERT_TRUE(clickButtonWithTip(driver, QStringLiteral("Timeline settings")));
    ASSERT_TRUE(typeIntoDialogField(QStringLiteral("QLineEdit"), QString::number(fps))) << "the FPS field";
    ASSERT_TRUE(typeIntoDialogField(QStringLiteral("QSpinBox"), QStringLiteral("1"))) << "the samples field";
    ASSERT_TRUE(driver.clickButton(QStringLiteral("OK"), QStringLiteral("VTimelineSettings")));
    ASSERT_TRUE(Driver::waitUntil([&] {
        return driver.widgets(Find::ofClass(QStringLiteral("VTimelineSettings"))).isEmpty();
    })) << "OK takes the settings";
    const int frames = seconds * fps;

    // Play: the base turns in the view.
    const QRect still = boundsOf(driver.grab(currentView()), Hue::Red);
    ASSERT_FALSE(still.isEmpty());
    ASSERT_TRUE(clickButtonWithTip(driver, QStringLiteral("Play")));
    QRect turned;
    EXPECT_TRUE(Driver::waitUntil([&] {
        turned = boundsOf(driver.grab(currentView()), Hue::Red);
        return std::abs(turned.width() - still.width()) > still.width() / 5;
    })) << "playing turns the base: its red was "
        << still.width() << " px wide, is " << turned.width();
    driver.keepGrab(QStringLiteral("playing.png"));
    if (const std::optional<Shown> pause = buttonWithTip(driver, QStringLiteral("Pause")))
        driver.screen().click(pause->shown.center());

    // Preview renders the animation's frames into a video; the preview's File › Save video
    // writes it where the user chooses.
    // On a machine so loaded that the first frame shows the rest taking over two minutes, the
    // preview asks first whether to render: the user lets it.
    ASSERT_TRUE(clickButtonWithTip(driver, QStringLiteral("Preview")));
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            driver.clickButtonIfShown(QStringLiteral("Render"), QStringLiteral("QMessageBox"));
            return driver.widget(Find::named(QStringLiteral("PreviewVideo")), 0).has_value();
        },
        Driver::kRenderWaitMs * 2))
        << "the preview plays the video once it is made";
    const std::optional<Entry> file = [&]() -> std::optional<Entry> {
        for (const Entry& entry : driver.menuEntries(Find::named(QStringLiteral("PreviewMenuBar"))))
            if (entry.text == QLatin1String("File"))
                return entry;
        return std::nullopt;
    }();
    ASSERT_TRUE(file) << "the preview has a File menu";
    driver.screen().click(file->rect.center());
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Save video")}));
    const QString video = driver.scratchPath(QStringLiteral("rotation.avi"));
    ASSERT_TRUE(driver.answerFileDialog(video));
    ASSERT_TRUE(Driver::waitUntil([&] { return QFileInfo(video).size() > 0; }))
        << "Save video writes the file";

    // The video as ffprobe counts it, and its first and last pictures: the base turned between.
    EXPECT_EQ(videoFrameCount(video), frames)
        << seconds << " s at " << fps << " frames a second in the video ffprobe reads";
    const QRect first = boundsOf(videoFrame(video, 0), Hue::Red);
    const QRect last = boundsOf(videoFrame(video, frames - 1), Hue::Red);
    EXPECT_FALSE(first.isEmpty()) << "the first picture shows the red base";
    EXPECT_GT(std::abs(first.width() - last.width()), first.width() / 5)
        << "the base turns in the video: " << first.width() << " px wide at first, " << last.width()
        << " at last";
}

// Render › Realtime Network with the queue program's local cluster: two render slaves, the real
// programs, join on the loopback, and the view shows their picture, the same within noise as
// the local render of the same view before the session.
TEST_F(Road, Step9_RealtimeNetworkWithTwoSlavesShowsTheirPictureOfTheView)
{
    QueueProgram queue(driver);
    ASSERT_TRUE(queue.listening()) << "the queue program listens";
    driver.setEnvironment(QStringLiteral("VISTREL_QUEUE_SOCKET"), queue.socket);
    driver.setEnvironment(QStringLiteral("VISTREL_RT_MASTER_HOST"), QStringLiteral("127.0.0.1"));
    startOnTheRoadScene();

    // The local render once it has refined: a noisy picture is darker on average than the
    // converged one (its bright samples are clipped), so the reference waits until pixels four
    // apart differ little (this view's differ by about 27 grey levels in the first, blocky
    // frames and by about 8 once refined).
    QImage local;
    double localNoise = 255;
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            local = driver.grab(currentView());
            localNoise = pixelNoise(local);
            return localNoise < 12.0;
        },
        Driver::kRenderWaitMs))
        << "the local render refines; its pixels still differ by " << localNoise;
    driver.keepGrab(QStringLiteral("local.png"), currentView());

    ASSERT_NO_FATAL_FAILURE(startRealtimeSession());
    const QString scratch = driver.scratchPath(QString());
    EXPECT_TRUE(Driver::waitUntil([&] { return slavesNaming(scratch) == 2; }))
        << "two render slave programs run; " << slavesNaming(scratch) << " seen";

    // The diagnostics list both slaves, on the loopback.
    ASSERT_TRUE(
        driver.clickButton(QStringLiteral("Enable diagnostics"), QStringLiteral("VRealtimeNetworkDialog")));
    const auto loopbackSlaves = [&] {
        int count = 0;
        for (const Entry& row : driver.items(Find::named(QStringLiteral("NetworkSlaves"))))
            count += row.text == QLatin1String("127.0.0.1");
        return count;
    };
    EXPECT_TRUE(Driver::waitUntil([&] { return loopbackSlaves() == 2; }))
        << "the diagnostics list " << loopbackSlaves() << " slaves on 127.0.0.1";
    // Moved aside too, into the corner below the library.
    ASSERT_TRUE(moveAside(QStringLiteral("VRealtimeNetworkDiagnosticsDialog"), Qt::BottomLeftCorner));

    // The view shows the slaves' picture of the same view (above the dialogs moved aside).
    const QRect shownView = currentView();
    QRect compared = shownView;
    for (const QString& dialog :
         {QStringLiteral("VRealtimeNetworkDialog"), QStringLiteral("VRealtimeNetworkDiagnosticsDialog")})
        if (const std::optional<Shown> window = driver.widget(Find::ofClass(dialog), 0))
            compared.setBottom(std::min(compared.bottom(), window->rect.top() - 1));
    ASSERT_GT(compared.height(), shownView.height() / 2);
    const QImage localCompared = local.copy(compared.translated(-shownView.topLeft()));
    BlockDifference difference;
    EXPECT_TRUE(Driver::waitUntil(
        [&] {
            difference = blockDifference(driver.grab(compared), localCompared);
            return sameWithinNoise(difference);
        },
        Driver::kRenderWaitMs))
        << "the network picture differs from the local one by " << difference.mean << " on average, "
        << difference.worst << " at worst (block " << difference.worstAt.x() << "," << difference.worstAt.y()
        << ")";
    driver.keepGrab(QStringLiteral("network.png"), currentView());

    // Stop Session ends the slaves.
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Stop Session"), QStringLiteral("VRealtimeNetworkDialog")));
    EXPECT_TRUE(Driver::waitUntil([&] { return slavesNaming(scratch) == 0; })) << "the slaves end";
}

// While a network session runs, its dialog and the main window's title say so; the slaves load
// the session's scene from the scene folder, which keeps it until the session ends (a slave
// may join late). Stop Session closes the diagnostics, takes the title back, ends the slaves and
// removes the scene, and the view is the program's own again: a material dropped on a part then
// shows at once.
TEST_F(Road, Step9_StoppingTheNetworkSessionGivesTheViewItsOwnRenderBack)
{
    QueueProgram queue(driver);
    ASSERT_TRUE(queue.listening()) << "the queue program listens";
    driver.setEnvironment(QStringLiteral("VISTREL_QUEUE_SOCKET"), queue.socket);
    driver.setEnvironment(QStringLiteral("VISTREL_RT_MASTER_HOST"), QStringLiteral("127.0.0.1"));
    const QString scenes = driver.resourceFolder(QStringLiteral("Scenes"));
    startOnTheRoadScene();
    ASSERT_TRUE(mainWindowTitle().contains(QStringLiteral("road.bip")));
    ASSERT_FALSE(mainWindowTitle().contains(QStringLiteral("Network")));

    ASSERT_NO_FATAL_FAILURE(startRealtimeSession());
    EXPECT_TRUE(driver.widget(Find::withText(QStringLiteral("QLabel"), QStringLiteral("RT Session running"))))
        << "the dialog tells the session runs";
    EXPECT_TRUE(Driver::waitUntil([&] {
        return mainWindowTitle().contains(QStringLiteral("Network Realtime Rendering Enabled"));
    })) << "the title reads "
        << mainWindowTitle().toStdString();
    EXPECT_TRUE(Driver::waitUntil([&] { return slavesNaming(scenes) > 0; }))
        << "the render slaves load the scene from " << scenes.toStdString();
    // (The session's scene is named after the next picture's name, which may start with a dot.)
    // It stays while the session runs, for a slave that joins late.
    const auto sceneFiles = [&] {
        return QDir(scenes).entryList({QStringLiteral("*.bip")}, QDir::Files | QDir::Hidden);
    };
    EXPECT_EQ(sceneFiles().size(), 1) << "the session's scene: " << sceneFiles().join(',').toStdString();
    ASSERT_TRUE(
        driver.clickButton(QStringLiteral("Enable diagnostics"), QStringLiteral("VRealtimeNetworkDialog")));
    ASSERT_TRUE(driver.widget(Find::ofClass(QStringLiteral("VRealtimeNetworkDiagnosticsDialog"))));
    // The diagnostics count the frames each slave sends (the table's "Frame #" column).
    const auto framesSent = [&] {
        QList<int> frames;
        for (const Entry& row : driver.items(Find::named(QStringLiteral("NetworkSlaves")), 3))
            frames << row.text.toInt();
        return frames;
    };
    const auto rendering = [](int frames) { return frames >= 3; };
    // Both render, the one that connected last too (it may join after the other has loaded).
    QList<int> frames;
    EXPECT_TRUE(Driver::waitUntil(
        [&] {
            frames = framesSent();
            return frames.size() == 2 && std::all_of(frames.begin(), frames.end(), rendering);
        },
        Driver::kRenderWaitMs))
        << "the slaves have sent " << describe(frames) << " frames";

    ASSERT_TRUE(driver.clickButton(QStringLiteral("Stop Session"), QStringLiteral("VRealtimeNetworkDialog")));
    EXPECT_TRUE(Driver::waitUntil([&] {
        return driver.widgets(Find::ofClass(QStringLiteral("VRealtimeNetworkDiagnosticsDialog"))).isEmpty();
    })) << "the diagnostics close";
    EXPECT_TRUE(driver.widget(Find::withText(QStringLiteral("QPushButton"), QStringLiteral("Start Session"))))
        << "a new session can be started";
    EXPECT_TRUE(Driver::waitUntil([&] {
        const QString title = mainWindowTitle();
        return title.contains(QStringLiteral("road.bip")) && !title.contains(QStringLiteral("Network"));
    })) << "the title reads "
        << mainWindowTitle().toStdString();
    EXPECT_TRUE(Driver::waitUntil([&] { return slavesNaming(scenes) == 0; })) << "the slaves end";
    EXPECT_TRUE(sceneFiles().isEmpty()) << sceneFiles().join(',').toStdString();

    // The program renders the view itself again: the green dropped on the base shows.
    ASSERT_NO_FATAL_FAILURE(dropGreenOntoTheBase());
}

// A scene material dragged from the Material page's thumbnails onto the library's Materials
// page (its folder chosen in the tree) becomes a material file there, with its rendered
// thumbnail, and a row of the page.
TEST_F(Road, LibraryDrop_ASceneMaterialDraggedOntoTheMaterialsPageBecomesALibraryFile)
{
    startOnTheRoadScene();
    ASSERT_TRUE(driver.click(projectButton()));
    ASSERT_TRUE(driver.clickTab(QStringLiteral("Material")));
    const std::optional<Entry> material = driver.item(sceneMaterials(), QStringLiteral("Base Red"));
    ASSERT_TRUE(material);
    const std::optional<Shown> library = driver.widget(libraryList());
    ASSERT_TRUE(library);
    // Onto the page's empty room below its rows.
    ASSERT_TRUE(driver.drag(material->rect.center(), library->shown.bottomLeft() + QPoint(30, -30)));

    const QString file =
        driver.resourceFolder(QStringLiteral("Materials")) + QStringLiteral("/Base Red #1.mtl");
    ASSERT_TRUE(Driver::waitUntil([&] { return readAll(file).contains("\nicon "); }))
        << "the drop writes the material with its thumbnail: "
        << QDir(driver.resourceFolder(QStringLiteral("Materials"))).entryList().join(',').toStdString();
    const QByteArray stored = readAll(file);
    EXPECT_TRUE(stored.startsWith("//--tvk:mat:3--"));
    // (The file's names write "#" as an escape.)
    EXPECT_TRUE(stored.contains("shader \"tvk_plastic\"") &&
                stored.contains("\"diffuse\" color 0.8 0.05 0.05"))
        << "the file holds the base's red plastic";
    // The page shows the new material, its thumbnail a rendered red ball.
    EXPECT_TRUE(Driver::waitUntil([&] {
        const std::optional<Entry> row = driver.item(libraryList(), QStringLiteral("Base Red #1"), 0);
        return row && countColours(driver.grab(row->rect)).red > 100;
    })) << "the page shows the new material's red thumbnail";
}

// The project window beside the view, driven through its tree: panel swaps leave the dock's
// width alone, the Materials tab stays last, and undo after a delete and a dock opened and
// closed brings the part back first (the layout's resizes are no steps of the user's).
TEST_F(Road, ProjectWindow_PanelSwapsKeepTheDockAndUndoReachesTheDeleteFirst)
{
    startOnTheRoadScene();
    ASSERT_TRUE(driver.click(projectButton()));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Studio")));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Fixture")));
    const Find properties = Find::named(QStringLiteral("PropertiesTabs"));
    const auto tabTexts = [&] {
        QStringList texts;
        for (const Entry& tab : driver.tabs(properties))
            texts << tab.text;
        return texts;
    };
    // A click on a row, then the panels that row shows (the tree's selection timer runs first).
    const auto choose = [&](const QString& row, const QStringList& panels) {
        const std::optional<Entry> found = driver.item(sceneTree(), row);
        if (!found)
            return false;
        driver.screen().click(found->rect.center());
        return Driver::waitUntil([&] { return tabTexts() == panels; });
    };
    const QStringList scenePanels{QStringLiteral("Scene"), QStringLiteral("Materials")};
    const QStringList partPanels{QStringLiteral("Properties"), QStringLiteral("Position"),
                                 QStringLiteral("Materials")};
    // Each panel set shown once: the dock takes the room the widest one needs at least.
    ASSERT_TRUE(choose(QStringLiteral("Base"), partPanels)) << tabTexts().join(',').toStdString();
    ASSERT_TRUE(choose(QStringLiteral("Models"), scenePanels)) << tabTexts().join(',').toStdString();
    const auto dockWidth = [&] {
        const std::optional<Shown> dock = driver.widget(Find::ofClass(QStringLiteral("VProjectWindow")), 0);
        return dock ? dock->rect.width() : -1;
    };
    const int dockBefore = dockWidth();
    const QRect viewBefore = currentView();
    ASSERT_GT(dockBefore, 0);

    for (int swap = 0; swap < 10; ++swap) {
        SCOPED_TRACE(swap);
        const bool part = swap % 2 == 0;
        ASSERT_TRUE(
            choose(part ? QStringLiteral("Base") : QStringLiteral("Models"), part ? partPanels : scenePanels))
            << tabTexts().join(',').toStdString();
        // The layout settles at once; a growing dock never comes back.
        EXPECT_TRUE(
            Driver::waitUntil([&] { return dockWidth() == dockBefore && currentView() == viewBefore; }, 3000))
            << "the dock is " << dockWidth() << " px wide, was " << dockBefore;
    }

    // The Materials tab lists the scene's materials.
    ASSERT_TRUE(choose(QStringLiteral("Base"), partPanels));
    ASSERT_TRUE(driver.clickTab(QStringLiteral("Materials"), properties));
    EXPECT_TRUE(
        driver.item(Find::ofClass(QStringLiteral("VProjectMaterialList")), QStringLiteral("Base Red")))
        << "the Materials tab shows the base's material";

    // Delete the pin, open and close a dock (the view shrinks and grows back), one undo.
    const qsizetype pins = rows(QStringLiteral("Pin")).size();
    ASSERT_GT(pins, 0);
    ASSERT_TRUE(choose(QStringLiteral("Pin"), partPanels));
    driver.screen().key(QStringLiteral("Delete"));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Yes")));
    ASSERT_TRUE(Driver::waitUntil([&] { return rows(QStringLiteral("Pin")).size() == pins - 1; }))
        << "a pin is deleted";
    const Find libraryButton = Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Library"));
    ASSERT_TRUE(driver.click(libraryButton));
    ASSERT_TRUE(Driver::waitUntil([&] { return currentView() != viewBefore; })) << "the library dock opened";
    ASSERT_TRUE(driver.click(libraryButton));
    ASSERT_TRUE(Driver::waitUntil([&] { return currentView() == viewBefore; })) << "and closed again";
    const QRect window = driver.mainWindowRect();
    driver.screen().key(QStringLiteral("ctrl+z"));
    EXPECT_TRUE(Driver::waitUntil([&] { return rows(QStringLiteral("Pin")).size() == pins; }))
        << "one undo brings the pin back";
    EXPECT_EQ(driver.mainWindowRect(), window) << "and leaves the window's size alone";
}
