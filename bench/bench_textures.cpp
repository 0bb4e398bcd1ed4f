// Texture benchmark: paths per second of the engine's path tracer on the benchmark scene with
// plain Lambert materials, against the same scene with an image map on the ground, and a
// normal map and a procedural colour on the sphere. 800 x 600, depth 4, one thread, paths per
// second of processor time.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "bench_scenes.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_procedural_texture.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_render_thread.h"
#include "render/tvk_texture_map.h"

namespace
{

constexpr int kWidth = 800, kHeight = 600, kDepth = 4;

// Processor time of the process: on a loaded machine the wall clock mostly measures how
// long the thread waited for a core.
double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A 1024 x 1024 picture of soft checks (float, or 8-bit sRGB as most picture files are), and
// a 256 x 256 normal map of bumps.
std::shared_ptr<tvkTexture_map> ground_picture(bool bytes)
{
    const int n = 1024;
    std::vector<float> rgb(size_t(n) * n * 3);
    std::vector<uint8_t> encoded(rgb.size());
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float v = ((x / 64 + y / 64) % 2) ? 0.7f : 0.3f;
            const float grain = 0.05f * float(((x * 7 + y * 13) % 17)) / 17.f;
            for (int k = 0; k < 3; ++k) {
                rgb[(size_t(y) * n + size_t(x)) * 3 + size_t(k)] = v + grain;
                encoded[(size_t(y) * n + size_t(x)) * 3 + size_t(k)] =
                    uint8_t(255.f * std::pow(v + grain, 1.f / 2.2f));
            }
        }
    auto map = bytes ? std::make_shared<tvkTexture_map>(std::move(encoded), n, n, 3, true)
                     : std::make_shared<tvkTexture_map>(std::move(rgb), n, n);
    map->projection = tvkPROJECT_PLANAR_Y;
    map->scale_u = map->scale_v = 4.f;
    return map;
}

std::shared_ptr<tvkTexture_map> bump_normals()
{
    const int n = 256;
    std::vector<float> rgb(size_t(n) * n * 3);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double a = 2 * bench::kPi * x / 32.0, b = 2 * bench::kPi * y / 32.0;
            const tvkVector d = tvkVector(0.3 * std::cos(a), 0.3 * std::cos(b), 1.0).normalized();
            float* p = &rgb[(size_t(y) * n + size_t(x)) * 3];
            p[0] = float(0.5 + 0.5 * d.x);
            p[1] = float(0.5 + 0.5 * d.y);
            p[2] = float(0.5 + 0.5 * d.z);
        }
    auto map = std::make_shared<tvkTexture_map>(std::move(rgb), n, n);
    map->scale_u = map->scale_v = 0.5f;
    return map;
}

enum Features { kPlain = 0, kImage = 1, kNormals = 2, kProcedural = 4, kAll = 7, kByteImage = 8 };

// FNV-1a of the last render's pixels: optimisations that must not change the image compare it.
uint64_t image_hash(const std::vector<float>& rgba)
{
    uint64_t h = 14695981039346656037ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(rgba.data());
    for (size_t i = 0; i < rgba.size() * sizeof(float); ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

double paths_per_second(int features, uint64_t* hash = nullptr)
{
    tvkRender_scene scene;
    tvkRender_mesh mesh = bench::sphere_on_ground(150, 250);
    const size_t triangles = mesh.triangles.size() / 3;
    mesh.triangle_slots.assign(triangles, 0);
    mesh.triangle_slots[triangles - 1] = mesh.triangle_slots[triangles - 2] = 1; // the ground
    tvkRender_material sphere, ground;
    sphere.bsdf.diffuse = ground.bsdf.diffuse = {0.5f, 0.5f, 0.5f};
    if (features & (kImage | kByteImage))
        ground.colour_texture = scene.add_texture(ground_picture((features & kByteImage) != 0));
    if (features & kProcedural) {
        auto marble = std::make_shared<tvkProcedural_texture>(tvkProcedural_texture::kMarble);
        marble->colour1 = {0.8f, 0.8f, 0.78f};
        marble->colour2 = {0.3f, 0.3f, 0.32f};
        marble->scale = 0.3f;
        marble->parameter1 = 3.f;
        marble->prepare();
        sphere.colour_procedural = scene.add_procedural(marble);
    }
    if (features & kNormals) {
        sphere.bump_texture = scene.add_texture(bump_normals());
        sphere.bump_is_normal_map = true;
    }
    const int sphere_index = scene.add_material(sphere), ground_index = scene.add_material(ground);
    std::vector<float> sky(16 * 8 * 3, 1.f);
    scene.set_environment(std::make_shared<tvkEnvironment_map>(sky.data(), 16, 8));
    scene.set_camera(bench::front_camera(kWidth, kHeight));
    scene.add_instance(scene.add_mesh(std::move(mesh)), tvkMatrix(), {sphere_index, ground_index});
    scene.build();
    tvkPath_settings settings;
    settings.max_depth = kDepth;
    settings.russian_roulette_depth = kDepth;
    tvkPath_tracer tracer(scene, settings);
    std::vector<float> rgba;
    tracer.render(kWidth, kHeight, 1, 1, rgba); // warm-up: first-use tables, caches
    const double start = cpu_seconds();
    tracer.render(kWidth, kHeight, 2, 1, rgba);
    const double seconds = cpu_seconds() - start;
    if (hash)
        *hash = image_hash(rgba);
    return double(kWidth) * kHeight * 2 / seconds;
}

} // namespace

// With a variant's key ("plain", "image", "image8", "normals", "procedural", "all", "all8"):
// that variant alone, once (for instruction counts under callgrind, which do not move with
// the machine's load), and a hash of its image (optimisations must not change it).
int main(int argc, char** argv)
{
    tvk_render_thread_setup();
    if (argc > 1) {
        const struct {
            const char* key;
            int features;
        } keys[] = {{"plain", kPlain},
                    {"image", kImage},
                    {"image8", kByteImage},
                    {"normals", kNormals},
                    {"procedural", kProcedural},
                    {"all", kAll},
                    {"all8", kAll - kImage + kByteImage}};
        for (const auto& k : keys)
            if (std::strcmp(argv[1], k.key) == 0) {
                uint64_t hash = 0;
                const double rate = paths_per_second(k.features, &hash);
                std::printf("%s: %.3f M paths/s, image %016llx\n", k.key, rate * 1e-6,
                            static_cast<unsigned long long>(hash));
                return 0;
            }
        std::fprintf(stderr, "unknown variant %s\n", argv[1]);
        return 1;
    }
    std::printf(
        "800 x 600, depth %d, one thread (processor time), uniform sky; sphere of 75 000 triangles on a "
        "ground\n",
        kDepth);
    const struct {
        const char* name;
        int features;
    } variants[] = {{"image map on the ground", kImage},
                    {"8-bit image map on the ground", kByteImage},
                    {"normal map on the sphere", kNormals},
                    {"procedural (marble) on the sphere", kProcedural},
                    {"all three", kAll},
                    {"all three, 8-bit image", kAll - kImage + kByteImage}};
    for (int run = 0; run < 3; ++run)
        for (const auto& v : variants) {
            const double plain = paths_per_second(kPlain), textured = paths_per_second(v.features);
            std::printf("%-36s plain %.3f M paths/s, textured %.3f M paths/s, ratio %.2f\n", v.name,
                        plain * 1e-6, textured * 1e-6, textured / plain);
        }
    return 0;
}
