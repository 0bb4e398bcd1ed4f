// The program's headless render (`vistrel -server JOB`) against the engine's own renderer
// (`tvkrender`) on the same job: the same size, samples, trace level and threads, each a whole
// process from start to exit (start-up, scene, render, image file). Rounds run both once each,
// interleaved and in alternating order, so a machine shared with builds slows both alike. A
// process's CPU time is its own and its threads' user and system time (wait4), which a busy
// machine disturbs less than the clock. The images are compared by their means, over the
// whole image and 4 x 4 regions, in linear light: they must agree within noise for the CPU
// times to be comparable (the two roads filter and place their samples differently).
//
//   bench_server_render [--scene JOB] [--size WxH] [--spp N] [--threads N] [--rounds R] [--keep]
//                       [--program VISTREL]
//
// JOB is a job scene with its own output statement (default samples/showroom_job.bip); its
// "render_width", "render_height" and "render_samples" are replaced by the bench's, its image
// goes to out/server.png. --keep leaves the work folder (images, logs, the job) in place.
// --program runs another build's vistrel (e.g. to set a change against the program before it).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "image/tvk_image.h"
#include "image/tvk_image_read.h"

namespace
{

struct Settings {
    std::string scene = VISTREL_SAMPLES "/showroom_job.bip";
    std::string program = VISTREL_PROGRAM;
    int width = 640, height = 360, samples = 16, threads = 3, rounds = 5;
    bool keep = false;
};

struct Process_cost {
    double cpu = 0.0, wall = 0.0;
    bool ok = false;
};

double seconds_of(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

double wall_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Runs the program in `folder` with its output into `log`; the child's settings and data go
// to folders of the run's own. `lower_priority`: the child takes the priority the program gives
// itself (nice +5), so both roads are scheduled alike.
Process_cost run(const std::vector<std::string>& command, const std::string& folder, const std::string& log,
                 bool lower_priority)
{
    Process_cost cost;
    const double start = wall_seconds();
    const pid_t child = fork();
    if (child < 0)
        return cost;
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(name, (folder + "/home").c_str(), 1);
        if (lower_priority)
            setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0) + 5);
        std::vector<char*> argv;
        for (const std::string& a : command)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return cost;
    cost.wall = wall_seconds() - start;
    cost.cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The job at the bench's size and samples, writing out/server.png.
std::string bench_job(std::string text, const Settings& s)
{
    const auto set = [&text](const char* key, int value) {
        const std::regex line(std::string("\"") + key + "\" int [0-9]+");
        text = std::regex_replace(text, line, std::string("\"") + key + "\" int " + std::to_string(value));
    };
    set("render_width", s.width);
    set("render_height", s.height);
    set("render_samples", s.samples);
    text = std::regex_replace(text, std::regex("output \"[^\"]*\" \"[a-z0-9]+\""),
                              "output \"out/server.png\" \"png\"");
    return text;
}

// Linear RGB of an 8-bit image written with the job's gamma (2.2) and gain 1.
bool read_linear(const std::string& path, int width, int height, std::vector<double>& rgb)
{
    const auto image = tvk_image_read(path.c_str());
    if (!image || image->width != width || image->height != height || image->pixel_type != tvkPIXEL_BYTE)
        return false;
    double table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = std::pow(double(v) / 255.0, 2.2);
    const auto* data = static_cast<const uint8_t*>(image->pixels());
    rgb.assign(size_t(width) * size_t(height) * 3, 0.0);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        for (size_t c = 0; c < 3; ++c)
            rgb[i * 3 + c] = table[data[i * size_t(image->channels) + c]];
    return true;
}

double region_mean(const std::vector<double>& rgb, int width, int x0, int y0, int x1, int y1)
{
    double sum = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                sum += rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)];
    return sum / std::max(1.0, 3.0 * double(x1 - x0) * double(y1 - y0));
}

