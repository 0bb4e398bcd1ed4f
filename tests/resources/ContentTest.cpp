// The content the build makes for the program, as it lies beside the program: each HDR
// environment has the mean luminance and the sun it was drawn for (read back through the
// engine's own image reader and environment mapping), each starter material loads as one
// material with the library's thumbnail, each backplate reads at its size, and the start
// scene's studio lights a model on its ground as the environment's irradiance says it should.
#include "capture_sink.h"
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "math/tvk_colour.h"
#include "render_api/tvkRT_material_file.h"
#include "render_api_test_support.h"
#include "shading/tvk_environment_map.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

const QString kContent = QStringLiteral(VISTREL_PROGRAM_DIR "/content");
const QString kSources = QStringLiteral(VISTREL_SOURCE_DIR "/resources");
constexpr double kPi = 3.14159265358979323846;

// The lines of one of the content lists (resources/*.txt), split at '|'; comments left out.
QList<QStringList> contentList(const QString& name)
{
    QFile file(kSources + QLatin1Char('/') + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    QList<QStringList> lines;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith('#'))
            lines.append(QString::fromUtf8(line).split(QLatin1Char('|')));
    return lines;
}

// An HDR file as the engine's environment sees it.
std::unique_ptr<tvkEnvironment_map> readEnvironment(const QString& path)
{
    const std::unique_ptr<tvkImage> image = tvk_image_read(path.toUtf8().constData());
    if (!image)
        return nullptr;
    const std::unique_ptr<tvkImage> linear = tvk_image_to_linear_float(*image);
    // Three floats a pixel, bottom row first, as the map takes them.
    std::vector<float> rgb(size_t(linear->width) * size_t(linear->height) * 3);
    const auto* pixels = static_cast<const float*>(linear->pixels());
    for (size_t i = 0; i < size_t(linear->width) * size_t(linear->height); ++i)
        for (size_t c = 0; c < 3; ++c)
            rgb[i * 3 + c] = pixels[i * size_t(linear->channels) + c];
    return std::make_unique<tvkEnvironment_map>(rgb.data(), linear->width, linear->height);
}

// The brightest of a dense set of directions over the whole sphere.
tvkVector brightestDirection(const tvkEnvironment_map& map)
{
    tvkVector best{0, 1, 0};
    float brightest = -1.f;
    const int columns = 4 * map.width(), rows = 4 * map.height();
    for (int row = 0; row < rows; ++row) {
        const double theta = kPi * (row + 0.5) / rows;
        for (int column = 0; column < columns; ++column) {
            const double phi = 2.0 * kPi * (column + 0.5) / columns;
            const tvkVector dir{std::sin(theta) * std::cos(phi), std::cos(theta),
                                std::sin(theta) * std::sin(phi)};
            const float value = tvk_luminance(map.lookup(dir));
            if (value > brightest) {
                brightest = value;
                best = dir;
            }
        }
    }
    return best;
}

double angleDegrees(const tvkVector& a, const tvkVector& b)
{
    const double cosine = dot(a, b) / (a.length() * b.length());
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / kPi;
}

TEST(ShippedEnvironments, HaveTheMeanLuminanceAndSunTheyWereDrawnFor)
{
    const QList<QStringList> environments = contentList(QStringLiteral("environments.txt"));
    ASSERT_GE(environments.size(), 3);
    for (const QStringList& fields : environments) {
        SCOPED_TRACE(fields.first().toStdString());
        ASSERT_TRUE(fields.size() == 4 || fields.size() == 7);
        const std::unique_ptr<tvkEnvironment_map> map =
            readEnvironment(kContent + QStringLiteral("/Environments/") + fields[0] + QStringLiteral(".hdr"));
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->width(), fields[2].toInt());
        EXPECT_EQ(map->height(), fields[2].toInt() / 2);
        const double mean = fields[3].toDouble();
        // RGBE keeps 8 bits a channel: the mean holds to well within a percent.
        EXPECT_NEAR(map->average_luminance(), mean, 0.01 * mean);
        // Light comes from above: a level surface facing up gets more than one facing down.
        EXPECT_GT(map->irradiance({0, 1, 0}), 1.5f * map->irradiance({0, -1, 0}));
        if (fields.size() == 7) {
            const tvkVector sun{fields[4].toDouble(), fields[5].toDouble(), fields[6].toDouble()};
            // The sun disc is a degree wide; the brightest direction lies on it.
            EXPECT_LT(angleDegrees(brightestDirection(*map), sun), 1.0);
            EXPECT_GT(tvk_luminance(map->lookup(sun)), 100.0 * mean);
            // The sun dominates: the plane facing it gets most of its light from there.
            EXPECT_LT(angleDegrees(map->irradiance_direction(sun * (1.0 / sun.length())), sun), 20.0);
        }
    }
}

