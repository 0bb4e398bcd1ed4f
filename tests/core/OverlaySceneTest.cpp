// The realtime overlay's engine reach and shared math: the camera projection against hand
// computed pixels, the clipping planes around the scene, the ground grid's spacing, and the box
// selection over a fixture scene seen from above through an orthographic camera.
#include "SceneModelTestSupport.h"
#include "VBoxSelection.h"
#include "VOverlayScene.h"

#include "scene/tvk_camera.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

#include <QVector4D>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <string>

namespace
{

TEST(OverlayMathTest, GroundGridSpacingFollowsTheTenfoldRule)
{
    // Half the environment size H, q = H / 10, then divided or multiplied by ten n times.
    const struct {
        double environment;
        double spacing;
    } cases[] = {{300.0, 10.0}, {3000.0, 20.0}, {30000.0, 30.0}, {30.0, 1.0},
                 {3.0, 0.1},    {0.3, 0.05},    {0.0, 0.0},      {-5.0, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(VOverlayScene::groundGridSpacing(c.environment / 2.0), c.spacing) << c.environment;
}

// Projects a world point to GL window pixels (origin bottom left) of a view w x h.
QPointF windowPixel(const QMatrix4x4& projectionView, double x, double y, double z, int w, int h)
{
    const QVector4D clip = projectionView * QVector4D(float(x), float(y), float(z), 1.0f);
    return {(clip.x() / clip.w() + 1.0) * w / 2.0, (clip.y() / clip.w() + 1.0) * h / 2.0};
}

TEST(OverlayMathTest, PerspectiveKeepsTheHorizontalHalfAngleAtTheViewEdges)
{
    VOverlayCamera camera; // eye (0, 0, -10) looking along +z, up +y
    camera.halfAngle = 30.0;
    camera.nearPlane = 0.1;
    camera.farPlane = 100.0;
    const QMatrix4x4 m = VOverlayScene::projection(camera, 200, 100) * VOverlayScene::view(camera);
    const double d = 20.0; // in front of the eye
    const double t = std::tan(std::numbers::pi / 6.0) * d;
    // The camera's right is direction x up = -x: a point at -t reaches the right edge.
    const QPointF right = windowPixel(m, -t, 0.0, d - 10.0, 200, 100);
    EXPECT_NEAR(right.x(), 200.0, 1e-3);
    EXPECT_NEAR(right.y(), 50.0, 1e-3);
    // The vertical angle follows the aspect: half the width's tangent reaches the top.
    const QPointF top = windowPixel(m, 0.0, t * 100.0 / 200.0, d - 10.0, 200, 100);
    EXPECT_NEAR(top.x(), 100.0, 1e-3);
    EXPECT_NEAR(top.y(), 100.0, 1e-3);
}

TEST(OverlayMathTest, PickRectangleMapsOntoTheWholeClipSquare)
{
    VOverlayCamera camera;
    camera.orthographic = true;
    camera.window[0] = -5.0;
    camera.window[1] = 5.0;
    camera.window[2] = -5.0;
    camera.window[3] = 5.0;
    const QRectF band(20.0, 30.0, 10.0, 5.0);
    const QMatrix4x4 full = VOverlayScene::projection(camera, 100, 100);
    const QMatrix4x4 picked = VOverlayScene::projection(camera, 100, 100, &band);
    // A world point at window pixel (20, 30) sits at the pick's lower left corner (-1, -1);
    // one at (30, 35) at its upper right.
    for (const auto& [px, py, ex, ey] : {std::tuple{20.0, 30.0, -1.0, -1.0}, std::tuple{30.0, 35.0, 1.0, 1.0},
                                         std::tuple{25.0, 32.5, 0.0, 0.0}}) {
        const QVector4D world =
            full.inverted() * QVector4D(float(px / 50.0 - 1.0), float(py / 50.0 - 1.0), 0, 1);
        const QVector4D clip = picked * world;
        EXPECT_NEAR(clip.x() / clip.w(), ex, 1e-5) << px;
        EXPECT_NEAR(clip.y() / clip.w(), ey, 1e-5) << py;
    }
}

TEST(OverlayMathTest, TriangleClipping)
{
    const struct {
        const char* what;
        QVector4D a, b, c;
        bool inside;
    } cases[] = {
        {"wholly inside", {0, 0, 0, 1}, {0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}, true},
        {"corners outside, body across", {-3, -3, 0, 1}, {3, -3, 0, 1}, {0, 3, 0, 1}, true},
        {"right of the square", {1.5f, 0, 0, 1}, {2, 0, 0, 1}, {2, 1, 0, 1}, false},
        {"beyond the far plane", {0, 0, 2, 1}, {0.5f, 0, 2, 1}, {0, 0.5f, 2, 1}, false},
        {"spans the corner region only", {0.9f, 3, 0, 1}, {3, 0.9f, 0, 1}, {3, 3, 0, 1}, false},
        {"behind the eye", {0, 0, 0, -1}, {0.5f, 0, 0, -1}, {0, 0.5f, 0, -1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VOverlayScene::triangleInside(c.a, c.b, c.c), c.inside) << c.what;
}

// A fixture scene of unit quads in the y = 0 plane (x and z from 0 to 1, moved by their world
// matrices) under an orthographic camera looking down: 100 x 100 pixels over -5..5, so a
// world point (x, 0, z) shows at view pixel (50 + 10 x, 50 + 10 z) with y counted downwards.
class BoxSelectionTest : public SceneModelTest
{
  protected:
    void SetUp() override
    {
        fixture.group("Model"); // a model: its own group is never selected as a whole
        fixture.group("Pair");
        place(fixture.instance("A"), 0, 0, 0); // pixels 50..60 x 50..60
        place(fixture.instance("B"), 2, 0, 0); // 70..80 x 50..60
        fixture.end();
        place(fixture.instance("C"), -3, 0, -3); // 20..30 x 20..30
        place(fixture.instance("Behind"), -3, -1, -3);
        place(fixture.instance("Concealed"), -3, 0, -3);
        place(fixture.instance("Gone"), -3, 0, -3);
        fixture.group("Outside");
        place(fixture.instance("Excluded"), -3, 0, -3);
        fixture.end();
        fixture.group("Set");
        place(fixture.instance("D"), 3, 0, 3); // 80..90 x 80..90
        fixture.end();
        fixture.end();
        rebuild();
        applyPlacements();
        node("Concealed")->hidden = 1;
        node("Gone")->deleted = 1;
        node("Outside")->flags |= kNodeExcluded;
        node("Set")->isModel = 1;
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
    std::vector<std::pair<tvkObject*, std::array<double, 3>>> placements;
    std::set<std::string> selectedNames() const
    {
        std::set<std::string> names;
        for (const VNode* n : selection.nodes())
            names.insert(n->name.toStdString());
        return names;
    }
};

TEST_F(BoxSelectionTest, BandsSelectWhatTheyTouch)
{
    const struct {
        const char* what;
        int x1, y1, x2, y2;
        std::set<std::string> selected;
    } cases[] = {
        {"one part of a pair", 52, 52, 55, 55, {"A"}},
        {"the corner of one triangle", 48, 48, 51, 51, {"A"}},
        {"both parts select their group", 45, 45, 85, 65, {"A", "B", "Pair"}},
        {"a part hidden behind another too, never hidden, deleted or excluded ones",
         22,
         22,
         25,
         25,
         {"C", "Behind"}},
        {"a model-set group never as a group", 82, 82, 85, 85, {"D"}},
        {"a one-pixel band only what lies under it", 59, 55, 59, 55, {"A"}},
        {"a one-pixel band between parts selects nothing", 65, 55, 65, 55, {}},
        {"a band beside every part", 0, 0, 10, 10, {}},
    };
    for (const auto& c : cases) {
        selection.clear(false);
        VBoxSelection box(context, 100, 100);
        ASSERT_TRUE(box.select(c.x1, c.y1, c.x2, c.y2)) << c.what;
        EXPECT_EQ(selectedNames(), c.selected) << c.what;
    }
}

TEST_F(BoxSelectionTest, ClippingPlanesEncloseTheSceneBox)
{
    tvkScene* scene = fixture.scene();
    const double low[3] = {0, 0, 0}, high[3] = {2, 1, 1};
    std::copy(low, low + 3, scene->bounds_min);
    std::copy(high, high + 3, scene->bounds_max);
    VOverlayCamera camera;
    ASSERT_TRUE(VOverlayScene::camera(context, camera));
    // Eye (0, 10, 0): 10 to the minimum corner, sqrt(86) to the maximum, plus the extent 2.
    EXPECT_DOUBLE_EQ(camera.farPlane, 12.0);
    EXPECT_DOUBLE_EQ(camera.nearPlane, 0.1);
    EXPECT_TRUE(camera.orthographic);
}

} // namespace
