#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "shading/tvk_environment_map.h"
#include "base/tvk_random.h"
#include <numbers>

namespace
{

std::vector<float> constant_map(int w, int h, float value)
{
    return std::vector<float>(size_t(w) * size_t(h) * 3, value);
}

// Direction of (s, t) in the map's own frame: s = 0.5 looks along -Z, t = 0 is the zenith.
tvkVector direction_at(double s, double t)
{
    const double phi = (s - 0.5) * 2.0 * std::numbers::pi, theta = t * std::numbers::pi;
    return {std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi)};
}

tvkVector uniform_sphere(tvkRandom& r)
{
    const double z = 1.0 - 2.0 * r.next_uniform();
    const double phi = 2.0 * std::numbers::pi * r.next_uniform();
    const double s = std::sqrt(std::max(0.0, 1.0 - z * z));
    return {s * std::cos(phi), s * std::sin(phi), z};
}

} // namespace

TEST(EnvironmentMap, RowsAreBottomFirstAndTheCentreLooksDownMinusZ)
{
    const int w = 8, h = 4;
    std::vector<float> rgb = constant_map(w, h, 0.f);
    // Last row in memory = top of the picture = the zenith.
    for (int x = 0; x < w; ++x)
        rgb[(size_t(h - 1) * w + x) * 3 + 0] = 5.f;
    // A green texel in the middle column of a middle row (row 2 from the top).
    rgb[(size_t(1) * w + w / 2) * 3 + 1] = 7.f;
    tvkEnvironment_map env(rgb.data(), w, h);
    EXPECT_FLOAT_EQ(env.lookup({0, 1, 0}).x, 5.f);
    EXPECT_FLOAT_EQ(env.lookup({0, -1, 0}).x, 0.f);
    // At the texel's centre (s = 4.5 / 8, t = 2.5 / 4) the filter returns the texel itself.
    EXPECT_NEAR(env.lookup(direction_at(4.5 / w, 2.5 / h)).y, 7.f, 1e-4f);
    EXPECT_FLOAT_EQ(env.lookup(direction_at(0.5 / w, 2.5 / h)).y, 0.f);
    // s = 4.5 / 8 lies just right of straight ahead (-Z), below the horizon.
    const tvkVector ahead = direction_at(4.5 / w, 2.5 / h);
    EXPECT_GT(ahead.x, 0.0);
    EXPECT_LT(ahead.y, 0.0);
    EXPECT_LT(ahead.z, 0.0);
}

TEST(EnvironmentMap, OrientationAndBrightnessApply)
{
    const int w = 16, h = 8;
    std::vector<float> rgb = constant_map(w, h, 0.f);
    rgb[(size_t(4) * w + w / 2) * 3 + 2] = 3.f; // just above the horizon at -Z
    tvkEnvironment_map env(rgb.data(), w, h);
    tvkMatrix turn;
    turn.rotate_deg(0, 90, 0);
    env.set_orientation(turn);
    env.set_brightness(2.f);
    const tvkVector ahead = direction_at((w / 2 + 0.5) / w, 3.5 / h);
    EXPECT_NEAR(env.lookup(turn.transform_dir(ahead)).z, 6.f, 1e-4f);
    EXPECT_FLOAT_EQ(env.lookup(ahead).z, 0.f);
}

TEST(EnvironmentMap, SamplesAgreeWithPdfAndFindTheBrightTexel)
{
    const int w = 32, h = 16;
    std::vector<float> rgb = constant_map(w, h, 0.01f);
    for (int c = 0; c < 3; ++c)
        rgb[(size_t(10) * w + 5) * 3 + c] = 1000.f;
    tvkEnvironment_map env(rgb.data(), w, h);
    tvkRandom r;
    int bright = 0;
    for (int i = 0; i < 2000; ++i) {
        tvkVector dir;
        tvkVectorf radiance;
        float pdf;
        ASSERT_TRUE(env.sample(r.next_uniform(), r.next_uniform(), dir, radiance, pdf));
        EXPECT_NEAR(env.pdf(dir), pdf, 1e-3f * pdf);
        // Directions map to the map and back in single precision: equal up to a few float
        // roundings of the position (1e-5 of a texel) on a slope of 1000 per texel.
        EXPECT_NEAR(env.lookup(dir).x, radiance.x, 1e-2f);
        bright += radiance.x > 1.f ? 1 : 0; // the bright texel or the filter's spread of it
    }
    EXPECT_GT(bright, 1500);
}