// A material file's declared colour: the first colour its text gives.
std::array<double, 3> declaredColour(const QString& sourcePath)
{
    QFile file(sourcePath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << sourcePath.toStdString();
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\" color ([0-9.]+) ([0-9.]+) ([0-9.]+)"))
            .match(QString::fromUtf8(file.readAll()));
    if (!match.hasMatch())
        return {1, 1, 1};
    return {match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble()};
}

double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// How a colour leans away from grey: its share of each channel less a third.
std::array<double, 3> chroma(const std::array<double, 3>& c)
{
    const double sum = std::max(1e-9, c[0] + c[1] + c[2]);
    return {c[0] / sum - 1.0 / 3, c[1] / sum - 1.0 / 3, c[2] / sum - 1.0 / 3};
}

double norm(const std::array<double, 3>& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

struct Thumbnail {
    QString name;
    QImage image;
    std::array<double, 3> declared{}; // the file's first colour
    std::array<double, 3> ballMean{}; // linear colour of the ball's pixels
};

// The ball's mean linear colour: the opaque pixels of the thumbnail.
std::array<double, 3> ballMean(const QImage& image)
{
    std::array<double, 3> sum{};
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 250)
                continue;
            sum[0] += srgbToLinear(qRed(pixel) / 255.0);
            sum[1] += srgbToLinear(qGreen(pixel) / 255.0);
            sum[2] += srgbToLinear(qBlue(pixel) / 255.0);
            ++count;
        }
    for (double& v : sum)
        v /= std::max(1, count);
    return sum;
}

// Root-mean-square difference of two pictures over all channels, in 8-bit steps.
double rmsDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d :
                 {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)})
                sum += double(d) * d;
        }
    return std::sqrt(sum / (4.0 * a.width() * a.height()));
}

// Every shipped material file read back through a material-preview render API: one material
// under the file's name, with the library's thumbnail ('0' and a 128 x 128 PNG).
QList<Thumbnail> shippedThumbnails()
{
    CaptureSink sink;
    tvkRT_local_api api;
    start_api(api, kBoxScene);
    QList<Thumbnail> thumbnails;
    QDirIterator sources(kSources + QStringLiteral("/materials"), {QStringLiteral("*.mtl")}, QDir::Files,
                         QDirIterator::Subdirectories);
    while (sources.hasNext()) {
        const QString source = sources.next();
        const QString relative = QDir(kSources + QStringLiteral("/materials")).relativeFilePath(source);
        SCOPED_TRACE(relative.toStdString());
        const QString shipped = kContent + QStringLiteral("/Materials/") + relative;
        tvkRT_material_file* file = api.load_material_file(shipped.toUtf8().constData());
        EXPECT_TRUE(file && file->first) << "not loaded";
        if (!file || !file->first)
            continue;
        EXPECT_EQ(file->first->next, nullptr) << "one material a library file";
        EXPECT_EQ(QString::fromUtf8(file->first->name), QFileInfo(source).completeBaseName());
        Thumbnail thumbnail{QFileInfo(source).completeBaseName(), QImage(), declaredColour(source), {}};
        if (file->first->icon_size > 1 && file->first->icon[0] == '0')
            thumbnail.image.loadFromData(file->first->icon + 1, file->first->icon_size - 1);
        EXPECT_EQ(thumbnail.image.size(), QSize(128, 128)) << "no thumbnail";
        if (thumbnail.image.size() != QSize(128, 128))
            continue;
        thumbnail.image = thumbnail.image.convertToFormat(QImage::Format_ARGB32);
        thumbnail.ballMean = ballMean(thumbnail.image);
        thumbnails.append(thumbnail);
    }
    api.exit();
    return thumbnails;
}

TEST(ShippedMaterials, EachLoadsAsOneMaterialWithTheThumbnailOfABall)
{
    const QList<Thumbnail> thumbnails = shippedThumbnails();
    EXPECT_GE(thumbnails.size(), 30);
    for (const Thumbnail& thumbnail : thumbnails) {
        SCOPED_TRACE(thumbnail.name.toStdString());
        // The ball stands before a clear background.
        EXPECT_EQ(qAlpha(thumbnail.image.pixel(0, 0)), 0);
        EXPECT_GT(qAlpha(thumbnail.image.pixel(64, 64)), 200);
    }
}

