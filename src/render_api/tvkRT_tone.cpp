// Pixel-level work of the realtime renderer: the display tone table, re-toning after a
// brightness or gamma change, and the fast and full tile renderers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/tvk_ray.h"
#include "render_api/tvkRT_renderer.h"
#include "scene/tvk_status.h"

namespace
{

// Position inside the 4 x 4 cell rendered by pass k (mod 16) of the fast renderer.
constexpr int kCellX[16] = {1, 2, 0, 3, 0, 3, 2, 1, 1, 2, 2, 1, 0, 3, 0, 3};
// Read together with kCellX: the 16 pairs name each pixel of the cell once. Entries 1 to 4 are
// (2,2), (0,3), (3,0) and (0,0), one in each 2 x 2 quarter, which the block fills below depend on.
constexpr int kCellY[16] = {1, 2, 3, 0, 0, 3, 1, 2, 0, 3, 0, 3, 1, 2, 2, 1};

// Mirrors the digits of index behind the point, giving a value from 0 up to but not including 1.
// In base 2, index 6 is 110, which becomes 0.011, or 0.375.
double radical_inverse(int base, int index)
{
    double result = 0.0, digit = 1.0 / base;
    for (int i = index; i > 0; i /= base, digit /= base)
        result += digit * (i % base);
    return result;
}

// The first of from, from + 1, ... in column or row `offset` of the image's 4 x 4 cells, so
// a tile or band that starts anywhere renders the pixels the whole image would.
int first_in_cell(int from, int offset)
{
    // The remainder of a negative number is negative in C++, hence the added 4. From 6 with offset
    // 1, -5 % 4 is -1, which becomes 3, so the result is 9.
    return from + ((offset - from) % 4 + 4) % 4;
}

// The seed depends only on the pixel and the pass seed, so tile layout and thread do not matter.
// Unsigned arithmetic lets the products wrap without undefined behaviour.
uint32_t pixel_seed(int x, int y, uint32_t seed)
{
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    return (ux * ux * ux - uy) * 347u + uy * uy * 65537u + seed;
}

} // namespace

// Prepares the table for tone_pixel; pixels already shown change only when retone_frame runs. A
// gamma of 0 is treated as 1 to avoid dividing by zero.
void tvkRT_renderer::set_tone(float brightness, float gamma)
{
    m_brightness = std::max(brightness, 0.00001f);
    m_gamma = gamma;
    m_scale = m_brightness * 511.0f;
    const double exponent = gamma != 0.0f ? 1.0 / gamma : 1.0;
    for (int i = 0; i < 512; ++i)
        m_tone_table[i] = float(255.0 * std::pow(i / 511.0, exponent));
}

void tvkRT_renderer::tone_pixel(const float* rgb, unsigned char* out) const
{
    for (int c = 0; c < 3; ++c) {
        const float x = m_scale * rgb[c];
        // Written as a negation so that NaN lands here too. Together with the 511 test it keeps i
        // between 0 and 510, so entry i + 1 exists.
        if (!(x > 0.0f))
            out[c] = 0;
        else if (x >= 511.0f)
            out[c] = 255;
        else {
            const int i = int(x);
            const float f = x - float(i);
            out[c] = (unsigned char)((1.0f - f) * m_tone_table[i] + f * m_tone_table[i + 1]);
        }
    }
    // Works on the toned bytes: white becomes 239, 198, 145. The fourth channel is left to the
    // caller.
    if (sepia) {
        const float l = 0.299f * out[0] + 0.587f * out[1] + 0.114f * out[2];
        out[0] = (unsigned char)(l * 0.94f);
        out[1] = (unsigned char)(l * 0.78f);
        out[2] = (unsigned char)(l * 0.57f);
    }
}