TEST(EnvironmentMap, PdfIntegratesToOneAndImportanceSamplingIsUnbiased)
{
    const int w = 24, h = 12;
    std::vector<float> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(y) * w + x) * 3 + c] = 0.1f + float((x * 7 + y * 3) % 11);
    tvkEnvironment_map env(rgb.data(), w, h);
    tvkRandom r;
    const int n = 200000;
    double pdf_integral = 0, uniform_estimate = 0, importance_estimate = 0;
    for (int i = 0; i < n; ++i) {
        const tvkVector d = uniform_sphere(r);
        pdf_integral += env.pdf(d) * 4 * std::numbers::pi;
        uniform_estimate += env.lookup(d).y * 4 * std::numbers::pi;
        tvkVector s;
        tvkVectorf radiance;
        float pdf;
        ASSERT_TRUE(env.sample(r.next_uniform(), r.next_uniform(), s, radiance, pdf));
        importance_estimate += radiance.y / pdf;
    }
    EXPECT_NEAR(pdf_integral / n, 1.0, 0.02);
    EXPECT_NEAR(importance_estimate / n, uniform_estimate / n, 0.02 * uniform_estimate / n);
    EXPECT_NEAR(env.average_luminance() * 4 * std::numbers::pi, uniform_estimate / n,
                0.03 * uniform_estimate / n);
}

TEST(EnvironmentMap, BlackOrBrokenMapsNeverSample)
{
    std::vector<float> rgb = constant_map(4, 2, 0.f);
    rgb[0] = NAN;
    rgb[3] = -4.f;
    tvkEnvironment_map env(rgb.data(), 4, 2);
    tvkVector d;
    tvkVectorf radiance;
    float pdf;
    EXPECT_FALSE(env.sample(0.3f, 0.3f, d, radiance, pdf));
    EXPECT_EQ(env.pdf({0, 1, 0}), 0.f);
    EXPECT_EQ(env.lookup({1, 0, 0}).x, 0.f);
    tvkEnvironment_map none(nullptr, 0, 0);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.sample(0.1f, 0.1f, d, radiance, pdf));
}

// Texel value (x, row from the top) of a w × h map stored bottom row first.
float& texel(std::vector<float>& rgb, int w, int h, int x, int row_from_top, int c)
{
    return rgb[(size_t(h - 1 - row_from_top) * size_t(w) + size_t(x)) * 3 + size_t(c)];
}

TEST(EnvironmentMap, ASweepAcrossOneBrightTexelIsAContinuousTent)
{
    const int w = 4, h = 2;
    std::vector<float> rgb = constant_map(w, h, 0.f);
    texel(rgb, w, h, 1, 0, 0) = 8.f; // centre at s = 1.5 / 4, t = 0.25
    tvkEnvironment_map env(rgb.data(), w, h);
    // Along the row's centre line the filter is the linear tent of half-width one texel.
    float previous = -1.f;
    int equal_neighbours = 0;
    for (int i = 0; i <= 200; ++i) {
        const double s = i / 200.0 * 0.999;
        const double distance = std::fabs(s - 1.5 / w) * w;
        const float expected = float(8.0 * std::max(0.0, 1.0 - distance));
        const float got = env.lookup(direction_at(s, 0.25)).x;
        EXPECT_NEAR(got, expected, 2e-3f) << "s = " << s;
        if (expected > 0.f && got == previous)
            ++equal_neighbours;
        previous = got;
    }
    EXPECT_EQ(equal_neighbours, 0);
    // Down the column through the texel centre: a tent in t, reaching the other row's centre at zero.
    for (double t : {0.25, 0.375, 0.5, 0.7}) {
        const float expected = float(8.0 * std::max(0.0, 1.0 - std::fabs(t - 0.25) * h));
        EXPECT_NEAR(env.lookup(direction_at(1.5 / w, t)).x, expected, 2e-3f) << "t = " << t;
    }
}