// Each thumbnail is a picture of its own material: no two are alike, a coloured material shows
// its hue on the ball and a grey one stays grey.
TEST(ShippedMaterials, ThumbnailsDifferAndShowTheirDeclaredColour)
{
    const QList<Thumbnail> thumbnails = shippedThumbnails();
    for (const Thumbnail& thumbnail : thumbnails) {
        SCOPED_TRACE(thumbnail.name.toStdString());
        const std::array<double, 3> declared = chroma(thumbnail.declared), shown = chroma(thumbnail.ballMean);
        if (norm(declared) > 0.08) {
            const double cosine = (declared[0] * shown[0] + declared[1] * shown[1] + declared[2] * shown[2]) /
                                  (norm(declared) * std::max(1e-9, norm(shown)));
            EXPECT_GT(cosine, 0.8) << "declared chroma " << declared[0] << " " << declared[1] << " "
                                   << declared[2] << ", shown " << shown[0] << " " << shown[1] << " "
                                   << shown[2];
        } else {
            EXPECT_LT(norm(shown), 0.08) << "shown " << shown[0] << " " << shown[1] << " " << shown[2];
        }
    }
    for (int i = 0; i < thumbnails.size(); ++i)
        for (int j = i + 1; j < thumbnails.size(); ++j)
            EXPECT_GT(rmsDifference(thumbnails[i].image, thumbnails[j].image), 2.0)
                << thumbnails[i].name.toStdString() << " and " << thumbnails[j].name.toStdString();
}

// What an 8-bit picture holds, on average over all directions, of the environment seen in a
// mirror of that reflectance: linear values clipped at white, as luminance. A mirror ball seen
// from afar shows every direction with the same weight, so its mean is this.
double clippedMeanReflection(const tvkEnvironment_map& map, double reflectance)
{
    double sum = 0;
    const int rows = 256, columns = 512;
    for (int row = 0; row < rows; ++row) {
        // Rows even in the height above the equator: even in solid angle.
        const double y = 1.0 - 2.0 * (row + 0.5) / rows, ring = std::sqrt(1.0 - y * y);
        for (int column = 0; column < columns; ++column) {
            const double phi = 2.0 * kPi * (column + 0.5) / columns;
            const tvkVectorf value = map.lookup({ring * std::cos(phi), y, ring * std::sin(phi)});
            const tvkVectorf clipped{std::min(1.f, float(reflectance) * value.x),
                                     std::min(1.f, float(reflectance) * value.y),
                                     std::min(1.f, float(reflectance) * value.z)};
            sum += tvk_luminance(clipped);
        }
    }
    return sum / (double(rows) * columns);
}

// Mirrors and glass show the studio the thumbnail scene stands in: the chrome ball's mean is
// that of the environment reflected, the clear glass ball's that of the environment seen
// through it (less what the surfaces reflect away), and neither is the black of a scene
// without surroundings.
TEST(ShippedMaterials, MirrorAndGlassThumbnailsShowTheStudio)
{
    const std::unique_ptr<tvkEnvironment_map> studio =
        readEnvironment(kContent + QStringLiteral("/Environments/Studio Softboxes.hdr"));
    ASSERT_NE(studio, nullptr);
    struct Case {
        const char* name;
        double reflectance; // of the first surface (chrome) or carried through (glass)
        double low, high;   // the band around the expected mean, for the ball's perspective and
                            // the surface's rise in reflectance towards its rim
    };
    const Case cases[] = {{"Polished Chrome", 0.95, 0.7, 1.4}, {"Clear Glass", 0.9, 0.5, 1.5}};
    const QList<Thumbnail> thumbnails = shippedThumbnails();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = std::find_if(thumbnails.begin(), thumbnails.end(),
                                        [&](const Thumbnail& t) { return t.name == QLatin1String(c.name); });
        ASSERT_NE(found, thumbnails.end());
        const double shown = tvk_luminance(
            tvkVectorf{float(found->ballMean[0]), float(found->ballMean[1]), float(found->ballMean[2])});
        const double expected = clippedMeanReflection(*studio, c.reflectance);
        EXPECT_GT(shown, c.low * expected) << "expected about " << expected;
        EXPECT_LT(shown, c.high * expected) << "expected about " << expected;
    }
}

