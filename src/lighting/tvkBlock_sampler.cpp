/*
 * Sampling one block runs a fixed chain: run_lattice places the first samples, build_pairs lists
 * which of them to compare, refine adds samples where a pair differs, interpolate gives every
 * remaining sub-pixel a value, and filter reduces the block to pixels. The stages communicate
 * through two arrays packed to the current block's width: m_values with the colours and m_flags
 * with a valued bit and eight edge bits per sub-pixel. sample_at is the one place that calls the
 * pixel sampler, and it skips valued sub-pixels, so stages may ask for the same position again.
 * allocate must have succeeded before sample can accept a block.
 */
#include "lighting/tvkBlock_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lighting/tvkPixel_sampler.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_status.h"

namespace
{
constexpr int kMemoryTag = 64;
// Bit 0 says that m_values holds a colour, sampled or interpolated; has_value in the header tests
// the same bit. The eight bits above it record edge directions already followed.
constexpr uint16_t kValued = 1u;
constexpr uint16_t kEdgeBits = 0x1FEu;

// Direction bit of `to` as seen from `from` (neighbours; y grows downwards).
uint16_t direction_bit(int dx, int dy)
{
    // Opposite offsets have different bits, so both ends of a pair can be marked. For q right of
    // p, p gets 32 and q gets 2. An offset outside -1..1 would index past the table; follow_edge
    // checks that first.
    static const uint16_t bits[3][3] = {
        // dx = -1, 0, +1
        {256, 128, 64}, // dy = -1 (up)
        {2, 0, 32},     // dy = 0
        {4, 8, 16},     // dy = +1 (down)
    };
    return bits[dy + 1][dx + 1];
}

// Visits the Bresenham line from a to c, both included, until visit answers true.
template <class Visit> void walk_line(int ax, int ay, int cx, int cy, Visit visit)
{
    // Both steps below can happen in one round, which gives a diagonal move. The path depends on
    // the direction: (0,0) to (4,2) passes (1,1), (2,1), (3,2), while the way back passes (3,1),
    // (2,1), (1,0).
    const int dx = std::abs(cx - ax), sx = ax < cx ? 1 : -1;
    const int dy = -std::abs(cy - ay), sy = ay < cy ? 1 : -1;
    int err = dx + dy;
    int x = ax, y = ay;
    for (;;) {
        if (visit(x, y))
            return;
        if (x == cx && y == cy)
            return;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}
} // namespace

tvkBlock_sampler::tvkBlock_sampler(const Settings& settings, const float* taps) : m_settings(settings)
{
    m_settings.supersampling = std::max(m_settings.supersampling, 1);
    m_settings.border = std::max(m_settings.border, 0);
    // contrast reads three floats per sub-pixel whatever the caller asked for, so fewer channels
    // would make it read into the next sub-pixel.
    m_settings.channels = std::max(m_settings.channels, 3);
    m_channels = m_settings.channels;
    std::copy(m_settings.thresholds, m_settings.thresholds + 3, m_thresholds);
    // Counted after the clamps above, so the caller's array must hold this many weights for the
    // clamped settings.
    const int n = m_settings.supersampling + 2 * m_settings.border;
    m_taps.assign(taps, taps + n);
}

tvkBlock_sampler::~tvkBlock_sampler()
{
    tvk_free_aligned(m_flags);
    tvk_free_aligned(m_stack_base);
    tvk_free_aligned(m_frame);
}

tvkBlock_sampler::Allocation tvkBlock_sampler::allocate(int width, int height, int stack_records)
{
    tvk_free_aligned(m_flags);
    tvk_free_aligned(m_stack_base);
    tvk_free_aligned(m_frame);
    m_flags = nullptr;
    m_stack_base = m_stack_top = m_stack_end = nullptr;
    m_frame = nullptr;
    // Zero capacity makes sample refuse every block until both allocations below have succeeded;
    // the real size is stored only at the end.
    m_capacity_w = m_capacity_h = 0;
    width = std::max(width, 1);
    height = std::max(height, 1);
    const size_t cells = size_t(width) * size_t(height);
    // A record is one pair of points, stored as four ints.
    const size_t records = stack_records > 0 ? size_t(stack_records) : cells + 8192;
    try {
        m_stack_base =
            static_cast<int32_t*>(tvk_malloc2_aligned(records * 4 * sizeof(int32_t), 4, kMemoryTag));
        m_flags = static_cast<uint16_t*>(tvk_malloc2_aligned(cells * sizeof(uint16_t), 4, kMemoryTag));
    } catch (const std::bad_alloc&) {
        return tvkBLOCK_NO_IMAGE_BUFFER;
    }
    m_stack_end = m_stack_base + records * 4;
    try {
        // One spare row in front (the horizontal filter writes there) and a little slack.
        const size_t floats = (size_t(height) + 1) * size_t(width) * size_t(m_channels) + 4;
        m_frame = static_cast<float*>(tvk_malloc2_aligned(floats * sizeof(float), 4, kMemoryTag));
    } catch (const std::bad_alloc&) {
        return tvkBLOCK_NO_FRAME_BUFFER;
    }
    m_capacity_w = width;
    m_capacity_h = height;
    return tvkBLOCK_ALLOCATED;
}

bool tvkBlock_sampler::stop_requested() const
{
    return m_scene && tvk_stop_requested(m_scene);
}

void tvkBlock_sampler::sample_at(int x, int y)
{
    // The flag is set only after the colour is written. Callers can therefore use this as "make
    // sure there is a value" at no cost for a repeated position.
    uint16_t& f = flag(x, y);
    if (f & kValued)
        return;
    float* v = value(x, y);
    // The preview was taken at the block's first sub-pixel, which is (0,0) in block coordinates,
    // border included. It must supply m_channels floats.
    if (m_preview && x == 0 && y == 0)
        std::copy(m_preview, m_preview + m_channels, v);
    else
        m_pixel_sampler->sample(v, m_x0 + x, m_y0 + y);
    f |= kValued;
}

bool tvkBlock_sampler::contrast(Point a, Point b)
{
    const float* A = value(a.x, a.y);
    const float* B = value(b.x, b.y);
    const float difference = std::fabs(A[0] - B[0]) + std::fabs(A[1] - B[1]) + std::fabs(A[2] - B[2]);
    // The limit grows with the brightness of the pair, so the test is relative and needs no
    // division. With thresholds of 0.01, greys 1.0 and 0.9 differ by 0.3 against a limit of 0.057
    // and count as an edge; two black samples give 0 > 0 and do not.
    const float limit =
        (A[0] + B[0]) * m_thresholds[0] + (A[1] + B[1]) * m_thresholds[1] + (A[2] + B[2]) * m_thresholds[2];
    return difference > limit;
}

bool tvkBlock_sampler::sample(int thread, int tx, int ty, int tw, int th, const float* preview, float* out,
                              int out_channels)
{
    const int g = m_settings.supersampling, b = m_settings.border;
    m_width = g * tw + 2 * b;
    m_height = g * th + 2 * b;
    if (tw < 1 || th < 1 || m_width > m_capacity_w || m_height > m_capacity_h || !m_pixel_sampler)
        return false;
    m_x0 = g * tx - b;
    m_y0 = g * ty - b;
    m_preview = preview;
    m_overflow = false;
    m_stack_top = m_stack_base;
    // The spare row lies directly before the values and is as wide as this block, not as the
    // capacity.
    m_values = m_frame + size_t(m_width) * size_t(m_channels);

    // Bounded before the conversion: the spacing comes from scene options.
    const double wanted = double(g) * double(m_settings.spacing) + 0.5;
    // Rounds to the nearest whole step: 4 sub-pixels at spacing 1 give 4.5 and so 4. A NaN fails
    // the comparison and ends up, like any too small value, as step 1.
    int step = wanted >= 1.0 ? int(std::min(wanted, double(m_width))) : 0;
    if (step >= m_width)
        step = m_width - 1;
    if (step >= m_height)
        step = m_height - 1;
    m_step = std::max(step, 1);
    m_half = m_step / 2;
    // Only the part this block uses is cleared; old colours may stay in m_values because nothing
    // counts as valued without its flag.
    std::memset(m_flags, 0, size_t(m_width) * size_t(m_height) * sizeof(uint16_t));

    tvk_vnote("[%d] Sampling %d x %d block at (%d,%d)\n", thread, m_width, m_height, tx, ty);
    if (!run_lattice())
        return false;
    build_pairs();
    if (!refine())
        return false;
    // Dropped stack records mean that some edges were not followed to their end. Sampling every
    // sub-pixel still without a value makes up for it, at full cost.
    if (m_overflow)
        sample_missing();
    interpolate();
    tvk_vnote("[%d] Filtering\n", thread);
    filter(out, out_channels);
    tvk_vnote("[%d] Done\n", thread);
    return true;
}

// ---- lattice ----

bool tvkBlock_sampler::run_lattice()
{
    const int W = m_width, H = m_height, step = m_step;
    // Lets the finest pass run beyond the block so that its last row and column are sampled too.
    // With step 4 and 18 sub-pixels the positions are 0, 4, 8, 12, 16 and then 20, which is pulled
    // back to 17.
    const int M = step > 1 ? step : 0;
    int e = step;
    // Starts at the widest spacing that fits and halves it down to step: for step 4 and an 18 x 18
    // block the passes use 16, 8 and 4. The coarse positions recur in the finest pass, where
    // sample_at finds them valued.
    while (2 * e < W + M && 2 * e < H + M)
        e *= 2;
    for (; e >= step; e /= 2) {
        const bool finest = e == step;
        // Only the finest pass is recorded, since it contains the positions of all coarser ones.
        if (finest) {
            m_row_y.clear();
            m_row_first.clear();
            m_columns.clear();
        }
        int row = 0;
        for (int y = 0; y < H + M; y += e, ++row) {
            if (stop_requested())
                return false;
            int yy = y;
            if (y >= H) {
                if (e > step || y == H + step - 1)
                    break;
                yy = H - 1;
            }
            const bool last_row = yy == H - 1;
            if (finest) {
                m_row_y.push_back(yy);
                m_row_first.push_back(int(m_columns.size()));
                m_columns.push_back(0);
            }
            sample_at(0, yy);
            // Odd rows are shifted by half a spacing, which makes the lattice staggered. Column 0
            // is sampled in each row regardless, and the last row is never shifted.
            const int start = (row % 2 == 0 || last_row) ? e : e / 2;
            for (int x = start; x < W + M; x += e) {
                int xx = x;
                if (x >= W) {
                    if (e > step || x == W + step - 1 || W == 1)
                        break;
                    xx = W - 1;
                }
                // With a spacing of 1 the shifted start e / 2 is 0, and column 0 must not be
                // listed twice.
                if (xx == 0)
                    continue;
                sample_at(xx, yy);
                if (finest)
                    m_columns.push_back(xx);
                if (xx == W - 1)
                    break;
            }
            if (last_row)
                break;
        }
        if (e == step)
            break;
    }
    // Closing entry: the columns of row r end where row r + 1 begins, and build_pairs relies on
    // this for the last row as well.
    m_row_first.push_back(int(m_columns.size()));
    return true;
}

// Every pair of neighbouring finest-lattice samples: along each row, and from each
// sample to the two nearest samples of the next row (column 0 to column 0).
void tvkBlock_sampler::build_pairs()
{
    m_pairs.clear();
    const int rows = int(m_row_y.size());
    for (int r = 0; r < rows; ++r) {
        const int* cols = m_columns.data() + m_row_first[size_t(r)];
        const int count = m_row_first[size_t(r) + 1] - m_row_first[size_t(r)];
        const int y = m_row_y[size_t(r)];
        for (int i = 0; i + 1 < count; ++i) {
            m_pairs.push_back({cols[i], y});
            m_pairs.push_back({cols[i + 1], y});
        }
        if (r + 1 >= rows)
            continue;
        const int* next = m_columns.data() + m_row_first[size_t(r) + 1];
        const int next_count = m_row_first[size_t(r) + 2] - m_row_first[size_t(r) + 1];
        const int ny = m_row_y[size_t(r) + 1];
        m_pairs.push_back({0, y});
        m_pairs.push_back({0, ny});
        for (int i = 1; i < count; ++i) {
            const int x = cols[i];
            // lo and hi move outwards from x, and each pick takes the nearer one, the left one on
            // a tie. For x = 4 above columns 0, 2, 6, 10 that yields 2 and then 6. At a row's end
            // both picks may come from the same side.
            int hi = int(std::lower_bound(next, next + next_count, x) - next);
            int lo = hi - 1;
            for (int pick = 0; pick < 2; ++pick) {
                const bool lo_ok = lo >= 0, hi_ok = hi < next_count;
                if (!lo_ok && !hi_ok)
                    break;
                int chosen;
                if (lo_ok && (!hi_ok || x - next[lo] <= next[hi] - x))
                    chosen = lo--;
                else
                    chosen = hi++;
                m_pairs.push_back({x, y});
                m_pairs.push_back({next[chosen], ny});
            }
        }
    }
}

// ---- refinement ----

bool tvkBlock_sampler::refine()
{
    for (size_t i = 0; i + 1 < m_pairs.size(); i += 2) {
        if (stop_requested())
            return false;
        if (contrast(m_pairs[i], m_pairs[i + 1]))
            refine_segment(m_pairs[i], m_pairs[i + 1]);
    }
    // bisect and process_stack return silently on a stop, so the request is checked once more
    // after the last pair.
    return !stop_requested();
}

tvkBlock_sampler::Point tvkBlock_sampler::first_valued_between(Point from, Point to)
{
    Point found = to;
    walk_line(from.x, from.y, to.x, to.y, [&](int x, int y) {
        if ((x == from.x && y == from.y) || (x == to.x && y == to.y))
            return false;
        if (!has_value(x, y))
            return false;
        found = {x, y};
        return true;
    });
    return found;
}

void tvkBlock_sampler::refine_segment(Point a, Point c)
{
    // Refining earlier pairs may have left samples on this line. The pair is then split at the
    // samples nearest to each end, and only the two outer stretches are tested; f and g are not
    // compared with each other.
    const Point f = first_valued_between(a, c);
    if (f.x == c.x && f.y == c.y) {
        bisect(a, c);
        return;
    }
    if (contrast(a, f))
        bisect(a, f);
    const Point g = first_valued_between(c, f);
    if (contrast(g, c))
        bisect(g, c);
}

// Expects a and c to be valued and to contrast. The first half is handled by recursion and the
// second by looping, so an edge in either half is found and the depth grows only with the
// logarithm of the length.
void tvkBlock_sampler::bisect(Point a, Point c)
{
    for (;;) {
        if (stop_requested())
            return;
        const Point m{(a.x + c.x) / 2, (a.y + c.y) / 2};
        // The midpoint falls on an end only when a and c are neighbours, which is what follow_edge
        // requires. Neighbours on a rising diagonal, such as (3,4) and (4,3), first get the extra
        // sample (3,3).
        if ((m.x == a.x && m.y == a.y) || (m.x == c.x && m.y == c.y)) {
            follow_edge(a, c);
            process_stack();
            return;
        }
        sample_at(m.x, m.y);
        if (contrast(a, m))
            bisect(a, m);
        if (!contrast(m, c))
            return;
        a = m;
    }
}

void tvkBlock_sampler::push(Point p, Point q)
{
    if (m_stack_end - m_stack_top < 4) {
        // The record is lost but not forgotten: sample reads this flag after refinement.
        m_overflow = true;
        return;
    }
    m_stack_top[0] = p.x;
    m_stack_top[1] = p.y;
    m_stack_top[2] = q.x;
    m_stack_top[3] = q.y;
    m_stack_top += 4;
}

void tvkBlock_sampler::process_stack()
{
    // Runs until the stack is empty, so the next edge found starts with its full capacity.
    while (m_stack_top > m_stack_base) {
        if (stop_requested()) { // the block is given up; what is left does not matter
            m_stack_top = m_stack_base;
            return;
        }
        m_stack_top -= 4;
        // Both points are copied out before the call, because follow_edge may push new records
        // over the slot just freed.
        follow_edge({m_stack_top[0], m_stack_top[1]}, {m_stack_top[2], m_stack_top[3]});
    }
}

void tvkBlock_sampler::follow_edge(Point p, Point q)
{
    const int dx = q.x - p.x, dy = q.y - p.y;
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx == 0 && dy == 0))
        return;
    const uint16_t p_bit = direction_bit(dx, dy), q_bit = direction_bit(-dx, -dy);
    uint16_t& pf = flag(p.x, p.y);
    uint16_t& qf = flag(q.x, q.y);
    // Each neighbouring pair is expanded once. This ends the walk on closed contours, where
    // following the edge leads back to its start.
    if ((pf & p_bit) && (qf & q_bit))
        return;
    pf |= p_bit;
    qf |= q_bit;
    if (dy == 0) { // horizontal pair: look above and below
        follow_side(p, q, 0, -1);
        follow_side(p, q, 0, 1);
    } else { // any other pair: look left and right
        follow_side(p, q, -1, 0);
        follow_side(p, q, 1, 0);
    }
}