TEST(EnvironmentMap, TheSeamAndThePolesShowNoLine)
{
    const int w = 6, h = 3;
    std::vector<float> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = float((i * 37) % 13) + 0.5f;
    tvkEnvironment_map env(rgb.data(), w, h);
    for (double t : {0.1, 0.5, 0.93}) {
        // Both sides of s = 0/1 meet.
        const float left = env.lookup(direction_at(1 - 1e-6, t)).x;
        const float right = env.lookup(direction_at(1e-6, t)).x;
        EXPECT_NEAR(left, right, 1e-3f) << "t = " << t;
    }
    // On the first row's centre line the seam value is the mean of columns 0 and w - 1.
    const float seam = env.lookup(direction_at(1e-6, 0.5 / h)).y;
    EXPECT_NEAR(seam, 0.5f * (texel(rgb, w, h, 0, 0, 1) + texel(rgb, w, h, w - 1, 0, 1)), 1e-3f);

    // Crossing the zenith along a great circle: s on one side, s + 1/2 on the other side.
    for (double s : {0.05, 0.3, 0.41}) {
        const float before = env.lookup(direction_at(s, 1e-4)).z;
        const float after = env.lookup(direction_at(s + 0.5, 1e-4)).z;
        EXPECT_NEAR(before, after, 0.01f) << "s = " << s;
        // At the pole itself: half this side's row, half the far side's, each linear along s.
        auto row0 = [&](double u) {
            const double px = u * w - 0.5, x0 = std::floor(px), f = px - x0;
            const int a = (int(x0) % w + w) % w, b = (a + 1) % w;
            return (1 - f) * texel(rgb, w, h, a, 0, 2) + f * texel(rgb, w, h, b, 0, 2);
        };
        EXPECT_NEAR(before, 0.5 * (row0(s) + row0(s + 0.5)), 0.01) << "s = " << s;
    }
    // Same at the nadir with the last row.
    const float south_a = env.lookup(direction_at(0.2, 1 - 1e-4)).x;
    const float south_b = env.lookup(direction_at(0.7, 1 - 1e-4)).x;
    EXPECT_NEAR(south_a, south_b, 0.01f);
}

// A single bright texel among black ones: the filtered light spreads into the black neighbours,
// and sampling must still reach them. The sphere integral of the filtered radiance, by a fine
// midpoint rule over (s, t), must match the importance-sampled estimate.
TEST(EnvironmentMap, SamplingASparseMapStaysUnbiased)
{
    struct Case {
        int x, row;
        const char* where;
    };
    const int w = 16, h = 8;
    for (const Case& c : {Case{5, 3, "inside"}, Case{0, 4, "on the seam"}, Case{9, 0, "at the zenith"},
                          Case{2, h - 1, "at the nadir"}}) {
        std::vector<float> rgb = constant_map(w, h, 0.f);
        for (int k = 0; k < 3; ++k)
            texel(rgb, w, h, c.x, c.row, k) = 50.f;
        tvkEnvironment_map env(rgb.data(), w, h);

        const int ns = 800, nt = 400;
        double quadrature = 0.0;
        for (int j = 0; j < nt; ++j)
            for (int i = 0; i < ns; ++i) {
                const double s = (i + 0.5) / ns, t = (j + 0.5) / nt;
                quadrature += env.lookup(direction_at(s, t)).x * std::sin(std::numbers::pi * t);
            }
        quadrature *= 2.0 * std::numbers::pi * std::numbers::pi / (double(ns) * nt);

        tvkRandom r;
        const int n = 200000;
        double estimate = 0.0, pdf_integral = 0.0;
        for (int i = 0; i < n; ++i) {
            tvkVector d;
            tvkVectorf radiance;
            float pdf;
            ASSERT_TRUE(env.sample(r.next_uniform(), r.next_uniform(), d, radiance, pdf));
            ASSERT_GT(pdf, 0.f);
            estimate += radiance.x / pdf;
            pdf_integral += env.pdf(uniform_sphere(r)) * 4 * std::numbers::pi;
        }
        EXPECT_NEAR(estimate / n, quadrature, 0.01 * quadrature) << c.where;
        EXPECT_NEAR(pdf_integral / n, 1.0, 0.05) << c.where;
        EXPECT_NEAR(env.average_luminance() * 4 * std::numbers::pi, quadrature, 0.02 * quadrature) << c.where;
    }
}

