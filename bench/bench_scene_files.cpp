// Scene files and previews through the render API: saving a scene of a few million
// triangles (the writer streams the text), reading the saved file back, and one material
// preview at each quality.
//   bench_scene_files [stacks slices]   (default 1000 1000: 2 million triangles)
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render_api/tvkRT_context.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_scene_writer.h"
#include "runtime/tvk_files.h"
#include "scene/tvk_material.h"

namespace
{

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A sphere of 2 * stacks * slices triangles with a camera, in the scene language.
void write_sphere(const std::string& path, int stacks, int slices)
{
    // The stream closes when the function returns, so the whole text is written out before the
    // caller loads the file.
    std::ofstream out(path);
    out << "//---tarvik:tsk:7---\ncamera \"active\" {\n  \"position\" vector 0 1 -5\n  \"direction\" vector "
           "0 0 1\n"
           "  \"up\" vector 0 1 0\n  \"fov\" float 45\n}\nobject \"sphere\" {\n  geometry \"triangles\" {\n"
           "    \"vertices\" point[] {\n";
    const double pi = 3.14159265358979323846;
    char line[96];
    // Both loops include their end value, giving (stacks + 1) * (slices + 1) vertices. The last
    // column repeats the first one's positions, so the triangle indices never have to wrap around
    // the seam.
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j) {
            // th runs from the top pole (y = 2) to the bottom one (y = 0), for a unit sphere
            // centred at height 1.
            const double th = pi * i / stacks, ph = 2 * pi * j / slices;
            std::snprintf(line, sizeof line, "%.5f %.5f %.5f\n", std::sin(th) * std::cos(ph),
                          1.0 + std::cos(th), std::sin(th) * std::sin(ph));
            out << line;
        }
    out << "    }\n    \"triangles\" int[] {\n";
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            // a and b are neighbours on one ring, c and d lie below them on the next. With 1000
            // slices the first cell has a = 0, b = 1, c = 1001, d = 1002, giving triangles 0 1
            // 1001 and 1 1002 1001. At the poles one triangle of each cell has no area, but it
            // still counts in the total.
            const int a = i * (slices + 1) + j, b = a + 1, c = a + slices + 1, d = c + 1;
            std::snprintf(line, sizeof line, "%d %d %d %d %d %d\n", a, b, c, b, d, c);
            out << line;
        }
    out << "    }\n  }\n}\n";
}

// Stops short of setup_scene, so the load figures cover init and loading only. The preview code
// calls setup_scene itself.
bool open(tvkRT_local_api& api, const std::string& scene)
{
    tvkRT_init_parm parm;
    parm.fallback_home = ".";
    return api.init(&parm) == 0 && api.load_scene(scene.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Both numbers are needed: a single argument is ignored and both defaults apply.
    const int stacks = argc > 2 ? std::atoi(argv[1]) : 1000;
    const int slices = argc > 2 ? std::atoi(argv[2]) : 1000;
    // The process id in the name keeps runs going at the same time out of each other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_scene_files_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string source = (folder / "sphere.bip").string(), saved = (folder / "saved.bip").string();
    write_sphere(source, stacks, slices);

    tvkRT_local_api first;
    auto start = Clock::now();
    if (!open(first, source))
        return 1;
    std::printf("triangles %d\nload source       %.2f s\n", 2 * stacks * slices, seconds_since(start));
    start = Clock::now();
    if (!tvkRT_write_scene(*first.context(), first.scene(), saved.c_str()))
        return 1;
    std::printf("save              %.2f s (%.0f MB)\n", seconds_since(start),
                double(std::filesystem::file_size(saved)) / 1e6);
    // A separate API object reads the saved file, so this figure includes init just as the source
    // load does.
    tvkRT_local_api second;
    start = Clock::now();
    if (!open(second, saved))
        return 1;
    std::printf("load saved        %.2f s\n", seconds_since(start));

    tvk_add_path(VISTREL_SAMPLES);
    tvkRT_local_api preview;
    if (!open(preview, VISTREL_TEST_DATA "/box.bip") || preview.setup_scene(true) != 0)
        return 1;
    tvkMaterial* red = tvk_material_find(preview.scene(), "Red Plastic");
    // Four bytes per pixel for the 128 x 128 size passed below; the three qualities reuse the
    // buffer.
    std::vector<unsigned char> rgba(128 * 128 * 4);
    for (int quality = 0; quality < 3; ++quality) {
        preview.begin_material_preview(quality);
        // The clock starts after begin_material_preview and is read before end_material_preview,
        // so only the render is timed. The end call also follows a failed render, keeping the pair
        // matched.
        start = Clock::now();
        const bool rendered = preview.render_material_preview(red, 128, 128, rgba.data());
        const double t = seconds_since(start);
        preview.end_material_preview();
        std::printf("preview quality %d %.3f s%s\n", quality, t, rendered ? "" : " (failed)");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
