// The perspective matcher's picture over the real render API: the backplate the renderer
// loaded through the scene's folder, whatever folder the program runs in, and an HDR
// backplate tone-mapped; both give the lines of the rectangle drawn on them.
#include "VContext.h"
#include "VPerspectivePicker.h"
#include "VPerspectiveTool.h"

#include "render_api/tvkRT_drained_api.h"
#include "render_api/tvkRT_scene_probe.h"
#include "tvkRT_init_parm.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{

constexpr int kWidth = 200;
constexpr int kHeight = 150;
// The bright rectangle on the darker ground, in picture pixels (row 0 on top).
const QRect kRectangle(50, 40, 90, 60);

class NeverCancelled : public VPerspectiveProgress
{
  public:
    void start(const QString&, const QString&, int) override {}
    bool step(int) override { return true; }
    void finish() override {}
};

// The rectangle in linear light, ground and rectangle of the given brightness, as a flat
// Radiance picture (top row first).
bool writeRadiance(const QString& path, float ground, float bright)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %1 +X %2\n")
                   .arg(kHeight)
                   .arg(kWidth)
                   .toLatin1());
    const auto rgbe = [](float value) {
        int exponent = 0;
        const float mantissa = std::frexp(value, &exponent) * 256.0f;
        const char c = char(int(mantissa));
        return QByteArray{} + c + c + c + char(exponent + 128);
    };
    const QByteArray dark = rgbe(ground), light = rgbe(bright);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            file.write(kRectangle.contains(x, y) ? light : dark);
    return true;
}

bool writePng(const QString& path)
{
    QImage picture(kWidth, kHeight, QImage::Format_RGB888);
    picture.fill(QColor(40, 40, 40));
    QPainter painter(&picture);
    painter.fillRect(kRectangle, QColor(230, 230, 230));
    painter.end();
    return picture.save(path);
}

// box.bip with the backplate named by its bare file name, beside the scene.
QString writeScene(const QString& folder, const QString& plate)
{
    QFile box(QStringLiteral(VISTREL_TEST_DATA "/box.bip"));
    if (!box.open(QIODevice::ReadOnly))
        return QString();
    QByteArray text = box.readAll();
    const QByteArray anchor = "\"environment_brightness\" float 1\n";
    text.replace(anchor, anchor + "    \"backplate\" string \"" + plate.toUtf8() +
                             "\"\n    \"backplate_visible\" bool 1\n");
    const QString path = QDir(folder).filePath(QStringLiteral("plate.bip"));
    QFile scene(path);
    if (!scene.open(QIODevice::WriteOnly))
        return QString();
    scene.write(text);
    return path;
}

// The edges of the rectangle as lines: the normal's angle (degrees) and the distance.
struct Edge {
    double angle;
    double distance;
};

const Edge kEdges[] = {{0.0, double(kRectangle.left())},
                       {0.0, double(kRectangle.right() + 1)},
                       {90.0, double(kRectangle.top())},
                       {90.0, double(kRectangle.bottom() + 1)}};

bool follows(const VDetectedLine& line, const Edge& edge)
{
    const double degrees = line.angle * 180.0 / std::numbers::pi;
    return std::fabs(degrees - edge.angle) <= 1.0 && std::fabs(line.distance - edge.distance) <= 2.0;
}

class PerspectiveBackplate : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(sceneFolder.isValid());
        ASSERT_TRUE(elsewhere.isValid());
        previousFolder = QDir::currentPath();
        // The program runs in another folder than the scene's.
        ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    }
    void TearDown() override
    {
        context->setRealtimeApi(nullptr);
        if (started) {
            api.wait_for_commands();
            api.exit();
        }
        QDir::setCurrent(previousFolder);
    }
    void open(const QString& plate)
    {
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        ASSERT_EQ(api.init(&parm), 0);
        started = true;
        const QString scene = writeScene(sceneFolder.path(), plate);
        ASSERT_FALSE(scene.isEmpty());
        // As the program's scene loader does: the scene's folder is searched first.
        tvkRT_add_scene_folder_to_search_path(QFile::encodeName(scene).constData());
        ASSERT_EQ(api.load_scene(QFile::encodeName(scene).constData()), 0);
        ASSERT_EQ(api.setup_scene(true), 0);
        api.wait_for_commands();
        context->setRealtimeApi(&api);
    }
    // Detection on the loaded backplate: each edge of the rectangle among the strongest lines.
    void expectTheRectanglesLines()
    {
        VPerspectiveTool tool(context);
        ASSERT_TRUE(tool.loadBackplateImage()) << "the backplate is found beside the scene";
        EXPECT_EQ(tool.pictureWidth(), kWidth);
        EXPECT_EQ(tool.pictureHeight(), kHeight);
        NeverCancelled progress;
        tool.setProgress(&progress);
        tool.detect_lines();
        const std::vector<VDetectedLine>& lines = tool.lines();
        ASSERT_GE(lines.size(), 4u);
        const auto strongest = lines.begin() + std::min<std::ptrdiff_t>(8, std::ptrdiff_t(lines.size()));
        for (const Edge& edge : kEdges)
            EXPECT_TRUE(std::any_of(lines.begin(), strongest,
                                    [&](const VDetectedLine& line) { return follows(line, edge); }))
                << "edge at " << edge.angle << " degrees, " << edge.distance << " pixels";
    }

    QTemporaryDir sceneFolder;
    QTemporaryDir elsewhere;
    QString previousFolder;
    tvkRT_drained_api api;
    bool started = false;
    VContext* context = VContext::instance();
};

} // namespace

TEST_F(PerspectiveBackplate, APngBesideTheSceneIsReadFromAnotherWorkingFolder)
{
    ASSERT_TRUE(writePng(QDir(sceneFolder.path()).filePath(QStringLiteral("plate.png"))));
    open(QStringLiteral("plate.png"));
    expectTheRectanglesLines();
}

// Linear light far beyond 1 (a sunlit rectangle 400 times the ground): tone-mapped, its
// edges stand out as on the screen.
TEST_F(PerspectiveBackplate, AnHdrBackplateIsToneMapped)
{
    ASSERT_TRUE(writeRadiance(QDir(sceneFolder.path()).filePath(QStringLiteral("plate.hdr")), 0.05f, 20.0f));
    open(QStringLiteral("plate.hdr"));
    expectTheRectanglesLines();
}

TEST_F(PerspectiveBackplate, NoBackplateGivesNoPicture)
{
    open(QString());
    VPerspectiveTool tool(context);
    tool.setImage(2, 1, std::vector<float>(6, 0.5f));
    EXPECT_FALSE(tool.loadBackplateImage());
    EXPECT_FALSE(tool.hasImage());
}
