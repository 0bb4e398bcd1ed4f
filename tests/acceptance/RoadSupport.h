// What the road's cases and other real-input cases over the road's scene share: the hues its
// parts show in the view, library materials of a colour, and the library's pages.
#pragma once
#include "Driver.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

enum class Hue { Red, Green, Blue, Other };

// The hue a lit plastic of a saturated colour shows: its channel well above the other two.
inline Hue hueOf(const QColor& c)
{
    if (c.red() > 2 * c.green() + 20 && c.red() > 2 * c.blue() + 20)
        return Hue::Red;
    if (c.green() > 1.5 * c.red() + 20 && c.green() > 1.5 * c.blue() + 20)
        return Hue::Green;
    if (c.blue() > 2 * c.red() + 20 && c.blue() > c.green() + 20)
        return Hue::Blue;
    return Hue::Other;
}

// The pixel of the hue nearest the middle of all pixels of that hue (a point well inside a
// convex part); null when the image shows none.
inline std::optional<QPoint> middleOf(const QImage& image, Hue hue)
{
    QList<QPoint> points;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (hueOf(image.pixelColor(x, y)) == hue)
                points << QPoint(x, y);
    if (points.size() < 20)
        return std::nullopt;
    QPoint sum;
    for (const QPoint& p : points)
        sum += p;
    const QPoint centre = sum / points.size();
    QPoint best = points.first();
    for (const QPoint& p : points)
        if ((p - centre).manhattanLength() < (best - centre).manhattanLength())
            best = p;
    return best;
}

// The horizontal centre of the red pixels (the red box of box.bip) as a fraction of the
// picture's width, or nothing without any.
inline std::optional<double> redCentre(const QImage& image)
{
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (hueOf(image.pixelColor(x, y)) == Hue::Red) {
                sum += x;
                ++count;
            }
    return count > 50 ? std::optional<double>(sum / count / image.width()) : std::nullopt;
}

// A plastic of that colour ("0.8 0.05 0.05") in the library's Materials folder.
inline bool writePlasticMaterial(const Driver& driver, const char* name, const char* colour)
{
    QFile file(driver.resourceFolder(QStringLiteral("Materials")) + QLatin1Char('/') + QLatin1String(name) +
               QStringLiteral(".mtl"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = QByteArray("//--tvk:mat:3--\n// Vistrel material file\n#define material \"") +
                            name + "\" {\n  shader \"tvk_plastic\" {\n    \"diffuse\" color " + colour +
                            "\n    \"roughness\" float 0.2\n  }\n  id 1\n}\n";
    return file.write(text) == text.size();
}

// Brings the library's page of that name to the front: its tab may lie beyond the bar's end,
// under the bar's scroll arrows (the text-less buttons level with the tabs), where a click on
// the right arrow brings it into sight.
inline bool showLibraryPage(Driver& driver, const QString& page)
{
    const bool shown = Driver::waitUntil([&] {
        std::optional<Entry> tab;
        for (const Entry& each : driver.tabs())
            if (each.text == page)
                tab = each;
        if (!tab)
            return false;
        QList<Shown> arrows;
        for (const Shown& button : driver.widgets(Find::ofClass(QStringLiteral("QToolButton"))))
            if (button.text.isEmpty() && !button.shown.isEmpty() &&
                std::abs(button.shown.center().y() - tab->rect.center().y()) < tab->rect.height() / 2)
                arrows << button;
        std::sort(arrows.begin(), arrows.end(),
                  [](const Shown& a, const Shown& b) { return a.shown.left() < b.shown.left(); });
        if (arrows.isEmpty() || tab->rect.right() < arrows.first().shown.left())
            return true;
        driver.screen().click(arrows.last().shown.center());
        return false;
    });
    return shown && driver.clickTab(page);
}

// How many pixels of the grab show what the test looks for.
inline int pixelsOf(const QImage& image, const std::function<bool(const QColor&)>& shows)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += shows(image.pixelColor(x, y));
    return count;
}

inline int pixelsOf(const QImage& image, Hue hue)
{
    return pixelsOf(image, [hue](const QColor& c) { return hueOf(c) == hue; });
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A Radiance picture of one colour everywhere (flat scanlines): an environment that lights the
// scene in that colour from every side.
inline void writeUniformEnvironment(const QString& path, float red, float green, float blue)
{
    const int width = 64, height = 32;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %1 +X %2\n")
                   .arg(height)
                   .arg(width)
                   .toLatin1());
    const float largest = std::max({red, green, blue});
    int exponent = 0;
    const float scale = std::frexp(largest, &exponent) * 256.0f / largest;
    const char pixel[4] = {char(int(red * scale)), char(int(green * scale)), char(int(blue * scale)),
                           char(exponent + 128)};
    for (int i = 0; i < width * height; ++i)
        file.write(pixel, 4);
}

// The shown, enabled button with that tool tip (a tool bar's icon button).
inline std::optional<Shown> buttonWithTip(Driver& driver, const QString& tip)
{
    for (const Shown& button : driver.widgets(Find::ofClass(QStringLiteral("QAbstractButton"))))
        if (button.toolTip == tip && button.enabled && !button.shown.isEmpty())
            return button;
    return std::nullopt;
}

// Waits for the button with that tool tip and clicks it.
inline bool clickButtonWithTip(Driver& driver, const QString& tip)
{
    std::optional<Shown> button;
    if (!Driver::waitUntil([&] { return (button = buttonWithTip(driver, tip)).has_value(); })) {
        ADD_FAILURE() << "no button with the tip \"" << tip.toStdString() << '"';
        return false;
    }
    driver.screen().click(button->shown.center());
    return true;
}

inline Find sceneTree()
{
    return Find::ofClass(QStringLiteral("VSceneTreeWidget"));
}

// Edit › Undo as a user chooses it: a click on the menu bar's Edit, then on its enabled entry
// "Undo - <step>". A progress window can still block the main window a moment after a save, and
// a click on a blocked window opens nothing: as a user does, it waits for the window to go and
// clicks again when no menu opened. The entry's text, or nothing when there was none to choose.
inline std::optional<QString> chooseUndo(Driver& driver)
{
    const std::optional<Entry> edit = driver.menuBarEntry(QStringLiteral("Edit"));
    if (!edit) {
        ADD_FAILURE() << "the menu bar's Edit menu";
        return std::nullopt;
    }
    const auto popupOpen = [&] {
        return !driver.windows().value(QLatin1String("activePopup")).toObject().isEmpty();
    };
    bool opened = false;
    for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
        Driver::waitUntil(
            [&] { return driver.windows().value(QLatin1String("activeModal")).toObject().isEmpty(); });
        driver.screen().click(edit->rect.center());
        opened = Driver::waitUntil(popupOpen, 5000);
    }
    if (!opened) {
        ADD_FAILURE() << "a click on Edit opens its menu";
        return std::nullopt;
    }
    std::optional<Entry> undo;
    if (!Driver::waitUntil([&] {
            for (const Entry& entry : driver.menuEntries())
                if (entry.text.startsWith(QLatin1String("Undo")) && entry.enabled)
                    undo = entry;
            return undo.has_value();
        })) {
        ADD_FAILURE() << "Edit › Undo is there to choose";
        driver.screen().key(QStringLiteral("Escape"));
        return std::nullopt;
    }
    driver.screen().click(undo->rect.center());
    return undo->text;
}