// Paired light samples draw from the brightness above the map's mean: their pdf integrates to
// one, agrees with what the draw reports, is zero on the even sky far from the bright patch and
// higher than the plain pdf on the patch; a map with next to nothing above its mean (uniform)
// keeps the plain distribution.
TEST(EnvironmentMap, PairedSamplesDrawFromTheBrightnessAboveTheMean)
{
    const int w = 32, h = 16;
    std::vector<float> rgb = constant_map(w, h, 0.2f);
    for (int row = 4; row < 6; ++row)
        for (int x = 10; x < 12; ++x)
            for (int k = 0; k < 3; ++k)
                texel(rgb, w, h, x, row, k) = 100.f;
    tvkEnvironment_map env(rgb.data(), w, h);
    tvkRandom r;
    const int n = 200000;
    double pdf_integral = 0.0;
    for (int i = 0; i < n; ++i) {
        tvkVector d;
        float pdf;
        tvkEnvironment_map::Sample_point point;
        ASSERT_TRUE(env.sample_direction(r.next_uniform(), r.next_uniform(), d, pdf, point, true));
        // The direction maps back into the drawn cell, save for a point within float roundings
        // of the cell's edge (about one draw in a million), which may land across it.
        const auto on_edge = [](double x) { return std::fabs(x - std::round(x)) < 1e-4; };
        if (!on_edge(point.s * w) && !on_edge(point.t * h)) {
            ASSERT_NEAR(env.pdf(d, true), pdf, 1e-3f * pdf);
            float looked_up;
            env.lookup(d, looked_up, true);
            ASSERT_NEAR(looked_up, pdf, 1e-3f * pdf);
        }
        pdf_integral += env.pdf(uniform_sphere(r), true) * 4 * std::numbers::pi;
    }
    EXPECT_NEAR(pdf_integral / n, 1.0, 0.03);
    // Texel centres: (s, t) = ((x + 0.5) / w, (row + 0.5) / h), rows counted from the top.
    const tvkVector patch = direction_at(11.0 / w, 5.0 / h), even_sky = direction_at(26.5 / w, 12.5 / h);
    EXPECT_EQ(env.pdf(even_sky, true), 0.f);
    EXPECT_GT(env.pdf(even_sky, false), 0.f);
    EXPECT_GT(env.pdf(patch, true), env.pdf(patch, false));

    std::vector<float> flat = constant_map(w, h, 0.7f);
    tvkEnvironment_map uniform(flat.data(), w, h);
    for (const tvkVector& d : {patch, even_sky, tvkVector(0, 1, 0)})
        EXPECT_EQ(uniform.pdf(d, true), uniform.pdf(d, false));
}

