// The smaller pieces outputs are built from: pixel filter taps, channel ranges and pass
// names, the pixel buffer's values, the pixel layout, and the bloom effect.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "defs/tvk_options.h"
#include "output/tvk_bloom.h"
#include "output/tvk_channel_layout.h"
#include "output/tvk_pass_outputs.h"
#include "output/tvk_pixel_buffer.h"
#include "output/tvk_pixel_filter.h"
#include "output_test_support.h"
#include "base/tvk_ray.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

namespace
{
TEST(PixelFilter, TapsAreNormalisedSymmetricAndShapedByTheFilter)
{
    // Each case gives the pixel's own sub-pixels (g) and the border sub-pixels on either side (b).
    // They mix odd and even tap counts, so symmetry is tested both with a single middle tap and
    // with a middle pair.
    struct Case {
        const char* filter;
        float width;
        int g, b;
    } cases[] = {{"gauss", 2.0f, 3, 2}, {"box", 1.0f, 4, 2}, {"gauss", 1.5f, 1, 1}, {"box", 3.0f, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " g=" + std::to_string(c.g));
        // The filter covers the pixel plus a border on both sides: g = 3 and b = 2 give 3 + 2 * 2
        // = 7 taps.
        const int n = c.g + 2 * c.b;
        // Starting at -1 makes a tap that was never written fail the check for negative values
        // below.
        std::vector<float> taps(size_t(n), -1.0f);
        ASSERT_TRUE(tvk_pixel_filter_taps(c.filter, c.width, c.g, c.b, n, taps.data()));
        EXPECT_NEAR(std::accumulate(taps.begin(), taps.end(), 0.0f), 1.0f, 1e-5f);
        for (int k = 0; k < n; ++k) {
            EXPECT_GE(taps[size_t(k)], 0.0f);
            EXPECT_NEAR(taps[size_t(k)], taps[size_t(n - 1 - k)], 1e-6f);
        }
    }
    // A box one pixel wide takes exactly the pixel's own sub-pixels, equally.
    std::vector<float> box(8);
    // With g = 4 and b = 2, indices 2 to 5 are the pixel itself and each gets 1 / 4. The weights
    // 0.25 and 0 are exact in binary, so the vectors can be compared without a tolerance.
    ASSERT_TRUE(tvk_pixel_filter_taps("box", 1.0f, 4, 2, 8, box.data()));
    EXPECT_EQ(box, (std::vector<float>{0, 0, 0.25f, 0.25f, 0.25f, 0.25f, 0, 0}));
    // A Gaussian falls off from the centre.
    std::vector<float> gauss(7);
    ASSERT_TRUE(tvk_pixel_filter_taps("gauss", 3.0f, 3, 2, 7, gauss.data()));
    EXPECT_GT(gauss[3], gauss[2]);
    EXPECT_GT(gauss[2], gauss[1]);
    // A width that reaches no sub-pixel centre still gives a usable filter.
    std::vector<float> narrow(4);
    // The four sub-pixel centres lie 0.25 and 0.75 of a pixel from the middle, far outside a width
    // of 0.01. The weight then goes to the two nearest centres in equal halves, so the taps still
    // sum to 1 instead of dividing by zero.
    ASSERT_TRUE(tvk_pixel_filter_taps("gauss", 0.01f, 2, 1, 4, narrow.data()));
    EXPECT_EQ(narrow, (std::vector<float>{0, 0.5f, 0.5f, 0}));
    // Here g + 2b is 4, not 5. The refusal has to come before anything is written, as the vector
    // holds just four floats.
    EXPECT_FALSE(tvk_pixel_filter_taps("box", 1.0f, 2, 1, 5, narrow.data())) << "n must be g + 2b";
}

TEST(PixelFilter, SceneFormUsesTheOptions)
{
    Test_scene s;
    s.options().filter = "box";
    s.options().filter_width = 1.0f;
    s.options().bsm_supersampling = 2;
    std::vector<float> taps(6);
    // This form is given only the tap count: g comes from bsm_supersampling and the border is what
    // remains, (6 - 2) / 2 = 2 on each side.
    tvk_pixel_filter_eval1d(s.scene(), 6, taps.data()); // g = 2, b = 2
    EXPECT_EQ(taps, (std::vector<float>{0, 0, 0.5f, 0.5f, 0, 0}));
    s.options().bsm_supersampling = 0; // taken as 1, as the samplers take it
    std::vector<float> three(3);
    tvk_pixel_filter_eval1d(s.scene(), 3, three.data()); // g = 1, b = 1
    EXPECT_EQ(three, (std::vector<float>{0, 1, 0}));
}

// A range is the letter f, a first channel of at least 1, a dash and a last channel no smaller
// than the first, with nothing after it. A number too large for an int is refused, not wrapped
// into a valid one.
TEST(ChannelRanges, ParseOnlyWellFormedRanges)
{
    struct Case {
        const char* text;
        bool ok;
        int first, last;
    } cases[] = {{"f1-3", true, 1, 3},     {"f4-7", true, 4, 7},
                 {"f12-12", true, 12, 12}, {"f0-3", false, 0, 0},
                 {"f3-1", false, 0, 0},    {"f1-", false, 0, 0},
                 {"1-3", false, 0, 0},     {"f1-3x", false, 0, 0},
                 {"f-1-3", false, 0, 0},   {"f1-99999999999", false, 0, 0},
                 {"", false, 0, 0}};
    for (const Case& c : cases) {
        // The outputs are compared only after a successful parse; what they hold after a refusal
        // is left open.
        int first = -1, last = -1;
        EXPECT_EQ(tvk_channel_range_parse(c.text, &first, &last), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
        }
    }
    EXPECT_FALSE(tvk_channel_range_parse(nullptr, nullptr, nullptr));
    EXPECT_EQ(tvk_channel_range_text(4, 7), "f4-7");
}

// The extension starts at the last dot of the file name alone. Thus car.v2.jpg loses only .jpg,
// and the dot in the folder out.dir is not mistaken for an extension. Both slash and backslash end
// the folder part.
TEST(PassNames, SuffixReplacesTheExtensionOfTheFileName)
{
    struct Case {
        const char* path;
        const char* suffix;
        const char* expected;
    } cases[] = {
        {"/out/car.png", "_depth.exr", "/out/car_depth.exr"},
        {"/out/car.v2.jpg", "_clown.png", "/out/car.v2_clown.png"},
        {"/out.dir/car", "_normals.exr", "/out.dir/car_normals.exr"},
        {"car", "_depth.exr", "car_depth.exr"},
        {"C:\\out\\car.png", "_depth.exr", "C:\\out\\car_depth.exr"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvk_pass_output_path(c.path, c.suffix), c.expected) << c.path;
}

TEST(PassNames, LayerSuffixIsSafeAndBounded)
{
    // A null name and an empty one both fall back to the layer's index, so every unnamed layer
    // still gets its own file name.
    EXPECT_EQ(tvk_render_layer_suffix(2, nullptr), "_layer2.png");
    const std::string empty;
    EXPECT_EQ(tvk_render_layer_suffix(0, &empty), "_layer0.png");
    const std::string named = "Cars";
    EXPECT_EQ(tvk_render_layer_suffix(0, &named), "_Cars.png");
    // Dots and both kinds of slash must be gone from the name part, or the suffix could lead the
    // output path into another folder.
    const std::string escaping = "../x/y\\z";
    EXPECT_EQ(tvk_render_layer_suffix(1, &escaping), "___x_y_z.png") << "a layer name never adds a folder";
    // The name part is limited to 120 bytes, not counting the leading underscore and the
    // extension.
    const std::string longer(130, 'a');
    EXPECT_EQ(tvk_render_layer_suffix(1, &longer), "_" + std::string(120, 'a') + ".png");
    // 119 ASCII bytes and a two-byte character: the character is not cut in half.
    const std::string utf8 = std::string(119, 'a') + "\xC3\xA9" + "b";
    // The two-byte character would end at byte 121, past the limit of 120, so it is dropped whole.
    // The b after it is not moved up into the spare byte.
    EXPECT_EQ(tvk_render_layer_suffix(1, &utf8), "_" + std::string(119, 'a') + ".png");
}

TEST(PixelBuffer, ClownColourAndLayerMasksOfTheHit)
{
    Test_scene s;
    tvkObject on_layer(s.scene()), elsewhere(s.scene());
    // The render layer is set by object id, so the two objects need different ids to end up on
    // different layers.
    on_layer.id = 501;
    elsewhere.id = 502;
    tvk_object_render_layer_set(s.scene(), 501, 1);
    tvk_object_render_layer_set(s.scene(), 502, 0);
    tvkMaterial paint;
    paint.id = 12;

    tvkPixel_buffer buffer;
    ASSERT_TRUE(buffer.set_clown("f1-3"));
    // The position in this list is the layer number, so layer 1 owns f4-7. Channels in the text
    // count from 1 while the output array counts from 0: f4-7 is out[3] to out[6].
    ASSERT_TRUE(buffer.set_layers({"", "f4-7"})); // layer 0 inactive
    ASSERT_EQ(buffer.channel_count(), 7);
    // The camera keeps a plain pointer to this local buffer. The scene was declared earlier and so
    // is destroyed later, which is why the pointer is taken back at the end of the test.
    tvk_camera_get(s.scene())->pixel_buffer = &buffer;

    tvkRay ray;
    ray.scene = s.scene();
    std::vector<float> out(7, -1.0f);
    EXPECT_EQ(tvk_pixel_buffer_get(&ray, out.data()), 7);
    EXPECT_EQ(out, std::vector<float>(7, 0.0f)) << "a miss gives zeros";

    ray.hit_material = &paint;
    ray.hit_object = &on_layer;
    ASSERT_EQ(tvk_pixel_buffer_get(&ray, out.data()), 7);
    float clown[3];
    // The colour depends on the material's id, 12 here, and not on the object that was hit.
    tvk_clown_colour(12, clown);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 3), std::vector<float>(clown, clown + 3));
    EXPECT_EQ(std::vector<float>(out.begin() + 3, out.end()), std::vector<float>(4, 1.0f));