// The network queue program (the built vistrel-queued) on a socket of the test's own, with one
// local cluster "Main" whose sessions start two render slaves (the built vistrel-rtslave) and
// whose jobs the built vistrel renders, on this machine. Ended, with its slaves, when the test
// ends.
class QueueProgram
{
  public:
    explicit QueueProgram(const Driver& driver)
        : socket(driver.scratchPath(QStringLiteral("queue"))),
          jobs(driver.scratchPath(QStringLiteral("jobs"))), artifacts(driver.artifactFolder())
    {
        const QString config = driver.scratchPath(QStringLiteral("queue.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        const QString programs = Driver::programFolder();
        file.write(QStringLiteral("[Main]\nbackend = local\ncores = 2\nslaves = 2\nvistrel = %1/vistrel\n"
                                  "rtslave = %1/vistrel-rtslave\njobs = %2\n")
                       .arg(programs, jobs)
                       .toUtf8());
        file.close();
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(programs + QStringLiteral("/vistrel-queued"),
                      {QStringLiteral("--config"), config, QStringLiteral("--socket"), socket});
    }
    ~QueueProgram()
    {
        // SIGTERM: the queue ends its slaves on the way out.
        process.terminate();
        if (!process.waitForFinished(Driver::kWaitMs))
            process.kill();
        // The slaves' logs (the queue writes each one's output into its job folder) go with a
        // failed test's other artifacts.
        if (!::testing::Test::HasFailure())
            return;
        QDir().mkpath(artifacts);
        for (const QString& log : QDir(jobs).entryList({QStringLiteral("*.log")}, QDir::Files))
            QFile::copy(QDir(jobs).filePath(log), QDir(artifacts).filePath(log));
    }
    bool listening() const
    {
        return Driver::waitUntil([&] { return QFileInfo::exists(socket); });
    }

    const QString socket;
    const QString jobs;
    const QString artifacts;
    QProcess process;
};