// The neighbours of p and q one step along (sx, sy): each is sampled, and the edge is
// followed where it crosses between a neighbour and its sub-pixel or between the two
// neighbours.
void tvkBlock_sampler::follow_side(Point p, Point q, int sx, int sy)
{
    // For p = (5,5), q = (6,5) and the upper side these are (5,4) and (6,4). Both have the same
    // offset as p and q, so they are neighbours again and valid for follow_edge.
    const Point np{p.x + sx, p.y + sy}, nq{q.x + sx, q.y + sy};
    auto inside = [&](Point n) { return n.x >= 0 && n.y >= 0 && n.x < m_width && n.y < m_height; };
    const bool p_in = inside(np), q_in = inside(nq);
    for (int i = 0; i < 2; ++i) {
        const Point n = i == 0 ? np : nq;
        const Point from = i == 0 ? p : q;
        if (!(i == 0 ? p_in : q_in))
            continue;
        sample_at(n.x, n.y);
        // A neighbour that already belongs to a followed edge is not tied to its sub-pixel again.
        // The pair of both neighbours below has no such test; follow_edge discards it if it was
        // done before.
        if (!(flag(n.x, n.y) & kEdgeBits) && contrast(n, from))
            push(n, from);
    }
    if (p_in && q_in && contrast(np, nq))
        push(np, nq);
}

