/*
 * Renders an image in repeated passes, each adding one sample per pixel to a running mean.
 * render() turns the options into one Shared record and picks the untiled path, where workers
 * split the rows of one frame, or the tiled path, where each worker takes whole tiles. Both start
 * the same worker loop: between_passes moves the scene or traces photons, render_pass samples,
 * end_of_pass decides whether to leave. Motion blur, photons and a time limit keep the workers in
 * step through barriers, so all workers must make the same barrier calls in the same order.
 */
#include "render_api/tvkRT_progressive_sampler.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "lighting/tvkRT_gi_tracer.h"
#include "output/tvk_channel_layout.h"
#include "output/tvk_image_block.h"
#include "output/tvk_image_tile.h"
#include "output/tvk_image_tiles.h"
#include "output/tvk_output.h"
#include "output/tvk_pixel_buffer.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_render_state.h"
#include "render/tvk_thread_state.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_opt.h"
#include "runtime/tvk_barrier.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_threads.h"
#include "runtime/tvk_time.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"
#include "shading/tvk_animation_eval.h"
#include "shading/tvk_scene_images.h"

// Sample positions inside a pixel, indexed by pass number. From entry 4 on, entry n holds the
// digits of n mirrored behind the point, in base 2 for x and base 3 for y: 4 is 100 and 11, which
// gives 0.001 = 0.125 and 0.11 = 4/9. Successive passes therefore spread over the pixel instead of
// clustering.
const float tvkRT_subpixel_offsets[256][2] = {
    {0.5f, 0.5f},
    {0.870171f, 0.980228f},
    {0.000648496f, 0.450589f},
    {0.364474f, 0.000526514f},
    {0.125f, 0.444444444f},
    {0.625f, 0.777777778f},
    {0.375f, 0.222222222f},
    {0.875f, 0.555555556f},
    {0.0625f, 0.888888889f},
    {0.5625f, 0.037037037f},
    {0.3125f, 0.37037037f},
    {0.8125f, 0.703703704f},
    {0.1875f, 0.148148148f},
    {0.6875f, 0.481481481f},
    {0.4375f, 0.814814815f},
    {0.9375f, 0.259259259f},
    {0.03125f, 0.592592593f},
    {0.53125f, 0.925925926f},
    {0.28125f, 0.0740740741f},
    {0.78125f, 0.407407407f},
    {0.15625f, 0.740740741f},
    {0.65625f, 0.185185185f},
    {0.40625f, 0.518518519f},
    {0.90625f, 0.851851852f},
    {0.09375f, 0.296296296f},
    {0.59375f, 0.62962963f},
    {0.34375f, 0.962962963f},
    {0.84375f, 0.012345679f},
    {0.21875f, 0.345679012f},
    {0.71875f, 0.679012346f},
    {0.46875f, 0.12345679f},
    {0.96875f, 0.456790123f},
    {0.015625f, 0.790123457f},
    {0.515625f, 0.234567901f},
    {0.265625f, 0.567901235f},
    {0.765625f, 0.901234568f},
    {0.140625f, 0.049382716f},
    {0.640625f, 0.382716049f},
    {0.390625f, 0.716049383f},
    {0.890625f, 0.160493827f},
    {0.078125f, 0.49382716f},
    {0.578125f, 0.827160494f},
    {0.328125f, 0.271604938f},
    {0.828125f, 0.604938272f},
    {0.203125f, 0.938271605f},
    {0.703125f, 0.0864197531f},
    {0.453125f, 0.419753086f},
    {0.953125f, 0.75308642f},
    {0.046875f, 0.197530864f},
    {0.546875f, 0.530864198f},
    {0.296875f, 0.864197531f},
    {0.796875f, 0.308641975f},
    {0.171875f, 0.641975309f},
    {0.671875f, 0.975308642f},
    {0.421875f, 0.024691358f},
    {0.921875f, 0.358024691f},
    {0.109375f, 0.691358025f},
    {0.609375f, 0.135802469f},
    {0.359375f, 0.469135802f},
    {0.859375f, 0.802469136f},
    {0.234375f, 0.24691358f},
    {0.734375f, 0.580246914f},
    {0.484375f, 0.913580247f},
    {0.984375f, 0.0617283951f},
    {0.0078125f, 0.395061728f},
    {0.5078125f, 0.728395062f},
    {0.2578125f, 0.172839506f},
    {0.7578125f, 0.50617284f},
    {0.1328125f, 0.839506173f},
    {0.6328125f, 0.283950617f},
    {0.3828125f, 0.617283951f},
    {0.8828125f, 0.950617284f},
    {0.0703125f, 0.0987654321f},
    {0.5703125f, 0.432098765f},
    {0.3203125f, 0.765432099f},
    {0.8203125f, 0.209876543f},
    {0.1953125f, 0.543209877f},
    {0.6953125f, 0.87654321f},
    {0.4453125f, 0.320987654f},
    {0.9453125f, 0.654320988f},
    {0.0390625f, 0.987654321f},
    {0.5390625f, 0.00411522634f},
    {0.2890625f, 0.33744856f},
    {0.7890625f, 0.670781893f},
    {0.1640625f, 0.115226337f},
    {0.6640625f, 0.448559671f},
    {0.4140625f, 0.781893004f},
    {0.9140625f, 0.226337449f},
    {0.1015625f, 0.559670782f},
    {0.6015625f, 0.893004115f},
    {0.3515625f, 0.0411522634f},
    {0.8515625f, 0.374485597f},
    {0.2265625f, 0.70781893f},
    {0.7265625f, 0.152263374f},
    {0.4765625f, 0.485596708f},
    {0.9765625f, 0.818930041f},
    {0.0234375f, 0.263374486f},
    {0.5234375f, 0.596707819f},
    {0.2734375f, 0.930041152f},
    {0.7734375f, 0.0781893004f},
    {0.1484375f, 0.411522634f},
    {0.6484375f, 0.744855967f},
    {0.3984375f, 0.189300412f},
    {0.8984375f, 0.522633745f},
    {0.0859375f, 0.855967078f},
    {0.5859375f, 0.300411523f},
    {0.3359375f, 0.633744856f},
    {0.8359375f, 0.967078189f},
    {0.2109375f, 0.0164609053f},
    {0.7109375f, 0.349794239f},
    {0.4609375f, 0.683127572f},
    {0.9609375f, 0.127572016f},
    {0.0546875f, 0.46090535f},
    {0.5546875f, 0.794238683f},
    {0.3046875f, 0.238683128f},
    {0.8046875f, 0.572016461f},
    {0.1796875f, 0.905349794f},
    {0.6796875f, 0.0534979424f},
    {0.4296875f, 0.386831276f},
    {0.9296875f, 0.720164609f},
    {0.1171875f, 0.164609053f},
    {0.6171875f, 0.497942387f},
    {0.3671875f, 0.83127572f},
    {0.8671875f, 0.275720165f},
    {0.2421875f, 0.609053498f},
    {0.7421875f, 0.942386831f},
    {0.4921875f, 0.0905349794f},
    {0.9921875f, 0.423868313f},
    {0.00390625f, 0.757201646f},
    {0.50390625f, 0.201646091f},
    {0.25390625f, 0.534979424f},
    {0.75390625f, 0.868312757f},
    {0.12890625f, 0.312757202f},
    {0.62890625f, 0.646090535f},
    {0.37890625f, 0.979423868f},
    {0.87890625f, 0.0288065844f},
    {0.06640625f, 0.362139918f},
    {0.56640625f, 0.695473251f},
    {0.31640625f, 0.139917695f},
    {0.81640625f, 0.473251029f},
    {0.19140625f, 0.806584362f},
    {0.69140625f, 0.251028807f},
    {0.44140625f, 0.58436214f},
    {0.94140625f, 0.917695473f},
    {0.03515625f, 0.0658436214f},
    {0.53515625f, 0.399176955f},
    {0.28515625f, 0.732510288f},
    {0.78515625f, 0.176954733f},
    {0.16015625f, 0.510288066f},
    {0.66015625f, 0.843621399f},
    {0.41015625f, 0.288065844f},
    {0.91015625f, 0.621399177f},
    {0.09765625f, 0.95473251f},
    {0.59765625f, 0.102880658f},
    {0.34765625f, 0.436213992f},
    {0.84765625f, 0.769547325f},
    {0.22265625f, 0.21399177f},
    {0.72265625f, 0.547325103f},
    {0.47265625f, 0.880658436f},
    {0.97265625f, 0.325102881f},
    {0.01953125f, 0.658436214f},
    {0.51953125f, 0.991769547f},
    {0.26953125f, 0.00823045267f},
    {0.76953125f, 0.341563786f},
    {0.14453125f, 0.674897119f},
    {0.64453125f, 0.119341564f},
    {0.39453125f, 0.452674897f},
    {0.89453125f, 0.78600823f},
    {0.08203125f, 0.230452675f},
    {0.58203125f, 0.563786008f},
    {0.33203125f, 0.897119342f},
    {0.83203125f, 0.0452674897f},
    {0.20703125f, 0.378600823f},
    {0.70703125f, 0.711934156f},
    {0.45703125f, 0.156378601f},
    {0.95703125f, 0.489711934f},
    {0.05078125f, 0.823045267f},
    {0.55078125f, 0.267489712f},
    {0.30078125f, 0.600823045f},
    {0.80078125f, 0.934156379f},
    {0.17578125f, 0.0823045267f},
    {0.67578125f, 0.41563786f},
    {0.42578125f, 0.748971193f},
    {0.92578125f, 0.193415638f},
    {0.11328125f, 0.526748971f},
    {0.61328125f, 0.860082305f},
    {0.36328125f, 0.304526749f},
    {0.86328125f, 0.637860082f},
    {0.23828125f, 0.971193416f},
    {0.73828125f, 0.0205761317f},
    {0.48828125f, 0.353909465f},
    {0.98828125f, 0.687242798f},
    {0.01171875f, 0.131687243f},
    {0.51171875f, 0.465020576f},
    {0.26171875f, 0.798353909f},
    {0.76171875f, 0.242798354f},
    {0.13671875f, 0.576131687f},
    {0.63671875f, 0.909465021f},
    {0.38671875f, 0.0576131687f},
    {0.88671875f, 0.390946502f},
    {0.07421875f, 0.724279835f},
    {0.57421875f, 0.16872428f},
    {0.32421875f, 0.502057613f},
    {0.82421875f, 0.835390947f},
    {0.19921875f, 0.279835391f},
    {0.69921875f, 0.613168724f},
    {0.44921875f, 0.946502058f},
    {0.94921875f, 0.0946502058f},
    {0.04296875f, 0.427983539f},
    {0.54296875f, 0.761316872f},
    {0.29296875f, 0.205761317f},
    {0.79296875f, 0.53909465f},
    {0.16796875f, 0.872427984f},
    {0.66796875f, 0.316872428f},
    {0.41796875f, 0.650205761f},
    {0.91796875f, 0.983539095f},
    {0.10546875f, 0.0329218107f},
    {0.60546875f, 0.366255144f},
    {0.35546875f, 0.699588477f},
    {0.85546875f, 0.144032922f},
    {0.23046875f, 0.477366255f},
    {0.73046875f, 0.810699588f},
    {0.48046875f, 0.255144033f},
    {0.98046875f, 0.588477366f},
    {0.02734375f, 0.9218107f},
    {0.52734375f, 0.0699588477f},
    {0.27734375f, 0.403292181f},
    {0.77734375f, 0.736625514f},
    {0.15234375f, 0.181069959f},
    {0.65234375f, 0.514403292f},
    {0.40234375f, 0.847736626f},
    {0.90234375f, 0.29218107f},
    {0.08984375f, 0.625514403f},
    {0.58984375f, 0.958847737f},
    {0.33984375f, 0.106995885f},
    {0.83984375f, 0.440329218f},
    {0.21484375f, 0.773662551f},
    {0.71484375f, 0.218106996f},
    {0.46484375f, 0.551440329f},
    {0.96484375f, 0.884773663f},
    {0.05859375f, 0.329218107f},
    {0.55859375f, 0.66255144f},
    {0.30859375f, 0.995884774f},
    {0.80859375f, 0.00137174211f},
    {0.18359375f, 0.334705075f},
    {0.68359375f, 0.668038409f},
    {0.43359375f, 0.112482853f},
    {0.93359375f, 0.445816187f},
    {0.12109375f, 0.77914952f},
    {0.62109375f, 0.223593964f},
    {0.37109375f, 0.556927298f},
    {0.87109375f, 0.890260631f},
    {0.24609375f, 0.0384087791f},
    {0.74609375f, 0.371742112f},
    {0.49609375f, 0.705075446f},
    {0.99609375f, 0.14951989f},
};

