// tvkrender: renders a scene file to an image with the engine's path tracer.
//
//   tvkrender SCENE -o IMAGE [--size WxH] [--spp N] [--threads N] [--clamp X]
//
// The image type follows the file name: .png, .jpg/.jpeg, .tif/.tiff (8-bit), .exr (float).
// Only IMAGE is written: output statements in the scene are data here. Everything that can
// be checked before rendering is (the size, the format's limits, the destination folder,
// the memory the image needs), so a render is never thrown away at the end. No input ends
// the program by an abort: errors are a message and an exit status (see usage()).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "image/tvk_image_write.h"
#include "language/tvk_scene_header.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_scene_compiler.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_threads.h"
#include "runtime/tvk_time.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "tvk_progress_line.h"

namespace
{

enum Exit_status {
    kWritten = 0,
    kBadArguments = 1,
    kSceneNotLoaded = 2,
    kNothingToRender = 3,
    kCannotWrite = 4,
    kNoMemory = 5,
};

// Floats a pixel of the rendered image (RGBA), as handed to the writer.
constexpr int kChannels = 4;

struct Arguments {
    std::string scene, output;
    int width = 0, height = 0, samples = 0, threads = 0;
    float clamp = 0.f; // 0: off
    bool help = false;
};

void usage(std::FILE* out)
{
    std::fprintf(out, "usage: tvkrender SCENE -o IMAGE [--size WxH] [--spp N] [--threads N] [--clamp X]\n"
                      "\n"
                      "Renders the scene file SCENE with the engine's path tracer and writes IMAGE, whose\n"
                      "type follows its extension: .png, .jpg/.jpeg, .tif/.tiff (8-bit), .exr (float).\n"
                      "Nothing else is written: output statements in the scene are ignored.\n"
                      "\n"
                      "  -o IMAGE      the image file to write\n"
                      "  --size WxH    image size in pixels (default: the scene's, else 640x480)\n"
                      "  --spp N       samples per pixel (default: 16 times the scene's samples)\n"
                      "  --threads N   render threads (default: one per processor)\n"
                      "  --clamp X     limit each sample's radiance to X against rare bright speckles\n"
                      "                (default: off, so lamps, the sun and highlights keep their value)\n"
                      "  -h, --help    show this text\n"
                      "\n"
                      "Exit status: 0 image written, 1 bad command line, 2 scene cannot be loaded,\n"
                      "3 scene has nothing to render, 4 image cannot be written (checked before\n"
                      "rendering), 5 not enough memory (or another resource the render needs).\n");
}

int bad_arguments(const std::string& message)
{
    std::fprintf(stderr, "tvkrender: %s\n(tvkrender --help lists the options)\n", message.c_str());
    return kBadArguments;
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

bool positive(const std::string& text, int& out, long most = 1 << 20)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || !end || *end || errno || v <= 0 || v > most)
        return false;
    out = int(v);
    return true;
}

bool positive_number(const std::string& text, float& out)
{
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (text.empty() || !end || *end || !std::isfinite(v) || v <= 0.f)
        return false;
    out = v;
    return true;
}

// The threads asked for, at most one per processor (more only wait their turn), said when
// fewer than asked for; one per processor when none were asked for.
int render_threads(int asked)
{
    const int hardware = std::max(1, tvk_hardware_threads());
    if (asked <= 0)
        return hardware;
    if (asked > hardware)
        std::fprintf(stderr, "tvkrender: --threads %d is more than the %d processors here: %d are used\n",
                     asked, hardware, hardware);
    return std::min(asked, hardware);
}

