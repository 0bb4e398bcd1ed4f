// Mesh lights ("tvk_mesh_light" materials): power (watts or lumen) spread over the emitting
// sides, and the visibility switches, each as a scene file gives it and as the tracer renders it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "base/tvk_ray.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_ray_tracing.h"
#include "base/tvk_random.h"
#include "render/tvk_render_state.h"
#include "scene/tvk_mesh_loader.h"
#include "scene/tvk_object.h"
#include "scene/tvk_light.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_preview.h"
#include "capture_sink.h"
#include "form_factor.h"
#include "quad_mesh.h"
#include "scene_text_fixture.h"
#include <numbers>

namespace
{

// The compiled material of a 2 x 1 quad (area 2) whose mesh light has `parameters`.
tvkRender_material compiled_mesh_light(Scene_text& text, const std::string& parameters)
{
    const std::string body =
        "camera \"active\" {\n  \"position\" vector 0 5 0\n  \"direction\" vector 0 -1 0\n  \"up\" vector 0 "
        "0 1\n"
        "  \"fov\" float 60\n}\ngroup \"Scene\" {\n" +
        Scene_text::quad("Panel", "0 1 0  0 1 1  2 1 1  2 1 0",
                         ("shader \"tvk_mesh_light\" { " + parameters + " }").c_str(), 1) +
        "}\n";
    if (!text.load(body))
        return {};
    const tvkRender_scene& scene = *tvk_render_state(text.scene()).compiled;
    for (int i = 0; i < scene.material_count(); ++i)
        if (scene.material(i).source)
            return scene.material(i);
    ADD_FAILURE() << "no material";
    return {};
}

} // namespace

TEST(MeshLight, ParametersAsTheSceneFileGivesThem)
{
    struct Case {
        const char* parameters;
        double radiance; // power / (pi * area * sides)
        bool two_sided, from_back, eye, reflections, shadows;
        bool caustics = false;
    };
    const Case cases[] = {
        {"\"power\" float 100", 100 / (std::numbers::pi * 2), false, false, true, true, false},
        {"\"power\" float 1500 \"lumen\" bool 1", 100 / (std::numbers::pi * 2), false, false, true, true,
         false},
        {"\"power\" float 100 \"apply to back of geometry\" bool 1", 100 / (std::numbers::pi * 4), true,
         false, true, true, false},
        {"\"power\" float 100 \"apply to front of geometry\" bool 0 \"apply to back of geometry\" bool 1",
         100 / (std::numbers::pi * 2), false, true, true, true, false},
        {"\"power\" float 100 \"apply to front of geometry\" bool 0", 0.0, false, false, true, true, false},
        {"\"power\" float 100 \"visible to the eye\" bool 0 \"visible in reflections\" bool 0 "
         "\"visible in shadows\" bool 1",
         100 / (std::numbers::pi * 2), false, false, false, false, true},
        {"\"power\" float 100 \"visible in caustics\" bool 1", 100 / (std::numbers::pi * 2), false, false,
         true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        Scene_text text;
        const tvkRender_material m =
            compiled_mesh_light(text, std::string(c.parameters) + " \"color\" color 1 1 1");
        EXPECT_NEAR(m.emission.y, c.radiance, 1e-5 * c.radiance + 1e-9);
        EXPECT_EQ(m.two_sided_emission, c.two_sided);
        EXPECT_EQ(m.emission_from_back, c.from_back);
        EXPECT_EQ(m.emission_visible_to_eye, c.eye);
        EXPECT_EQ(m.emission_visible_in_reflections, c.reflections);
        EXPECT_EQ(m.casts_shadows, c.shadows);
        EXPECT_EQ(m.emission_visible_in_caustics, c.caustics);
    }
}

// Caustics: a 2 x 2 panel of radiance 5 facing up at height 1 (x in [2, 4]) lights a white
// floor only through a mirror facing down at height 2. The floor at the origin sees the
// panel's mirror image, x in [2, 4] at height 3: radiance 5 x its form factor when the light
// is visible in caustics, nothing when it is not, whatever it shows in reflections.
TEST(MeshLight, CausticsOnlyWhenVisibleInCaustics)
{
    const struct {
        bool caustics, reflections;
    } cases[] = {{true, true}, {false, true}, {true, false}};
    const double expected = 5.0 * rectangle_form_factor(2, 4, -1, 1, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "caustics " << c.caustics << " reflections " << c.reflections);
        tvkRender_scene scene;
        tvkRender_material light, floor, chrome;
        light.emission = {5.f, 5.f, 5.f};
        light.emission_visible_in_caustics = c.caustics;
        light.emission_visible_in_reflections = c.reflections;
        floor.bsdf.diffuse = {1.f, 1.f, 1.f};
        chrome.bsdf.metal = true;
        chrome.bsdf.specular = {1.f, 1.f, 1.f};
        tvkRender_mesh panel, ground, mirror;
        add_quad(panel, {2, 1, -1}, {0, 0, 2}, {2, 0, 0}); // front faces up
        add_quad(ground, {-50, 0, 50}, {100, 0, 0}, {0, 0, -100});
        add_quad(mirror, {-50, 2, -50}, {100, 0, 0}, {0, 0, 100});
        scene.add_instance(scene.add_mesh(panel), tvkMatrix(), {scene.add_material(light)});
        scene.add_instance(scene.add_mesh(ground), tvkMatrix(), {scene.add_material(floor)});
        scene.add_instance(scene.add_mesh(mirror), tvkMatrix(), {scene.add_material(chrome)});
        ASSERT_TRUE(scene.build());
        tvkPath_settings settings;
        settings.max_depth = 2; // floor, mirror, panel
        tvkPath_tracer tracer(scene, settings);
        tvkRandom random;
        random.seed(5);
        constexpr int kPaths = 100000;
        double sum = 0.0;
        for (int i = 0; i < kPaths; ++i)
            sum += tracer.radiance({0, 0.5, 0}, {0, -1, 0}, random).y;
        if (c.caustics)
            EXPECT_NEAR(sum / kPaths, expected, 0.06 * expected);
        else
            EXPECT_EQ(sum, 0.0);
    }
}