// The low two bits of x and y pick one of the pass's 16 numbers, so the pixels of a 4 x 4 block
// start from different ones: (5, 6) takes numbers[2 * 4 + 1] = numbers[9]. The position terms then
// separate the blocks. The arithmetic is unsigned because the products overflow, and unsigned
// overflow wraps by definition.
uint32_t tvkRT_progressive_pixel_seed(int x, int y, const uint32_t numbers[16])
{
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    return uy * uy * 65537u + numbers[(uy % 4) * 4 + (ux % 4)] + ux * ux * ux * 347u - uy * 347u;
}

namespace
{

// A pixel's memory: the block's pixels for untiled renders, a tile element's otherwise.
constexpr int kTileLimit = 10000;
// Masking to 31 bits and dividing by 2^31 maps a 32-bit number to 0 up to just below 1, computed
// in double before the result is narrowed to float.
constexpr uint32_t kLowBits = 0x7fffffffu;
constexpr double kTwoTo31 = 2147483648.0;

// The engine's own camera sample.
bool engine_trace(tvkRay* ray, float* rgb, double x, double y, double ox, double oy)
{
    // The address of this function also serves as a test: only a render that traces through it has
    // the engine's tracer prepared and refitted.
    return ray->trace_primary(rgb, x, y, ox, oy);
}

void set_distance_limits(tvkRay* ray)
{
    // One ray serves photon tracing and all samples of a worker, so the limits are written again
    // before each sample.
    ray->distance_limits[0] = ray->distance_limits[1] = 0.2;
}

} // namespace