void compare_images(const std::vector<double>& server, const std::vector<double>& engine, const Settings& s)
{
    const double whole = region_mean(server, s.width, 0, 0, s.width, s.height) /
                         region_mean(engine, s.width, 0, 0, s.width, s.height);
    std::printf("image mean, -server / tvkrender: %.4f\n4 x 4 regions (row by row):", whole);
    double lowest = 1e9, highest = 0.0;
    for (int j = 0; j < 4; ++j) {
        std::printf("\n ");
        for (int i = 0; i < 4; ++i) {
            const int x0 = s.width * i / 4, x1 = s.width * (i + 1) / 4;
            const int y0 = s.height * j / 4, y1 = s.height * (j + 1) / 4;
            const double ratio = region_mean(server, s.width, x0, y0, x1, y1) /
                                 std::max(1e-12, region_mean(engine, s.width, x0, y0, x1, y1));
            lowest = std::min(lowest, ratio);
            highest = std::max(highest, ratio);
            std::printf(" %.4f", ratio);
        }
    }
    std::printf("\nregions between %.4f and %.4f\n", lowest, highest);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return 0.0;
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

bool parse(int argc, char** argv, Settings& s)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--scene" && value)
            s.scene = argv[++i];
        else if (a == "--size" && value && std::sscanf(argv[++i], "%dx%d", &s.width, &s.height) == 2)
            continue;
        else if (a == "--spp" && value)
            s.samples = std::atoi(argv[++i]);
        else if (a == "--threads" && value)
            s.threads = std::atoi(argv[++i]);
        else if (a == "--rounds" && value)
            s.rounds = std::atoi(argv[++i]);
        else if (a == "--program" && value)
            s.program = argv[++i];
        else if (a == "--keep")
            s.keep = true;
        else
            return false;
    }
    return s.width >= 16 && s.height >= 16 && s.samples > 0 && s.threads > 0 && s.rounds > 0;
}

} // namespace

int main(int argc, char** argv)
{
    Settings s;
    if (!parse(argc, argv, s)) {
        std::fprintf(stderr, "usage: bench_server_render [--scene JOB] [--size WxH] [--spp N] [--threads N] "
                             "[--rounds R] [--keep] [--program VISTREL]\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("bench_server_render_" + std::to_string(getpid()));
    fs::create_directories(folder / "out");
    fs::create_directories(folder / "home");
    // The showroom job names its sky "samples/studio.hdr", beside the job.
    fs::create_directories(folder / "samples");
    fs::copy_file(VISTREL_SAMPLES "/studio.hdr", folder / "samples" / "studio.hdr");
    const std::string job = (folder / "job.bip").string();
    std::ofstream(job) << bench_job(read_text(s.scene), s);

    const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
    const std::string threads = std::to_string(s.threads);
    const std::vector<std::string> server = {s.program, "-server", "-T", threads, job};
    const std::vector<std::string> engine = {TVKRENDER_PROGRAM, job,    "-o",    "out/engine.png",
                                             "--size",          size,   "--spp", std::to_string(s.samples),
                                             "--threads",       threads};

    std::printf("%s, %s, %d samples, %d threads, %d rounds (whole processes, CPU = user + system), %s\n",
                s.scene.c_str(), size.c_str(), s.samples, s.threads, s.rounds, s.program.c_str());
    std::printf("| round | -server CPU s | tvkrender CPU s | -server wall s | tvkrender wall s | tvkrender / "
                "-server CPU |\n|---|---|---|---|---|---|\n");
    std::vector<double> server_cpu, engine_cpu, ratios;
    for (int round = 0; round < s.rounds; ++round) {
        Process_cost a, b;
        if (round % 2 == 0) {
            a = run(server, folder.string(), (folder / "server.log").string(), false);
            b = run(engine, folder.string(), (folder / "engine.log").string(), true);
        } else {
            b = run(engine, folder.string(), (folder / "engine.log").string(), true);
            a = run(server, folder.string(), (folder / "server.log").string(), false);
        }
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "%s failed: see %s\n", a.ok ? "tvkrender" : "vistrel -server",
                         (folder / (a.ok ? "engine.log" : "server.log")).c_str());
            return 1;
        }
        server_cpu.push_back(a.cpu);
        engine_cpu.push_back(b.cpu);
        ratios.push_back(b.cpu / a.cpu);
        std::printf("| %d | %.3f | %.3f | %.3f | %.3f | %.3f |\n", round + 1, a.cpu, b.cpu, a.wall, b.wall,
                    b.cpu / a.cpu);
        std::fflush(stdout);
    }
    std::printf("medians: -server %.3f s, tvkrender %.3f s; ratio median %.3f, lowest %.3f, highest %.3f\n",
                median(server_cpu), median(engine_cpu), median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));

    std::vector<double> server_rgb, engine_rgb;
    if (!read_linear((folder / "out" / "server.png").string(), s.width, s.height, server_rgb) ||
        !read_linear((folder / "out" / "engine.png").string(), s.width, s.height, engine_rgb)) {
        std::fprintf(stderr, "the images could not be read back from %s\n", folder.c_str());
        return 1;
    }
    compare_images(server_rgb, engine_rgb, s);
    if (s.keep)
        std::printf("work folder: %s\n", folder.c_str());
    else
        fs::remove_all(folder);
    return 0;
}
