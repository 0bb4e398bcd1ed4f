// Final-render benchmark through the render API: efficiency 1 / (t · MSE) of still renders
// in advanced and progressive mode against a converged reference, on the showroom sample and
// on the GI wall scene (a wall lit only by what the floor bounces), and the delay from
// render_image to the first finished tile while the realtime view renders.
//
//   bench_final_render [width height [scene.bip]]    (default 128 x 72, the showroom and the GI wall)
//   bench_final_render --once SPP [width height [scene.bip]]
//   bench_final_render --references DIR [width height [scene.bip]]
//   bench_final_render [--save FILE] --once SPP [width height [scene.bip]]
//   bench_final_render --mse IMAGE.exr REFERENCE.exr
//
// --once renders one advanced image of SPP samples a pixel (the showroom by default) and prints
// its time and the process's CPU time: the application's own path from samples to rays, for
// profilers.
//
// With a scene, only that scene's efficiency is measured, and each advanced render's
// worst pixels are listed (where fireflies sit, and how much of the error they hold).
//
// --references DIR keeps the converged images in DIR ("<scene>-advanced.exr",
// "<scene>-progressive.exr"): read when there, else rendered and written. Two builds measured
// against the same references show a change of what a mode converges to as error, which each
// build's own reference would hide.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "bench_messages.h"
#include "defs/tvk_installer.h"
#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "image/tvk_image_write.h"
#include "output/tvk_output_driver.h"
#include "VRender_parm.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_scene_probe.h"
#include "scene/tvk_scene.h"

namespace
{

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::atomic<bool> g_first_block{false};
Clock::time_point g_first_block_time;

// A window driver that notes when the first finished tile arrives.
class First_block_driver : public tvkOutput_driver
{
  public:
    int32_t animation_mode = 0;
    int32_t animation_end = 0;
    void put_block(tvkImage_block*) override
    {
        if (!g_first_block.exchange(true))
            g_first_block_time = Clock::now();
    }
};

class First_block_installer : public tvkInstaller
{
  public:
    First_block_installer() : tvkInstaller("first_block") {}
    int instance_size() const override { return int(sizeof(First_block_driver)); }
    void* create_instance(void*, void* memory) override
    {
        return memory ? new (memory) First_block_driver : nullptr;
    }
    const tvkInstaller_parameter* parameter_table() const override
    {
        static const tvkInstaller_parameter table[] = {
            {7, "animation_mode", "animation mode"}, {7, "animation_end", "end animation mode"}, {0, "", ""}};
        return table;
    }
    int parameter_offset() const override { return 16; }
};

struct Scene_api {
    std::unique_ptr<tvkRT_local_api> api = std::make_unique<tvkRT_local_api>();
    // direct: as a headless render opens it (no realtime view, one image per start).
    bool open(const std::string& scene, bool direct = false)
    {
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        parm.direct_mode = direct ? 1 : 0;
        if (api->init(&parm) != 0)
            return false;
        tvkRT_add_scene_folder_to_search_path(scene.c_str());
        if (api->load_scene(scene.c_str()) != 0)
            return false;
        api->scene()->options()->realtime_width = 160;
        api->scene()->options()->realtime_height = 90;
        return api->setup_scene(true) == 0;
    }
};

struct Image {
    int width = 0, height = 0;
    std::vector<float> rgb;
};

// The first three channels of a float image file; false when it is not there, not float, or
// not width x height (0 x 0: any size).
bool read_rgb(const std::string& file, int width, int height, Image* image)
{
    const auto read = tvk_image_read(file.c_str());
    if (!read || read->pixel_type != 3 || (width > 0 && (read->width != width || read->height != height)))
        return false;
    image->width = read->width;
    image->height = read->height;
    image->rgb.clear();
    const auto* data = static_cast<const float*>(read->pixels());
    for (size_t i = 0; i < size_t(read->width) * size_t(read->height); ++i)
        for (int c = 0; c < 3; ++c)
            image->rgb.push_back(data[i * size_t(read->channels) + size_t(c)]);
    return true;
}

// The process's CPU seconds so far: on a shared machine, steadier than the clock.
double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Renders the scene to an EXR and reads it back; seconds in *seconds, CPU seconds of every
// thread in *cpu.
bool render(Scene_api& scene, const std::string& folder, int width, int height, bool progressive, int samples,
            Image* image, double* seconds, double* cpu = nullptr)
{
    VRender_parm parm;
    parm.width = width;
    parm.height = height;
    parm.render_folder = folder;
    parm.file_name = "bench.exr";
    parm.output_type = VRENDER_EXR;
    parm.no_wait = true;
    parm.use_realtime_renderer = progressive;
    parm.samples = samples;
    parm.max_samples = samples;
    const Clock::time_point start = Clock::now();
    const double cpu_start = cpu_seconds();
    if (!scene.api->render_image(&parm))
        return false;
    *seconds = seconds_since(start);
    if (cpu)
        *cpu = cpu_seconds() - cpu_start;
    return read_rgb(folder + "/bench.exr", 0, 0, image);
}

double mse(const Image& a, const Image& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = double(a.rgb[i]) - double(b.rgb[i]);
        sum += d * d;
    }
    return a.rgb.empty() ? 0.0 : sum / double(a.rgb.size());
}

