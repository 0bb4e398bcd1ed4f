// The overlay's OpenGL layers over a fixture scene, drawn into an offscreen framebuffer with
// a stencil buffer and read back: a unit quad seen from above through an orthographic camera
// covers view pixels 50..59 both ways (100 x 100 pixels over -5..5), so its outline's pixels
// are known by hand.
#include "SceneModelTestSupport.h"
#include "VContextServices.h"
#include "VRealtimeOverlay.h"

#include "scene/tvk_camera.h"
#include "scene/tvk_object.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

#include <algorithm>
#include <array>
#include <memory>

namespace
{

constexpr int kOutlineViewSize = 100;

class OutlineServices : public VContextServices
{
  public:
    VCoreConfiguration configuration() const override { return config; }
    VCoreConfiguration config;
};

bool isOrange(QRgb p)
{
    // (1, 0.5, 0) at alpha 0.8 over black.
    return std::abs(qRed(p) - 204) <= 4 && std::abs(qGreen(p) - 102) <= 4 && qBlue(p) <= 4;
}

bool isBlack(QRgb p)
{
    return qRed(p) <= 4 && qGreen(p) <= 4 && qBlue(p) <= 4;
}

class OverlayOutlineTest : public SceneModelTest
{
  protected:
    void SetUp() override
    {
        VContextServices::install(&services);
        place(fixture.instance("A"), 0, 0, 0);   // pixels 50..59
        place(fixture.instance("B"), -3, 0, -3); // pixels 20..29
        rebuild();
        applyPlacements();
        tvkCamera* camera = tvk_camera_get(fixture.scene());
        ASSERT_NE(camera, nullptr);
        // The scene's box, as a loaded scene's would be: the planes then enclose every quad.
        const double low[3] = {-3, -1, -3}, high[3] = {4, 0, 4};
        std::copy(low, low + 3, fixture.scene()->bounds_min);
        std::copy(high, high + 3, fixture.scene()->bounds_max);
        const double position[3] = {0, 10, 0}, direction[3] = {0, -1, 0}, up[3] = {0, 0, -1};
        std::copy(position, position + 3, camera->position);
        std::copy(direction, direction + 3, camera->direction);
        std::copy(up, up + 3, camera->up);
        camera->orthographic = 1;
        const float window[4] = {-5, 5, -5, 5};
        std::copy(window, window + 4, camera->window);
        context->setSceneSelectionShown(true);

        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setDepthBufferSize(24);
        format.setStencilBufferSize(8);
        surface.setFormat(format);
        surface.create();
        gl.setFormat(format);
        ASSERT_TRUE(gl.create());
        ASSERT_TRUE(gl.makeCurrent(&surface));
        framebuffer = std::make_unique<QOpenGLFramebufferObject>(
            kOutlineViewSize, kOutlineViewSize, QOpenGLFramebufferObject::CombinedDepthStencil);
        overlay = std::make_unique<VRealtimeOverlay>(context);
        overlay->resize(kOutlineViewSize, kOutlineViewSize);
    }
    void TearDown() override
    {
        overlay.reset();
        framebuffer.reset();
        gl.doneCurrent();
        context->setSceneSelectionShown(false);
        context->setPivotSelectionActive(false);
        VContextServices::install(nullptr);
    }
    // Moves the object once the scene is complete (finishing it computes the matrices anew).
    void place(tvkObject* object, double x, double y, double z)
    {
        ASSERT_NE(object, nullptr);
        placements.push_back({object, {x, y, z}});
    }
    void applyPlacements()
    {
        for (const auto& [object, at] : placements) {
            for (int i = 0; i < 16; ++i)
                object->full[i] = (i % 5 == 0) ? 1.0 : 0.0;
            std::copy(at.begin(), at.end(), object->full + 12);
        }
    }
    QImage draw()
    {
        framebuffer->bind();
        QOpenGLFunctions* f = gl.functions();
        f->glViewport(0, 0, kOutlineViewSize, kOutlineViewSize);
        f->glClearColor(0, 0, 0, 1);
        f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        overlay->draw3D();
        return framebuffer->toImage(); // top row first, like the view
    }
    // Columns of the middle row (y 55) that are orange.
    static std::vector<int> orangeColumns(const QImage& image, int y = 55)
    {
        std::vector<int> columns;
        for (int x = 0; x < kOutlineViewSize; ++x)
            if (isOrange(image.pixel(x, y)))
                columns.push_back(x);
        return columns;
    }
    static int count(const QImage& image, bool (*test)(QRgb))
    {
        int n = 0;
        for (int y = 0; y < kOutlineViewSize; ++y)
            for (int x = 0; x < kOutlineViewSize; ++x)
                n += test(image.pixel(x, y)) ? 1 : 0;
        return n;
    }

