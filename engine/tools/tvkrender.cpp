// tvkrender: renders a scene file to an image with the engine's path tracer.
//
//   tvkrender SCENE -o IMAGE [--size WxH] [--spp N] [--threads N]
//
// The image type follows the file name: .png, .jpg/.jpeg, .tif/.tiff (8-bit), .exr (float).
// Exit codes: 0 written, 1 bad arguments, 2 scene not loadable, 3 nothing to render, 4 write
// failed.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "defs/tvk_options.h"
#include "image/tvk_image_write.h"
#include "render/tvk_path_tracer.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_scene_compiler.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_threads.h"
#include "runtime/tvk_time.h"
#include "scene/tvk_engine.h"
#include "scene/tvk_render.h"

namespace {

struct Arguments {
    std::string scene, output;
    int width = 0, height = 0, samples = 0, threads = 0;
};

void usage()
{
    std::fprintf(stderr, "usage: tvkrender SCENE -o IMAGE [--size WxH] [--spp N] [--threads N]\n");
}

bool positive(const char* text, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v <= 0 || v > 1 << 20)
        return false;
    out = int(v);
    return true;
}

bool parse_arguments(int argc, char** argv, Arguments& a)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "-o" && has_value) {
            a.output = argv[++i];
        } else if (arg == "--size" && has_value) {
            const std::string size = argv[++i];
            const size_t x = size.find('x');
            if (x == std::string::npos || !positive(size.substr(0, x).c_str(), a.width) ||
                !positive(size.substr(x + 1).c_str(), a.height))
                return false;
        } else if (arg == "--spp" && has_value) {
            if (!positive(argv[++i], a.samples))
                return false;
        } else if (arg == "--threads" && has_value) {
            if (!positive(argv[++i], a.threads))
                return false;
        } else if (!arg.empty() && arg[0] != '-' && a.scene.empty()) {
            a.scene = arg;
        } else {
            return false;
        }
    }
    return !a.scene.empty() && !a.output.empty();
}

const char* image_type(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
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

} // namespace

int main(int argc, char** argv)
{
    Arguments args;
    if (!parse_arguments(argc, argv, args)) {
        usage();
        return 1;
    }
    const char* type = image_type(args.output);
    if (!type) {
        std::fprintf(stderr, "tvkrender: unknown image type of \"%s\" (png, jpg, tif, exr)\n", args.output.c_str());
        return 1;
    }

    tvkEngine* engine = tvk_init(0);
    tvkRender* render = engine ? tvk_get_render(engine) : nullptr;
    if (!render) {
        std::fprintf(stderr, "tvkrender: the engine did not start\n");
        return 2;
    }
    const std::string folder = folder_of(args.scene);
    tvk_add_path(folder.c_str());
    render->set_scene_path(args.scene.c_str());
    tvk_begin_timing();
    if (!render->parse()) {
        const char* error = tvk_error_get();
        std::fprintf(stderr, "tvkrender: cannot load \"%s\"%s%s\n", args.scene.c_str(), error ? ": " : "",
                     error ? error : "");
        tvk_exit(engine, 0);
        return 2;
    }
    tvk_end_timing(false);
    tvk_print_timing("parsing");

    const tvkOptions* options = render->options();
    tvkCompile_settings settings;
    settings.width = args.width > 0 ? args.width : (options->width > 0 ? options->width : 640);
    settings.height = args.height > 0 ? args.height : (options->height > 0 ? options->height : 480);
    settings.scene_folder = folder;
    tvkRender_scene scene;
    if (!tvk_compile_scene(render->scene(), settings, scene)) {
        std::fprintf(stderr, "tvkrender: \"%s\" has nothing to render\n", args.scene.c_str());
        tvk_exit(engine, 0);
        return 3;
    }

    tvkPath_settings path_settings;
    path_settings.max_depth = options->trace_level > 0 ? std::min(options->trace_level, 64) : 6;
    path_settings.clamp = 10.f; // keeps rare caustic paths from speckling a short render
    const int samples = args.samples > 0 ? args.samples : std::max(1, options->samples) * 16;
    const int threads = args.threads > 0 ? args.threads : tvk_hardware_threads();
    tvkPath_tracer tracer(scene, path_settings);
    std::vector<float> rgba;
    tvk_begin_timing();
    tracer.render(settings.width, settings.height, samples, threads, rgba);
    tvk_end_timing(false);
    tvk_print_timing("rendering");

    tvkFloat_pixels pixels;
    pixels.data = rgba.data();
    pixels.width = settings.width;
    pixels.height = settings.height;
    pixels.channels = 4;
    tvkImage_write_options write_options;
    write_options.gain = options->gain;
    write_options.gamma = options->gamma > 0.f ? options->gamma : 2.2f;
    const bool written = tvk_image_write(args.output.c_str(), type, "rgb", pixels, write_options);
    tvk_exit(engine, 0);
    if (!written)
        return 4;
    std::printf("Rendered %s (%dx%d, %d samples per pixel, %d threads) to %s\n", args.scene.c_str(), settings.width,
                settings.height, samples, threads, args.output.c_str());
    return 0;
}