// 0 when the arguments are usable; otherwise the exit status after a message.
int parse_arguments(int argc, char** argv, Arguments& a)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool takes_value =
            arg == "-o" || arg == "--size" || arg == "--spp" || arg == "--threads" || arg == "--clamp";
        if (arg == "-h" || arg == "--help") {
            a.help = true;
            return 0;
        }
        if (takes_value && i + 1 >= argc)
            return bad_arguments(arg + " needs a value");
        if (arg == "-o") {
            a.output = argv[++i];
        } else if (arg == "--size") {
            const std::string size = argv[++i];
            const size_t x = size.find('x');
            // Sizes beyond what the engine renders are refused by the size check, with the bounds.
            if (x == std::string::npos || !positive(size.substr(0, x), a.width, INT32_MAX) ||
                !positive(size.substr(x + 1), a.height, INT32_MAX))
                return bad_arguments("--size " + quoted(size) +
                                     " is not WIDTHxHEIGHT in positive whole pixels");
        } else if (arg == "--spp") {
            if (!positive(argv[++i], a.samples))
                return bad_arguments("--spp " + quoted(argv[i]) + " is not a positive whole number");
        } else if (arg == "--threads") {
            if (!positive(argv[++i], a.threads))
                return bad_arguments("--threads " + quoted(argv[i]) + " is not a positive whole number");
        } else if (arg == "--clamp") {
            if (!positive_number(argv[++i], a.clamp))
                return bad_arguments("--clamp " + quoted(argv[i]) + " is not a positive number");
        } else if (!arg.empty() && arg[0] == '-') {
            return bad_arguments("unknown option " + quoted(arg));
        } else if (a.scene.empty()) {
            a.scene = arg;
        } else {
            return bad_arguments("more than one scene given (" + quoted(arg) + ")");
        }
    }
    if (a.scene.empty())
        return bad_arguments("no scene file given");
    if (a.output.empty())
        return bad_arguments("no image to write given (-o IMAGE)");
    return 0;
}

const char* image_type(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "png")
        return "png";
    if (ext == "jpg" || ext == "jpeg")
        return "jpeg";
    if (ext == "tif" || ext == "tiff")
        return "tiff8";
    if (ext == "exr")
        return "exr";
    return nullptr;
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool size_fits_engine(int width, int height)
{
    return tvk_image_size_ok(width, height, int64_t(kChannels) * int64_t(sizeof(float)));
}

// The renderer's image and the writer's copy of it must fit in the machine's memory: more
// would thrash or be killed by the system long after the render started.
bool memory_suffices(int width, int height, double* needed_gib, double* installed_gib)
{
    const double needed = 2.0 * double(width) * double(height) * kChannels * sizeof(float);
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    const double installed = pages > 0 && page > 0 ? double(pages) * double(page) : 0.0;
    *needed_gib = needed / double(1 << 30);
    *installed_gib = installed / double(1 << 30);
    return installed <= 0.0 || needed <= installed;
}

// Everything about the image that can be known before rendering. 0 or the exit status.
int check_image(const Arguments& args, const char* type, int width, int height)
{
    if (!size_fits_engine(width, height)) {
        std::fprintf(stderr,
                     "tvkrender: image size %dx%d is too large (at most 262144 pixels a side and 4 GiB of "
                     "float pixels)\n",
                     width, height);
        return kBadArguments;
    }
    std::string reason;
    if (!tvk_image_write_possible(args.output.c_str(), type, "rgb", width, height, kChannels, &reason)) {
        std::fprintf(stderr, "tvkrender: cannot write image \"%s\": %s\n", args.output.c_str(),
                     reason.c_str());
        return kCannotWrite;
    }
    double needed = 0.0, installed = 0.0;
    if (!memory_suffices(width, height, &needed, &installed)) {
        std::fprintf(stderr,
                     "tvkrender: a %dx%d image needs about %.1f GiB of memory; this machine has %.1f GiB\n",
                     width, height, needed, installed);
        return kNoMemory;
    }
    return 0;
}