void tvkBlock_sampler::sample_missing()
{
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            sample_at(x, y);
}

// ---- interpolation ----

void tvkBlock_sampler::lerp_into(float* target, const float* a, const float* b, float t)
{
    for (int c = 0; c < m_channels; ++c)
        target[c] = a[c] + (b[c] - a[c]) * t;
}

// Both ends must be valued. Each midpoint gets the plain average even where integer halving puts
// it off centre: between 0 at x = 0 and 1 at x = 5, x = 2 gets 0.5, then x = 1 gets 0.25, x = 3
// 0.75 and x = 4 0.875. Existing values are kept and serve as support for the halves.
void tvkBlock_sampler::fill_midpoints(Point a, Point b)
{
    const Point m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    if ((m.x == a.x && m.y == a.y) || (m.x == b.x && m.y == b.y))
        return;
    uint16_t& f = flag(m.x, m.y);
    if (!(f & kValued)) {
        lerp_into(value(m.x, m.y), value(a.x, a.y), value(b.x, b.y), 0.5f);
        f |= kValued;
    }
    fill_midpoints(a, m);
    fill_midpoints(m, b);
}

void tvkBlock_sampler::fill_line(Point a, Point c)
{
    // The valued points are collected before anything is filled, so each gap is bridged between
    // values that were there when the walk began. Values filled for earlier pairs count among
    // them.
    m_line.clear();
    walk_line(a.x, a.y, c.x, c.y, [&](int x, int y) {
        if (has_value(x, y))
            m_line.push_back({x, y});
        return false;
    });
    for (size_t i = 0; i + 1 < m_line.size(); ++i)
        fill_midpoints(m_line[i], m_line[i + 1]);
}