    ray.hit_object = &elsewhere; // its layer is not in the buffer
    ASSERT_EQ(tvk_pixel_buffer_get(&ray, out.data()), 7);
    EXPECT_EQ(std::vector<float>(out.begin() + 3, out.end()), std::vector<float>(4, 0.0f));

    tvk_camera_get(s.scene())->pixel_buffer = nullptr;
    // With no buffer on the camera the count is 0, so a caller can tell this from a miss, which
    // returns 7 and zeros.
    EXPECT_EQ(tvk_pixel_buffer_get(&ray, out.data()), 0);
}

TEST(PixelBuffer, ClownColoursTellMaterialsApart)
{
    float a[3], b[3];
    tvk_clown_colour(1, a);
    tvk_clown_colour(2, b);
    EXPECT_NE(std::vector<float>(a, a + 3), std::vector<float>(b, b + 3));
    // The lower bound keeps a hit material distinct from a miss, whose channels are all zero.
    for (float v : a) {
        EXPECT_GE(v, 0.1f);
        EXPECT_LE(v, 1.0f);
    }
}

TEST(ChannelLayout, FollowsTheOutputMaskAndTheOptionsCount)
{
    // A part's value is the index of its first float, or -1 when the mask leaves it out. Colour
    // takes floats 0 to 2 and the others follow without gaps. In the fifth case alpha is 3, depth
    // is 4, bit 0x20 takes 5 to 7, and the extra channels start at 8.
    struct Case {
        uint32_t mask;
        int extra;
        int alpha, depth, normal, first_extra;
    } cases[] = {
        {0x1, 0, -1, -1, -1, -1},
        {0x3, 0, 3, -1, -1, -1},
        {0x3 | 0x4 | 0x8, 0, 3, 4, 5, -1},
        {0x1 | 0x8 | 0x100, 7, -1, -1, 3, 6},
        {0x3 | 0x4 | 0x20 | 0x100, 3, 3, 4, -1, 8},
        {0x1 | 0x10 | 0x100, 2, -1, -1, -1, 6}, // the zero triple is three floats wide
    };
    for (const Case& c : cases) {
        tvkOptions o;
        o.output_mask = c.mask;
        o.depth_requested = (c.mask & 0x4) != 0;
        o.normals_requested = (c.mask & 0x8) != 0;
        o.extra_channels = c.extra;
        // The test never sets channel_count; this call works it out from the fields above, so it
        // must run before the count is compared with the layout.
        tvk_options_update(&o);
        const tvkChannel_layout l = tvk_output_channel_layout(o);
        EXPECT_EQ(l.alpha, c.alpha) << c.mask;
        EXPECT_EQ(l.depth, c.depth) << c.mask;
        EXPECT_EQ(l.normal, c.normal) << c.mask;
        EXPECT_EQ(l.extra, c.first_extra) << c.mask;
        // Extra channels come last, so the count ends right after them: 8 + 3 = 11 in the fifth
        // case.
        EXPECT_EQ(l.count, l.extra >= 0 ? l.extra + c.extra : l.count) << c.mask;
        if (!(c.mask & 0x10)) {
            EXPECT_EQ(l.count, o.channel_count) << c.mask;
        }
    }
}

