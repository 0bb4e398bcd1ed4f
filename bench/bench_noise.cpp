// Noise at equal samples: mean squared error of the engine's image at 16, 64 and 256 samples
// per pixel against a 4096-sample render of the same engine, with the scrambled low-discrepancy
// points and with independent random numbers, in one run. Three scenes:
//  - "sky": the 75 000-triangle sphere on a ground under a uniform sky, Lambert 0.5;
//  - "sun": the same under an HDR sky with a sun-like hot spot, plus three point lights;
//  - "product": a product shot: polished chrome, rough gold, clear glass and a glossy red
//    plastic on a grey floor under a studio HDR (soft boxes and a small hot light), a small
//    bright panel light and a point light.
// --reference-file keeps the reference image (read when the file exists, else rendered and
// written), so builds can be compared against one reference. The share of the error held by
// the worst 1 % of pixels tells fireflies from ordinary noise.
//
//   bench_noise [--threads N] [--size WxH] [--reference SPP] [--scene sky|sun|product|all]
//               [--reference-file FILE] [--spp N] [--save PREFIX] [--runs R]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_scenes.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_render_thread.h"

namespace
{

struct Options {
    int threads = 4;
    int width = 320, height = 240;
    int reference = 4096;
    const char* scene = "both"; // "sky", "sun", "product", "both" (sky and sun) or "all"
    const char* reference_file = nullptr;
    const char* save = nullptr; // writes each low-discrepancy image there (floats, as rendered)
    int spp = 0;                // 0: 16, 64 and 256
    int runs = 1;               // each figure the mean over this many disjoint sets of samples
};

double mse(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) {
            const double d = double(a[i + c]) - double(b[i + c]);
            sum += d * d;
        }
    return sum / double(a.size() / 4 * 3);
}

// Share of the squared error held by the worst 1 % of pixels.
double worst_share(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<double> errors;
    double total = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        double e = 0;
        for (size_t c = 0; c < 3; ++c)
            e += (double(a[i + c]) - double(b[i + c])) * (double(a[i + c]) - double(b[i + c]));
        errors.push_back(e);
        total += e;
    }
    const size_t worst = std::max<size_t>(1, errors.size() / 100);
    std::nth_element(errors.begin(), errors.begin() + std::ptrdiff_t(worst), errors.end(),
                     std::greater<double>());
    double sum = 0;
    for (size_t i = 0; i < worst; ++i)
        sum += errors[i];
    return total > 0 ? sum / total : 0;
}

// An HDR sky: bright toward the zenith, a dark lower half and a sun disc of about half a
// degree radius, 40 degrees above the horizon.
std::shared_ptr<tvkEnvironment_map> sun_sky()
{
    const int w = 1024, h = 512;
    std::vector<float> rgb(size_t(w) * h * 3);
    const tvkVector sun = tvkVector(0.5, std::sin(40.0 * bench::kPi / 180.0), -0.6).normalized();
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            // Rows are stored bottom first; the map's t runs from the zenith (top row).
            const double t = 1.0 - (row + 0.5) / h, s = (col + 0.5) / w;
            const double theta = t * bench::kPi, phi = s * 2 * bench::kPi;
            const tvkVector d(std::sin(theta) * std::sin(phi), std::cos(theta),
                              -std::sin(theta) * std::cos(phi));
            float r = 0.05f, g = 0.05f, b = 0.05f;
            if (d.y > 0) {
                r = float(0.3 + 0.3 * d.y);
                g = float(0.4 + 0.4 * d.y);
                b = float(0.6 + 0.6 * d.y);
            }
            if (dot(d, sun) > std::cos(0.5 * bench::kPi / 180.0))
                r = g = b = 20000.f;
            float* p = &rgb[(size_t(row) * w + size_t(col)) * 3];
            p[0] = r, p[1] = g, p[2] = b;
        }
    return std::make_shared<tvkEnvironment_map>(rgb.data(), w, h);
}

// A studio picture: a grey gradient, two large soft boxes and a small hot light, the kind of
// HDR products are shot under (1024 x 512).
std::shared_ptr<tvkEnvironment_map> studio_sky()
{
    const int w = 1024, h = 512;
    std::vector<float> rgb(size_t(w) * h * 3);
    const tvkVector key = tvkVector(-0.6, 0.5, 0.6).normalized(),
                    fill = tvkVector(0.8, 0.3, 0.3).normalized(),
                    spot = tvkVector(0.3, 0.8, -0.5).normalized();
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const double t = 1.0 - (row + 0.5) / h, s = (col + 0.5) / w;
            const double theta = t * bench::kPi, phi = s * 2 * bench::kPi;
            const tvkVector d(std::sin(theta) * std::sin(phi), std::cos(theta),
                              -std::sin(theta) * std::cos(phi));
            float v = float(0.15 + 0.25 * std::max(0.0, d.y));
            if (dot(d, key) > std::cos(12.0 * bench::kPi / 180.0))
                v = 12.f; // soft box, about 0.14 sr
            else if (dot(d, fill) > std::cos(8.0 * bench::kPi / 180.0))
                v = 6.f;
            else if (dot(d, spot) > std::cos(2.0 * bench::kPi / 180.0))
                v = 300.f; // a small hot light, about 0.004 sr
            float* p = &rgb[(size_t(row) * w + size_t(col)) * 3];
            p[0] = p[1] = p[2] = v;
        }
    return std::make_shared<tvkEnvironment_map>(rgb.data(), w, h);
}

