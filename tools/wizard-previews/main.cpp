// Draws the animation wizard's preview frames: for each of the eight kinds, 20 frames of a small
// shaded cube showing the kind's motion, written as <folder>/<dir>/<stem>_000NN.png.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace
{

// Frames per kind. Moves with an end divide by kFrames - 1, full turns by kFrames.
constexpr int kFrames = 20;
constexpr double kPi = 3.14159265358979323846;

// A point or direction with y up; a smaller z is nearer the viewer.
struct Vec {
    double x, y, z;
};

// Folder and file stem of one kind, with its image width in pixels. The height is 128 for all.
struct Kind {
    const char* folder;
    const char* stem;
    int width;
};

// The position in this table is the kind number that drawFrame switches on, so the order must
// match its cases.
const Kind kKinds[8] = {{"turntable", "turntable", 128},
                        {"translate", "translate", 256},
                        {"rotate", "rotate", 128},
                        {"fade", "fade", 128},
                        {"orbit", "orbit", 256},
                        {"zoom", "zoom", 256},
                        {"inclination", "inclination", 256},
                        {"cam_translate", "cam_translate", 256}};

// A positive angle turns +z towards +x: at a quarter turn (0, 0, 1) becomes (1, 0, 0).
Vec rotateY(Vec v, double a)
{
    return {v.x * std::cos(a) + v.z * std::sin(a), v.y, -v.x * std::sin(a) + v.z * std::cos(a)};
}

Vec rotateX(Vec v, double a)
{
    return {v.x, v.y * std::cos(a) - v.z * std::sin(a), v.y * std::sin(a) + v.z * std::cos(a)};
}

// A unit cube turned by yaw (and a fixed look from above), drawn centred at centre with the
// given edge size in pixels and opacity. Faces facing away are left out.
void drawCube(QPainter& painter, QPointF centre, double size, double yaw, double opacity)
{
    std::array<Vec, 8> corners;
    // The bits of i choose the sides for x, y and z: 5 is binary 101, giving (0.5, -0.5, 0.5). The
    // yaw comes before the tilt so that the tilt stays the same at every yaw.
    for (int i = 0; i < 8; ++i) {
        const Vec v{(i & 1) ? 0.5 : -0.5, (i & 2) ? 0.5 : -0.5, (i & 4) ? 0.5 : -0.5};
        corners[std::size_t(i)] = rotateX(rotateY(v, yaw), -0.45);
    }
    // Corners run around each face in an order that makes the normal below point into the cube.
    // Keep that direction, or the wrong faces are left out.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    const Vec light{-0.4, 0.7, 0.6};
    painter.setOpacity(opacity);
    for (const auto& face : faces) {
        const Vec& a = corners[std::size_t(face[0])];
        const Vec& b = corners[std::size_t(face[1])];
        const Vec& c = corners[std::size_t(face[2])];
        const Vec u{b.x - a.x, b.y - a.y, b.z - a.z}, w{c.x - a.x, c.y - a.y, c.z - a.z};
        const Vec n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        // As the normal points inwards, a positive z means the outside faces the viewer. The faces
        // kept on a convex body do not cover each other, so no depth sorting is needed.
        if (n.z <= 0.0)
            continue;
        const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        const double shade = std::clamp((n.x * light.x + n.y * light.y + n.z * light.z) / length, 0.0, 1.0);
        QPolygonF polygon;
        for (int k : face)
            polygon << QPointF(centre.x() + corners[std::size_t(k)].x * size,
                               centre.y() - corners[std::size_t(k)].y * size);
        // The shade of 0 to 1 gives a level of 90 to 230; the brightest colour is (115, 172, 230).
        const int level = int(90 + 140 * shade);
        painter.setBrush(QColor(level / 2, level * 3 / 4, level));
        painter.setPen(QPen(QColor(30, 40, 60), 1.0));
        painter.drawPolygon(polygon);
    }
    painter.setOpacity(1.0);
}

// A small camera body with its lens pointing at target.
void drawCamera(QPainter& painter, QPointF at, QPointF target, double scale)
{
    // Screen y grows downwards and QPainter turns clockwise for positive degrees, so the angle
    // fits as it is. A target straight above gives -90.
    const double angle = std::atan2(target.y() - at.y(), target.x() - at.x()) * 180.0 / kPi;
    painter.save();
    // The shape is drawn around the origin looking along +x, so it must be moved, then turned,
    // then scaled. The saved state keeps this from later drawing.
    painter.translate(at);
    painter.rotate(angle);
    painter.scale(scale, scale);
    painter.setPen(QPen(QColor(20, 20, 20), 1.0));
    painter.setBrush(QColor(230, 180, 60));
    painter.drawRect(QRectF(-12, -7, 16, 14));
    QPolygonF lens;
    lens << QPointF(4, -3) << QPointF(12, -7) << QPointF(12, 7) << QPointF(4, 3);
    painter.drawPolygon(lens);
    painter.restore();
}

// The position of the motion at frame, 0 to 1.
double phase(int frame)
{
    // Frame 0 gives 0 and frame 19 gives exactly 1, so both ends of a motion are shown.
    return double(frame) / (kFrames - 1);
}

void drawFrame(QPainter& painter, int kind, int frame, int width)
{
    const double t = phase(frame);
    const QPointF middle(width / 2.0, 64.0);
    switch (kind) {
    case 0:
        // Divides by kFrames, not by phase: frame 19 stands at 342 degrees and the next loop goes
        // on at 0 without showing that pose twice.
        drawCube(painter, middle, 56, 2 * kPi * frame / kFrames, 1.0);
        break;
    case 1:
        // Keeps 44 pixels at both sides: in a 256 wide image the centre goes from 44 to 212.
        drawCube(painter, QPointF(44 + t * (width - 88), 64), 48, 0.6, 1.0);
        break;
    case 2:
        drawCube(painter, middle, 56, 0.3 + t * kPi / 2, 1.0);
        break;
    case 3:
        // Fades from opacity 1.0 to 0.1, so the last frame still shows a faint cube.
        drawCube(painter, middle, 56, 0.6, 1.0 - 0.9 * t);
        break;
    case 4: {
        drawCube(painter, middle, 44, 0.6, 1.0);
        const double a = 2 * kPi * frame / kFrames;
        // The flat ellipse, 100 by 40, suggests a circle seen at a slant. The camera is drawn last
        // and so stays in front of the cube.
        drawCamera(painter, QPointF(middle.x() + 100 * std::cos(a), middle.y() + 40 * std::sin(a)), middle,
                   1.0);
        break;
    }
    case 5:
        drawCube(painter, QPointF(200, 64), 44, 0.6, 1.0);
        drawCamera(painter, QPointF(30 + t * 110, 64), QPointF(200, 64), 1.2);
        break;
    case 6: {
        drawCube(painter, middle, 44, 0.6, 1.0);
        // The angle goes from a half turn down to a quarter, taking the camera from (28, 74)
        // beside the cube to (128, 19) above it.
        const double a = kPi - t * kPi / 2;
        drawCamera(painter, QPointF(middle.x() + 100 * std::cos(a), middle.y() - 55 * std::sin(a) + 10),
                   middle, 1.0);
        break;
    }
    default:
        drawCube(painter, QPointF(128, 40), 40, 0.6, 1.0);
        // The target shares the camera's x, so the camera looks straight up all the way from x 40
        // to 216.
        drawCamera(painter, QPointF(40 + t * 176, 108), QPointF(40 + t * 176, 0), 1.0);
        break;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vistrel-wizard-previews <folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int kind = 0; kind < 8; ++kind) {
        const Kind& k = kKinds[kind];
        if (!out.mkpath(QString::fromLatin1(k.folder)))
            return 1;
        for (int frame = 0; frame < kFrames; ++frame) {
            QImage image(k.width, 128, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, so the transparent background has to be filled
            // in.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            drawFrame(painter, kind, frame, k.width);
            // Painting must be finished before the image is saved.
            painter.end();
            // The number fills the marker left over, padded to five digits:
            // turntable/turntable_00007.png for frame 7.
            const QString name = QStringLiteral("%1/%2_%3.png")
                                     .arg(QLatin1String(k.folder), QLatin1String(k.stem))
                                     .arg(frame, 5, 10, QLatin1Char('0'));
            if (!image.save(out.filePath(name)))
                return 1;
        }
    }
    return 0;
}