TEST(Bloom, SpreadsOnlyOverBrightLightAndDarkensCorners)
{
    // An odd size gives the image a true middle pixel at (10, 10), with 10 pixels on every side.
    const int w = 21, h = 21, stride = 4;
    std::vector<float> image(size_t(w * h * stride), 0.5f);
    std::vector<float> unchanged = image;
    tvk_bloom_apply(image.data(), w, h, stride, tvkBloom_settings{10.0f, 0.0f, 0.0f});
    EXPECT_EQ(image, unchanged) << "no intensity, no vignetting: nothing changes";
    tvk_bloom_apply(image.data(), w, h, stride, tvkBloom_settings{10.0f, 1.0f, 0.0f});
    EXPECT_EQ(image, unchanged) << "nothing above 1.0 to spread";

    auto at = [&](int x, int y) -> float* { return &image[size_t((y * w + x) * stride)]; };
    // Only the first channel of one pixel exceeds 1.0, so any change elsewhere must have spread
    // from here.
    at(10, 10)[0] = 50.0f;
    tvk_bloom_apply(image.data(), w, h, stride, tvkBloom_settings{4.0f, 1.0f, 0.0f});
    EXPECT_GT(at(12, 10)[0], 0.5f);
    EXPECT_FLOAT_EQ(at(12, 10)[1], 0.5f) << "only the bright channel glows";
    EXPECT_FLOAT_EQ(at(12, 10)[3], 0.5f) << "alpha is left alone";

    // With the intensity at zero, any darkening comes from the vignetting alone: the middle stays
    // near 1 while the corner at index 0 falls below 0.6.
    std::vector<float> flat(size_t(w * h * stride), 1.0f);
    tvk_bloom_apply(flat.data(), w, h, stride, tvkBloom_settings{4.0f, 0.0f, 0.5f});
    EXPECT_NEAR(flat[size_t((10 * w + 10) * stride)], 1.0f, 0.01f);
    EXPECT_LT(flat[0], 0.6f);
}
} // namespace
