// Realtime set-up figures on the showroom sample: the time of one realtime pass at
// 1280 x 720 through "rtrt_fast" and "rtrt_gi", and the paths per second of
// "random_progressive" against the engine's tiled sampler at equal samples.
//
//   bench_realtime_setup [seconds per realtime figure [threads]]   (default 4 s, every processor)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench_messages.h"
#include "defs/tvk_options.h"
#include "output/tvk_output.h"
#include "render/tvk_image_sampler.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_progressive_sampler.h"
#include "tvkRT_settings.h"
#include "runtime/tvk_threads.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

namespace
{

using Clock = std::chrono::steady_clock;

// The three calls run in order and each must return 0. The && chain skips the later ones after a
// failure, so a scene is set up only once it has loaded.
bool open(tvkRT_local_api& api)
{
    tvkRT_init_parm parm;
    parm.fallback_home = ".";
    return api.init(&parm) == 0 && api.load_scene(VISTREL_SAMPLES "/showroom.bip") == 0 &&
           api.setup_scene(true) == 0;
}

// Milliseconds per published realtime pass, counted over `seconds` after a warm-up.
double realtime_pass_ms(bool gi, double seconds)
{
    tvkRT_local_api api;
    if (!open(api))
        return -1.0;
    // The braces zero the fields not set here. The mask passed to set_settings names the two
    // groups that are filled in.
    tvkRT_settings s{};
    s.width = 1280;
    s.height = 720;
    s.global_illumination = gi ? 1 : 0;
    api.set_settings(&s, RTSET_RESOLUTION | RTSET_GLOBAL_ILLUMINATION, 0);
    // Success is 1 here, unlike init, load_scene and setup_scene, which report it as 0.
    if (api.start_rendering() != 1)
        return -1.0;
    api.wait_for_commands();
    int frames = 0;
    // Each call starts again from zero, so the warm-up frames don't enter the result. The sleep of
    // at least 200 microseconds per poll caps the count at about 5000 a second, so no figure below
    // roughly 0.2 ms can come out.
    const auto count_for = [&](double span) {
        frames = 0;
        const Clock::time_point start = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - start).count() < span) {
            if (api.get_frame(true))
                ++frames;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    count_for(1.0); // warm-up
    count_for(seconds);
    api.stop_rendering();
    // 200 frames in 4 s give 4 * 1000 / 200 = 20 ms. With no frame the result is -1, which also
    // avoids dividing by zero.
    return frames > 0 ? seconds * 1000.0 / frames : -1.0;
}

// Paths per second of a sampler rendering width x height at `samples` per pixel.
double paths_per_second(tvkRT_local_api& api, tvkImage_sampler* sampler, int samples, int threads)
{
    tvkScene* scene = api.scene();
    tvkOptions* options = scene->options();
    options->width = 320;
    options->height = 180;
    options->samples = samples;
    options->threads = threads;
    options->output_flags = 0x4;
    tvk_options_update(options);
    tvk_output_init(scene);
    tvk_stop_request_clear(scene);
    // The clock brackets render() alone, leaving option updates and output set-up and closing out
    // of the figure.
    const Clock::time_point start = Clock::now();
    sampler->render(scene);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    tvk_output_end(scene);
    // One path per pixel sample: 320 * 180 * 4 = 230400 paths, so a render of 0.5 s gives 460800
    // per second.
    return 320.0 * 180.0 * samples / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    const int threads = argc > 2 ? std::atoi(argv[2]) : tvk_hardware_threads();
    bench::Quiet_messages quiet;
    tvkMessages* previous = tvk_register_messages_class(&quiet);

    std::printf("| renderer | ms per realtime pass at 1280 x 720 |\n|---|---|\n");
    // Zero, or text that atof reads as zero, skips both realtime figures and goes straight to the
    // sampler comparison.
    if (seconds > 0.0) {
        std::printf("| rtrt_fast | %.1f |\n", realtime_pass_ms(false, seconds));
        std::printf("| rtrt_gi | %.1f |\n", realtime_pass_ms(true, seconds));
    }

    tvkRT_local_api api;
    if (!open(api))
        return 1;
    tvkImage_sampler* tiles = nullptr;
    tvk_find_renderer(api.scene(), "globillum", nullptr, &tiles);
    tvk_use_renderer(api.scene(), "globillum");
    std::printf("\n| samples | tiles paths/s | random_progressive paths/s | ratio |\n|---|---|---|---|\n");
    // Both samplers run on the same scene with the same options, one after the other. A ratio
    // above 1 means the progressive sampler was faster.
    for (int samples : {4, 16}) {
        const double progressive = paths_per_second(api, api.progressive_sampler(), samples, threads);
        const double engine = paths_per_second(api, tiles, samples, threads);
        std::printf("| %d | %.3g | %.3g | %.2f |\n", samples, engine, progressive, progressive / engine);
    }
    tvk_register_messages_class(previous);
    return 0;
}