// The irradiance from the picture's harmonics: exact for a sky linear in the direction,
// L = 1 + 0.5 y, where a plane facing n receives pi + (2 pi / 3) 0.5 n.y; turned with the
// picture and scaled by its brightness.
TEST(EnvironmentMap, IrradianceOfALinearSkyIsExact)
{
    const int w = 64, h = 32;
    std::vector<float> rgb(size_t(w) * h * 3);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const double t = (row + 0.5) / h; // from the top
            for (int k = 0; k < 3; ++k)
                texel(rgb, w, h, x, row, k) = float(1.0 + 0.5 * std::cos(std::numbers::pi * t));
        }
    tvkEnvironment_map env(rgb.data(), w, h);
    const tvkVector normals[] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, tvkVector(0.3, 0.8, -0.5).normalized()};
    for (const tvkVector& n : normals)
        EXPECT_NEAR(env.irradiance(n), std::numbers::pi + std::numbers::pi / 3.0 * n.y,
                    0.01 * std::numbers::pi)
            << n.x << " " << n.y << " " << n.z;
    tvkMatrix upside_down;
    upside_down.rotate_deg(180, 0, 0);
    env.set_orientation(upside_down);
    env.set_brightness(2.f);
    EXPECT_NEAR(env.irradiance({0, 1, 0}), 2.0 * (std::numbers::pi - std::numbers::pi / 3.0),
                0.02 * std::numbers::pi);
}

// The density sample_direction draws with is the one pdf() reports, cell by cell: directions
// are counted in an equal-area grid about the world's z axis (not lined up with the map's
// texels or poles), and each cell's count is compared with the pdf integrated over the cell
// by a fine midpoint rule. The map has a hot patch, a black band, a gradient and bright texels
// on the seam and at a pole; plain and paired draws, at the identity and turned.
TEST(EnvironmentMap, SampledDirectionsFollowThePdfCellByCell)
{
    const int w = 24, h = 12;
    std::vector<float> rgb(size_t(w) * h * 3);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                texel(rgb, w, h, x, row, c) = row == 7 ? 0.f : 0.2f + 0.05f * float(x + row);
    for (int c = 0; c < 3; ++c) {
        texel(rgb, w, h, 5, 3, c) = 60.f;  // hot patch
        texel(rgb, w, h, 0, 5, c) = 20.f;  // on the seam
        texel(rgb, w, h, 17, 0, c) = 30.f; // at the zenith
    }
    tvkMatrix turned;
    turned.rotate_deg(25, 70, -10);
    struct Case {
        bool paired, turn;
    };
    const int bands = 12, sectors = 24, n = 400000;
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
        tvkEnvironment_map env(rgb.data(), w, h);
        if (c.turn)
            env.set_orientation(turned);
        // Cell of a direction: bands equal in z, sectors equal in the angle about z.
        const auto cell_of = [&](const tvkVector& d) {
            const double z = d.z / d.length();
            const int band = std::clamp(int((1.0 - z) * 0.5 * bands), 0, bands - 1);
            double angle = std::atan2(d.y, d.x) / (2 * std::numbers::pi);
            angle -= std::floor(angle);
            return band * sectors + std::clamp(int(angle * sectors), 0, sectors - 1);
        };
        std::vector<double> counts(size_t(bands * sectors), 0.0), expected(counts.size(), 0.0);
        tvkRandom r;
        for (int i = 0; i < n; ++i) {
            tvkVector d;
            float pdf;
            tvkEnvironment_map::Sample_point point;
            ASSERT_TRUE(env.sample_direction(r.next_uniform(), r.next_uniform(), d, pdf, point, c.paired));
            counts[size_t(cell_of(d))] += 1.0;
        }
        // Each cell's area is 4 pi / cells; midpoints of a 24 x 24 grid in (z, angle) inside it.
        const int fine = 24;
        const double cell_area = 4 * std::numbers::pi / (bands * sectors);
        for (int band = 0; band < bands; ++band)
            for (int sector = 0; sector < sectors; ++sector) {
                double sum = 0.0;
                for (int i = 0; i < fine; ++i)
                    for (int j = 0; j < fine; ++j) {
                        const double z = 1.0 - 2.0 * (band + (i + 0.5) / fine) / bands;
                        const double angle = 2 * std::numbers::pi * (sector + (j + 0.5) / fine) / sectors;
                        const double radius = std::sqrt(std::max(0.0, 1.0 - z * z));
                        sum += env.pdf({radius * std::cos(angle), radius * std::sin(angle), z}, c.paired);
                    }
                expected[size_t(band * sectors + sector)] = n * sum / (fine * fine) * cell_area;
            }
        double total = 0.0, chi2 = 0.0;
        int used = 0;
        for (size_t k = 0; k < counts.size(); ++k) {
            total += expected[k];
            if (expected[k] < 20.0)
                continue;
            // Five standard deviations, and 2 % for the midpoint rule across texel edges.
            EXPECT_NEAR(counts[k], expected[k], 5 * std::sqrt(expected[k]) + 0.02 * expected[k])
                << "cell " << k << (c.paired ? " paired" : " plain") << (c.turn ? " turned" : "");
            chi2 += (counts[k] - expected[k]) * (counts[k] - expected[k]) / expected[k];
            ++used;
        }
        EXPECT_NEAR(total, n, 0.01 * n);
        // A pdf off by a factor anywhere would push this far past its mean (the cell count).
        EXPECT_LT(chi2, 2.0 * used) << (c.paired ? "paired" : "plain") << (c.turn ? " turned" : "");
    }
}