    std::vector<std::pair<tvkObject*, std::array<double, 3>>> placements;
    OutlineServices services;
    QOffscreenSurface surface;
    QOpenGLContext gl;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
    std::unique_ptr<VRealtimeOverlay> overlay;
};

TEST_F(OverlayOutlineTest, ShaderOutlineIsABandTwoPixelsEachSideOfTheSilhouette)
{
    selection.add(node("A"), false);
    const QImage image = draw();
    ASSERT_EQ(overlay->lastOutlineMethod(), 1);
    // Silhouette columns 50..59: the band covers 48..51 and 58..61 on the middle row.
    EXPECT_EQ(orangeColumns(image), (std::vector<int>{48, 49, 50, 51, 58, 59, 60, 61}));
    // And the same rows on the middle column; the quad's inside stays clear.
    std::vector<int> rows;
    for (int y = 0; y < kOutlineViewSize; ++y)
        if (isOrange(image.pixel(55, y)))
            rows.push_back(y);
    EXPECT_EQ(rows, (std::vector<int>{48, 49, 50, 51, 58, 59, 60, 61}));
    EXPECT_TRUE(isBlack(image.pixel(55, 55)));
    EXPECT_TRUE(isBlack(image.pixel(25, 25))) << "B is not selected";
}

TEST_F(OverlayOutlineTest, StencilOutlineKeepsOnlyTheOutsideHalfOfTheWire)
{
    services.config.useSlowObjectHighlight = true;
    selection.add(node("A"), false);
    const QImage image = draw();
    ASSERT_EQ(overlay->lastOutlineMethod(), 2);
    const std::vector<int> columns = orangeColumns(image);
    ASSERT_FALSE(columns.empty());
    for (int x : columns)
        EXPECT_TRUE(x == 49 || x == 60) << x;
    EXPECT_TRUE(overlay->cachedObjects().empty()) << "no buffers without the shader";
}

TEST_F(OverlayOutlineTest, NoOutlineWithoutTheScenePageOrOverTheLimit)
{
    selection.add(node("A"), false);
    context->setSceneSelectionShown(false);
    EXPECT_EQ(count(draw(), isOrange), 0) << "scene page hidden";
    context->setSceneSelectionShown(true);
    services.config.disableOutlineMode = 2;
    services.config.disableOutlineLimit = 1; // A has 2 triangles
    context->setPivotSelectionActive(true);
    const QImage image = draw();
    EXPECT_EQ(count(image, isOrange), 0);
    // The pivot dot stays: red at the pivot's pixel (50 + 10 x, 50 + 10 z).
    double pivot[3];
    node("A")->pivotPoint(pivot);
    const int px = int(50 + 10 * pivot[0]), py = int(50 + 10 * pivot[2]);
    bool red = false;
    for (int y = py - 3; y <= py + 3; ++y)
        for (int x = px - 3; x <= px + 3; ++x)
            if (x >= 0 && y >= 0 && x < kOutlineViewSize && y < kOutlineViewSize &&
                qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 10)
                red = true;
    EXPECT_TRUE(red);
    services.config.disableOutlineLimit = 2;
    EXPECT_GT(count(draw(), isOrange), 0) << "at the limit the outline is drawn";
}

TEST_F(OverlayOutlineTest, ObjectsLeavingTheSelectionLoseTheirBuffers)
{
    selection.add(node("A"), false);
    draw();
    EXPECT_EQ(overlay->cachedObjects(), std::vector<int>{node("A")->objectId});
    selection.clear(false);
    selection.add(node("B"), false);
    const QImage image = draw();
    EXPECT_EQ(overlay->cachedObjects(), std::vector<int>{node("B")->objectId});
    EXPECT_TRUE(isOrange(image.pixel(19, 25))) << "B's band";
    EXPECT_FALSE(isOrange(image.pixel(49, 55))) << "A's band gone";
}

TEST_F(OverlayOutlineTest, CompositionGridHalvesTheView)
{
    context->setCameraGridKind(3);
    const QImage image = draw();
    context->setCameraGridKind(0);
    // A line at x = 50 and one at y = 50 (from the bottom), nothing elsewhere.
    auto grey = [](QRgb p) { return qRed(p) > 100 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p); };
    EXPECT_TRUE(grey(image.pixel(49, 10)) || grey(image.pixel(50, 10)));
    EXPECT_TRUE(grey(image.pixel(10, 49)) || grey(image.pixel(10, 50)));
    EXPECT_FALSE(grey(image.pixel(25, 10)));
    EXPECT_FALSE(grey(image.pixel(10, 25)));
}