// The switches as rendered: a 2 x 2 panel of radiance 5 at height 2 facing down (unless it
// emits from its back), a mirror standing at x = -3, and a lamp above the panel.
TEST(MeshLight, VisibilitySwitchesAsRendered)
{
    struct Case {
        const char* name;
        bool eye, reflections, shadows, from_back;
        float direct, mirrored; // radiance seen from below, and through the mirror
        float lamp_through;     // share of the lamp's light passing the panel
    };
    const Case cases[] = {
        {"all on", true, true, true, false, 5.f, 5.f, 0.f},
        {"hidden to the eye", false, true, true, false, 0.f, 5.f, 0.f},
        {"hidden in reflections", true, false, true, false, 5.f, 0.f, 0.f},
        {"casts no shadow", true, true, false, false, 5.f, 5.f, 1.f},
        {"emits from its back", true, true, true, true, 0.f, 0.f, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tvkRender_scene scene;
        tvkRender_material light;
        light.emission = {5.f, 5.f, 5.f};
        light.emission_visible_to_eye = c.eye;
        light.emission_visible_in_reflections = c.reflections;
        light.casts_shadows = c.shadows;
        light.emission_from_back = c.from_back;
        tvkRender_mesh panel, mirror;
        add_quad(panel, {-1, 2, -1}, {2, 0, 0}, {0, 0, 2}); // (2,0,0) x (0,0,2): front faces down
        add_quad(mirror, {-3, 0, 3}, {0, 0, -6}, {0, 4, 0});
        tvkRender_material chrome;
        chrome.bsdf.metal = true;
        chrome.bsdf.specular = {1.f, 1.f, 1.f};
        scene.add_instance(scene.add_mesh(panel), tvkMatrix(), {scene.add_material(light)});
        scene.add_instance(scene.add_mesh(mirror), tvkMatrix(), {scene.add_material(chrome)});
        scene.add_point_light({{0, 4, 0}, {10, 10, 10}});
        ASSERT_TRUE(scene.build());
        tvkPath_settings settings;
        settings.max_depth = 0; // what is seen, not what it lights
        tvkPath_tracer tracer(scene, settings);
        tvkRandom random;
        EXPECT_FLOAT_EQ(tracer.radiance({0, 0.5, 0}, {0, 1, 0}, random).y, c.direct);

        const tvkVector toward = tvkVector(-5, 1.5, 0).normalized(); // mirrored into the panel's centre
        settings.max_depth = 1;
        tvkPath_tracer deeper(scene, settings);
        EXPECT_NEAR(deeper.radiance({-1, 0.5, 0}, toward, random).y, c.mirrored, 1e-5);
        EXPECT_FLOAT_EQ(scene.transmittance({0.2, 0.5, 0.1}, {0, 1, 0}, 3.4), c.lamp_through);
    }
}

namespace
{

// A mesh "file" reader for the test: every name gives a 3 x 1 quad (area 3) at height 1.
bool three_by_one_quad(const char*, tvkMesh& out)
{
    out.vertices = {0, 1, 0, 0, 1, 1, 3, 1, 1, 3, 1, 0};
    out.triangles = {0, 1, 2, 0, 2, 3};
    return true;
}

} // namespace

// A mesh light on geometry read from a mesh file spreads its power over the file's triangles.
TEST(MeshLight, PowerSpreadsOverAMeshReadFromAFile)
{
    tvk_register_mesh_loader(three_by_one_quad);
    Scene_text text;
    const bool loaded = text.load(
        "camera \"active\" {\n  \"position\" vector 0 5 0\n  \"direction\" vector 0 -1 0\n  \"up\" vector 0 "
        "0 1\n"
        "  \"fov\" float 60\n}\ngroup \"Scene\" {\n  object \"Panel\" {\n    geometry \"triangles\" {\n"
        "      \"file\" string \"panel.tvk\"\n    }\n    #define material \"Panel\" {\n"
        "      shader \"tvk_mesh_light\" { \"power\" float 100 }\n      id 1\n    }\n  }\n}\n");
    tvk_register_mesh_loader(nullptr);
    ASSERT_TRUE(loaded);
    const tvkRender_scene& scene = *tvk_render_state(text.scene()).compiled;
    double emission = 0.0;
    for (int i = 0; i < scene.material_count(); ++i)
        emission = std::max(emission, double(scene.material(i).emission.y));
    EXPECT_NEAR(emission, 100 / (std::numbers::pi * 3), 1e-5);
}

// A mesh light's "samples": each shading point that picks it takes that many points on it.
// The floor's radiance under a panel stays the analytic albedo x L x covered share, and its
// spread from path to path shrinks.
TEST(MeshLight, MoreSamplesKeepTheMeanAndLowerTheNoise)
{
    constexpr float kRadiance = 4.f, kAlbedo = 0.5f;
    const tvkVector at(0.3, 0.0, 0.2);
    const double expected =
        kAlbedo * kRadiance * rectangle_form_factor(-0.5 - at.x, 0.5 - at.x, -0.5 - at.z, 0.5 - at.z, 1.0);
    double spread[2] = {0.0, 0.0};
    int n = 0;
    for (int samples : {1, 16}) {
        SCOPED_TRACE(samples);
        tvkRender_scene scene;
        tvkRender_material light;
        light.emission = {kRadiance, kRadiance, kRadiance};
        light.light_samples = samples;
        tvkRender_material floor;
        floor.bsdf.diffuse = {kAlbedo, kAlbedo, kAlbedo};
        tvkRender_mesh panel, ground;
        add_quad(panel, {-0.5, 1, -0.5}, {1, 0, 0}, {0, 0, 1}); // front faces down
        add_quad(ground, {-5, 0, 5}, {10, 0, 0}, {0, 0, -10});
        scene.add_instance(scene.add_mesh(panel), tvkMatrix(), {scene.add_material(light)});
        scene.add_instance(scene.add_mesh(ground), tvkMatrix(), {scene.add_material(floor)});
        ASSERT_TRUE(scene.build());
        tvkPath_settings settings;
        settings.max_depth = 1;
        tvkPath_tracer tracer(scene, settings);
        tvkRandom random;
        random.seed(11);
        constexpr int kPaths = 20000;
        double sum = 0.0, squares = 0.0;
        for (int i = 0; i < kPaths; ++i) {
            const double v = tracer.radiance(at + tvkVector(0, 0.5, 0), {0, -1, 0}, random).y;
            sum += v;
            squares += v * v;
        }
        const double mean = sum / kPaths;
        EXPECT_NEAR(mean, expected, 0.02 * expected);
        spread[n++] = std::sqrt(std::max(0.0, squares / kPaths - mean * mean));
    }
    EXPECT_LT(spread[1], 0.5 * spread[0]);
}

// Geometry read from a mesh file counts in the scene's bounds and size once it is prepared.
TEST(MeshFileBounds, TheFilesMeshSizesTheScene)
{
    tvk_register_mesh_loader(three_by_one_quad);
    Scene_text text;
    const bool loaded = text.load(
        "camera \"active\" {\n  \"position\" vector 0 5 0\n  \"direction\" vector 0 -1 0\n  \"up\" vector 0 "
        "0 1\n"
        "  \"fov\" float 60\n}\ngroup \"Scene\" {\n  object \"Panel\" {\n    geometry \"triangles\" {\n"
        "      \"file\" string \"panel.tvk\"\n    }\n    #define material \"Panel\" {\n"
        "      shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }\n      id 1\n    }\n  }\n}\n");
    tvk_register_mesh_loader(nullptr);
    ASSERT_TRUE(loaded);
    double size = 0.0, bounds[6] = {0, 0, 0, 0, 0, 0};
    ASSERT_EQ(tvk_info_query(text.scene(), tvkINFO_SCENE_SIZE, &size), 1);
    EXPECT_DOUBLE_EQ(size, 3.0); // the quad's longest side
    ASSERT_EQ(tvk_info_query(text.scene(), tvkINFO_BOUNDS, bounds), 1);
    EXPECT_DOUBLE_EQ(bounds[0], 0.0);
    EXPECT_DOUBLE_EQ(bounds[1], 1.0);
    EXPECT_DOUBLE_EQ(bounds[3], 3.0);
    EXPECT_DOUBLE_EQ(bounds[5], 1.0);
}

namespace
{

// A floor, and a light item whose "tvk_mesh_light" material (1 W, both sides) a 0.2 x 0.2
// panel at height 1 over (2, 0, 0) carries, unless `panel` is false.
std::string mesh_light_item_scene(bool panel)
{
    std::string body = "camera \"active\" {\n  \"position\" vector 0 5 0\n  \"direction\" vector 0 -1 0\n"
                       "  \"up\" vector 0 0 1\n  \"fov\" float 90\n}\ngroup \"Scene\" {\n" +
                       Scene_text::quad("Floor", "-3 0 -3  -3 0 3  3 0 3  3 0 -3",
                                        "shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }", 1) +
                       "  light \"Strip\" {\n    #define material \"Strip\" {\n"
                       "      shader \"tvk_mesh_light\" { \"power\" float 1 \"color\" color 1 1 1 "
                       "\"apply to back of geometry\" bool 1 }\n      id 7\n    }\n  }\n";
    if (panel)
        body += "  object \"Panel\" {\n    geometry \"triangles\" {\n"
                "      \"vertices\" point[] { 1.9 1 -0.1  1.9 1 0.1  2.1 1 0.1  2.1 1 -0.1 }\n"
                "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n    material \"Strip\"\n  }\n";
    return body + "}\n";
}

} // namespace

// A light item carrying a mesh light lights through the geometry that carries its material:
// its illuminate gives the panel's direct light (radiance 1 / (pi x 0.04 x 2) times the
// panel's cosine share at the point below it). Without such geometry it emits nothing and says
// so once.
TEST(MeshLight, ALightItemLightsThroughTheGeometryCarryingItsMaterial)
{
    for (bool panel : {true, false}) {
        SCOPED_TRACE(panel);
        CaptureSink sink;
        Scene_text text;
        ASSERT_TRUE(text.load(mesh_light_item_scene(panel)));
        const std::string warnings = sink.texts("warning");
        EXPECT_EQ(warnings.find("not rendered"), std::string::npos);
        EXPECT_EQ(warnings.find("Light \"Strip\": no geometry carries its mesh light material") !=
                      std::string::npos,
                  !panel)
            << warnings;
        tvkRay* hit = tvk_get_primary_ray(text.scene(), 1, tvkRAY_CAMERA);
        tvkLight* strip = nullptr;
        for (auto* entry = static_cast<tvkLight_entry*>(tvk_info(hit, 9)); entry; entry = entry->next)
            if (entry->light && entry->light->name == "Strip")
                strip = entry->light;
        ASSERT_NE(strip, nullptr);
        hit->origin = {2.0, 0.5, 0.0};
        hit->direction = {0, -1, 0};
        hit->max_length = 1e20;
        ASSERT_TRUE(hit->intersect());
        const double radiance = 1.0 / (std::numbers::pi * 0.04 * 2);
        const double expected = panel ? radiance * rectangle_form_factor(-0.1, 0.1, -0.1, 0.1, 1.0) : 0.0;
        double sum = 0.0;
        constexpr int kCalls = 4000;
        for (int i = 0; i < kCalls; ++i) {
            float colour[3] = {0.f, 0.f, 0.f};
            strip->illuminate(colour, hit, nullptr);
            sum += colour[1];
        }
        EXPECT_NEAR(sum / kCalls, expected, 0.02 * expected);
    }
}

// Every object whose material emits is a light, whatever its material type: the emitters, and
// a general material with an emission (also under a bump wrapper). The scene's emitting objects
// are exactly those the render scene compiled into lights.
TEST(EmittingObjects, EveryMaterialThatEmitsMakesALight)
{
    struct Case {
        const char* name;
        const char* shader;
        bool emits;
    };
    const Case cases[] = {
        {"Emissive", "shader \"tvk_emissive\" { \"intensity\" float 2 }", true},
        {"MeshLight", "shader \"tvk_mesh_light\" { \"power\" float 10 }", true},
        {"Glowing", "shader \"tvk_general\" { \"emission\" color 1 0.5 0 \"emission_intensity\" float 2 }",
         true},
        {"Bumped",
         "shader \"tvk_bumpmap\" { \"shader\" shader \"tvk_general\" { \"emission\" color 1 1 1 } }", true},
        {"Black", "shader \"tvk_general\" { \"emission\" color 0 0 0 \"emission_intensity\" float 5 }",
         false},
        {"Dimmed", "shader \"tvk_general\" { \"emission\" color 1 1 1 \"emission_intensity\" float 0 }",
         false},
        {"Plain", "shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }", false},
    };
    std::string body = "camera \"active\" {\n  \"position\" vector 0 5 0\n  \"direction\" vector 0 -1 0\n"
                       "  \"up\" vector 0 0 1\n  \"fov\" float 60\n}\ngroup \"Scene\" {\n";
    int id = 1;
    for (const Case& c : cases) {
        const std::string x0 = std::to_string(2 * id), x1 = std::to_string(2 * id + 1);
        const std::string corners = x0 + " 1 0  " + x1 + " 1 0  " + x1 + " 1 1  " + x0 + " 1 1";
        body += Scene_text::quad(c.name, corners.c_str(), c.shader, id++);
    }
    Scene_text text;
    ASSERT_TRUE(text.load(body + "}\n"));
    int count = 0;
    tvkObject** objects = tvk_get_emissive_objects(text.scene(), &count);
    std::set<std::string> listed;
    for (int i = 0; i < count; ++i)
        listed.insert(objects[i]->name);
    const tvkRender_scene& compiled = *tvk_render_state(text.scene()).compiled;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listed.count(c.name) == 1, c.emits);
        const tvkObject* object = nullptr;
        for (int i = 0; i < count; ++i)
            if (objects[i]->name == c.name)
                object = objects[i];
        if (object) {
            EXPECT_GE(compiled.light_made_from(object), 0) << "the render scene made it a light";
        }
    }
    EXPECT_EQ(count, 4);
}

