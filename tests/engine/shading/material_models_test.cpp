// Every scattering material type, compiled from its definition with white colours, under a
// uniform white sky: what leaves never exceeds what arrives, and lossless ones give all of it
// back. Each lobe samples what it evaluates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/tvk_bsdf.h"
#include "render/tvk_material_compiler.h"
#include "base/tvk_random.h"
#include "render/tvk_render_scene.h"
#include "scene/tvk_material.h"
#include "scene/tvk_shader.h"
#include "shading_fixture.h"
#include <numbers>

namespace
{

// One shader parameter. A value of type tvkCOLOR is spread over three equal channels; anything
// else is handed over as a float, so integer parameters such as "mode" cannot be set through this
// struct.
struct Setting {
    const char* name;
    int type; // tvkCOLOR (white) or tvkFLOAT
    float value;
};

// A material type with the parameters to override. The lossless flag adds a lower bound to the
// furnace check, and two_sided adds views from below the surface; parameters not listed keep the
// type's defaults.
struct Furnace_case {
    const char* type;
    std::vector<Setting> settings;
    bool lossless;  // gives back exactly what it receives
    bool two_sided; // seen from behind too
};

// Unit vector in the shading frame, where z is the normal: theta is measured from +z and phi
// around it, so theta 0 gives (0, 0, 1). The default phi of 30 degrees keeps tilted views off the
// x and y axes.
tvkVectorf direction(float theta_deg, float phi_deg = 30.f)
{
    const float t = theta_deg * std::numbers::pi_v<float> / 180.f,
                p = phi_deg * std::numbers::pi_v<float> / 180.f;
    return {std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)};
}

class Material_models : public ::testing::Test
{
  protected:
    // Builds a one-shader material in the fixture's scene and compiles it. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    tvkRender_material compile(const Furnace_case& c)
    {
        tvkShader* shader = tvk_shader_create(engine.scene(), c.type);
        EXPECT_NE(shader, nullptr) << c.type;
        for (const Setting& s : c.settings) {
            if (s.type == tvkCOLOR) {
                // A grey of the given level: 0.5 becomes (0.5, 0.5, 0.5), so the colour channels
                // are set alike.
                const float white[3] = {s.value, s.value, s.value};
                EXPECT_TRUE(shader->set_parameter(s.name, tvkCOLOR, white)) << c.type << " " << s.name;
            } else {
                EXPECT_TRUE(shader->set_parameter(s.name, tvkFLOAT, &s.value)) << c.type << " " << s.name;
            }
        }
        tvkMaterial material;
        material.shaders[0] = shader;
        tvkRender_material compiled = tvk_compile_material(&material, 1.0);
        return compiled;
    }
    Shading_engine engine;
};

// Mean sampled weight per channel (the directional albedo) and the largest standard error.
tvkVectorf albedo(const tvkBsdf& b, const tvkVectorf& wo, int n, float& error)
{
    // The fixed seed makes the estimate, and so the pass or fail of a tolerance, repeatable
    // between runs.
    tvkRandom r;
    r.seed(23);
    double sum[3] = {0, 0, 0}, sum2 = 0;
    for (int i = 0; i < n; ++i) {
        tvkBsdf_sample s;
        // A failed sample adds nothing but still counts, because the sums are divided by n and not
        // by the number of successes. Energy lost to rejected samples therefore shows up as a
        // lower albedo.
        if (!tvk_bsdf_sample(b, wo, r.next_uniform(), r.next_uniform(), r.next_uniform(), s))
            continue;
        sum[0] += s.weight.x;
        sum[1] += s.weight.y;
        sum[2] += s.weight.z;
        // Only green is tracked for the error; callers apply that one figure to the other channels
        // too.
        sum2 += double(s.weight.y) * s.weight.y;
    }
    const double mean = sum[1] / n;
    // Standard error of the mean, sqrt(variance / n). If half of 20000 weights were 1 and half 0,
    // the mean would be 0.5, the variance 0.25 and the error about 0.0035. The clamp at zero
    // matters when the weights are all equal, since rounding can then make the difference slightly
    // negative and the root NaN.
    error = float(std::sqrt(std::max(0.0, sum2 / n - mean * mean) / n));
    return {float(sum[0] / n), float(sum[1] / n), float(sum[2] / n)};
}