int render_scene(const Arguments& args, const char* type, tvkEngine* engine)
{
    tvkRender* render = tvk_get_render(engine);
    const std::string folder = folder_of(args.scene);
    tvk_add_path(folder.c_str());
    // Only scene files: the reader recovers from errors line by line, so anything else
    // would "load" as an empty scene.
    const int probe = tvk_scene_file_probe(args.scene.c_str(), 400);
    if (probe != tvkPROBE_OK) {
        std::fprintf(stderr, "tvkrender: cannot load \"%s\": %s\n", args.scene.c_str(),
                     tvk_scene_probe_text(probe));
        return kSceneNotLoaded;
    }
    render->set_scene_path(args.scene.c_str());
    tvk_begin_timing();
    if (!render->parse()) {
        const char* error = tvk_error_get();
        std::fprintf(stderr, "tvkrender: cannot load \"%s\"%s%s\n", args.scene.c_str(), error ? ": " : "",
                     error ? error : "");
        return kSceneNotLoaded;
    }
    tvk_end_timing(false);
    tvk_print_timing("parsing");
    if (const char* errors = render->scene_error_text(); errors && *errors)
        std::fprintf(stderr, "tvkrender: \"%s\" has errors; the rest of it was read: %s\n",
                     args.scene.c_str(), errors);

    const tvkOptions* options = render->options();
    tvkCompile_settings settings;
    settings.width = args.width > 0 ? args.width : (options->width > 0 ? options->width : 640);
    settings.height = args.height > 0 ? args.height : (options->height > 0 ? options->height : 480);
    settings.scene_folder = folder;
    // The scene's own size is only known now; a --size was checked before loading.
    if (args.width <= 0 || args.height <= 0)
        if (const int status = check_image(args, type, settings.width, settings.height))
            return status;
    tvkRender_scene scene;
    scene.set_flatten(true); // rendered as it stands: no object moves
    if (!tvk_compile_scene(render->scene(), settings, scene)) {
        std::fprintf(stderr, "tvkrender: \"%s\" has nothing to render\n", args.scene.c_str());
        return kNothingToRender;
    }

    tvkPath_settings path_settings;
    path_settings.max_depth = options->ray_bounces > 0 ? std::min(options->ray_bounces, 64) : 6;
    path_settings.clamp = args.clamp;
    path_settings.indirect_clamp = options->indirect_clamp; // the scene's "indirect clamp"
    // Samples land by the scene's pixel filter ("filter", "filter width").
    path_settings.filter = tvkFilter_sampler(options->filter.c_str(), options->filter_width);
    // The scene's samples are bounded by the options reader; the product stays in range anyway.
    const int samples = args.samples > 0
                            ? args.samples
                            : int(std::min<long long>(std::max(1, options->samples) * 16LL, 1 << 20));
    const int threads = render_threads(args.threads);
    tvkPath_tracer tracer(scene, path_settings);
    std::vector<float> rgba;

    // The tracer asks once a row whether to stop; every thread has at most one row in
    // flight, so rows asked for minus the threads are finished.
    tvkProgress_line progress(stderr, isatty(STDERR_FILENO) != 0, "Rendering");
    std::atomic<long long> rows_started{0};
    const int height = settings.height;
    auto count_row = [&] {
        const long long started = ++rows_started;
        progress.update(std::max(0LL, started - threads), height);
        return false;
    };
    tvk_begin_timing();
    tracer.render(settings.width, settings.height, samples, threads, rgba, nullptr, count_row);
    progress.finish();
    tvk_end_timing(false);
    tvk_print_timing("rendering");

    tvkFloat_pixels pixels;
    pixels.data = rgba.data();
    pixels.width = settings.width;
    pixels.height = settings.height;
    pixels.channels = kChannels;
    tvkImage_write_options write_options;
    write_options.gain = options->gain;
    write_options.gamma = options->gamma > 0.f ? options->gamma : 2.2f;
    if (!tvk_image_write(args.output.c_str(), type, "rgb", pixels, write_options))
        return kCannotWrite;
    std::printf("Rendered %s (%dx%d, %d samples per pixel, %d threads) to %s\n", args.scene.c_str(),
                settings.width, settings.height, samples, threads, args.output.c_str());
    return kWritten;
}

int run(int argc, char** argv)
{
    Arguments args;
    if (const int status = parse_arguments(argc, argv, args))
        return status;
    if (args.help) {
        usage(stdout);
        return kWritten;
    }
    const char* type = image_type(args.output);
    if (!type)
        return bad_arguments("unknown image type of " + quoted(args.output) + " (png, jpg, tif, exr)");
    if (args.width > 0 && args.height > 0)
        if (const int status = check_image(args, type, args.width, args.height))
            return status;

    tvkEngine* engine = tvk_init(0);
    if (!engine || !tvk_get_render(engine)) {
        std::fprintf(stderr, "tvkrender: the engine did not start\n");
        return kSceneNotLoaded;
    }
    int status = kNoMemory;
    try {
        status = render_scene(args, type, engine);
    } catch (...) {
        tvk_exit(engine, 0);
        throw;
    }
    tvk_exit(engine, 0);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // No input may end the program by an abort: what escapes is reported with its status.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "\ntvkrender: not enough memory\n");
        return kNoMemory;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "\ntvkrender: %s\n", e.what());
        return kNoMemory;
    }
}