double luminance(const Image& image, size_t pixel)
{
    const float* p = &image.rgb[pixel * 3];
    return 0.2126 * double(p[0]) + 0.7152 * double(p[1]) + 0.0722 * double(p[2]);
}

// Fireflies: pixels brighter than ten times the median of the converged image's 5 x 5
// neighbourhood around them.
int isolated_bright_pixels(const Image& image, const Image& reference)
{
    int count = 0;
    std::vector<double> around;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            around.clear();
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int xx = std::clamp(x + dx, 0, image.width - 1),
                              yy = std::clamp(y + dy, 0, image.height - 1);
                    around.push_back(luminance(reference, size_t(yy) * size_t(image.width) + size_t(xx)));
                }
            std::nth_element(around.begin(), around.begin() + 12, around.end());
            count += luminance(image, size_t(y) * size_t(image.width) + size_t(x)) > 10.0 * around[12];
        }
    return count;
}

// The image's mean against the reference's in four bands of rows, top to bottom (a bias near
// the floor shows in the last).
void report_band_means(const Image& image, const Image& reference)
{
    std::printf("row bands, top to bottom, mean / reference:");
    for (int band = 0; band < 4; ++band) {
        double a = 0.0, b = 0.0;
        for (int y = band * image.height / 4; y < (band + 1) * image.height / 4; ++y)
            for (int x = 0; x < image.width; ++x) {
                a += luminance(image, size_t(y) * size_t(image.width) + size_t(x));
                b += luminance(reference, size_t(y) * size_t(image.width) + size_t(x));
            }
        std::printf(" %.4f", b > 0.0 ? a / b : 0.0);
    }
    std::printf("\n");
}

// The pixels holding most of the squared error: the five worst with their values against the
// reference, and the share of the error the worst 1 % of pixels hold.
void report_worst_pixels(const Image& image, const Image& reference)
{
    const size_t count = size_t(image.width) * size_t(image.height);
    std::vector<std::pair<double, size_t>> errors(count);
    double total = 0.0;
    for (size_t i = 0; i < count; ++i) {
        double e = 0.0;
        for (size_t c = 0; c < 3; ++c) {
            const double d = double(image.rgb[i * 3 + c]) - double(reference.rgb[i * 3 + c]);
            e += d * d;
        }
        errors[i] = {e, i};
        total += e;
    }
    std::sort(errors.begin(), errors.end(), std::greater<>());
    double worst = 0.0;
    for (size_t i = 0; i < std::max<size_t>(1, count / 100); ++i)
        worst += errors[i].first;
    std::printf("    worst 1 %% of pixels hold %.0f %% of the error;",
                total > 0.0 ? 100.0 * worst / total : 0.0);
    for (size_t i = 0; i < 5 && i < count; ++i) {
        const size_t p = errors[i].second;
        std::printf(" (%zu,%zu) %.3g vs %.3g", p % size_t(image.width), p / size_t(image.width),
                    double(image.rgb[p * 3 + 1]), double(reference.rgb[p * 3 + 1]));
    }
    std::printf("\n");
}