// State of one render. It lives on render()'s stack, which works because both render paths join
// the workers before they return. The plain fields are settled before go is set; after that the
// threads talk through the atomics, the barriers and the signal.
struct tvkRT_progressive_sampler::Shared {
    tvkScene* scene = nullptr;
    tvkOptions* options = nullptr;
    tvkRT_context* context = nullptr;
    tvkRT_progressive_sampler* sampler = nullptr;
    Trace_fn trace = nullptr;
    int threads = 1, width = 0, height = 0, channels = 3;
    tvkChannel_layout layout;
    bool tiled = false;
    bool motion_blur = false;
    bool photons = false;
    bool synchronised = false; // every pass ends at a barrier: time limit, motion blur or photons
    int passes = 1;            // 0: until stopped
    // At least 1 even when passes is 0, because the progress value divides by it.
    int samples = 1;
    float time_limit = 0.0f;
    float frames_per_second = 25.0f;
    float time_base = 0.0f;
    // x1 and y1 are exclusive.
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0; // untiled area
    tvkBarrier* barrier_a = nullptr;
    tvkBarrier* barrier_b = nullptr;
    tvkBarrier* barrier_c = nullptr;
    tvkImage_frame* frame = nullptr;
    std::vector<std::unique_ptr<Worker>> workers;
    std::atomic<int> stop_now{0};                   // the watching thread: stop at once
    std::atomic<uint64_t> agreed_round{UINT64_MAX}; // worker 0's stop decision in barrier rounds
    std::atomic<bool> finished{false};
    // Counts each worker once, when it first finds no tile left; equal to threads means that all
    // are idle.
    std::atomic<int> idle_workers{0};
    bool go = false; // under signal_lock: every thread start was tried
    std::mutex signal_lock;
    std::condition_variable signal; // worker 0 finished a pass or ended
};

