// Clown and render-layer passes of a final render through the engine's tile sampler: the
// pass files carry, per pixel, the clown colour of the material seen there and the mask of
// the render layer its object is on. Which square covers which pixel comes from the
// camera's projection of the squares' corners, not from tracing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "output/tvk_output.h"
#include "output/tvk_pixel_buffer.h"
#include "render/tvk_image_sampler.h"
#include "render/tvk_render_state.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"

namespace
{
constexpr int kWidth = 64, kHeight = 48;

// Three squares on the plane y = 0 seen straight down: each with its own material, the
// first on render layer 0, the second on layer 1, the third on none. Their heights differ
// so a picture upside down would not match; their edges cut through pixels.
struct Square {
    double x0, x1, z0, z1;
    int material_id;
    int layer; // -1 = none
};
const Square kSquares[] = {
    {-2.96, -1.53, -1.07, 1.97, 11, 0},
    {-0.71, 0.77, -1.96, 1.03, 12, 1},
    {1.54, 2.97, -1.46, 0.53, 13, -1},
};

std::string scene_text(const std::string& pixel_buffer)
{
    std::string text = "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
                       "camera \"active\" {\n  \"position\" vector 0 4 0\n  \"direction\" vector 0 -1 0\n"
                       "  \"up\" vector 0 0 1\n  \"fov\" float 90\n  \"pixel\" shader \"pixel_buffer\" {\n" +
                       pixel_buffer + "  }\n}\ngroup \"Scene\" {\n";
    int index = 0;
    for (const Square& q : kSquares) {
        char body[1024];
        std::snprintf(body, sizeof body,
                      "  object \"Square%d\" {\n    geometry \"triangles\" {\n"
                      "      \"vertices\" point[] { %g 0 %g  %g 0 %g  %g 0 %g  %g 0 %g }\n"
                      "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n"
                      "    #define material \"Matte%d\" {\n"
                      "      shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }\n      id %d\n    }\n",
                      index, q.x0, q.z0, q.x0, q.z1, q.x1, q.z1, q.x1, q.z0, index, q.material_id);
        text += body;
        if (q.layer >= 0)
            text += "    \"render_layer\" int " + std::to_string(q.layer) + "\n";
        text += "  }\n";
        ++index;
    }
    return text + "}\n";
}

// One pass file read back: channel values in [0, 1] with (x, y) from the top-left.
class Pass_image
{
  public:
    explicit Pass_image(std::unique_ptr<tvkImage> image) : m_image(std::move(image)) {}
    bool valid() const
    {
        return m_image && m_image->width == kWidth && m_image->height == kHeight &&
               m_image->pixel_type == tvkPIXEL_BYTE;
    }
    int channels() const { return m_image->channels; }
    float at(int x, int y, int c) const
    {
        const int row = kHeight - 1 - y; // the image keeps its bottom row first
        const auto* bytes = static_cast<const uint8_t*>(m_image->data);
        return float(bytes[(size_t(row) * kWidth + size_t(x)) * size_t(m_image->channels) + size_t(c)]) /
               255.0f;
    }

  private:
    std::unique_ptr<tvkImage> m_image;
};

class Pass_channels : public ::testing::Test
{
  protected:
    void TearDown() override { release(); }

    void release()
    {
        if (scene)
            tvk_render_state_release(scene);
        if (engine)
            tvk_exit(engine, 0);
        for (const std::string& path : files)
            std::remove(path.c_str());
        engine = nullptr;
        scene = nullptr;
        files.clear();
    }

    std::string temp_file(const std::string& name)
    {
        // Names of this process's own: other builds may run the same tests at once.
        files.push_back(::testing::TempDir() + "/pass_channels_" + std::to_string(getpid()) + "_" + name);
        return files.back();
    }

    void load(const std::string& pixel_buffer)
    {
        const std::string path = temp_file("scene.bip");
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(scene_text(pixel_buffer).c_str(), f);
        std::fclose(f);
        engine = tvk_init(0);
        tvkRender* render = tvk_get_render(engine);
        render->set_scene_path(path.c_str());
        ASSERT_TRUE(render->parse());
        scene = render->scene();
        tvkOptions* o = scene->options();
        o->width = kWidth;
        o->height = kHeight;
        o->samples = 16;
        o->filter = "box";
        o->filter_width = 1.0f;
        ASSERT_TRUE(tvk_render_prepare(scene, kWidth, kHeight));
    }

    // Renders through the tile sampler into the given (file, channel range) pass outputs.
    void render_passes(const std::vector<std::pair<std::string, std::string>>& passes)
    {
        ASSERT_TRUE(tvk_output_declare(scene, temp_file("image.png").c_str(), "png", "rgb"));
        for (const auto& [file, range] : passes)
            ASSERT_TRUE(tvk_output_declare(scene, file.c_str(), "png", range.c_str()));
        scene->options()->output_flags |= 0x4; // outputs declared by the program
        ASSERT_TRUE(tvk_output_init(scene));
        EXPECT_EQ(tvk_get_image_sampler(scene)->render(scene), 0);
        EXPECT_TRUE(tvk_output_save_images(scene));
        tvk_output_exit(scene);
    }