bool write_reference(const std::string& file, const Image& image)
{
    tvkFloat_pixels pixels;
    pixels.data = image.rgb.data();
    pixels.width = image.width;
    pixels.height = image.height;
    pixels.channels = 3;
    return tvk_image_write(file.c_str(), "exr", "rgb", pixels);
}

std::string g_references; // --references DIR, or empty
std::string g_save;       // --save FILE: where --once keeps its image, or empty

void efficiency(const char* label, const std::string& path, const std::string& folder, int width, int height,
                bool worst_pixels)
{
    Scene_api scene;
    if (!scene.open(path)) {
        std::printf("%s: cannot open %s\n", label, path.c_str());
        return;
    }
    // Each mode against its own converged image: the advanced renderer's illumination is not
    // the progressive one's, so they converge to slightly different images. Advanced renders
    // take at most 256 samples a pixel.
    Image references[2];
    double t = 0.0, cpu = 0.0;
    for (const bool progressive : {false, true}) {
        const int samples = progressive ? 4096 : 256;
        const std::string kept = g_references.empty()
                                     ? std::string()
                                     : g_references + "/" + std::filesystem::path(path).stem().string() +
                                           (progressive ? "-progressive.exr" : "-advanced.exr");
        if (!kept.empty() && read_rgb(kept, width, height, &references[progressive])) {
            std::printf("%s, %d x %d, %s reference read from %s\n", label, width, height,
                        progressive ? "progressive" : "advanced", kept.c_str());
            continue;
        }
        if (!render(scene, folder, width, height, progressive, samples, &references[progressive], &t, &cpu)) {
            std::printf("%s: reference render failed\n", label);
            return;
        }
        std::printf("%s, %d x %d, %s reference %d samples/pixel: %.2f s (CPU %.2f s)\n", label, width, height,
                    progressive ? "progressive" : "advanced", samples, t, cpu);
        if (!kept.empty() && !write_reference(kept, references[progressive]))
            std::printf("%s: cannot write %s\n", label, kept.c_str());
    }
    std::printf("| mode | samples | t (s) | CPU (s) | MSE | 1/(t·MSE) |\n|---|---|---|---|---|---|\n");
    for (const bool progressive : {false, true})
        for (const int samples : {4, 16, 64}) {
            Image image;
            if (!render(scene, folder, width, height, progressive, samples, &image, &t, &cpu)) {
                std::printf("| %s | %d | failed | | | |\n", progressive ? "progressive" : "advanced",
                            samples);
                continue;
            }
            const Image& reference = references[progressive];
            const double error = mse(image, reference);
            std::printf("| %s | %d | %.3f | %.3f | %.3g | %.3g |\n", progressive ? "progressive" : "advanced",
                        samples, t, cpu, error, error > 0.0 ? 1.0 / (t * error) : 0.0);
            if (worst_pixels && !progressive)
                report_worst_pixels(image, reference);
        }
}

void first_tile_delay(const std::string& path, const std::string& folder, int width, int height)
{
    Scene_api scene;
    if (!scene.open(path) || scene.api->start_rendering() != 1) {
        std::printf("delay: cannot start the realtime view\n");
        return;
    }
    First_block_installer installer;
    tvk_register_output(scene.api->scene(), "first_block", &installer);
    for (int i = 0; i < 5; ++i)
        scene.api->wait_for_commands();
    std::printf("| run | render_image → first tile (ms) |\n|---|---|\n");
    for (int run = 0; run < 5; ++run) {
        VRender_parm parm;
        parm.width = width;
        parm.height = height;
        parm.render_folder = folder;
        parm.file_name = "delay.png";
        parm.output_type = VRENDER_PNG;
        parm.output_driver = "first_block";
        parm.no_wait = true;
        parm.samples = 4;
        g_first_block = false;
        const Clock::time_point start = Clock::now();
        scene.api->render_image(&parm);
        const double ms = g_first_block
                              ? std::chrono::duration<double, std::milli>(g_first_block_time - start).count()
                              : -1.0;
        std::printf("| %d | %.1f |\n", run, ms);
        scene.api->wait_for_commands(); // the realtime view renders again between runs
    }
    scene.api->stop_rendering();
    tvk_register_output(scene.api->scene(), "first_block", nullptr);
}