// One worker's record. The render thread reads done and last_pass while the worker runs, so these
// are atomic; the plain fields below belong to the worker's own thread.
struct tvkRT_progressive_sampler::Worker {
    Shared* shared = nullptr;
    int index = 0;
    tvk_thread thread{};
    std::atomic<bool> done{false};
    std::atomic<int> last_pass{0};
    bool out_of_tiles = false;
    bool stopped = false;
    double start_time = 0.0;
    float progress = 0.0f;
    // Completed passes divided by samples; render_pass adds the share of the current pass to it.
    float finished_fraction = 0.0f;
    std::mutex rows; // held while this worker writes a row of the block
};

// The context may be null: the render then has no photons, and motion blur comes from the scene
// options alone at 25 frames per second.
tvkRT_progressive_sampler::tvkRT_progressive_sampler(tvkRT_context* context)
    : trace_fn(&engine_trace), m_context(context)
{
}

// Returns 1 when the render was stopped or could not begin, and 0 when it ran to its end or there
// is no scene. Options that steer the passes are read once here, so all workers act on the same
// values.
int tvkRT_progressive_sampler::render(tvkScene* scene)
{
    if (!scene)
        return 0;
    tvkOptions* options = scene->options();
    Shared shared;
    shared.scene = scene;
    shared.options = options;
    shared.context = m_context;
    shared.sampler = this;
    shared.trace = trace_fn ? trace_fn : &engine_trace;
    shared.threads = std::max(1, options->threads > 0 ? options->threads : tvk_hardware_threads());
    shared.layout = tvk_output_channel_layout(*options);
    // A sample has at least red, green and blue, whatever the options ask for.
    shared.channels = std::max(3, options->channels_per_pixel);
    shared.width = options->width;
    shared.height = options->height;
    // The limit itself still renders untiled: 10000 x 10000 uses one frame, 10001 x 10 uses tiles.
    shared.tiled = options->tile_switch_a || options->tile_switch_b || shared.width > kTileLimit ||
                   shared.height > kTileLimit;
    const tvkRT_opt* realtime = m_context ? m_context->options() : nullptr;
    shared.motion_blur = options->motion_blur || (realtime && realtime->motion_blur);
    shared.photons = m_context && m_context->tracer && m_context->gi_enabled();
    shared.time_limit = std::max(0.0f, options->time_limit);
    // These three need all workers at the same pass: the scene or the photon cache changes between
    // passes, or one clock decides for everyone.
    shared.synchronised = shared.motion_blur || shared.photons || shared.time_limit > 0.0f;
    shared.samples = std::max(1, options->samples);
    // A time limit overrides the sample count: 16 samples without a limit give 16 passes, 16
    // samples with a limit of 10 give 0, which loops until the time is up.
    shared.passes = options->samples < 1 || shared.time_limit > 0.0f ? 0 : options->samples;
    shared.frames_per_second =
        m_context && m_context->render_parm.fps > 0.0f ? m_context->render_parm.fps : 25.0f;
    shared.time_base = options->animation_time;
    m_last_tiled = shared.tiled;
    m_last_passes = 0;

    options->rendering = 1;
    tvk_render_update(scene);
    options->done = 0;
    tvk_info("Using %d rendering thread%s\n", shared.threads, shared.threads >= 2 ? "s" : "");

    const int stopped = shared.tiled ? render_tiled(shared) : render_untiled(shared);
    options->done = 1;
    tvk_info("Done rendering image\n");
    return stopped;
}

namespace
{

bool prepare_for(tvkScene* scene, int width, int height)
{
    tvkRender_state& state = tvk_render_state(scene);
    // Preparation is skipped when a tracer of the same size already exists; a change of width or
    // height alone forces a new one.
    if (state.tracer && state.width == width && state.height == height)
        return true;
    return tvk_render_prepare(scene, width, height);
}

} // namespace

