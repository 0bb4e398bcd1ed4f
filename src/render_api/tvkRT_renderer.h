// The realtime renderer: worker threads that render progressive passes in tiles into a
// float accumulation frame and its 8-bit toned copy, and publish finished passes for
// polling. Worker 0 also runs the command processor between passes while the other
// workers are parked, so buffer changes and scene edits never race a pass.
//
// Frames are stored bottom row first, C channels a pixel (4 with alpha, else 3); in stereo
// the right view follows the left one in the same frame. A row band (set_row_band) makes the
// frames hold only its rows, and only they are rendered: the camera still sees the whole image,
// so each row comes out as it would in a frame of its own.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "render_api/tvkRT_tile_table.h"
#include "base/tvk_types.h"

class tvkBarrier;
class tvkRT_context;
struct tvk_thread_record;

class tvkRT_renderer
{
  public:
    explicit tvkRT_renderer(tvkScene* scene);
    ~tvkRT_renderer();
    tvkRT_renderer(const tvkRT_renderer&) = delete;
    tvkRT_renderer& operator=(const tvkRT_renderer&) = delete;

    // ---- threads ----
    // False (nothing started) when the options' realtime size cannot be held.
    bool start_threads(tvkScene* scene);
    void stop_threads(tvkScene* scene);
    // Frees buffers, tiles and worker records (after stop_threads).
    void release();
    bool started() const { return m_started.load(); }
    // Whether started workers are still running (they leave by themselves on a stop request).
    bool running() const { return m_live.load() > 0; }
    int started_threads() const { return m_started_threads; }

    // ---- frame ----
    // A new image size; the row band becomes the whole image.
    void set_frame_size(int width, int height);
    void allocate_frame_buffers();
    void set_region(int x0, int x1, int y0, int y1);
    // Rows y0 .. y1 (exclusive) of the image are rendered and held, no others; an empty or
    // out-of-image band means the whole image. False when the band stays as it was.
    bool set_row_band(int y0, int y1);
    int band_first() const { return m_band_first; }
    int band_rows() const { return m_band_end - m_band_first; }
    void set_stereo(bool on);
    void set_stereo_separation(float value);
    void set_alpha(bool on);
    int width() const { return m_width; }
    int height() const { return m_height; }
    int views() const { return m_stereo ? 2 : 1; }
    int channels() const { return m_alpha ? 4 : 3; }
    const tvkRT_tile_table& tiles() const { return m_tiles; }
    // The scene is compiled again before the next pass (geometry, visibility, camera).
    void request_scene_update() { m_scene_update = true; }

    // ---- tone ----
    void set_tone(float brightness, float gamma);
    void tone_pixel(const float* rgb, unsigned char* out) const;
    void retone_frame(int passes);
    float brightness() const { return m_brightness; }

    // ---- tile renderers (pass k, view 0 left / 1 right) ----
    void render_tile_fast(tvkRay* ray, const tvkRT_tile& tile, bool first_call, int pass, uint32_t seed,
                          int view);
    void render_tile_full(tvkRay* ray, const tvkRT_tile& tile, bool first_call, int pass, uint32_t seed,
                          int view);
    // A change asked for the image to start over, or rendering is to stop: the pass under way
    // is given up, and every worker leaves it after the row it is on.
    bool pass_abandoned() const;

    // ---- working buffers (tests and the publishing worker read them) ----
    float* float_front() const { return m_float; }
    unsigned char* byte_front() const { return m_bytes; }
    const float* published_float() const { return m_published_float.load(); }
    // A reader takes the published frame: it stays unchanged and allocated until the reader
    // takes the next one, however often the buffers are made again meanwhile (publishing
    // uses a third buffer; a reallocation keeps the reader's block). Empty when nothing is
    // published. The size is the frame's own, which may differ from the current one.
    struct Held_frame {
        const unsigned char* bytes = nullptr;
        const float* floats = nullptr;
        int width = 0, height = 0, channels = 0, views = 0; // height: the rows held
        int passes = 0;       // passes since the last change that the frame holds
        int first_row = 0;    // the image row the frame's first row is
        int image_height = 0; // the height of the image the rows belong to
    };
    Held_frame hold_published();
    // Blocks given up by reallocation and kept because the reader still holds a frame of them.
    int retired_blocks() const;