const std::vector<Furnace_case>& furnace_cases()
{
    constexpr int C = tvkCOLOR, F = tvkFLOAT;
    // Cases marked lossy are held to the upper bound only, even where their colours are white. The
    // second translucent case is lossy by its inputs: 0.5 diffuse plus 0.3 transmission.
    static const std::vector<Furnace_case> cases = {
        {"tvk_diffuse", {{"diffuse", C, 1}}, true, false},
        {"tvk_plastic", {{"diffuse", C, 1}, {"specular", C, 1}, {"roughness", F, 0.4f}}, true, false},
        {"tvk_advanced", {{"diffuse", C, 1}, {"specular", C, 1}, {"roughness", F, 0.7f}}, true, false},
        {"tvk_general", {{"diffuse", C, 1}, {"specular", C, 1}, {"roughness", F, 0.3f}}, true, false},
        {"tvk_general", {{"transmission", C, 1}, {"roughness", F, 0.5f}}, true, false},
        {"tvk_paint", {{"color", C, 1}, {"roughness", F, 0.f}}, true, false},
        {"tvk_paint", {{"color", C, 1}, {"roughness", F, 0.6f}}, true, false},
        {"pellamy_paint", {{"roughness", F, 0.2f}}, true, false},
        {"tvk_weltform_plastic", {{"color", C, 1}, {"roughness", F, 0.9f}}, true, false},
        {"metallic_paint", {{"base", C, 1}, {"metal", C, 1}, {"metal_coverage", F, 0.6f}}, false, false},
        {"tvk_metal", {{"color", C, 1}, {"roughness", F, 0.8f}}, true, false},
        {"tvk_anisotropic",
         {{"diffuse", C, 1}, {"specular", C, 1}, {"roughness_x", F, 0.1f}, {"roughness_y", F, 0.7f}},
         false,
         false},
        {"tvk_glass", {{"transmission", C, 1}, {"roughness", F, 0.4f}}, true, true},
        {"tvk_glass_simple", {{"color", C, 1}}, true, true},
        {"tvk_liquid", {{"color", C, 1}}, true, true},
        {"tvk_gem", {{"color", C, 1}}, true, true},
        {"tvk_window_glass", {{"transmission", C, 1}}, true, true},
        {"tvk_thinfilm", {}, true, true},
        {"tvk_translucent",
         {{"diffuse", C, 1}, {"transmission", C, 1}, {"specular_color", C, 1}},
         true,
         true},
        {"tvk_translucent", {{"diffuse", C, 0.5f}, {"transmission", C, 0.3f}}, false, true},
        {"tvk_velvet", {{"diffuse", C, 1}, {"sheen", C, 1}, {"roughness", F, 0.3f}}, true, false},
        {"tvk_velvet", {{"diffuse", C, 1}, {"sheen", C, 1}, {"roughness", F, 0.9f}}, true, false},
    };
    // Returned by reference to the one static vector, so that the furnace test can work out a
    // case's index from its address.
    return cases;
}

} // namespace

// Judges the sampled weights alone and never calls tvk_bsdf_eval; whether the weights match the
// evaluated values is left to SamplingAgreesWithEvaluation.
TEST_F(Material_models, WhiteFurnaceOverEveryScatteringType)
{
    for (const Furnace_case& c : furnace_cases()) {
        // The index tells apart cases that share a type name, such as the two roughnesses of
        // "tvk_paint".
        SCOPED_TRACE(testing::Message() << "case " << (&c - furnace_cases().data()));
        const tvkRender_material m = compile(c);
        for (float theta : {0.f, 45.f, 75.f})
            for (bool back : {false, true}) {
                if (back && !c.two_sided)
                    continue;
                tvkVectorf wo = direction(theta);
                // Mirrors the view through the surface plane, so 45 degrees from behind has z =
                // -0.707 with x and y unchanged.
                if (back)
                    wo.z = -wo.z;
                float error;
                const tvkVectorf a = albedo(m.bsdf, wo, 20000, error);
                const std::string where =
                    std::string(c.type) + (back ? " from behind" : "") + " at " + std::to_string(int(theta));
                for (float channel : {a.x, a.y, a.z}) {
                    // A fixed allowance plus five standard errors of sampling noise. With an error
                    // of 0.001 a channel may reach 1.025, and a lossless one may not fall below
                    // 0.965.
                    EXPECT_LE(channel, 1.f + 0.02f + 5 * error) << where;
                    if (c.lossless) {
                        EXPECT_NEAR(channel, 1.f, 0.03f + 5 * error) << where;
                    }
                }
            }
    }
}