// A map of one colour (a uniform sky) draws the sphere evenly in closed form, whatever its
// orientation: every draw and every pdf asked is 1 / (4 pi), equal-area cells (bands equal in z,
// sectors equal in angle) get equal shares, and every direction answers the colour.
TEST(EnvironmentMap, AUniformMapDrawsTheSphereEvenly)
{
    const int w = 16, h = 8;
    const std::vector<float> rgb(size_t(w) * h * 3, 0.75f);
    tvkEnvironment_map env(rgb.data(), w, h);
    tvkMatrix turned;
    turned.rotate_deg(25, 70, -10);
    env.set_orientation(turned);
    env.set_brightness(2.f);
    const float even = float(1.0 / (4.0 * std::numbers::pi));
    const int bands = 8, sectors = 16, n = 256000;
    std::vector<double> counts(size_t(bands * sectors), 0.0);
    tvkRandom r;
    for (int i = 0; i < n; ++i) {
        tvkVector d;
        tvkVectorf radiance;
        float pdf;
        ASSERT_TRUE(env.sample(r.next_uniform(), r.next_uniform(), d, radiance, pdf));
        ASSERT_NEAR(d.length(), 1.0, 1e-6);
        ASSERT_EQ(pdf, even);
        ASSERT_EQ(radiance.y, 1.5f);
        const int band = std::clamp(int((1.0 - d.z) * 0.5 * bands), 0, bands - 1);
        double angle = std::atan2(d.y, d.x) / (2 * std::numbers::pi);
        angle -= std::floor(angle);
        counts[size_t(band * sectors + std::clamp(int(angle * sectors), 0, sectors - 1))] += 1.0;
        const tvkVector other = uniform_sphere(r);
        ASSERT_EQ(env.pdf(other), even);
        float looked_up_pdf = 0.f, second_pdf = 0.f;
        ASSERT_EQ(env.lookup(other, looked_up_pdf, d, second_pdf, true).y, 1.5f);
        ASSERT_EQ(looked_up_pdf, even);
        ASSERT_EQ(second_pdf, even);
    }
    const double expected = double(n) / double(counts.size());
    double chi2 = 0.0;
    for (double c : counts)
        chi2 += (c - expected) * (c - expected) / expected;
    EXPECT_LT(chi2, 1.5 * double(counts.size())) << "even shares";
}

