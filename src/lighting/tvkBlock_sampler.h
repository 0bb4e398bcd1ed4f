// Adaptive sampling of one image tile. The tile plus a filter border is a block of
// g × g sub-pixels per pixel. A coarse staggered lattice is sampled first; where two
// neighbouring lattice samples differ by more than the contrast thresholds the segment
// between them is bisected and the edge found is followed sample by sample; everything
// else is interpolated; the block is then filtered down to the tile's pixels with the
// engine's pixel-filter taps.
//
// One object per render thread: its buffers are allocated once, for the largest block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class tvkPixel_sampler;
class tvkScene;

class tvkBlock_sampler
{
  public:
    struct Settings {
        int supersampling = 1; // g, sub-pixels per pixel side
        int border = 0;        // b, sub-pixels the filter needs on each side
        float spacing = 1.f;   // lattice spacing in pixels
        float thresholds[3] = {0.01f, 0.01f, 0.01f};
        int channels = 3; // floats per sub-pixel; contrast reads the first three
    };
    enum Allocation { tvkBLOCK_ALLOCATED, tvkBLOCK_NO_IMAGE_BUFFER, tvkBLOCK_NO_FRAME_BUFFER };

    // taps: g + 2b filter weights (tvk_pixel_filter_eval1d).
    tvkBlock_sampler(const Settings& settings, const float* taps);
    ~tvkBlock_sampler();
    tvkBlock_sampler(const tvkBlock_sampler&) = delete;
    tvkBlock_sampler& operator=(const tvkBlock_sampler&) = delete;

    // Buffers for blocks up to width × height sub-pixels. stack_records = 0 gives the usual
    // edge stack (one record per sub-pixel and 8192 more); a smaller one only in tests.
    Allocation allocate(int width, int height, int stack_records = 0);
    int capacity_width() const { return m_capacity_w; }
    int capacity_height() const { return m_capacity_h; }

    void set_pixel_sampler(tvkPixel_sampler* sampler) { m_pixel_sampler = sampler; }
    // Stop requests are read from this scene; without one the block always completes.
    void set_scene(tvkScene* scene) { m_scene = scene; }

    // Renders the tile of tw × th pixels at (tx, ty) into out: tw × th pixels of
    // out_channels floats, rows from the top. preview: the value already sampled for the
    // block's first sub-pixel, or nullptr. false when a stop request cut the block short
    // (out is then incomplete) or the block does not fit the buffers.
    bool sample(int thread, int tx, int ty, int tw, int th, const float* preview, float* out,
                int out_channels);

    // The last block's lattice spacing and whether its edge stack ran full.
    int step() const { return m_step; }
    bool overflowed() const { return m_overflow; }

  private:
    struct Point {
        int x, y;
    };

    bool stop_requested() const;
    uint16_t& flag(int x, int y) { return m_flags[size_t(y) * size_t(m_width) + size_t(x)]; }
    bool has_value(int x, int y) const { return m_flags[size_t(y) * size_t(m_width) + size_t(x)] & 1u; }
    float* value(int x, int y)
    {
        return m_values + (size_t(y) * size_t(m_width) + size_t(x)) * size_t(m_channels);
    }
    void sample_at(int x, int y);
    bool contrast(Point a, Point b);

    bool run_lattice();
    void build_pairs();
    bool refine();
    void refine_segment(Point a, Point c);
    // First valued sub-pixel strictly between from and to on the line, or `to`.
    Point first_valued_between(Point from, Point to);
    void bisect(Point a, Point c);
    void follow_edge(Point p, Point q);
    void follow_side(Point p, Point q, int sx, int sy);
    void push(Point p, Point q);
    void process_stack();
    void sample_missing();

    void interpolate();
    void fill_midpoints(Point a, Point b);
    void fill_line(Point a, Point c);
    void fill_column(int x);
    void fill_row(int y);
    void lerp_into(float* target, const float* a, const float* b, float t);

    void filter(float* out, int out_channels);

    Settings m_settings;
    std::vector<float> m_taps;

    // Block state.
    int m_step = 1;
    int m_half = 0;
    int m_height = 0, m_width = 0;
    int m_x0 = 0, m_y0 = 0;
    int m_channels = 3;
    float m_thresholds[3];
    tvkPixel_sampler* m_pixel_sampler = nullptr;
    uint16_t* m_flags = nullptr;
    int32_t* m_stack_base = nullptr;
    int32_t* m_stack_top = nullptr;
    int32_t* m_stack_end = nullptr;
    float* m_frame = nullptr; // spare row, then the values
    float* m_values = nullptr;
    tvkScene* m_scene = nullptr;
    const float* m_preview = nullptr;
    bool m_overflow = false;

    int m_capacity_w = 0, m_capacity_h = 0;
    // The finest lattice level: rows (y, first column index) and their columns.
    std::vector<int> m_row_y, m_row_first, m_columns;
    std::vector<Point> m_pairs; // A, C, A, C, ...
    std::vector<Point> m_line;  // scratch for line walks
};