// The calling thread allocates the frame, then only watches worker 0, refreshes the display and
// passes stop requests on while the workers trace.
int tvkRT_progressive_sampler::render_untiled(Shared& s)
{
    // The bytes per pixel are passed as 64-bit, and the size is checked before the allocation
    // below multiplies it out.
    if (s.width < 1 || s.height < 1 || !tvk_image_size_ok(s.width, s.height, int64_t(s.channels) * 4)) {
        tvk_error("Cannot render an image of %d x %d\n", s.width, s.height);
        return 1;
    }
    if (s.trace == &engine_trace && !prepare_for(s.scene, s.width, s.height))
        return 1;
    // The region holds first column, first row, end column and end row, clipped to the image; a
    // negative end means the image edge. On 640 x 480, {100, 50, 2000, -1} gives columns 100 to
    // 639 and rows 50 to 479.
    const int32_t* region = s.options->region;
    s.x0 = std::max(region[0], 0);
    s.y0 = std::max(region[1], 0);
    s.x1 = region[2] < 0 ? s.width : std::min(region[2], s.width);
    s.y1 = region[3] < 0 ? s.height : std::min(region[3], s.height);
    // Each factor is widened before multiplying, so the product is not computed in int. Header and
    // pixels share one allocation.
    const size_t floats = size_t(s.width) * size_t(s.height) * size_t(s.channels);
    const size_t bytes = sizeof(tvkImage_frame) + floats * sizeof(float);
    s.frame = static_cast<tvkImage_frame*>(tvk_malloc2_aligned(bytes, 64, 0));
    // Zeroing matters beyond the header: pixels outside the region are never written, and a pixel
    // whose first trace fails keeps this value. The size fields are set afterwards because this
    // would erase them.
    std::memset(static_cast<void*>(s.frame), 0, bytes);
    s.frame->width = s.width;
    s.frame->height = s.height;
    tvk_memory_report(s.scene, &s, tvkMEMORY_FRAME_BUFFERS, bytes);

    start_workers(s);
    Worker& first = *s.workers.front();
    int shown = 0;
    while (!first.done.load()) {
        {
            std::unique_lock<std::mutex> lock(s.signal_lock);
            // The wait has no condition, so a missed or spurious wake-up does no harm: the loop
            // looks at the state again after at most 100 ms.
            s.signal.wait_for(lock, std::chrono::milliseconds(100));
        }
        if (first.done.load())
            break;
        // Redraws only when worker 0 has completed another pass since the last redraw.
        if (const int pass = first.last_pass.load(); pass != shown) {
            shown = pass;
            show_frame(s);
        }
        // As with tiles: an abort from an output requests a stop, "save and stop" also a save.
        const int event = tvk_output_check_input(s.scene);
        if (tvk_stop_requested(s.scene) || event != 0) {
            if (event == 5)
                tvk_save_request(s.scene);
            if (event != 0)
                tvk_stop_request(s.scene);
            // Makes the workers leave at the next row instead of finishing the pass.
            s.stop_now = 1;
            break;
        }
    }
    // After the join nobody writes to the frame, so it can be shown without the row locks, output
    // and then freed.
    join_workers(s);
    tvk_show_block(s.scene, s.frame);
    tvk_output_block(s.scene, s.frame);
    tvk_free_aligned(s.frame);
    s.frame = nullptr;
    tvk_memory_report(s.scene, &s, tvkMEMORY_FRAME_BUFFERS, 0);
    return tvk_stop_requested(s.scene) ? 1 : 0;
}

// The workers fetch and fill tiles while the calling thread collects the finished ones.
int tvkRT_progressive_sampler::render_tiled(Shared& s)
{
    int width = s.width, height = s.height;
    // Width and height go in by pointer and are read back, since the tile setup may change them;
    // the tracer is then prepared for the sizes that came back.
    if (!tvk_image_tiles_init(s.scene, false, false, &width, &height))
        return 1;
    s.width = width;
    s.height = height;
    if (s.trace == &engine_trace && !prepare_for(s.scene, width, height)) {
        tvk_image_tiles_exit(s.scene);
        return 1;
    }
    start_workers(s);
    tvk_image_tiles_collect(s.scene);
    join_workers(s);
    // Workers get and put tiles until they end, so the tile store closes only after the join. The
    // failure path above closes it too, because it was already opened.
    tvk_image_tiles_exit(s.scene);
    return tvk_stop_requested(s.scene) ? 1 : 0;
}

// ---------------------------------------------------------------- threads

void tvkRT_progressive_sampler::start_workers(Shared& s)
{
    s.barrier_a = tvk_barrier_alloc();
    s.barrier_b = tvk_barrier_alloc();
    s.barrier_c = tvk_barrier_alloc();
    // All records exist before the first thread starts, so the vector does not grow while threads
    // or show_frame use it.
    for (int i = 0; i < s.threads; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->shared = &s;
        worker->index = i;
        s.workers.push_back(std::move(worker));
    }
    int started = 0;
    for (int i = 0; i < s.threads; ++i) {
        Worker& worker = *s.workers[size_t(i)];
        if (tvk_thread_start(&worker_main, &worker, &worker.thread, 0) != 0) {
            tvk_warning("Creating extra rendering thread %d failed\n", i + 1);
            worker.thread = nullptr;
            // Stopping at the first failure keeps the running indices without gaps. If the fifth
            // of eight fails, workers 0 to 3 run and threads becomes 4, so the row split by index
            // and count still covers each row once.
            break;
        }
        tvk_thread_priority(worker.thread, s.options->render_thread_priority);
        ++started;
    }
    // Barriers count the workers that run; the ones that never started are dropped.
    std::lock_guard<std::mutex> lock(s.signal_lock);
    // Written under the lock that the waiting workers take, so none of them sees the old count at
    // a barrier.
    s.threads = std::max(started, 1);
    if (started == 0) {
        // Nothing renders: the render ends as stopped rather than as a finished image.
        s.workers.front()->done = true;
        tvk_stop_request(s.scene);
    }
    s.go = true;
    s.signal.notify_all();
}

// Joins the threads that started and records worker 0's pass count. The barriers are freed last,
// since a running worker may still be waiting at one.
void tvkRT_progressive_sampler::join_workers(Shared& s)
{
    for (auto& worker : s.workers)
        if (worker->thread) {
            tvk_thread_join(worker->thread);
            worker->thread = nullptr;
        }
    if (!s.workers.empty())
        s.sampler->m_last_passes = s.workers.front()->last_pass.load();
    tvk_barrier_free(s.barrier_a);
    tvk_barrier_free(s.barrier_b);
    tvk_barrier_free(s.barrier_c);
    s.barrier_a = s.barrier_b = s.barrier_c = nullptr;
}

// Called by the render thread during an untiled render. A worker takes only its own row lock and
// drops it at the end of the row, before any barrier, so collecting all the locks here cannot
// deadlock; it waits at most for the rows in progress.
void tvkRT_progressive_sampler::show_frame(Shared& s)
{
    // Every worker writes its rows under its own lock: holding all of them, the block is
    // between rows everywhere.
    std::vector<std::unique_lock<std::mutex>> held;
    for (auto& worker : s.workers)
        held.emplace_back(worker->rows);
    tvk_show_block(s.scene, s.frame);
}