// A lookup with a second direction's pdf (an escape and its mirror image) gives what the two
// separate calls give, bit for bit: plain and paired, turned and not, poles and zeros included.
TEST(EnvironmentMap, ALookupWithASecondPdfEqualsTheSeparateCalls)
{
    const int w = 32, h = 16;
    std::vector<float> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = float((i * 29) % 17) * 0.1f;
    for (int k = 0; k < 3; ++k)
        texel(rgb, w, h, 7, 5, k) = 400.f;
    tvkMatrix turned;
    turned.rotate_deg(10, -35, 60);
    tvkRandom r;
    for (const bool turn : {false, true}) {
        tvkEnvironment_map env(rgb.data(), w, h);
        if (turn)
            env.set_orientation(turned);
        std::vector<tvkVector> directions = {{0, 1, 0}, {0, -1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, -1}};
        for (int i = 0; i < 2000; ++i)
            directions.push_back(uniform_sphere(r));
        for (size_t i = 0; i < directions.size(); ++i)
            for (const bool paired : {false, true}) {
                const tvkVector& a = directions[i];
                const tvkVector& b = directions[(i * 7 + 3) % directions.size()];
                float pdf_a, pdf_b, separate_a;
                const tvkVectorf both = env.lookup(a, pdf_a, b, pdf_b, paired);
                const tvkVectorf alone = env.lookup(a, separate_a, paired);
                ASSERT_EQ(both.x, alone.x);
                ASSERT_EQ(both.y, alone.y);
                ASSERT_EQ(both.z, alone.z);
                ASSERT_EQ(pdf_a, separate_a);
                ASSERT_EQ(pdf_b, env.pdf(b, paired));
            }
    }
}

// Maps of one texel, one row or column, and odd sizes: the tables of one bin and the filter's
// wrap at the seam still give a pdf that integrates to one, plain and paired, that agrees with
// the draws, and an importance estimate of the map's mean radiance against uniform directions.
TEST(EnvironmentMap, TinyAndOddSizedMapsSampleConsistently)
{
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{1, 1}, Size{1, 3}, Size{3, 1}, Size{5, 3}, Size{7, 5}}) {
        const int w = size.w, h = size.h;
        std::vector<float> rgb(size_t(w) * size_t(h) * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] =
                        0.2f + float((x * 5 + y * 3) % 7);
        tvkEnvironment_map env(rgb.data(), w, h);
        tvkRandom r;
        r.seed(uint64_t(w * 16 + h));
        const int n = 100000;
        double pdf_integral[2] = {0, 0}, importance = 0, uniform = 0;
        for (int i = 0; i < n; ++i) {
            const tvkVector d = uniform_sphere(r);
            uniform += env.lookup(d).y * 4 * std::numbers::pi;
            for (const bool paired : {false, true}) {
                pdf_integral[paired] += env.pdf(d, paired) * 4 * std::numbers::pi;
                tvkVector s;
                float pdf;
                tvkEnvironment_map::Sample_point point;
                ASSERT_TRUE(env.sample_direction(r.next_uniform(), r.next_uniform(), s, pdf, point, paired))
                    << w << " x " << h;
                const auto on_edge = [](double x) { return std::fabs(x - std::round(x)) < 1e-4; };
                if (!on_edge(point.s * w) && !on_edge(point.t * h)) {
                    ASSERT_NEAR(env.pdf(s, paired), pdf, 1e-3f * pdf)
                        << w << " x " << h << " paired " << paired;
                }
                // Paired draws leave out the mean's share, which the caller adds by scattering;
                // the plain draws alone estimate the whole map.
                if (!paired)
                    importance += env.lookup(s).y / pdf;
            }
        }
        for (const bool paired : {false, true})
            EXPECT_NEAR(pdf_integral[paired] / n, 1.0, 0.03) << w << " x " << h << " paired " << paired;
        EXPECT_NEAR(importance / n, uniform / n, 0.03 * uniform / n) << w << " x " << h;
    }
}