// Importance-sampled albedo against uniform directions weighted by the evaluated value, and a
// pdf wherever there is a value, for the types with glossy lobes.
TEST_F(Material_models, SamplingAgreesWithEvaluation)
{
    constexpr int C = tvkCOLOR, F = tvkFLOAT;
    // Each case sets a non-zero roughness: uniform directions have no chance of hitting a
    // perfectly sharp lobe, so its energy would be missing from the second estimate. The two
    // trailing flags are not read in this test.
    const Furnace_case cases[] = {
        {"metallic_paint", {{"roughness", F, 0.3f}, {"metal_roughness", F, 0.4f}}, false, false},
        {"tvk_translucent", {{"roughness", F, 0.5f}}, false, true},
        {"tvk_paint", {{"color", C, 0.7f}, {"roughness", F, 0.5f}}, false, false},
        {"tvk_velvet", {{"roughness", F, 0.4f}}, false, false},
        {"tvk_general",
         {{"transmission", C, 0.5f}, {"roughness", F, 0.5f}, {"roughness_transmission", F, 0.5f}},
         false,
         false},
    };
    for (const Furnace_case& c : cases) {
        const tvkBsdf b = compile(c).bsdf;
        const tvkVectorf wo = direction(40.f);
        float error;
        const float sampled = albedo(b, wo, 100000, error).y;
        tvkRandom r;
        r.seed(31);
        const int n = 400000;
        double sum = 0, sum2 = 0;
        int missing_pdf = 0;
        for (int i = 0; i < n; ++i) {
            // A z uniform in -1 to 1 with a uniform phi covers the whole sphere evenly, so light
            // transmitted below the surface is counted as well.
            const float z = 1.f - 2.f * r.next_uniform(),
                        phi = 2.f * std::numbers::pi_v<float> * r.next_uniform();
            const float s = std::sqrt(std::max(0.f, 1.f - z * z));
            const tvkVectorf wi(s * std::cos(phi), s * std::sin(phi), z);
            // Uniform directions have density 1 / 4pi, hence the factor 4pi. No cosine is
            // multiplied in here, so the agreement holds only if tvk_bsdf_eval already includes
            // it.
            const double f = tvk_bsdf_eval(b, wo, wi).y * 4.0 * std::numbers::pi_v<float>;
            // A direction with a value but no pdf could never be drawn by importance sampling.
            // Writing the test as a negated comparison also catches a NaN pdf.
            if (f > 0 && !(tvk_bsdf_pdf(b, wo, wi) > 0.f))
                ++missing_pdf;
            sum += f;
            sum2 += f * f;
        }
        const double uniform = sum / n,
                     uniform_error = std::sqrt(std::max(0.0, sum2 / n - uniform * uniform) / n);
        EXPECT_EQ(missing_pdf, 0) << c.type;
        // Both estimates are noisy, so their errors are added before scaling by five; the small
        // constant keeps the bound from vanishing when both errors are tiny.
        EXPECT_NEAR(sampled, uniform, 5 * (error + uniform_error) + 0.005) << c.type;
    }
}