void tvkBlock_sampler::fill_column(int x)
{
    // Rows 0 and m_height - 1 are left out; the lattice has sampled both outer columns there.
    int y = 1;
    while (y <= m_height - 2) {
        if (has_value(x, y)) {
            ++y;
            continue;
        }
        const int begin = y;
        while (y <= m_height - 2 && !has_value(x, y))
            ++y;
        const int above = begin - 1;
        const int below = y < m_height && has_value(x, y) ? y : -1;
        // With no support on either side the gap stays open, and fill_row deals with it.
        if (!has_value(x, above) && below < 0)
            continue;
        for (int k = begin; k < y; ++k) {
            if (!has_value(x, above))
                std::copy(value(x, below), value(x, below) + m_channels, value(x, k));
            else if (below < 0)
                std::copy(value(x, above), value(x, above) + m_channels, value(x, k));
            else
                lerp_into(value(x, k), value(x, above), value(x, below),
                          float(k - above) / float(below - above));
            flag(x, k) |= kValued;
        }
    }
}

void tvkBlock_sampler::fill_row(int y)
{
    int x = 0;
    while (x < m_width) {
        if (has_value(x, y)) {
            ++x;
            continue;
        }
        const int begin = x;
        while (x < m_width && !has_value(x, y))
            ++x;
        const int left = begin - 1;
        const int right = x < m_width ? x : -1;
        // Gaps between two values are blended linearly, and a gap at the row's end repeats its
        // only neighbour.
        for (int k = begin; k < x; ++k) {
            if (left >= 0 && right >= 0)
                lerp_into(value(k, y), value(left, y), value(right, y),
                          float(k - left) / float(right - left));
            else if (left >= 0)
                std::copy(value(left, y), value(left, y) + m_channels, value(k, y));
            else if (right >= 0)
                std::copy(value(right, y), value(right, y) + m_channels, value(k, y));
            else
                sample_at(k, y); // a row with nothing to lean on is traced
            flag(k, y) |= kValued;
        }
    }
}

