// The final render's photon GI against the engine's path tracer, through the render API as the
// program renders a job: a closed room (six grey walls, one lamp, no sky) where most of the
// light has bounced. A converged path-traced reference first; then rounds in which every
// setting renders once, interleaved (a machine shared with builds slows the rounds, not one
// setting); per setting the median CPU time, the MSE against the reference and the efficiency
// 1/(t·MSE), and for photon GI its efficiency over the path tracer's (whose MSE falls as
// 1/samples, so its efficiency is the same at any error, and the ratio is at equal error).
// The reference's own noise is part of every MSE against it; its variance, estimated from two
// independent halves of its sub-pixels, is taken out, so the efficiencies are of each render's
// own error.
//
//   bench_final_gi [--size WxH] [--reference-scale S] [--rounds R] [--threads N] [--showroom]
//
// --showroom: the showroom job under its studio sky instead (the dialog's sharp and soft shadows).
//
// The path tracer is the engine's default illumination put behind the final renderers' names
// (as the tests' reference); its best efficiency over the sample counts is the one compared.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_messages.h"
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_image_sampler.h"
#include "VRender_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_scene_probe.h"
#include "scene/tvk_scene.h"
#include "tvkRT_init_parm.h"

namespace
{

double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::string quad(const char* name, const char* corners, int id)
{
    return std::string("  object \"") + name +
           "\" {\n    geometry \"triangles\" {\n      \"vertices\" point[] { " + corners +
           " }\n      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n    #define material \"" + name +
           "\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.5 0.5 0.5 }\n      id " +
           std::to_string(id) + "\n    }\n  }\n";
}

// The closed room of the photon-GI tests: 4 x 3 x 4, grey 0.5, a 60 W lamp under the ceiling.
std::string room_job(const std::string& options)
{
    return "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
           "options {\n  \"trace level\" int 32\n" +
           options +
           "}\n"
           "camera \"active\" {\n  \"position\" vector 0 1.5 -1.8\n  \"direction\" vector 0 -0.1 1\n"
           "  \"up\" vector 0 1 0\n  \"fov\" float 75\n}\ngroup \"Scene\" {\n" +
           quad("Floor", "-2 0 -2  -2 0 2  2 0 2  2 0 -2", 1) +
           quad("Ceiling", "-2 3 -2  2 3 -2  2 3 2  -2 3 2", 2) +
           quad("Back", "-2 0 2  -2 3 2  2 3 2  2 0 2", 3) +
           quad("Front", "-2 0 -2  2 0 -2  2 3 -2  -2 3 -2", 4) +
           quad("Left", "-2 0 -2  -2 3 -2  -2 3 2  -2 0 2", 5) +
           quad("Right", "2 0 -2  2 0 2  2 3 2  2 3 -2", 6) +
           "  light \"Lamp\" {\n    #define material \"Lamp\" {\n"
           "      shader \"tvk_point_light\" { \"color\" color 1 1 1 \"power\" float 60 }\n      id 9\n    "
           "}\n"
           "    transform 1 0 0 0  0 1 0 0  0 0 1 0  0.7 2.6 0.9 1\n  }\n}\n// End Vistrel\n";
}

struct Setting {
    std::string name;
    bool path_tracer = false;
    int samples = 16;
    int photons = 0;   // global photons (photon GI); 0: none
    bool sharp = true; // the render dialog's "Sharp shadows"
    float quality = 1.f;
    int scale = 1; // rendered at scale x scale the size and averaged down (more samples a pixel)
};

struct Measured {
    std::vector<double> seconds;
    double mse = 0.0, mean = 0.0;
};

// The showroom job with the photon lines in its options block.
std::string showroom_job(const std::string& options)
{
    std::ifstream in(VISTREL_SAMPLES "/showroom_job.bip");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string block = "options {\n";
    const size_t at = text.find(block);
    if (at != std::string::npos)
        text.insert(at + block.size(), options);
    return text;
}

struct Run {
    bool showroom = false;
    std::string folder;
    int width = 128, height = 96, threads = 0;
};

struct Image {
    std::vector<double> rgb;
    double seconds = 0.0;
};

// A reference's pixels split into two independent halves: the sub-pixels of each pixel's
// scale x scale block taken as a checkerboard (both halves centred on the pixel, each sub-pixel
// with sample points of its own), and how many sub-pixels each half holds.
struct Halves {
    std::vector<double> even, odd;
    int even_count = 0, odd_count = 0;
};

double mse(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum / double(std::max<size_t>(a.size(), 1));
}

// Renders the setting at scale times the run's size and averages scale x scale pixels into one:
// a reference of many samples whose pixels draw from other sample points than the renders it
// measures (the points are keyed by the pixel, and an advanced render takes at most 256).
bool render(const Run& run, const Setting& s, Image& out, int scale = 1, Halves* halves = nullptr)
{
    const std::string job = run.folder + "/room.bip";
    const std::string photons =
        s.photons > 0 ? "  \"photons\" bool 1\n  \"photon gi\" bool 1\n  \"global photons\" int " +
                            std::to_string(s.photons) + "\n"
                      : "";
    std::ofstream(job) << (run.showroom ? showroom_job(photons) : room_job(photons));
    tvkRT_local_api api;
    tvkRT_init_parm init;
    init.fallback_home = ".";
    init.thread_count = run.threads;
    init.direct_mode = 1;
    if (api.init(&init) != 0)
        return false;
    tvkRT_add_scene_folder_to_search_path(job.c_str()); // the showroom's sky beside the job
    if (api.load_scene(job.c_str()) != 0 || api.setup_scene(true) != 0)
        return false;
    if (s.path_tracer) {
        tvkImage_sampler* bsm = nullptr;
        if (!tvk_find_renderer(api.scene(), "globillum", nullptr, &bsm))
            return false;
        for (const char* name : {"rtrt_advanced_render", "rtrt_advanced_render_sharp_shadows"})
            tvk_add_renderer(api.scene(), name, tvk_default_illum_api(api.scene()), bsm);
    }
    VRender_parm parm;
    parm.width = run.width * scale;
    parm.height = run.height * scale;
    parm.samples = s.samples;
    parm.ray_bounces = 32;
    parm.sharp_shadows = s.sharp;
    parm.gi_quality = s.quality;
    parm.render_threads = run.threads;
    parm.render_folder = run.folder;
    parm.file_name = "bench.exr";
    parm.output_type = 2;
    parm.no_wait = true;
    const double start = cpu_seconds();
    if (!api.render_image(&parm))
        return false;
    out.seconds = cpu_seconds() - start;
    const auto image = tvk_image_read((run.folder + "/bench.exr").c_str());
    if (!image || image->pixel_type != 3)
        return false;
    if (image->width != run.width * scale || image->height != run.height * scale)
        return false;
    const auto* data = static_cast<const float*>(image->pixels());
    const size_t values = size_t(run.width) * size_t(run.height) * 3;
    out.rgb.assign(values, 0.0);
    std::vector<double> sums[2] = {std::vector<double>(values, 0.0), std::vector<double>(values, 0.0)};
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t at = (size_t(y / scale) * size_t(run.width) + size_t(x / scale)) * 3 + size_t(c);
                const double value =
                    data[(size_t(y) * size_t(image->width) + size_t(x)) * size_t(image->channels) +
                         size_t(c)];
                out.rgb[at] += value / double(scale * scale);
                sums[(x % scale + y % scale) % 2][at] += value;
            }
    if (halves) {
        halves->even_count = (scale * scale + 1) / 2;
        halves->odd_count = scale * scale / 2;
        halves->even = std::move(sums[0]);
        halves->odd = std::move(sums[1]);
        for (size_t i = 0; i < values; ++i) {
            halves->even[i] /= double(halves->even_count);
            halves->odd[i] /= double(std::max(halves->odd_count, 1));
        }
    }
    return true;
}

