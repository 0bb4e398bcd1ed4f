// What the realtime view's real-input cases share: scenes of flat light-emitting tiles, each in
// a colour of its own, facing a camera 5 away, so that the test knows where and how large each
// shows and which pixels are whose; measures of a tile's pixels in a grab of the view; and a
// wait for the progressive picture to settle before a measure is taken.
#pragma once
#include "Driver.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>

#include <cmath>
#include <functional>
#include <optional>

// A square or oblong tile in the plane z = `z`, centred on (x, y), in its colour, emitting.
struct ViewTile {
    const char* name;
    double x, y, z, width, height;
    const char* colour; // "0 0 1"
};

// The scene text: the tiles in one group (the model), the camera at (0, 0, -5) looking along
// +z with a 45 degree field of view, a 640 x 400 picture at the display gamma 2.2.
inline QByteArray tileScene(const QList<ViewTile>& tiles)
{
    QByteArray text = R"(//---tarvik:tsk:7---
// Vistrel Scene File
module "tvkrtopt.so" {
  "version" int 83886160
  "revision" int 1
}
image {
  "width" int 640
  "height" int 400
  "gain" float 1
  "gamma" float 2.2
}
camera "view" {
  "position" vector 0 0 -5
  "direction" vector 0 0 1
  "up" vector 0 1 0
  "fov" float 45
}
group "Model:--tvk--x--nocollapse--" {
)";
    int id = 7001;
    for (const ViewTile& tile : tiles) {
        const double l = tile.x - tile.width / 2, r = tile.x + tile.width / 2;
        const double b = tile.y - tile.height / 2, t = tile.y + tile.height / 2;
        const auto n = [](double v) { return QByteArray::number(v); };
        const QByteArray corners = n(l) + " " + n(b) + " " + n(tile.z) + "  " + n(r) + " " + n(b) + " " +
                                   n(tile.z) + "  " + n(r) + " " + n(t) + " " + n(tile.z) + "  " + n(l) +
                                   " " + n(t) + " " + n(tile.z);
        text += QByteArray("  object \"") + tile.name + "\" {\n    id " + QByteArray::number(id) +
                "\n    geometry \"triangles\" {\n      \"vertices\" point[] {\n        " + corners +
                "\n      }\n      \"triangles\" int[] {\n        0 1 2  0 2 3\n      }\n    }\n"
                "    #define material \"" +
                tile.name +
                " Light\" {\n      shader \"tvk_emissive\" {\n"
                "        \"intensity\" float 1\n        \"color\" color " +
                tile.colour + "\n        \"twosided\" bool 1\n      }\n      id " +
                QByteArray::number(id - 7000) + "\n    }\n  }\n";
        ++id;
    }
    text += "}\n";
    return text;
}

// Where the realtime view shows on the screen once it stays put over two looks (the layout
// settles after a resize or a dock window showing).
inline std::optional<QRect> settledViewRect(Driver& driver)
{
    std::optional<QRect> last;
    const bool placed = Driver::waitUntil([&] {
        const std::optional<Shown> view = driver.widget(Find::named(QStringLiteral("RealtimeView")), 0);
        if (!view || view->shown.width() < 300 || view->shown.height() < 300)
            return false;
        const bool same = last && *last == view->shown;
        last = view->shown;
        return same;
    });
    return placed ? last : std::nullopt;
}

// Writes the scene into the test's scratch folder and starts the program on it, in a main
// window of 1600 x 1000 at the top left; the shown rectangle of the realtime view, or none.
inline std::optional<QRect> startOnScene(Driver& driver, const QByteArray& scene, const QString& name)
{
    const QString path = driver.scratchPath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(scene) != scene.size())
        return std::nullopt;
    file.close();
    if (!driver.start({path}) || !driver.waitForLog(QStringLiteral("- ") + name, Driver::kRenderWaitMs))
        return std::nullopt;
    // Opening a scene may size the window to the scene's picture; the user makes it room again.
    const QRect wanted(0, 0, 1600, 1000);
    if (!Driver::waitUntil([&] {
            const QRect now = driver.mainWindowRect();
            return now == wanted || (driver.screen().placeWindow(now, wanted) && false);
        }))
        return std::nullopt;
    return settledViewRect(driver);
}