void tvkBlock_sampler::interpolate()
{
    for (size_t i = 0; i + 1 < m_pairs.size(); i += 2)
        fill_line(m_pairs[i], m_pairs[i + 1]);
    // The outer columns come before the rows so that each row has a value at both ends to
    // interpolate between, instead of being extended or traced.
    fill_column(0);
    if (m_width > 1)
        fill_column(m_width - 1);
    for (int y = 0; y < m_height; ++y)
        fill_row(y);
}

// ---- filter ----

void tvkBlock_sampler::filter(float* out, int out_channels)
{
    const int g = m_settings.supersampling, b = m_settings.border;
    const int n = int(m_taps.size());
    const int C = m_channels;
    // The inverse of the size computed in sample: the border is taken off and g sub-pixels make
    // one pixel.
    const int out_w = (m_width - 2 * b) / g, out_h = (m_height - 2 * b) / g;
    const size_t row_floats = size_t(m_width) * size_t(C);
    float sum[64];
    std::vector<float> wide;
    float* acc = sum;
    if (C > 64) {
        wide.resize(size_t(C));
        acc = wide.data();
    }
    // Horizontal pass, in place: block row y lands in row y - 1, whose samples were read.
    for (int y = 0; y < m_height; ++y) {
        const float* in = m_values + size_t(y) * row_floats;
        float* dst = m_values + (ptrdiff_t(y) - 1) * ptrdiff_t(row_floats);
        for (int j = 0; j < out_w; ++j) {
            std::fill(acc, acc + C, 0.f);
            for (int k = 0; k < n; ++k) {
                // Pixel j covers n sub-pixels from j * g on, so neighbouring pixels share 2b of
                // them. With g = 2 and b = 1, pixel 0 reads 0 to 3 and pixel 1 reads 2 to 5.
                const float* v = in + (size_t(j) * size_t(g) + size_t(k)) * size_t(C);
                for (int c = 0; c < C; ++c)
                    acc[c] += m_taps[size_t(k)] * v[c];
            }
            std::copy(acc, acc + C, dst + size_t(j) * size_t(C));
        }
    }
    const int copy = std::min(C, out_channels);
    for (int i = 0; i < out_h; ++i)
        for (int j = 0; j < out_w; ++j) {
            std::fill(acc, acc + C, 0.f);
            for (int k = 0; k < n; ++k) {
                const float* v =
                    m_values + (ptrdiff_t(i) * g + k - 1) * ptrdiff_t(row_floats) + ptrdiff_t(j) * C;
                for (int c = 0; c < C; ++c)
                    acc[c] += m_taps[size_t(k)] * v[c];
            }
            float* o = out + (size_t(i) * size_t(out_w) + size_t(j)) * size_t(out_channels);
            std::copy(acc, acc + copy, o);
            // Output channels the block does not carry are set to zero; surplus block channels are
            // dropped.
            std::fill(o + copy, o + out_channels, 0.f);
        }
}