void tvkRT_renderer::fill_block(unsigned char* bytes, float* floats, int x, int y, int size, int view,
                                const unsigned char* rgb8, const float* rgb) const
{
    const int c = channels();
    // Clipping is needed because a block starts at its cell's corner, which can lie before the
    // band or reach past the image's edge.
    for (int yy = std::max(y, m_band_first); yy < std::min(y + size, m_band_end); ++yy)
        for (int xx = std::max(x, 0); xx < std::min(x + size, m_width); ++xx) {
            const size_t i = pixel_index(xx, yy, view);
            if (bytes)
                std::memcpy(bytes + i, rgb8, size_t(c));
            if (floats)
                std::memcpy(floats + i, rgb, size_t(c) * sizeof(float));
        }
}

// Rebuilds the bytes from the float buffer, which it does not change, so repeated calls lose no
// precision.
void tvkRT_renderer::retone_frame(int passes)
{
    if (graphics_effects || !m_float || !m_bytes || m_band_end <= m_band_first)
        return;
    const int c = channels();
    auto tone_at = [&](int x, int y, int view) {
        const size_t i = pixel_index(x, y, view);
        tone_pixel(m_float + i, m_bytes + i);
        if (c == 4)
            m_bytes[i + 3] = (unsigned char)std::clamp(m_float[i + 3] * 255.0f, 0.0f, 255.0f);
    };
    for (int view = 0; view < views(); ++view) {
        // From 1 to 15 passes, some pixels of each cell have no sample of their own yet, so the
        // block fills must be repeated; otherwise each pixel is toned by itself.
        if (passes == 0 || passes > 15) {
            for (int y = m_band_first; y < m_band_end; ++y)
                for (int x = 0; x < m_width; ++x)
                    tone_at(x, y, view);
            continue;
        }
        for (int i = 0; i < passes; ++i) {
            const int a = kCellX[i % 16], b = kCellY[i % 16];
            for (int y = first_in_cell(m_band_first, b); y < m_band_end; y += 4)
                for (int x = a; x < m_width; x += 4) {
                    tone_at(x, y, view);
                    const unsigned char* toned = m_bytes + pixel_index(x, y, view);
                    // Order matters: entry 1 paints the whole cell, then entries 2 to 4 repaint
                    // three of its quarters. The fourth keeps the colour of entry 1.
                    if (i == 1)
                        fill_block(m_bytes, nullptr, x - a, y - b, 4, view, toned, nullptr);
                    else if (i == 0 || (i >= 2 && i <= 4))
                        fill_block(m_bytes, nullptr, x - a % 2, y - b % 2, 2, view, toned, nullptr);
                }
        }
    }
}

// The first cycle samples the pixel centre, and cycles 2 to 255 follow a fixed sequence: cycle 2
// gives 0.25 and 0.667. After that the ray's random numbers are used. The tile renderers call this
// once, so a tile's pixels share one offset.
void tvkRT_renderer::sub_pixel_offset(int cycle, tvkRay* ray, double& ox, double& oy) const
{
    if (cycle < 2) {
        ox = oy = 0.5;
    } else if (cycle <= 255) {
        ox = radical_inverse(2, cycle);
        oy = radical_inverse(3, cycle);
    } else {
        ox = ray->random.next_uniform();
        oy = ray->random.next_uniform();
    }
}