// A small emitting panel lights the floor as a point source of its intensity L A cos(angle)
// would: the irradiance falls with the square of the distance (and the cosines), within a few
// per cent for a panel a twentieth of its height across. Light sampling finds it at every
// shading point, so the floor's estimate is nearly constant, far below the spread of a path
// that finds the panel only by hitting it (a cosine direction hits it with the probability F,
// its form factor, bringing rho L: a spread of rho L sqrt(F (1 - F))).
TEST(EmittingObjects, ASmallPanelLightsTheFloorAsAPointSourceOfItsIntensity)
{
    constexpr double kRadiance = 50.0, kSide = 0.1, kAlbedo = 0.5;
    for (const double height : {2.0, 4.0}) {
        const std::string h = std::to_string(height), a = std::to_string(-kSide / 2),
                          b = std::to_string(kSide / 2);
        const std::string corners = a + " " + h + " " + a + "  " + b + " " + h + " " + a + "  " + b + " " +
                                    h + " " + b + "  " + a + " " + h + " " + b; // front faces down
        Scene_text text;
        ASSERT_TRUE(text.load(
            "camera \"active\" {\n  \"position\" vector 0 8 0\n  \"direction\" vector 0 -1 0\n"
            "  \"up\" vector 0 0 1\n  \"fov\" float 60\n}\ngroup \"Scene\" {\n" +
            Scene_text::quad("Floor", "-20 0 -20  -20 0 20  20 0 20  20 0 -20",
                             "shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }", 1) +
            Scene_text::quad("Panel", corners.c_str(),
                             ("shader \"tvk_general\" { \"diffuse\" color 0 0 0 \"specular\" color 0 0 0 "
                              "\"emission\" color 1 1 1 \"emission_intensity\" float " +
                              std::to_string(kRadiance) + " }")
                                 .c_str(),
                             2) +
            "}\n"));
        const tvkRender_scene& scene = *tvk_render_state(text.scene()).compiled;
        tvkPath_settings settings;
        settings.max_depth = 1;
        tvkPath_tracer tracer(scene, settings);
        for (const double x : {0.0, 1.0, 2.0}) {
            SCOPED_TRACE("height " + h + ", x " + std::to_string(x));
            const double d2 = height * height + x * x;
            const double irradiance = kRadiance * kSide * kSide * height * height / (d2 * d2);
            const double expected = kAlbedo / std::numbers::pi * irradiance;
            tvkRandom random;
            random.seed(5);
            constexpr int kPaths = 4000;
            double sum = 0.0, squares = 0.0;
            for (int i = 0; i < kPaths; ++i) {
                const double v = tracer.radiance({x, 0.5, 0.0}, {0, -1, 0}, random).y;
                sum += v;
                squares += v * v;
            }
            const double mean = sum / kPaths;
            EXPECT_NEAR(mean, expected, 0.03 * expected);
            const double form_factor = irradiance / (std::numbers::pi * kRadiance);
            const double hitting_alone = kAlbedo * kRadiance * std::sqrt(form_factor * (1.0 - form_factor));
            const double spread = std::sqrt(std::max(0.0, squares / kPaths - mean * mean));
            EXPECT_LT(spread, 0.05 * hitting_alone) << "spread " << spread << " against " << hitting_alone;
        }
    }
}