    // Share of pixel (x, y) that the camera's projection of square q covers. The box
    // filter keeps a pixel's samples inside it.
    double coverage(const Square& q, int x, int y) const
    {
        double px[2], py[2];
        const double a[3] = {q.x0, 0, q.z0}, b[3] = {q.x1, 0, q.z1};
        EXPECT_TRUE(tvk_pixel_location(scene, a, &px[0], &py[0]));
        EXPECT_TRUE(tvk_pixel_location(scene, b, &px[1], &py[1]));
        const double w =
            std::min(double(x + 1), std::max(px[0], px[1])) - std::max(double(x), std::min(px[0], px[1]));
        const double h =
            std::min(double(y + 1), std::max(py[0], py[1])) - std::max(double(y), std::min(py[0], py[1]));
        return std::max(w, 0.0) * std::max(h, 0.0);
    }

    tvkEngine* engine = nullptr;
    tvkScene* scene = nullptr;
    std::vector<std::string> files;
};

constexpr float kByte = 0.6f / 255.0f; // one 8-bit step, rounded

} // namespace

TEST_F(Pass_channels, ClownAndLayerFilesHoldThePrimaryHitsMaterialColourAndLayerMasks)
{
    // With the clown pass on, layers follow it; without, the first active layer starts at
    // channel 1. An inactive layer keeps its place in the list and takes no channels.
    struct Case {
        const char* name;
        const char* pixel_buffer;
        bool clown;
        std::vector<std::string> layer_ranges; // per layer, "" = not written
    };
    const Case cases[] = {
        {"clown and two layers",
         "    \"clown_material\" string \"f1-3\"\n    \"render_layers\" string[] { \"f4-7\" \"f8-11\" }\n",
         true,
         {"f4-7", "f8-11"}},
        {"layer 1 alone", "    \"render_layers\" string[] { \"\" \"f1-4\" }\n", false, {"", "f1-4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release();
        load(c.pixel_buffer);
        std::vector<std::pair<std::string, std::string>> passes;
        const std::string clown_file = temp_file("clown.png");
        if (c.clown)
            passes.emplace_back(clown_file, "f1-3");
        std::vector<std::string> layer_files(c.layer_ranges.size());
        for (size_t i = 0; i < c.layer_ranges.size(); ++i)
            if (!c.layer_ranges[i].empty()) {
                layer_files[i] = temp_file("layer" + std::to_string(i) + ".png");
                passes.emplace_back(layer_files[i], c.layer_ranges[i]);
            }
        render_passes(passes);

        Pass_image clown(c.clown ? tvk_image_read(clown_file.c_str()) : nullptr);
        ASSERT_TRUE(!c.clown || clown.valid());
        std::vector<std::unique_ptr<Pass_image>> layers;
        for (const std::string& file : layer_files) {
            layers.push_back(file.empty() ? nullptr
                                          : std::make_unique<Pass_image>(tvk_image_read(file.c_str())));
            ASSERT_TRUE(!layers.back() || (layers.back()->valid() && layers.back()->channels() == 4));
        }

        // Expected per pixel: each square's value times the share of the pixel it covers
        // (the squares lie far apart: a pixel touches one at most). Whole and empty pixels
        // are exact; an edge pixel averages 16 stratified samples, which put one sample in
        // each sixteenth of the pixel's width and of its height.
        int covered = 0, empty = 0, edges = 0, mismatches = 0;
        auto expect = [&](const char* pass, int x, int y, int k, float value, float wanted, float tolerance) {
            if (std::abs(value - wanted) > tolerance && mismatches++ < 5)
                ADD_FAILURE() << pass << " (" << x << ", " << y << ") channel " << k << ": " << value
                              << " instead of " << wanted;
        };
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                float clown_wanted[3] = {0, 0, 0};
                std::vector<float> mask_wanted(layers.size(), 0.0f);
                double share = 0;
                for (const Square& q : kSquares) {
                    const double s = coverage(q, x, y);
                    if (s <= 0)
                        continue;
                    share = s;
                    float rgb[3];
                    tvk_clown_colour(q.material_id, rgb);
                    for (int k = 0; k < 3; ++k)
                        clown_wanted[k] = float(s) * rgb[k];
                    if (q.layer >= 0 && size_t(q.layer) < layers.size())
                        mask_wanted[size_t(q.layer)] = float(s);
                }
                const bool edge = share > 1e-6 && share < 1 - 1e-6;
                (edge ? edges : share > 0 ? covered : empty)++;
                const float tolerance = edge ? 0.15f : kByte;
                for (int k = 0; c.clown && k < 3; ++k)
                    expect("clown", x, y, k, clown.at(x, y, k), clown_wanted[k], tolerance);
                for (size_t layer = 0; layer < layers.size(); ++layer)
                    for (int k = 0; layers[layer] && k < 4; ++k)
                        expect(("layer " + std::to_string(layer)).c_str(), x, y, k,
                               layers[layer]->at(x, y, k), mask_wanted[layer], tolerance);
            }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(covered, 300) << "the squares cover whole pixels";
        EXPECT_GT(edges, 100) << "their edges cut through pixels";
        EXPECT_GT(empty, 1000) << "and leave background around them";
    }
}