    // ---- flags the command processor and the workers share ----
    tvkRT_context* owner = nullptr;
    std::atomic<uint8_t> first_pass{0};
    uint8_t fast_updates = 1;
    uint8_t graphics_effects = 0;
    uint8_t sepia = 0;
    uint8_t second_effects = 0;
    std::atomic<uint8_t> pause{0};
    std::atomic<uint8_t> restart{0};
    std::atomic<uint8_t> restart_request{0};
    std::atomic<uint8_t> stop{0};
    std::atomic<uint8_t> exit{0};
    std::atomic<int> active_threads{1};
    float stereo_separation = 25.0f;
    // The eyes' distance in pixels: the separation times the frame's width, kept to the width
    // the frame has now; 0 until a separation is given.
    float eye_shift = 0.0f;
    int first_row = 0, last_row = 0;

    // Worker 0 at the end of a pass: frame rate, then the finished pass is published.
    void publish(int pass);
    // The number of the last published pass, for other threads (the engine options' frame
    // number is the render threads' own).
    int published_pass() const { return m_published_pass.load(); }
    // Worker 0 between passes: runs the commands (looping while paused).
    void command_step(tvkRay* ray, int pass);

  private:
    struct Worker;
    struct Frame_block;
    static int worker_main(void* data);
    void worker_loop(Worker& worker);
    void render_pass(tvkRay* ray, int index, int pass, uint32_t seed);
    void wait_release();
    void wait_for_parked_workers();
    void release_workers();
    // Wakes every parked worker and every one that parks later (the run ends).
    void release_for_good();
    void pause_for_final_render(int index, tvkRay*& ray);
    void sub_pixel_offset(int cycle, tvkRay* ray, double& ox, double& oy) const;
    void fill_block(unsigned char* bytes, float* floats, int x, int y, int size, int view,
                    const unsigned char* rgb8, const float* rgb) const;
    size_t pixel_index(int x, int y, int view) const;
    void rebuild_scene();
    void motion_blur_step(int pass_value);
    // One camera sample through image position (x, y) (y from the top) into rgb.
    void trace_sample(tvkRay* ray, double x, double y, double eye_shift, float rgb[3]) const;
    void build_full_tiles();
    // Makes the frame buffers for the current size and band.
    void make_frame_block();

    tvkScene* m_scene;
    int m_width = 0, m_height = 0;
    int m_band_first = 0, m_band_end = 0; // the rows the frame buffers hold
    bool m_alpha = false;
    bool m_stereo = false;
    bool m_separation_given = false;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_go{false};
    std::atomic<int> m_live{0};
    std::atomic<bool> m_failed{
        false};           // a worker ended with an error // workers wait until every start was tried
    uint8_t m_paused = 0; // worker 0's paused loop flag
    bool m_stopped = true;
    int m_started_threads = 0;
    tvkRT_tile_table m_tiles;
    bool m_scene_update = true;
    // Stereo eyes move the camera ray's origin sideways: the camera's right vector and the
    // width of one pixel at unit distance, taken when the scene is prepared.
    double m_right[3] = {1.0, 0.0, 0.0};
    double m_pixel_width = 0.0;

    // Working frame plus three published copies: the current one, the one a reader holds
    // and the one the next pass is copied into, so a polled frame is never written.
    std::unique_ptr<Frame_block> m_frame;
    // Between the reader taking a frame and worker 0 replacing the buffers.
    mutable std::mutex m_frame_mutex;
    std::vector<std::unique_ptr<Frame_block>> m_retired; // kept while the reader holds them
    const Frame_block* m_reader_block = nullptr;         // the block of the reader's frame
    float* m_float = nullptr;
    unsigned char* m_bytes = nullptr;
    std::atomic<const float*> m_published_float{nullptr};
    std::atomic<int> m_published_slot{-1};
    std::atomic<int> m_published_pass{0};
    std::atomic<int> m_held_slot{-1};
    std::atomic<Frame_block*> m_shown_block{nullptr}; // what readers see of m_frame

    float m_tone_table[512] = {};
    float m_brightness = 1.0f, m_gamma = 2.2f, m_scale = 511.0f;

    std::vector<Worker> m_workers;
    tvkBarrier* m_start_barrier = nullptr;
    tvkBarrier* m_end_barrier = nullptr;
    // Parked workers wait for the release count to move on from the one they saw when they
    // parked: a worker quick to finish its pass cannot take another worker's release (as it could
    // take a semaphore's permit), so every worker renders each pass once and none misses a pass.
    std::atomic<uint32_t> m_releases{0};
    std::atomic<bool> m_released_for_good{false}; // the run ends: parked workers leave
    alignas(64) std::atomic<int> m_waiting{0};
};

// Fits a requested realtime size: each side at least 32, then back to the requested ratio.
void tvkRT_clamp_resolution(int* width, int* height);
