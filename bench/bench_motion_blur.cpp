// Motion blur's cost in a final render through the render API: a still of a static ball on a
// floor under a lamp, rendered without motion blur, with the render's motion blur switch on
// while a triangle moves 50 units out of view (nothing under any pixel moves), and with that
// triangle moving through the view. Rounds interleave the three so that the machine's load
// falls on each alike; the table gives each one's median wall and CPU time and its ratio to
// the render without motion blur.
//
//   bench_motion_blur [rounds [width height [samples]]]    (default 7 rounds, 160 x 120, 16 samples)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_messages.h"
#include "defs/tvk_options.h"
#include "VRender_parm.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_opt.h"
#include "scene/tvk_scene.h"

namespace
{

using Clock = std::chrono::steady_clock;

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A plastic ball of radius 1 on a grey floor under a point lamp, seen from the front, and a
// triangle slid 5 units along x in one second, standing at mover_x.
std::string scene_text(double mover_x)
{
    std::string vertices, triangles;
    constexpr int kRings = 48, kSegments = 96;
    for (int i = 0; i <= kRings; ++i)
        for (int j = 0; j <= kSegments; ++j) {
            const double theta = std::numbers::pi * i / kRings, phi = 2 * std::numbers::pi * j / kSegments;
            vertices += std::to_string(std::sin(theta) * std::cos(phi)) + " " +
                        std::to_string(1.0 + std::cos(theta)) + " " +
                        std::to_string(std::sin(theta) * std::sin(phi)) + "  ";
        }
    for (int i = 0; i < kRings; ++i)
        for (int j = 0; j < kSegments; ++j) {
            const int a = i * (kSegments + 1) + j, b = a + kSegments + 1;
            for (int index : {a, b, a + 1, a + 1, b, b + 1})
                triangles += std::to_string(index) + " ";
        }
    const std::string mover = std::to_string(mover_x);
    return "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
           "module \"tvkrtopt.so\" {\n  \"version\" int 83886160\n  \"meter_scale\" float 1\n}\n"
           "image {\n  \"gain\" float 1\n  \"gamma\" float 2.2\n}\noptions {\n  \"trace level\" int 4\n}\n"
           "camera \"active\" {\n  \"position\" vector 0 1.5 -6\n  \"direction\" vector 0 -0.1 1\n"
           "  \"up\" vector 0 1 0\n  \"fov\" float 40\n"
           "  transform 1 0 0 0  0 1 0 0  0 0 1 0  0 1.5 -6 1\n}\n"
           "group \"Scene\" {\n  id 4100\n"
           "  object \"Floor\" {\n    id 4096\n    geometry \"triangles\" {\n"
           "      \"vertices\" point[] { -20 0 -20  -20 0 20  20 0 20  20 0 -20 }\n"
           "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n"
           "    #define material \"Grey\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }\n"
           "      id 1\n    }\n  }\n"
           "  object \"Ball\" {\n    id 4097\n    geometry \"triangles\" {\n      \"vertices\" point[] { " +
           vertices + "}\n      \"triangles\" int[] { " + triangles +
           "}\n    }\n    #define material \"Red Plastic\" {\n      shader \"tvk_plastic\" {\n"
           "        \"diffuse\" color 0.8 0.05 0.05\n        \"specular\" color 1 1 1\n"
           "        \"roughness\" float 0.1\n      }\n      id 2\n    }\n  }\n"
           "  object \"Mover\" {\n    id 4098\n    geometry \"triangles\" {\n"
           "      \"vertices\" point[] { -0.5 0.5 2  0.5 0.5 2  0 1.5 2 }\n"
           "      \"triangles\" int[] { 0 1 2 }\n    }\n"
           "    #define material \"Blue\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.1 0.1 0.8 }\n"
           "      id 3\n    }\n    transform 1 0 0 0  0 1 0 0  0 0 1 0  " +
           mover +
           " 0 0 1\n"
           "    animation \"translation\" \"Slide\" { \"translation\" color 5 0 0 \"duration\" float 1 }\n"
           "  }\n"
           "  light \"Lamp\" {\n    id 4099\n    #define material \"Lamp\" {\n"
           "      shader \"tvk_point_light\" { \"color\" color 1 0.95 0.9 \"power\" float 300 }\n      id 4\n"
           "    }\n    transform 1 0 0 0  0 1 0 0  0 0 1 0  3 6 -4 1\n  }\n}\n";
}

struct Setup {
    const char* name;
    double mover_x;
    bool motion_blur;
};

struct Times {
    std::vector<double> wall, cpu;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// One still of the scene; false when the render failed.
bool render_once(const std::string& scene, const std::string& folder, const Setup& setup, int width,
                 int height, int samples, Times& times)
{
    auto api = std::make_unique<tvkRT_local_api>();
    tvkRT_init_parm init;
    init.fallback_home = ".";
    init.direct_mode = 1;
    if (api->init(&init) != 0 || api->load_scene(scene.c_str()) != 0 || api->setup_scene(true) != 0)
        return false;
    api->options()->motion_blur = setup.motion_blur ? 1 : 0;
    VRender_parm parm;
    parm.width = width;
    parm.height = height;
    parm.samples = samples;
    parm.fps = 25.0f;
    parm.render_folder = folder;
    parm.file_name = "motion.exr";
    parm.output_type = 2;
    parm.no_wait = true;
    const auto start = Clock::now();
    const double cpu_start = cpu_seconds();
    if (!api->render_image(&parm))
        return false;
    times.cpu.push_back(cpu_seconds() - cpu_start);
    times.wall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int width = argc > 3 ? std::max(16, std::atoi(argv[2])) : 160;
    const int height = argc > 3 ? std::max(16, std::atoi(argv[3])) : 120;
    const int samples = argc > 4 ? std::max(1, std::atoi(argv[4])) : 16;
    bench::Quiet_messages quiet;
    tvkMessages* previous = tvk_register_messages_class(&quiet);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_motion_blur_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Out of view: 50 units to the side; in view: the triangle slides 5 units across the ball.
    const Setup setups[] = {{"no motion blur", 50.0, false},
                            {"motion blur, mover out of view", 50.0, true},
                            {"motion blur, mover in view", -2.5, true}};
    std::vector<std::string> scenes;
    for (const Setup& setup : setups) {
        scenes.push_back((folder / (std::to_string(scenes.size()) + ".bip")).string());
        std::ofstream(scenes.back()) << scene_text(setup.mover_x);
    }
    std::vector<Times> times(std::size(setups));
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < std::size(setups); ++i)
            if (!render_once(scenes[i], folder.string(), setups[i], width, height, samples, times[i])) {
                std::fprintf(stderr, "render failed: %s\n", setups[i].name);
                return 1;
            }
    std::filesystem::remove_all(folder);
    tvk_register_messages_class(previous);
    std::printf("%d x %d, %d samples, median of %d interleaved rounds\n\n", width, height, samples, rounds);
    std::printf("| setup | wall (s) | CPU (s) | CPU / no motion blur |\n|---|---|---|---|\n");
    const double base = median(times[0].cpu);
    for (size_t i = 0; i < std::size(setups); ++i)
        std::printf("| %s | %.3f | %.3f | %.2f |\n", setups[i].name, median(times[i].wall),
                    median(times[i].cpu), base > 0.0 ? median(times[i].cpu) / base : 0.0);
    return 0;
}