// Thin-film interference: a soap film's reflectance follows the Airy sum; its colour moves with
// the thickness; and no film at all reflects nothing.
TEST(Thin_film, ReflectanceFollowsTheAirySumAndTheThickness)
{
    // Normal incidence: R = 2 r^2 (1 - cos d) / (1 + r^4 - 2 r^2 cos d), r = (n - 1) / (n + 1),
    // d = 4 pi n t / lambda. A quarter-wave film (n t = lambda / 4) reflects the most.
    const double n = 1.33, r = (n - 1) / (n + 1), lambda = 550;
    // About 103.4 nm for n = 1.33 at 550 nm.
    const double quarter = lambda / (4 * n);
    // At a quarter wave d = pi and cos d = -1, which reduces the formula to 4 r^2 / (1 + r^2)^2.
    // With r about 0.1416 that is about 0.077.
    const double r2 = r * r, expected = 4 * r2 / ((1 + r2) * (1 + r2));
    EXPECT_NEAR(tvk_thin_film_reflectance(1.f, float(n), float(quarter), float(lambda)), expected, 1e-5);
    // Twice the quarter-wave thickness gives d = 2 pi and cos d = 1, so the numerator vanishes.
    EXPECT_NEAR(tvk_thin_film_reflectance(1.f, float(n), float(2 * quarter), float(lambda)), 0.0, 1e-6);
    EXPECT_NEAR(tvk_thin_film_reflectance(0.7f, float(n), 0.f, float(lambda)), 0.0, 1e-6);
    // Through a compiled film: thicker films shift which channel reflects most.
    tvkBsdf film;
    film.specular = {1, 1, 1};
    film.transmission = {1, 1, 1};
    film.thin = true;
    film.ior = 1.33f;
    // Sets the thickness on the shared film, then averages the reflected weight over 4000 tries.
    // Transmitted samples add nothing but stay in the divisor, so the result is a reflectance per
    // channel.
    auto reflected = [&](float thickness) {
        film.film_thickness = thickness;
        tvkVectorf sum;
        tvkRandom rnd;
        for (int i = 0; i < 4000; ++i) {
            tvkBsdf_sample s;
            if (tvk_bsdf_sample(film, {0, 0, 1}, rnd.next_uniform(), rnd.next_uniform(), rnd.next_uniform(),
                                s) &&
                !s.transmitted)
                sum += s.weight;
        }
        return sum / 4000.f;
    };
    const tvkVectorf thin = reflected(100.f), thick = reflected(120.f);
    // 100 nm: quarter-wave near 532 nm (green strongest); 120 nm: near 638 nm (red strongest).
    EXPECT_GT(thin.y, thin.x);
    EXPECT_GT(thick.x, thick.z);
    // Compares red's lead over green at the two thicknesses, which tests the direction of the
    // colour shift without fixing its size.
    EXPECT_GT(thick.x - thick.y, thin.x - thin.y);
}

// Cauchy dispersion through the Abbe number: n at the d line is the given index and
// n_F - n_C = (n_d - 1) / V.
TEST(Dispersion, CauchyIndexMeetsTheAbbeNumber)
{
    for (float v : {20.f, 55.f}) {
        EXPECT_NEAR(tvk_cauchy_ior(2.42f, v, 587.56f), 2.42f, 1e-5f);
        // The index is higher at the shorter wavelength, so the difference is positive: 1.42 / 20
        // = 0.071 for the strongly dispersive case and about 0.026 for V = 55.
        EXPECT_NEAR(tvk_cauchy_ior(2.42f, v, 486.13f) - tvk_cauchy_ior(2.42f, v, 656.27f), 1.42f / v, 1e-4f);
    }
    // An Abbe number of zero means no dispersion: the given index comes back unchanged at a
    // wavelength away from the d line.
    EXPECT_EQ(tvk_cauchy_ior(1.5f, 0.f, 450.f), 1.5f);
}

// Metallic paint without flakes is the plain coated base.
TEST_F(Material_models, MetallicPaintWithoutFlakesIsThePlainPaint)
{
    constexpr int C = tvkCOLOR, F = tvkFLOAT;
    // Only coverage and base colour are set, so the match also depends on both types having the
    // same defaults for their remaining parameters.
    const tvkBsdf flaked =
        compile({"metallic_paint", {{"metal_coverage", F, 0.f}, {"base", C, 0.4f}}, false, false}).bsdf;
    const tvkBsdf paint = compile({"tvk_paint", {{"color", C, 0.4f}}, false, false}).bsdf;
    for (float t : {10.f, 50.f, 80.f}) {
        // The azimuths 30 and 200 are nearly opposite, which brings the directions close to the
        // mirror reflection, so the glossy coat is compared as well as the base.
        const tvkVectorf a = tvk_bsdf_eval(flaked, direction(30.f), direction(t, 200.f));
        const tvkVectorf b = tvk_bsdf_eval(paint, direction(30.f), direction(t, 200.f));
        EXPECT_NEAR(a.x, b.x, 1e-6f);
        EXPECT_NEAR(a.y, b.y, 1e-6f);
    }
}