TEST(ShippedBackplates, ReadAtTheirSizeEachAPictureOfItsOwn)
{
    QList<QImage> pictures;
    for (const QStringList& fields : contentList(QStringLiteral("backplates.txt"))) {
        SCOPED_TRACE(fields.first().toStdString());
        ASSERT_EQ(fields.size(), 4);
        QImage picture(kContent + QStringLiteral("/Backplates/") + fields[0] + QStringLiteral(".png"));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(fields[2].toInt(), fields[3].toInt()));
        pictures.append(picture.scaled(64, 36).convertToFormat(QImage::Format_ARGB32));
    }
    ASSERT_GE(pictures.size(), 3);
    for (int i = 0; i < pictures.size(); ++i)
        for (int j = i + 1; j < pictures.size(); ++j)
            EXPECT_GT(rmsDifference(pictures[i], pictures[j]), 10.0) << i << " and " << j;
}

// The start scene with a white box on its ground, rendered by the engine's own renderer: the
// box's face toward the camera is lit as the studio environment's irradiance on that face
// says (albedo x E / pi), so an imported model never starts out black.
TEST(StartScene, LightsAModelOnItsGroundAsItsEnvironmentSays)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile start(QStringLiteral(VISTREL_SOURCE_DIR "/src/main_window/res/startup.bip"));
    ASSERT_TRUE(start.open(QIODevice::ReadOnly));
    QByteArray scene = start.readAll();
    constexpr double kAlbedo = 0.8;
    // A 2 x 2 x 2 box on the ground; its face toward the camera fills the picture's middle.
    const QByteArray box = R"(  object "Box" {
    id 4200
    geometry "triangles" {
      "vertices" point[] {
        -1 0 -1  1 0 -1  1 2 -1  -1 2 -1  -1 0 1  1 0 1  1 2 1  -1 2 1
      }
      "triangles" int[] {
        0 2 1  0 3 2  4 5 6  4 6 7  0 4 7  0 7 3  1 2 6  1 6 5  3 7 6  3 6 2  0 1 5  0 5 4
      }
    }
    #define material "White" {
      shader "tvk_diffuse" {
        "diffuse" color 0.8 0.8 0.8
      }
      id 2
    }
  }
)";
    const qsizetype ground = scene.indexOf("  object \"Ground\"");
    ASSERT_GT(ground, 0);
    scene.insert(ground, box);
    QFile written(folder.filePath(QStringLiteral("start.bip")));
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write(scene);
    written.close();
    ASSERT_TRUE(QFile::copy(QStringLiteral(VISTREL_PROGRAM_DIR "/startup.hdr"),
                            folder.filePath(QStringLiteral("startup.hdr"))));

    const QString image = folder.filePath(QStringLiteral("start.exr"));
    QProcess render;
    render.start(QStringLiteral(TVKRENDER_PROGRAM),
                 {folder.filePath(QStringLiteral("start.bip")), QStringLiteral("-o"), image,
                  QStringLiteral("--size"), QStringLiteral("80x60"), QStringLiteral("--spp"),
                  QStringLiteral("256"), QStringLiteral("--threads"), QStringLiteral("2")});
    ASSERT_TRUE(render.waitForFinished(300000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();

    const std::unique_ptr<tvkImage> rendered = tvk_image_read(image.toUtf8().constData());
    ASSERT_NE(rendered, nullptr);
    const std::unique_ptr<tvkImage> linear = tvk_image_to_linear_float(*rendered);
    // The middle 9 x 9 pixels: all on the box's front face.
    double sum = 0;
    const auto* pixels = static_cast<const float*>(linear->pixels());
    for (int y = linear->height / 2 - 4; y <= linear->height / 2 + 4; ++y)
        for (int x = linear->width / 2 - 4; x <= linear->width / 2 + 4; ++x)
            sum += tvk_luminance(
                &pixels[(size_t(y) * size_t(linear->width) + size_t(x)) * size_t(linear->channels)]);
    const double shown = sum / 81.0;

    const std::unique_ptr<tvkEnvironment_map> studio =
        readEnvironment(QStringLiteral(VISTREL_PROGRAM_DIR "/startup.hdr"));
    ASSERT_NE(studio, nullptr);
    const double expected = kAlbedo * studio->irradiance({0, 0, -1}) / kPi;
    EXPECT_GT(expected, 0.1) << "the studio lights a face toward the camera";
    EXPECT_NEAR(shown, expected, 0.15 * expected);
}

} // namespace