// One advanced render, timed in wall and process CPU seconds (for profilers).
void render_once(const std::string& path, const std::string& folder, int width, int height, int samples,
                 bool direct)
{
    Scene_api scene;
    if (!scene.open(path, direct)) {
        std::printf("cannot open %s\n", path.c_str());
        return;
    }
    timespec cpu_start{}, cpu_end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_start);
    Image image;
    double t = 0.0;
    if (!render(scene, folder, width, height, false, samples, &image, &t)) {
        std::printf("render failed\n");
        return;
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu_end);
    if (!g_save.empty())
        std::filesystem::copy_file(folder + "/bench.exr", g_save,
                                   std::filesystem::copy_options::overwrite_existing);
    const double cpu =
        double(cpu_end.tv_sec - cpu_start.tv_sec) + 1e-9 * double(cpu_end.tv_nsec - cpu_start.tv_nsec);
    double sum = 0.0;
    for (float v : image.rgb)
        sum += double(v);
    std::printf("%s, %d x %d, advanced%s, %d samples/pixel: %.3f s, CPU %.3f s, mean %.9g\n", path.c_str(),
                width, height, direct ? " (headless)" : "", samples, t, cpu,
                image.rgb.empty() ? 0.0 : sum / double(image.rgb.size()));
}

} // namespace

int main(int argc, char** argv)
{
    int once = 0; // --once SPP, or --headless SPP
    bool headless = false;
    if (argc == 4 && std::strcmp(argv[1], "--mse") == 0) {
        // Two float images of one size (a render against a reference, e.g. tvkrender's).
        Image image, reference;
        if (!read_rgb(argv[2], 0, 0, &image) || !read_rgb(argv[3], image.width, image.height, &reference)) {
            std::printf("cannot read two float images of one size\n");
            return 1;
        }
        double sum = 0.0, reference_sum = 0.0;
        for (size_t i = 0; i < image.rgb.size(); ++i) {
            sum += double(image.rgb[i]);
            reference_sum += double(reference.rgb[i]);
        }
        std::printf("MSE %.4g, mean %.6g (%.4f of the reference's), isolated bright pixels %d\n",
                    mse(image, reference), sum / double(image.rgb.size()), sum / reference_sum,
                    isolated_bright_pixels(image, reference));
        report_band_means(image, reference);
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "--save") == 0) {
        g_save = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc > 2 && std::strcmp(argv[1], "--references") == 0) {
        g_references = argv[2];
        std::filesystem::create_directories(g_references);
        argc -= 2;
        argv += 2;
    }
    if (argc > 2 && (std::strcmp(argv[1], "--once") == 0 || std::strcmp(argv[1], "--headless") == 0)) {
        headless = std::strcmp(argv[1], "--headless") == 0;
        once = std::max(1, std::atoi(argv[2]));
        argc -= 2;
        argv += 2;
    }
    const int width = argc > 2 ? std::atoi(argv[1]) : 128;
    const int height = argc > 2 ? std::atoi(argv[2]) : 72;
    bench::Quiet_messages quiet;
    tvkMessages* previous = tvk_register_messages_class(&quiet);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_final_render_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    if (once > 0) {
        render_once(argc > 3 ? argv[3] : VISTREL_SAMPLES "/showroom.bip", folder.string(), width, height,
                    once, headless);
    } else if (argc > 3) {
        efficiency(argv[3], argv[3], folder.string(), width, height, true);
    } else {
        efficiency("showroom", VISTREL_SAMPLES "/showroom.bip", folder.string(), width, height, false);
        efficiency("GI wall", VISTREL_TEST_DATA "/gi_wall.bip", folder.string(), width, height, false);
        efficiency("panel floor", VISTREL_TEST_DATA "/panel_floor.bip", folder.string(), width, height,
                   false);
        first_tile_delay(VISTREL_SAMPLES "/showroom.bip", folder.string(), width, height);
    }
    std::filesystem::remove_all(folder);
    tvk_register_messages_class(previous);
    return 0;
}