TEST_F(OverlayOutlineTest, AxisLegendArrowheadsPointAlongTheProjectedAxes)
{
    services.config.enableCoordinateLegend = true;
    const QImage image = draw();
    // Looking down with world -z up the screen: x points right, z down, y at the eye. The x
    // arrowhead spans (90..100, 45..55) from the bottom, the z one (45..55, 0..10).
    const QRgb x = image.pixel(95, kOutlineViewSize - 1 - 50);
    const QRgb z = image.pixel(50, kOutlineViewSize - 1 - 5);
    EXPECT_EQ(QColor(x), QColor(255, 0, 0));
    EXPECT_EQ(QColor(z), QColor(0, 0, 255));
    EXPECT_TRUE(isBlack(image.pixel(5, 95))) << "nothing far from the legend";
    services.config.enableCoordinateLegend = false;
    EXPECT_TRUE(isBlack(draw().pixel(95, kOutlineViewSize - 1 - 50)));
}

TEST_F(OverlayOutlineTest, APartOfAMultiMaterialObjectOutlinesOnlyItsTriangles)
{
    // A's first triangle (x + z <= 1) wears material 7, its second material 8; the node is
    // the part of material 7, so only the lower left half of the quad is outlined.
    VNode* part = node("A");
    tvkObject* object = tvk_object_from_id(fixture.scene(), part->objectId);
    ASSERT_NE(object, nullptr);
    tvkMaterial_slot first, second;
    first.material_id = 7;
    second.material_id = 8;
    object->materials = {first, second};
    object->geometry()->mesh->materials = {0, 1};
    part->materialId = 7;
    selection.add(part, false);
    const QImage image = draw();
    EXPECT_TRUE(isOrange(image.pixel(49, 52))) << "the shared left edge";
    EXPECT_TRUE(isOrange(image.pixel(52, 49))) << "the shared top edge";
    for (const QPoint& p : {QPoint(60, 58), QPoint(58, 60), QPoint(61, 58)})
        EXPECT_FALSE(isOrange(image.pixel(p))) << "the other material's corner " << p.x() << "," << p.y();
    EXPECT_TRUE(isOrange(image.pixel(55, 55)) || isOrange(image.pixel(54, 55))) << "along the diagonal";
}

} // namespace