// A UV sphere of radius r around c.
tvkRender_mesh sphere(const tvkVector& c, double r, int stacks, int slices)
{
    tvkRender_mesh m;
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j) {
            const double th = bench::kPi * i / stacks, ph = 2 * bench::kPi * j / slices;
            const tvkVector n(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
            const tvkVector p = c + n * r;
            m.vertices.insert(m.vertices.end(), {float(p.x), float(p.y), float(p.z)});
            m.normals.insert(m.normals.end(), {float(n.x), float(n.y), float(n.z)});
        }
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const uint32_t a = uint32_t(i * (slices + 1) + j), b = a + 1, c2 = a + uint32_t(slices + 1),
                           d = c2 + 1;
            m.triangles.insert(m.triangles.end(), {a, b, c2, b, d, c2});
        }
    return m;
}

// An axis-aligned quad at height y facing down (emitters) or up (the floor).
tvkRender_mesh quad(double x0, double x1, double z0, double z1, double y, bool facing_down)
{
    tvkRender_mesh m;
    m.vertices = {float(x0), float(y), float(z0), float(x1), float(y), float(z0),
                  float(x1), float(y), float(z1), float(x0), float(y), float(z1)};
    m.triangles =
        facing_down ? std::vector<uint32_t>{0, 1, 2, 0, 2, 3} : std::vector<uint32_t>{0, 2, 1, 0, 3, 2};
    return m;
}

// Polished chrome, rough gold, clear glass and a glossy red plastic in a row on a grey floor,
// under a studio picture, a small bright panel above and in front of them and a point light.
std::unique_ptr<tvkRender_scene> make_product_scene(const Options& o)
{
    auto scene = std::make_unique<tvkRender_scene>();
    tvkRender_material floor;
    floor.bsdf.diffuse = {0.45f, 0.45f, 0.45f};
    tvkRender_material chrome;
    chrome.bsdf.metal = true;
    chrome.bsdf.specular = {0.9f, 0.9f, 0.92f};
    chrome.bsdf.roughness = 0.1f;
    tvkRender_material gold;
    gold.bsdf.metal = true;
    gold.bsdf.specular = {1.0f, 0.78f, 0.34f};
    gold.bsdf.roughness = 0.35f;
    tvkRender_material glass;
    glass.bsdf.transmission = {1.f, 1.f, 1.f};
    glass.bsdf.ior = 1.5f;
    tvkRender_material plastic;
    plastic.bsdf.diffuse = {0.6f, 0.04f, 0.04f};
    plastic.bsdf.specular = {1.f, 1.f, 1.f};
    plastic.bsdf.roughness = 0.15f;
    tvkRender_material panel;
    panel.emission = {300.f, 280.f, 250.f};
    const std::vector<tvkRender_material> spheres = {chrome, gold, glass, plastic};
    for (size_t i = 0; i < spheres.size(); ++i)
        scene->add_instance(scene->add_mesh(sphere({-1.5 + double(i), 0.45, 0.0}, 0.45, 48, 96)), tvkMatrix(),
                            {scene->add_material(spheres[i])});
    scene->add_instance(scene->add_mesh(quad(-20, 20, -20, 20, 0, false)), tvkMatrix(),
                        {scene->add_material(floor)});
    scene->add_instance(scene->add_mesh(quad(0.6, 0.8, 0.9, 1.1, 2.2, true)), tvkMatrix(),
                        {scene->add_material(panel)});
    scene->set_environment(studio_sky());
    scene->add_point_light({{-2.0, 2.0, 1.5}, {3, 3, 3}});
    scene->set_camera(bench::front_camera(o.width, o.height));
    scene->build();
    return scene;
}