int tvkRT_progressive_sampler::worker_main(void* data)
{
    Worker& worker = *static_cast<Worker*>(data);
    run_worker(worker);
    // Set only after run_worker has released its thread state. Worker 0 then wakes the render
    // thread, which would otherwise notice at its next 100 ms check.
    worker.done = true;
    if (worker.index == 0) {
        std::lock_guard<std::mutex> lock(worker.shared->signal_lock);
        worker.shared->signal.notify_all();
    }
    return 0;
}

// Progress never moves backwards: after 0.4 a value of 0.35 is dropped, and values above 1 are cut
// to 1. Only worker 0 calls this.
void tvkRT_progressive_sampler::report_progress(Worker& worker, float value)
{
    if (value <= worker.progress)
        return;
    worker.progress = std::min(value, 1.0f);
    tvk_progress_set(worker.shared->scene, worker.progress);
}

// Life of one worker: wait for the go, set up the ray, then take work and run passes over it. An
// untiled worker goes through the outer loop once; a tiled one returns for the next tile.
void tvkRT_progressive_sampler::run_worker(Worker& worker)
{
    Shared& s = *worker.shared;
    const int i = worker.index;
    {
        // The barriers count the threads that started: wait until every start was tried.
        std::unique_lock<std::mutex> lock(s.signal_lock);
        s.signal.wait(lock, [&] { return s.go; });
    }
    tvk_scene_thread_init(s.scene, i);
    tvkRay* ray = tvk_get_primary_ray(s.scene, i, tvkRAY_CAMERA);
    if (!ray) {
        // A worker that cannot trace still meets every barrier, or the others would wait forever.
        tvk_error("No primary ray for rendering thread %d\n", i + 1);
        s.stop_now = 1;
        tvk_stop_request(s.scene);
    }
    // Stands in for the missing ray so that the code below needs no null checks. No pixel is
    // traced with it, because render_pass finds stop_now set before its first row.
    tvkRay idle_ray;
    if (!ray)
        ray = &idle_ray;
    ray->ambient_sampling = s.options->ambient && !s.options->photons;
    set_distance_limits(ray);
    // Worker 0 starts the tracer alone; the barrier holds the others back until it is ready for
    // trace_light_range.
    if (s.motion_blur || s.photons) {
        if (i == 0) {
            s.options->progressive_pass = 1;
            if (s.photons)
                s.context->tracer->start_for_render(s.scene); // tracing by the workers, no thread
        }
        tvk_barrier(s.barrier_a, s.threads);
    }
    // Taken after the setup, so a time limit covers the passes and not the preparation.
    worker.start_time = tvk_get_time();
    tvk_begin_timing();
    if (i == 0)
        tvk_progress_set(s.scene, 0.0f);

    // Counts passes across tiles, unlike p. Synchronised workers go through end_of_pass equally
    // often, so the same round means the same barrier meeting in each of them.
    uint64_t round = 0;
    for (;;) {
        tvkImage_tile* element = nullptr;
        if (s.tiled && !worker.out_of_tiles) {
            tvkImage_tile* tile = tvk_image_tiles_get(s.scene);
            if (tile) {
                tile->thread = i;
                element = tvk_image_tile_element(tile);
                // Pass 1 stores only pixels whose trace succeeds; the others keep this zero
                // instead of what the memory held before.
                std::fill(element->pixels(),
                          element->pixels() +
                              size_t(element->width) * size_t(element->height) * size_t(element->channels),
                          0.0f);
            } else {
                worker.out_of_tiles = true;
                s.idle_workers.fetch_add(1);
            }
        }
        // Without a tile a synchronised worker keeps meeting the barriers until all are idle.
        if (s.tiled && !element && !s.synchronised)
            break;

        // Each worker draws the same sequence, so pass p has the same 16 numbers in all workers
        // and tiles, and a pixel's seed does not depend on who renders it.
        tvkRT_xorshift128 numbers_source; // the per-pass numbers, restarted for every tile
        bool ended = false;
        for (int p = 1; s.passes == 0 || p <= s.passes; ++p) {
            uint32_t numbers[16];
            for (uint32_t& n : numbers)
                n = numbers_source.next();
            ray->pass = p;
            // Spreads the passes evenly over 0 to 1: five passes give 0, 0.25, 0.5, 0.75 and 1. A
            // single or open-ended render has no such division and takes a value from the pass's
            // first number. With motion blur, between_passes replaces either one.
            if (s.passes > 1)
                ray->time = float(p - 1) / float(s.passes - 1);
            else
                ray->time = float(double((numbers[0] * 617392705u + 817401374u) & kLowBits) / kTwoTo31);
            between_passes(worker, ray, p);
            if (s.tiled) {
                // A tile belongs to one worker, which renders all its rows. Without a tile the
                // worker traces nothing but still goes through the barriers around this call.
                if (element)
                    render_pass(worker, ray, p, numbers, element->pixels(), element->x, element->y,
                                element->width, element->height, 1, 0);
            } else {
                const int rows = s.y1 - s.y0;
                // Rows are dealt out in turn: with 4 threads, worker 1 renders rows 1, 5, 9 and so
                // on, so no two workers write the same pixel.
                render_pass(worker, ray, p, numbers, s.frame->pixels(), s.x0, s.y0, s.x1 - s.x0, rows,
                            s.threads, i);
            }
            ended = end_of_pass(worker, p, round);
            ++round;
            if (ended)
                break;
        }
        // When the store does not take the element, it still belongs to this worker and is freed
        // here.
        if (element && !tvk_image_tiles_put(element))
            tvk_free(element);
        if (ended || !s.tiled)
            break;
    }

    // A render that used up its time or its tiles is already marked finished; one that ran all its
    // passes becomes so here unless a stop was requested. Only a finished render reports full
    // progress.
    if (i == 0) {
        if (!tvk_stop_requested(s.scene))
            s.finished = true;
        if (s.finished)
            tvk_progress_set(s.scene, 1.0f);
        s.options->progressive_pass = 0;
    }
    tvk_end_timing(false);
    tvk_scene_thread_exit(s.scene, i);
}

