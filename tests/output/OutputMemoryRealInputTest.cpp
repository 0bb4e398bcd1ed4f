// The memory figure of the output window's status line, in the built program with real input: a
// still of a 6,050-triangle model under a 256 x 128 environment reports what the render holds
// (mesh, tree, environment), a megabyte or two, not the size of the whole process.
#include "Driver.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace
{

constexpr int kGrid = 55; // quads a side: 56 x 56 vertices, 2 x 55 x 55 = 6,050 triangles

// A rippled square of kGrid x kGrid quads under the studio environment.
QByteArray gridScene()
{
    QByteArray text =
        "//---tarvik:tsk:7---\n// Vistrel Scene File\n"
        "module \"tvkrtopt.so\" {\n  \"render_width\" int 640\n  \"render_height\" int 360\n}\n"
        "image {\n  \"width\" int 640\n  \"height\" int 360\n  \"samples\" int 4\n}\n"
        "camera \"active\" {\n  \"position\" vector 0 3 -4\n  \"direction\" vector 0 -0.6 0.8\n"
        "  \"up\" vector 0 1 0\n  \"fov\" float 45\n"
        "  \"reflection map\" shader \"rtrt_environment\" {\n"
        "    \"environment\" string \"studio.hdr\"\n    \"environment_visible\" bool 1\n  }\n}\n"
        "group \"Model\" {\n  object \"Grid\" {\n    id 7001\n    geometry \"triangles\" {\n"
        "      \"vertices\" point[] {\n";
    for (int z = 0; z <= kGrid; ++z) {
        for (int x = 0; x <= kGrid; ++x) {
            const double px = -1.5 + 3.0 * x / kGrid, pz = -1.5 + 3.0 * z / kGrid;
            text += QByteArray::number(px) + ' ' + QByteArray::number(0.1 * ((x + z) % 3)) + ' ' +
                    QByteArray::number(pz) + "  ";
        }
        text += '\n';
    }
    text += "      }\n      \"triangles\" int[] {\n";
    for (int z = 0; z < kGrid; ++z) {
        for (int x = 0; x < kGrid; ++x) {
            const int a = z * (kGrid + 1) + x, b = a + 1, c = a + kGrid + 1, d = c + 1;
            for (int i : {a, c, d, a, d, b})
                text += QByteArray::number(i) + ' ';
        }
        text += '\n';
    }
    text += "      }\n    }\n    #define material \"Grey\" {\n      shader \"tvk_plastic\" {\n"
            "        \"diffuse\" color 0.5 0.5 0.5\n      }\n      id 1\n    }\n  }\n}\n";
    return text;
}

// Bytes of the status line's "(N MB, …" or "(N KB, …"; -1 when it shows none.
qint64 memoryShown(const QString& status)
{
    static const QRegularExpression figure(QStringLiteral("\\((\\d+) (MB|KB),"));
    const QRegularExpressionMatch match = figure.match(status);
    if (!match.hasMatch())
        return -1;
    return match.captured(1).toLongLong() << (match.captured(2) == QLatin1String("MB") ? 20 : 10);
}

} // namespace

TEST(OutputMemoryRealInput, AStillOfASixThousandTriangleModelReportsWhatItsSceneHolds)
{
    Driver driver;
    const QString scene = driver.scratchPath(QStringLiteral("grid.bip"));
    {
        QFile file(scene);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(gridScene());
    }
    driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("- grid.bip"), Driver::kRenderWaitMs));

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("Render"), QStringLiteral("Render...")}));
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("RenderAction"))));
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            QFile log(driver.scratchPath(QStringLiteral("data/Tarvik/Vistrel 5/Vistrel.log")));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("Saved render to ");
        },
        Driver::kRenderWaitMs))
        << "the render ends";
    std::optional<Shown> status;
    ASSERT_TRUE(Driver::waitUntil([&] {
        status = driver.widget(Find::named(QStringLiteral("OutputStatus")), 0);
        return status && memoryShown(status->text) > 0;
    })) << "the output window's status line shows a memory figure";
    driver.keepGrab(QStringLiteral("status.png"));

    // Once the render is done its frames are given back: what it holds is the scene, counted
    // by hand: positions and indices (12 bytes a vertex and a triangle), the tree at no less
    // than 32 bytes a triangle, and the environment's RGB and pdf (20 bytes a texel).
    const qint64 vertices = (kGrid + 1) * (kGrid + 1), triangles = 2 * kGrid * kGrid;
    const qint64 least = vertices * 12 + triangles * (12 + 32) + 256 * 128 * 20;
    // At most three times that: normals and texture coordinates added on loading (20 bytes a
    // vertex), the tree's full size (about 64 bytes a triangle) and the environment's sampling
    // tables (up to 40 bytes a texel) make 2.7 MB here.
    const qint64 shown = memoryShown(status->text);
    EXPECT_GE(shown, least) << status->text.toStdString();
    EXPECT_LE(shown, 3 * least) << status->text.toStdString();
}