std::unique_ptr<tvkRender_scene> make_scene(bool sun, const Options& o)
{
    auto scene = std::make_unique<tvkRender_scene>();
    tvkRender_material lambert;
    lambert.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
    scene->add_instance(scene->add_mesh(bench::sphere_on_ground(150, 250)), tvkMatrix(),
                        {scene->add_material(lambert)});
    if (sun) {
        scene->set_environment(sun_sky());
        scene->add_point_light({{-2.0, 2.5, 1.5}, {3, 2.5, 2}});
        scene->add_point_light({{2.0, 0.6, 1.0}, {1, 1, 1.5}});
        scene->add_point_light({{0.0, 3.0, -2.0}, {4, 4, 4}});
    } else {
        std::vector<float> sky(16 * 8 * 3, 1.f);
        scene->set_environment(std::make_shared<tvkEnvironment_map>(sky.data(), 16, 8));
    }
    scene->set_camera(bench::front_camera(o.width, o.height));
    scene->build();
    return scene;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<float> render(const tvkRender_scene& scene, const Options& o, int spp, bool low_discrepancy,
                          double* time, uint32_t first_sample = 0)
{
    tvkPath_settings settings;
    settings.low_discrepancy = low_discrepancy;
    settings.first_sample = first_sample;
    tvkPath_tracer tracer(scene, settings);
    std::vector<float> rgba;
    const auto start = std::chrono::steady_clock::now();
    tracer.render(o.width, o.height, spp, o.threads, rgba);
    if (time)
        *time = seconds_since(start);
    return rgba;
}

// The reference image: read from o.reference_file when it holds one of this size, else
// rendered (and written there when a file is named).
std::vector<float> reference_image(const tvkRender_scene& scene, const Options& o, const char* name)
{
    std::vector<float> reference(size_t(o.width) * size_t(o.height) * 4);
    if (o.reference_file) {
        if (FILE* f = std::fopen(o.reference_file, "rb")) {
            const size_t read = std::fread(reference.data(), sizeof(float), reference.size(), f);
            const bool more = std::fgetc(f) != EOF;
            std::fclose(f);
            if (read == reference.size() && !more) {
                std::printf("%s: reference read from %s\n", name, o.reference_file);
                return reference;
            }
        }
    }
    double reference_time = 0;
    reference = render(scene, o, o.reference, true, &reference_time);
    std::printf("%s: reference %d spp in %.1f s\n", name, o.reference, reference_time);
    if (o.reference_file)
        if (FILE* f = std::fopen(o.reference_file, "wb")) {
            std::fwrite(reference.data(), sizeof(float), reference.size(), f);
            std::fclose(f);
        }
    return reference;
}

void run(const char* name, const tvkRender_scene& scene, const Options& o)
{
    const std::vector<float> reference = reference_image(scene, o, name);
    std::printf("  spp   low-discrepancy MSE (worst 1 %%)   random MSE (worst 1 %%)   ratio   time (low-d / "
                "random)\n");
    const std::vector<int> counts = o.spp > 0 ? std::vector<int>{o.spp} : std::vector<int>{16, 64, 256};
    for (int spp : counts) {
        double t_low = 0, t_random = 0, low = 0, random = 0;
        std::vector<float> low_image, random_image;
        for (int run = 0; run < o.runs; ++run) {
            // Runs after the first take samples past the reference's, so they share none with it.
            const uint32_t first = run == 0 ? 0u : (1u << 20) + uint32_t(run * spp);
            double t1 = 0, t2 = 0;
            low_image = render(scene, o, spp, true, &t1, first);
            random_image = render(scene, o, spp, false, &t2, first);
            low += mse(low_image, reference) / o.runs;
            random += mse(random_image, reference) / o.runs;
            t_low += t1 / o.runs;
            t_random += t2 / o.runs;
        }
        if (o.save)
            if (FILE* f = std::fopen((std::string(o.save) + std::to_string(spp) + ".raw").c_str(), "wb")) {
                std::fwrite(low_image.data(), sizeof(float), low_image.size(), f);
                std::fclose(f);
            }
        std::printf("  %4d  %12.3e (%4.1f %%)  %12.3e (%4.1f %%)  %6.3f   %.2f s / %.2f s\n", spp, low,
                    100 * worst_share(low_image, reference), random,
                    100 * worst_share(random_image, reference), low / random, t_low, t_random);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--threads") == 0)
            o.threads = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--size") == 0)
            std::sscanf(argv[i + 1], "%dx%d", &o.width, &o.height);
        else if (std::strcmp(argv[i], "--reference") == 0)
            o.reference = std::max(16, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--scene") == 0)
            o.scene = argv[i + 1];
        else if (std::strcmp(argv[i], "--reference-file") == 0)
            o.reference_file = argv[i + 1];
        else if (std::strcmp(argv[i], "--runs") == 0)
            o.runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--save") == 0)
            o.save = argv[i + 1];
        else if (std::strcmp(argv[i], "--spp") == 0)
            o.spp = std::max(1, std::atoi(argv[i + 1]));
    }
    tvk_render_thread_setup();
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("%d x %d, %d threads, default path settings (depth 6, roulette from 3), box filter\n",
                o.width, o.height, o.threads);
    const std::string which = o.scene;
    const bool all = which == "all", both = which == "both";
    if (all || both || which == "sky")
        run("sky (75 000 triangles, uniform sky)", *make_scene(false, o), o);
    if (all || both || which == "sun")
        run("sun (HDR sky with a sun, three point lights)", *make_scene(true, o), o);
    if (all || which == "product")
        run("product (chrome, gold, glass, plastic; sun sky, panel and point light)", *make_product_scene(o),
            o);
    return 0;
}