// Changes shared state between passes. Barrier B waits until nobody uses the old state, worker 0
// changes it alone, and barrier A releases everyone onto the new state.
void tvkRT_progressive_sampler::between_passes(Worker& worker, tvkRay* ray, int pass)
{
    Shared& s = *worker.shared;
    const bool first = worker.index == 0;
    if (s.motion_blur) {
        tvk_barrier(s.barrier_b, s.threads);
        // The pass number alone gives the time, so all workers compute the same one without
        // sharing it. Pass 1 at 25 frames per second: the subtraction wraps and masks to
        // 2078521414, which is 0.9679 of 2^31, and 0.9679 / 25 puts the sample 0.0387 after
        // time_base, within one frame.
        const uint32_t mixed = (817401374u - uint32_t(pass) * 886363608u) & kLowBits;
        ray->time = float(double(mixed) / kTwoTo31 / double(s.frames_per_second)) + s.time_base;
        if (first) {
            tvk_animation_eval(s.scene, ray->time);
            tvk_image_free_mode(s.scene, true, false);
            tvk_call_exit_shaders_position_dependent(s.scene);
            tvk_image_free_mode(s.scene, false, false);
            // Geometry has moved, so the engine's tracer is refitted before barrier A lets anyone
            // trace.
            if (s.trace == &engine_trace)
                tvk_render_refit(s.scene);
        }
        tvk_barrier(s.barrier_a, s.threads);
    }
    if (s.photons) {
        // Every worker traces the share given by its index and the thread count; the caches are
        // swapped only after barrier B, when all shares are in.
        s.context->tracer->trace_light_range(s.scene, worker.index, worker.index, s.threads);
        tvk_barrier(s.barrier_b, s.threads);
        if (first) {
            s.context->tracer->finish_pass(s.scene);
            s.context->tracer->swap_caches();
        }
        tvk_barrier(s.barrier_a, s.threads);
        ray->type = tvkRAY_CAMERA; // the slot's photon tracing used the same ray
        set_distance_limits(ray);
    }
    // Motion blur and photons have already met at barrier A above; a time limit alone needs this
    // meeting so that the passes start together.
    if (s.time_limit > 0.0f && !s.motion_blur && !s.photons)
        tvk_barrier(s.barrier_a, s.threads);
}

// Returns true when the worker has to leave its loop. If workers decided for themselves in a
// synchronised render, one could leave while the others wait for it at the next barrier.
bool tvkRT_progressive_sampler::end_of_pass(Worker& worker, int pass, uint64_t round)
{
    Shared& s = *worker.shared;
    // Barrier C: after the first pass of an untiled render, after every pass of a
    // synchronised one. Stop decisions of a synchronised render are worker 0's, taken before
    // the barrier, so every worker leaves after the same pass.
    const bool meet = s.synchronised || (!s.tiled && pass == 1);
    if (worker.index == 0) {
        bool stop = false;
        if (s.time_limit > 0.0f) {
            const double elapsed = tvk_get_time() - worker.start_time;
            report_progress(worker, float(elapsed / s.time_limit));
            // Checked only after a whole pass, so at least one pass is made and the last may
            // overrun: with a limit of 10 and passes of 4 seconds, the render ends after the
            // third, at 12.
            if (elapsed > s.time_limit)
                stop = true, s.finished = true;
        }
        // Worker 0 being idle is not enough, since others may still be working on their tiles.
        if (s.tiled && worker.out_of_tiles &&
            (tvk_network_rendering_done(s.scene) || s.idle_workers.load() == s.threads))
            stop = true, s.finished = true;
        // Without a meeting the others would not compare against this round, so an unsynchronised
        // stop is left to the last test below.
        if (meet && (s.stop_now.load() || tvk_stop_requested(s.scene)))
            stop = true;
        // Stored before barrier C and read after it, so each worker that meets there sees the
        // decision for this round.
        if (stop)
            s.agreed_round = round;
    }
    if (meet)
        tvk_barrier(s.barrier_c, s.threads);
    worker.last_pass = pass;
    if (worker.index == 0) {
        worker.finished_fraction += 1.0f / float(s.samples);
        std::lock_guard<std::mutex> lock(s.signal_lock);
        s.signal.notify_all();
    }
    if (s.agreed_round.load() == round)
        return worker.stopped = true;
    // No more barriers follow in an unsynchronised render, so each worker may leave as soon as it
    // sees the stop.
    if (!s.synchronised && (s.stop_now.load() || tvk_stop_requested(s.scene)))
        return worker.stopped = true;
    return false;
}