inline std::optional<QRect> startOnTiles(Driver& driver, const QList<ViewTile>& tiles)
{
    return startOnScene(driver, tileScene(tiles), QStringLiteral("tiles.bip"));
}

// The pixels of a tile's colour in a grab: its area (pixels counted), the middle of them and
// the rectangle around them; none when too few show.
struct TilePixels {
    int area = 0;
    QPointF middle;
    QRect bounds;
};

inline std::optional<TilePixels> tilePixels(const QImage& view,
                                            const std::function<bool(const QColor&)>& isTile)
{
    TilePixels found;
    double x = 0.0, y = 0.0;
    for (int row = 0; row < view.height(); ++row)
        for (int column = 0; column < view.width(); ++column)
            if (isTile(view.pixelColor(column, row))) {
                x += column;
                y += row;
                ++found.area;
                found.bounds |= QRect(column, row, 1, 1);
            }
    if (found.area < 200)
        return std::nullopt;
    found.middle = QPointF(x / found.area, y / found.area);
    return found;
}

inline bool isBlueTile(const QColor& c)
{
    return c.blue() > 150 && c.red() < 80 && c.green() < 80;
}

// A measure of the picture once it has settled: the first passes after a change show the
// scene coarser, and their measure can lie off. Settled means every measure over the last two
// seconds, at least three of them, lies within `tolerance` of the latest in every component.
inline std::optional<QList<double>>
settledMeasure(const Driver& driver, const QRect& view,
               const std::function<std::optional<QList<double>>(const QImage&)>& measure, double tolerance)
{
    struct Seen {
        qint64 at;
        QList<double> values;
    };
    QList<Seen> seen;
    QElapsedTimer clock;
    clock.start();
    std::optional<QList<double>> settled;
    Driver::waitUntil(
        [&] {
            const std::optional<QList<double>> now = measure(driver.grab(view));
            if (!now) {
                seen.clear();
                return false;
            }
            const auto far = [&](const Seen& one) {
                for (qsizetype i = 0; i < now->size(); ++i)
                    if (std::abs(one.values[i] - now->at(i)) > tolerance)
                        return true;
                return false;
            };
            seen.append({clock.elapsed(), *now});
            // Only a run of agreeing measures is kept: one that disagrees starts the run anew.
            for (qsizetype i = seen.size() - 1; i >= 0; --i)
                if (far(seen[i])) {
                    seen.remove(0, i + 1);
                    break;
                }
            if (seen.size() < 3 || seen.last().at - seen.first().at < 2000)
                return false;
            settled = now;
            return true;
        },
        Driver::kRenderWaitMs);
    return settled;
}

// A tile's pixels once the picture has settled (area within 0.3 %, middle within a third of a
// pixel).
inline std::optional<TilePixels> settledTile(const Driver& driver, const QRect& view,
                                             const std::function<bool(const QColor&)>& isTile)
{
    std::optional<TilePixels> last;
    const auto measure = [&](const QImage& grab) -> std::optional<QList<double>> {
        last = tilePixels(grab, isTile);
        if (!last)
            return std::nullopt;
        return QList<double>{last->middle.x(), last->middle.y(), std::sqrt(double(last->area))};
    };
    const std::optional<QList<double>> settled = settledMeasure(driver, view, measure, 0.33);
    return settled ? last : std::nullopt;
}

// A real drag in the view in small steps. The camera takes a first move of more than 32 pixels
// from the press as a new start, and the program merges pointer motions that queue up: the
// steps go out once the program holds the button, each after the program answered the probe
// (it has run its event loop since the step before), as a hand's motion arrives.
inline bool dragInView(Driver& driver, QPoint from, QPoint to, int button = 1)
{
    XScreen& screen = driver.screen();
    screen.moveTo(from);
    screen.press(button);
    const int held = button == 3   ? int(Qt::RightButton)
                     : button == 2 ? int(Qt::MiddleButton)
                                   : int(Qt::LeftButton);
    const bool pressed =
        Driver::waitUntil([&] { return driver.pointer().value(QStringLiteral("buttons")).toInt() & held; });
    const QPoint way = to - from;
    const int steps = std::max(4, int(std::ceil(std::max(std::abs(way.x()), std::abs(way.y())) / 8.0)));
    for (int step = 1; step <= steps; ++step) {
        screen.moveTo(from + way * step / steps);
        driver.pointer();
    }
    screen.release(button);
    return pressed;
}