// A map built for lookups alone (a camera shader's view) answers every lookup and the mean as
// the sampling map of the same picture does, bit for bit, and never samples.
TEST(EnvironmentMap, ALookupOnlyMapLooksUpAsTheSamplingMap)
{
    const int w = 24, h = 12;
    std::vector<float> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = float((i * 31) % 19) * 0.07f;
    tvkMatrix turned;
    turned.rotate_deg(-20, 45, 5);
    tvkEnvironment_map sampling(rgb.data(), w, h);
    tvkEnvironment_map lookups(rgb.data(), w, h, tvkEnvironment_map::LOOKUPS_ONLY);
    sampling.set_orientation(turned);
    lookups.set_orientation(turned);
    ASSERT_GT(sampling.average_luminance(), 0.f);
    EXPECT_EQ(lookups.average_luminance(), sampling.average_luminance());
    tvkRandom r;
    for (int i = 0; i < 2000; ++i) {
        const tvkVector d = uniform_sphere(r);
        const tvkVectorf a = sampling.lookup(d), b = lookups.lookup(d);
        ASSERT_EQ(a.x, b.x);
        ASSERT_EQ(a.y, b.y);
        ASSERT_EQ(a.z, b.z);
    }
    const tvkVector up = turned.transform_dir(tvkVector(0, 1, 0));
    const tvkVector mean_a = sampling.irradiance_direction(up), mean_b = lookups.irradiance_direction(up);
    EXPECT_EQ(mean_a.x, mean_b.x);
    EXPECT_EQ(mean_a.y, mean_b.y);
    EXPECT_EQ(mean_a.z, mean_b.z);
    tvkVector dir;
    tvkVectorf radiance;
    float pdf = 1.f;
    EXPECT_FALSE(lookups.sample(0.3f, 0.6f, dir, radiance, pdf));
    EXPECT_EQ(lookups.pdf({0, 1, 0}), 0.f);
}

// A map of one colour answers that colour exactly everywhere (lookups, lookups with pdfs, drawn
// points); one texel apart from the rest makes it an ordinary map again, filtered near that
// texel.
TEST(EnvironmentMap, AUniformMapAnswersItsColourExactly)
{
    const int w = 16, h = 8;
    std::vector<float> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 0.3f;
        rgb[i + 1] = 0.7f;
        rgb[i + 2] = 1.1f;
    }
    tvkEnvironment_map uniform(rgb.data(), w, h);
    uniform.set_brightness(1.5f);
    const tvkVectorf expected{0.3f * 1.5f, 0.7f * 1.5f, 1.1f * 1.5f};
    tvkRandom r;
    for (int i = 0; i < 2000; ++i) {
        const tvkVector d = uniform_sphere(r), e = uniform_sphere(r);
        float pdf, other_pdf;
        for (const tvkVectorf& c :
             {uniform.lookup(d), uniform.lookup(d, pdf), uniform.lookup(d, pdf, e, other_pdf)}) {
            ASSERT_EQ(c.x, expected.x);
            ASSERT_EQ(c.y, expected.y);
            ASSERT_EQ(c.z, expected.z);
        }
        tvkVector dir;
        tvkVectorf drawn;
        ASSERT_TRUE(uniform.sample(float(r.next_uniform()), float(r.next_uniform()), dir, drawn, pdf));
        ASSERT_EQ(drawn.x, expected.x);
    }
    texel(rgb, w, h, 5, 3, 1) = 0.9f;
    tvkEnvironment_map ordinary(rgb.data(), w, h);
    const tvkVectorf centre = ordinary.lookup(direction_at(5.5 / w, 3.5 / h));
    const tvkVectorf between = ordinary.lookup(direction_at(6.0 / w, 3.5 / h));
    EXPECT_NEAR(centre.y, 0.9f, 1e-5f);
    EXPECT_NEAR(between.y, 0.8f, 1e-5f); // halfway to the next texel's 0.7
    EXPECT_NEAR(between.x, 0.3f, 1e-6f);
}