// Adds one sample to each pixel of every row_step-th row, starting at first_row. The stored value
// stays the mean of the passes so far, so the image can be shown after any pass.
void tvkRT_progressive_sampler::render_pass(Worker& worker, tvkRay* ray, int pass, const uint32_t numbers[16],
                                            float* pixels, int x0, int y0, int width, int height,
                                            int row_step, int first_row)
{
    Shared& s = *worker.shared;
    const int channels = s.channels;
    const tvkChannel_layout& layout = s.layout;
    // Samples 3, 5 and 10 show the mean: pass 1 stores 3, pass 2 gives 3 * 1/2 + 5 * 1/2 = 4, pass
    // 3 gives 4 * 2/3 + 10 * 1/3 = 6.
    const float keep = float(pass - 1) / float(pass), add = 1.0f / float(pass);
    const bool untiled = !s.tiled;
    // Untiled pixels sit in the whole image; a tile's element holds only its rectangle.
    const int stride_width = untiled ? s.width : width;
    std::vector<float> sample(size_t(std::max(channels, 3)), 0.0f);
    std::vector<float> extra(size_t(tvkPixel_buffer::kMaxChannels), 0.0f);
    for (int row = first_row; row < height; row += row_step) {
        // Leaving between rows keeps each row whole; rows not reached keep the mean of the earlier
        // passes.
        if (tvk_stop_requested(s.scene) || s.stop_now.load())
            return;
        const int y = y0 + row;
        // Only the untiled frame is shown while it is being written, so tile rows go without the
        // lock.
        std::unique_lock<std::mutex> row_lock(worker.rows, std::defer_lock);
        if (untiled)
            row_lock.lock();
        for (int column = 0; column < width; ++column) {
            const int x = x0 + column;
            const int px = untiled ? x : column, py = untiled ? y : row;
            // With 4 channels and a stride of 640, pixel (3, 2) starts at float (2 * 640 + 3) * 4
            // = 5132.
            float* pixel = pixels + (size_t(py) * size_t(stride_width) + size_t(px)) * size_t(channels);
            // Seeding for each pixel and pass makes the random numbers depend on position and
            // pass, not on the pixels this thread traced before.
            ray->random.seed(int32_t(tvkRT_progressive_pixel_seed(x, y, numbers)), x, y);
            double ox, oy;
            // The first pass samples pixel centres, which gives a regular first image. The table
            // serves passes up to 255, its last index; later passes draw random positions.
            if (pass == 1) {
                ox = oy = 0.5;
            } else if (pass <= 255) {
                ox = tvkRT_subpixel_offsets[pass][0];
                oy = tvkRT_subpixel_offsets[pass][1];
            } else {
                ox = ray->random.next_uniform();
                oy = ray->random.next_uniform();
            }
            // Scaled before the trace, so a trace that fails below counts as a black sample: the
            // pixel keeps (pass - 1) / pass of its value and nothing is added.
            if (pass > 1)
                for (int c = 0; c < channels; ++c)
                    pixel[c] *= keep;
            set_distance_limits(ray);
            if (ray->thread) {
                ray->thread->x = x;
                ray->thread->y = y;
                ray->thread->s = pass - 1;
                ray->thread->pixel_sample = true;
            }
            float rgb[3] = {0.0f, 0.0f, 0.0f};
            if (!s.trace(ray, rgb, x, y, ox, oy))
                continue;
            std::fill(sample.begin(), sample.end(), 0.0f);
            std::copy(rgb, rgb + 3, sample.begin());
            // Alpha decides whether anything was hit; on a miss depth and normal are stored as 0,
            // so values left on the ray from an earlier pixel do not get in.
            const bool hit = ray->alpha > 0.0f;
            // A negative index means that the output has no such channel. The upper bounds keep
            // the writes inside the pixel; a normal needs room for all three components.
            if (layout.alpha >= 0 && layout.alpha < channels)
                sample[size_t(layout.alpha)] = ray->alpha;
            if (layout.depth >= 0 && layout.depth < channels)
                sample[size_t(layout.depth)] = hit ? float(ray->hit_distance) : 0.0f;
            if (layout.normal >= 0 && layout.normal + 2 < channels) {
                sample[size_t(layout.normal)] = hit ? float(ray->hit_normal.x) : 0.0f;
                sample[size_t(layout.normal) + 1] = hit ? float(ray->hit_normal.y) : 0.0f;
                sample[size_t(layout.normal) + 2] = hit ? float(ray->hit_normal.z) : 0.0f;
            }
            if (layout.extra >= 0 && layout.extra < channels) {
                // The count is cut to the size of the buffer, and the loop stops at the pixel's
                // last channel.
                const int got = std::min(tvk_pixel_buffer_get(ray, extra.data()), int(extra.size()));
                for (int k = 0; k < got && layout.extra + k < channels; ++k)
                    sample[size_t(layout.extra + k)] = extra[size_t(k)];
            }
            // Pass 1 overwrites the pixel; later passes add their share to the value scaled above.
            // Alpha, depth, normal and extra channels are averaged like colour.
            for (int c = 0; c < channels; ++c)
                pixel[c] = pass == 1 ? sample[size_t(c)] : pixel[c] + sample[size_t(c)] * add;
        }
        // Released before the progress report, which gives show_frame its chance between rows.
        row_lock = {};
        if (worker.index == 0 && untiled) {
            if (s.time_limit > 0.0f)
                report_progress(worker, float((tvk_get_time() - worker.start_time) / s.time_limit));
            else
                report_progress(worker, worker.finished_fraction +
                                            float(row + 1) / float(std::max(height, 1)) / float(s.samples));
        }
    }
}