// The anisotropic type aligns its two roughnesses with the tangent field its "mode" names.
TEST_F(Material_models, AnisotropicTakesItsTangentField)
{
    constexpr int F = tvkFLOAT;
    // Set up by hand because "mode" is an integer, which the compile helper cannot pass.
    tvkShader* shader = tvk_shader_create(engine.scene(), "tvk_anisotropic");
    ASSERT_NE(shader, nullptr);
    const int32_t radial = 1;
    ASSERT_TRUE(shader->set_parameter("mode", tvkINT, &radial));
    const tvkRender_material m =
        compile({"tvk_anisotropic",
                 {{"roughness_x", F, 0.1f}, {"roughness_y", F, 0.6f}, {"angle", F, 30.f}},
                 false,
                 false});
    EXPECT_FLOAT_EQ(m.bsdf.roughness, 0.1f);
    EXPECT_FLOAT_EQ(m.bsdf.roughness_y, 0.6f);
    EXPECT_FLOAT_EQ(m.tangent_angle, 30.f);
    // This material was compiled without a "mode", so it shows the default field; the shader with
    // mode 1 is compiled separately below.
    EXPECT_EQ(m.tangent_field, 0);
    tvkMaterial material;
    material.shaders[0] = shader;
    EXPECT_EQ(tvk_compile_material(&material, 1.0).tangent_field, 1);
}

// The toon's contour parameters reach the compiled material by their names, clamped to their
// limits: by default every contour is on, in pixels, at 60 degrees with 4 probes.
TEST_F(Material_models, ToonContourParametersAreReadByName)
{
    // One parameter change and the predicate the compiled material must then meet. The lambdas
    // capture nothing, so they convert to plain function pointers.
    struct Case {
        const char* what;
        const char* name;
        int type;
        float number; // floats, and ints / booleans as whole numbers
        bool (*holds)(const tvkRender_material&);
    } cases[] = {
        {"defaults", nullptr, 0, 0.f,
         [](const tvkRender_material& m) {
             // The angle is stored as its cosine, so 60 degrees reads as 0.5. In the rows below,
             // 400 degrees must clamp to 180 and give -1; unclamped it would give about 0.77.
             return m.contours.outline && m.contours.interior && m.contours.material &&
                    m.contours.in_pixels && std::fabs(m.contours.cos_angle - 0.5f) < 1e-6f &&
                    m.contours.quality == 4 && m.wire_width == 1.f;
         }},
        {"angle", "contour angle", tvkFLOAT, 90.f,
         [](const tvkRender_material& m) { return std::fabs(m.contours.cos_angle) < 1e-6f; }},
        {"angle past its limit", "contour angle", tvkFLOAT, 400.f,
         [](const tvkRender_material& m) { return m.contours.cos_angle == -1.f; }},
        {"quality past its limit", "contour quality", tvkINT, 100.f,
         [](const tvkRender_material& m) { return m.contours.quality == 64; }},
        {"negative width", "contour width", tvkFLOAT, -5.f,
         [](const tvkRender_material& m) { return m.wire_width == 0.f; }},
        {"outline off", "outline contour", tvkBOOLEAN, 0.f,
         [](const tvkRender_material& m) { return !m.contours.outline && m.contours.interior; }},
        {"interior off", "interior edge contour", tvkBOOLEAN, 0.f,
         [](const tvkRender_material& m) { return !m.contours.interior && m.contours.material; }},
        {"material off", "material contour", tvkBOOLEAN, 0.f,
         [](const tvkRender_material& m) { return !m.contours.material && m.contours.outline; }},
        {"width in scene units", "contour width is in pixels", tvkBOOLEAN, 0.f,
         [](const tvkRender_material& m) { return !m.contours.in_pixels; }},
    };
    for (const Case& c : cases) {
        // A fresh shader for each row, so no setting carries over from the row before.
        tvkShader* shader = tvk_shader_create(engine.scene(), "tvk_toon");
        ASSERT_NE(shader, nullptr);
        // The defaults row has no name and compiles the shader untouched.
        if (c.name) {
            const int whole = int(c.number);
            // Integers and booleans are read through an int pointer, so the float is converted
            // first and the type picks which address to pass.
            const void* value = c.type == tvkFLOAT ? static_cast<const void*>(&c.number) : &whole;
            ASSERT_TRUE(shader->set_parameter(c.name, c.type, value)) << c.what;
        }
        tvkMaterial material;
        material.shaders[0] = shader;
        const tvkRender_material compiled = tvk_compile_material(&material, 1.0);
        EXPECT_EQ(compiled.kind, tvkRender_material::kToon) << c.what;
        EXPECT_TRUE(c.holds(compiled)) << c.what;
    }
}