void tvkRT_renderer::render_tile_fast(tvkRay* ray, const tvkRT_tile& tile, bool first_call, int pass,
                                      uint32_t seed, int view)
{
    const bool report = first_call && first_pass;
    if (report) {
        tvk_mode_set(m_scene, "Loading Data");
        tvk_progress_set(m_scene, 0.0f);
    }
    // Sixteen passes make a cycle, in which each pixel is sampled once: passes 1 to 16 are cycle
    // 1, and pass 17 starts cycle 2.
    const int cycle = std::max(1, (pass + 15) / 16);
    double ox, oy;
    sub_pixel_offset(cycle, ray, ox, oy);
    const int a = kCellX[pass % 16], b = kCellY[pass % 16];
    // These weights keep a running mean: in cycle 3 the old value counts 2/3 and the new sample
    // 1/3.
    const float old_weight = float(cycle - 1) / float(cycle), new_weight = 1.0f / float(cycle);
    const int c = channels();
    // With two views the eyes move half of eye_shift each way; a single view is not shifted.
    const double shift = view == 0 ? (views() > 1 ? -0.5 * eye_shift : 0.0) : 0.5 * eye_shift;
    for (int y = first_in_cell(tile.y0, b); y < tile.y1; y += 4) {
        for (int x = first_in_cell(tile.x0, a); x < tile.x1; x += 4) {
            ray->random.seed(int32_t(pixel_seed(x, y, seed)));
            float sample[3];
            // Rows are counted from the top in the buffer but from the bottom for the trace, hence
            // the flip.
            trace_sample(ray, x + ox, (m_height - 1 - y) + oy, shift, sample);
            const size_t i = pixel_index(x, y, view);
            float* pixel = m_float + i;
            for (int k = 0; k < 3; ++k)
                pixel[k] = cycle == 1 ? sample[k] : pixel[k] * old_weight + sample[k] * new_weight;
            if (c == 4)
                pixel[3] = 1.0f;
            const int block = pass == 1 ? 4 : (pass >= 2 && pass <= 4 ? 2 : 0);
            const int bx = block == 4 ? x - a : x - a % 2, by = block == 4 ? y - b : y - b % 2;
            // With graphics effects on, the first cycle fills its blocks in the float buffer and
            // leaves the bytes alone.
            if (cycle == 1 && graphics_effects) {
                if (block)
                    fill_block(nullptr, m_float, bx, by, block, view, nullptr, pixel);
                continue;
            }
            unsigned char* out = m_bytes + i;
            tone_pixel(pixel, out);
            if (c == 4)
                out[3] = 255;
            if (cycle == 1 && block)
                fill_block(m_bytes, nullptr, bx, by, block, view, out, nullptr);
        }
        if (report && last_row > 0)
            tvk_progress_set(m_scene, float(y) / float(last_row));
        // Tested after each row, so an abandoned tile keeps the rows already done.
        if (pass_abandoned())
            return;
    }
}

bool tvkRT_renderer::pass_abandoned() const
{
    return restart_request || tvk_stop_requested(m_scene);
}

// Samples each pixel of the tile in each pass, so the pass number itself is the cycle and no block
// fills are needed.
void tvkRT_renderer::render_tile_full(tvkRay* ray, const tvkRT_tile& tile, bool first_call, int pass,
                                      uint32_t seed, int view)
{
    const bool report = first_call && first_pass;
    if (report) {
        tvk_mode_set(m_scene, "Loading Data");
        tvk_progress_set(m_scene, 0.0f);
    }
    const int cycle = std::max(1, pass);
    double ox, oy;
    sub_pixel_offset(cycle, ray, ox, oy);
    // With second_effects set, each pass replaces the stored value instead of being averaged into
    // it.
    const bool store = cycle == 1 || second_effects;
    const float old_weight = float(cycle - 1) / float(cycle), new_weight = 1.0f / float(cycle);
    const int c = channels();
    const double shift = view == 0 ? (views() > 1 ? -0.5 * eye_shift : 0.0) : 0.5 * eye_shift;
    for (int y = tile.y0; y < tile.y1; ++y) {
        for (int x = tile.x0; x < tile.x1; ++x) {
            ray->random.seed(int32_t(pixel_seed(x, y, seed)));
            float sample[3];
            trace_sample(ray, x + ox, (m_height - 1 - y) + oy, shift, sample);
            const size_t i = pixel_index(x, y, view);
            float* pixel = m_float + i;
            for (int k = 0; k < 3; ++k)
                pixel[k] = store ? sample[k] : pixel[k] * old_weight + sample[k] * new_weight;
            if (c == 4)
                pixel[3] = 1.0f;
            tone_pixel(pixel, m_bytes + i);
            if (c == 4)
                m_bytes[i + 3] = 255;
        }
        if (report && last_row > 0)
            tvk_progress_set(m_scene, float(y) / float(last_row));
        if (pass_abandoned())
            return;
    }
}
