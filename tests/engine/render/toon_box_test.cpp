// Toon contours of a box, as a scene file asks for them with the "tvk_toon" parameters: the
// vertical edge between two faces (interior edge contour), the border between two materials on
// one face (material contour) and the outline, each a line of the given width in pixels where
// the camera sees it; with the interior and material contours off only the outline is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/tvk_random.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_render_state.h"
#include "render/tvk_sample_stream.h"
#include "scene_text_fixture.h"

namespace
{

constexpr int kSize = 64;
constexpr float kToonWidth = 3.f; // contour width in pixels

const tvkVectorf kContour{1.f, 0.f, 0.f}, kLower{0.f, 1.f, 0.f}, kUpper{0.f, 0.f, 1.f};

std::string toon(const tvkVectorf& colour, bool interior, bool material)
{
    auto rgb = [](const tvkVectorf& c) {
        return std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z);
    };
    return "shader \"tvk_toon\" { \"color\" color " + rgb(colour) + " \"contour color\" color " +
           rgb(kContour) + " \"contour width\" float " + std::to_string(kToonWidth) +
           " \"contour quality\" int 64 \"environment shadows\" bool 0 \"outline contour\" bool 1"
           " \"interior edge contour\" bool " +
           (interior ? "1" : "0") + " \"material contour\" bool " + (material ? "1" : "0") + " }";
}

// The box [-1, 1]^3 seen from (5, 0, 5) toward its vertical edge at x = z = 1, which runs down
// the image's middle: the +x face is green below y = 0 and blue above (two materials), the +z
// face green, in the lower half's material.
std::string box_scene(bool interior, bool material)
{
    return "camera \"active\" {\n  \"position\" vector 5 0 5\n  \"direction\" vector -1 0 -1\n"
           "  \"up\" vector 0 1 0\n  \"fov\" float 40\n}\ngroup \"Scene\" {\n" +
           Scene_text::quad("Lower", "1 -1 1  1 -1 -1  1 0 -1  1 0 1",
                            toon(kLower, interior, material).c_str(), 1) +
           Scene_text::quad("Upper", "1 0 1  1 0 -1  1 1 -1  1 1 1", toon(kUpper, interior, material).c_str(),
                            2) +
           // The +z face wears the lower half's material: only the fold parts them.
           "  object \"Front\" {\n    geometry \"triangles\" {\n"
           "      \"vertices\" point[] { -1 -1 1  1 -1 1  1 1 1  -1 1 1 }\n"
           "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n    material \"Lower\"\n  }\n}\n";
}

bool close_to(const tvkVectorf& a, const tvkVectorf& b)
{
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
}

// Walks across a line of the picture at (x, y) along (dx, dy) (pixels), from -8 to 8 pixels,
// and checks each point: the contour colour within half the width of the line where `line`,
// else a face's colour. Points within a tenth of a pixel of the line's border are left out.
void expect_line_across(const tvkRender_state& state, double x, double y, double dx, double dy, bool line)
{
    const tvkCamera_rays& camera = state.compiled->camera();
    tvkRandom random;
    int contour = 0;
    for (double offset = -8.0; offset <= 8.0; offset += 0.125) {
        const double half = 0.5 * kToonWidth;
        if (std::fabs(std::fabs(offset) - half) < 0.1)
            continue;
        tvkVector o, d;
        camera.generate(x + offset * dx, y + offset * dy, 0.5f, 0.5f, o, d);
        tvkSample_stream samples(random);
        const tvkVectorf seen = state.tracer->radiance(o, d, samples, nullptr, nullptr, nullptr, true);
        const bool is_contour = close_to(seen, kContour);
        EXPECT_TRUE(is_contour || close_to(seen, kLower) || close_to(seen, kUpper))
            << "offset " << offset << ": " << seen.x << " " << seen.y << " " << seen.z;
        EXPECT_EQ(is_contour, line && std::fabs(offset) < half) << "offset " << offset;
        contour += is_contour;
    }
    EXPECT_EQ(contour > 0, line);
}

} // namespace

TEST(ToonBox, InteriorEdgesAndMaterialBordersDrawLinesOfTheContourWidth)
{
    struct Case {
        const char* what;
        bool interior, material;
    };
    for (const Case& c : {Case{"every contour", true, true}, Case{"interior edges only", true, false},
                          Case{"material borders only", false, true}, Case{"outline only", false, false}}) {
        SCOPED_TRACE(c.what);
        Scene_text text;
        ASSERT_TRUE(text.load(box_scene(c.interior, c.material), kSize, kSize));
        const tvkRender_state& state = tvk_render_state(text.scene());
        const tvkCamera_rays& camera = state.compiled->camera();
        double x = 0.0, y = 0.0;
        // Across the vertical edge between the faces, below the material border.
        ASSERT_TRUE(camera.pixel_location({1, -0.5, 1}, x, y));
        expect_line_across(state, x, y, 1.0, 0.0, c.interior);
        // Across the border between the +x face's two materials (y = 0), beside the edge.
        ASSERT_TRUE(camera.pixel_location({1, 0, 0.3}, x, y));
        expect_line_across(state, x, y, 0.0, 1.0, c.material);
        // The outline: the +x face's far edge (x = 1, z = -1) against the empty background, a
        // line of the whole width inside the silhouette in every mode.
        ASSERT_TRUE(camera.pixel_location({1, -0.5, -1}, x, y));
        tvkRandom random;
        int outline = 0;
        for (double inside = 0.25; inside < 8.0; inside += 0.25) {
            if (std::fabs(inside - kToonWidth) < 0.3)
                continue;
            tvkVector o, d;
            camera.generate(x + (x < kSize / 2 ? inside : -inside), y, 0.5f, 0.5f, o, d);
            tvkSample_stream samples(random);
            const tvkVectorf seen = state.tracer->radiance(o, d, samples, nullptr, nullptr, nullptr, true);
            EXPECT_EQ(close_to(seen, kContour), inside < kToonWidth) << "inside " << inside;
            outline += close_to(seen, kContour);
        }
        EXPECT_GT(outline, 0);
    }
}