// The reference's own variance per value, from its two halves: with per-sub-pixel variance v the
// halves differ by v (1/a + 1/b) in the mean square, and the reference (all a + b sub-pixels)
// holds v / (a + b). An upper bound: the halves also differ where an edge crosses a pixel.
double reference_variance(const Halves& h)
{
    const double a = h.even_count, b = h.odd_count;
    const double n = a + b;
    return mse(h.even, h.odd) * a * b / (n * n);
}

double mean(const std::vector<double>& v)
{
    double sum = 0.0;
    for (double x : v)
        sum += x;
    return sum / double(std::max<size_t>(v.size(), 1));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    Run run;
    int reference_scale = 4, rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--size" && has_value)
            std::sscanf(argv[++i], "%dx%d", &run.width, &run.height);
        else if (a == "--reference-scale" && has_value)
            reference_scale = std::max(1, std::atoi(argv[++i]));
        else if (a == "--rounds" && has_value)
            rounds = std::atoi(argv[++i]);
        else if (a == "--threads" && has_value)
            run.threads = std::atoi(argv[++i]);
        else if (a == "--showroom")
            run.showroom = true;
        else {
            std::fprintf(stderr, "usage: bench_final_gi [--size WxH] [--reference-scale S] [--rounds R] "
                                 "[--threads N] [--showroom]\n");
            return 2;
        }
    }
    if (reference_scale < 2) {
        std::fprintf(stderr,
                     "--reference-scale must be 2 or more: the reference's noise is measured from two "
                     "halves of each pixel's sub-pixels\n");
        return 2;
    }
    bench::Quiet_messages quiet;
    tvkMessages* previous = tvk_register_messages_class(&quiet);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_final_gi_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    run.folder = folder.string();
    if (run.showroom) {
        // The job names its sky "samples/studio.hdr", beside the job's folder.
        std::filesystem::create_directories(folder / "samples");
        std::filesystem::copy_file(VISTREL_SAMPLES "/studio.hdr", folder / "samples" / "studio.hdr");
    }

    const Setting reference{"reference", true, 256, 0, true, 1.f};
    Image reference_image;
    Halves halves;
    if (!render(run, reference, reference_image, reference_scale, &halves)) {
        std::fprintf(stderr, "the reference did not render\n");
        return 1;
    }
    // Every MSE against the reference holds the reference's own variance too: taken out, the
    // MSE is the render's own error (against the converged image).
    const double reference_noise = reference_variance(halves);
    std::printf("%s %d x %d, reference: path tracer 256 spp at %d x %d the size (%d a pixel), %.1f CPU s, "
                "mean %.5f, own variance %.3g (halves of %d and %d sub-pixels)\n",
                run.showroom ? "showroom" : "closed room", run.width, run.height, reference_scale,
                reference_scale, 256 * reference_scale * reference_scale, reference_image.seconds,
                mean(reference_image.rgb), reference_noise, halves.even_count, halves.odd_count);

    const std::vector<Setting> showroom_settings = {
        {"path tracer", true, 16, 0, true, 1.f},
        {"path tracer", true, 64, 0, true, 1.f},
        {"path tracer", true, 256, 0, true, 1.f},
        {"sharp shadows (the product shot)", false, 16, 0, true, 1.f},
        {"sharp shadows (the product shot)", false, 64, 0, true, 1.f},
        {"ambient cache (soft shadows)", false, 16, 0, false, 1.f},
        {"ambient cache (soft shadows)", false, 64, 0, false, 1.f},
        {"ambient cache (soft shadows), GI quality 0.25", false, 16, 0, false, 0.25f},
        {"photon GI 100k (soft shadows)", false, 16, 100000, false, 1.f},
    };
    const std::vector<Setting> room_settings = {
        {"path tracer", true, 16, 0, true, 1.f},
        {"path tracer", true, 64, 0, true, 1.f},
        {"path tracer", true, 256, 0, true, 1.f},
        {"path tracer, 2 x 2 the size", true, 256, 0, true, 1.f, 2},
        {"photon GI 20k", false, 16, 20000, true, 1.f},
        {"photon GI 100k", false, 16, 100000, true, 1.f},
        {"photon GI 100k", false, 64, 100000, true, 1.f},
        {"photon GI 400k", false, 16, 400000, true, 1.f},
        {"photon GI 100k, GI quality 0.25", false, 16, 100000, true, 0.25f},
        {"ambient cache (soft shadows)", false, 16, 0, false, 1.f},
    };
    const std::vector<Setting>& settings = run.showroom ? showroom_settings : room_settings;
    std::vector<Measured> measured(settings.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < settings.size(); ++i) {
            Image image;
            if (!render(run, settings[i], image, settings[i].scale)) {
                std::fprintf(stderr, "%s did not render\n", settings[i].name.c_str());
                return 1;
            }
            measured[i].seconds.push_back(image.seconds);
            measured[i].mse = mse(image.rgb, reference_image.rgb); // the same every round but for noise
            measured[i].mean = mean(image.rgb) / mean(reference_image.rgb);
        }

    // The render's own error: what is left of the MSE without the reference's variance. A
    // render whose error is within the reference's noise keeps a tenth of its MSE as a floor
    // (marked), so no ratio divides by nothing.
    const auto own_error = [&](const Measured& m) { return std::max(m.mse - reference_noise, 0.1 * m.mse); };
    double path_efficiency = 0.0, raw_path_efficiency = 0.0;
    for (size_t i = 0; i < settings.size(); ++i)
        if (settings[i].path_tracer) {
            const double t = median(measured[i].seconds);
            path_efficiency = std::max(path_efficiency, 1.0 / (t * own_error(measured[i])));
            raw_path_efficiency = std::max(raw_path_efficiency, 1.0 / (t * measured[i].mse));
        }
    std::printf(
        "| setting | spp | CPU s (median of %d) | MSE against the reference | MSE less the reference's "
        "variance | mean / ref. | 1/(t·MSE), corrected | over the path tracer, corrected | over the "
        "path tracer, uncorrected |\n",
        rounds);
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (size_t i = 0; i < settings.size(); ++i) {
        const double t = median(measured[i].seconds), error = own_error(measured[i]);
        const double efficiency = 1.0 / (t * error), raw = 1.0 / (t * measured[i].mse);
        const bool floored = measured[i].mse - reference_noise < 0.1 * measured[i].mse;
        std::printf("| %s | %d | %.3f | %.3g | %.3g%s | %.4f | %.3g | %.2f | %.2f |\n",
                    settings[i].name.c_str(), settings[i].samples * settings[i].scale * settings[i].scale, t,
                    measured[i].mse, error, floored ? " (floor)" : "", measured[i].mean, efficiency,
                    efficiency / path_efficiency, raw / raw_path_efficiency);
    }
    std::filesystem::remove_all(folder);
    tvk_register_messages_class(previous);
    return 0;
}
