/*
 * Keeps a picture as a pyramid of halved levels and reads it at surface points. A lookup projects
 * the point to picture coordinates s and t, estimates how many texels the footprint covers, blends
 * the two levels around that width and then adjusts the colour. Texels are held as floats or as
 * bytes with a decode table; in both forms colour is filtered premultiplied by coverage, so label
 * lookups divide by alpha before adjusting. Bump and normal maps share the projection and the
 * pyramid, and turn the gradients of s and t into a bent normal.
 */
#include "render/tvk_texture_map.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "image/tvk_image.h"
#include "math/tvk_colour.h"
#include "math/tvk_fast_math.h"
#include "render/tvk_camera_rays.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Box average of n_in values (stride apart) over n_out equal cells: every source value counts
// by the share of its extent inside the cell, so the mean over the picture is kept exactly.
void box_resample(const float* src, int n_in, size_t src_stride, float* dst, int n_out, size_t dst_stride)
{
    // Source values per output cell. Going from 3 values to 2 gives 1.5: cell 0 takes value 0
    // whole and half of value 1, cell 1 takes the other half and value 2, and each sum is divided
    // by 1.5.
    const double ratio = double(n_in) / double(n_out);
    for (int i = 0; i < n_out; ++i) {
        const double a = i * ratio, b = (i + 1) * ratio;
        double sum = 0.0;
        // The k < n_in test matters when rounding puts b slightly above n_in in the last cell;
        // without it the loop could read past the source.
        for (int k = int(std::floor(a)); k < n_in && double(k) < b; ++k) {
            const double covered = std::min(b, double(k + 1)) - std::max(a, double(k));
            if (covered > 0.0)
                sum += covered * double(src[size_t(k) * src_stride]);
        }
        dst[size_t(i) * dst_stride] = float(sum / ratio);
    }
}

// A channel-interleaved picture made w2 x h2 by box filtering.
std::vector<float> shrink(const std::vector<float>& src, int w, int h, int channels, int w2, int h2)
{
    // The box filter is separable: the rows are narrowed first into a w2 x h picture, then its
    // columns are shortened. The stride lets the same routine walk along a row or down a column of
    // one channel.
    std::vector<float> rows(size_t(w2) * size_t(h) * size_t(channels));
    const size_t c = size_t(channels);
    for (int y = 0; y < h; ++y)
        for (size_t k = 0; k < c; ++k)
            box_resample(&src[size_t(y) * size_t(w) * c + k], w, c, &rows[size_t(y) * size_t(w2) * c + k], w2,
                         c);
    std::vector<float> out(size_t(w2) * size_t(h2) * c);
    for (int x = 0; x < w2; ++x)
        for (size_t k = 0; k < c; ++k)
            box_resample(&rows[size_t(x) * c + k], h, size_t(w2) * c, &out[size_t(x) * c + k], h2,
                         size_t(w2) * c);
    return out;
}

// Byte -> value of an 8-bit picture: the sRGB curve (colour of sRGB-encoded pictures), or v / 255
// (linear colour, data, coverage). The same values the float conversion of the picture gives.
const float* decode_table(bool srgb)
{
    // Built once, on the first call, and kept for the rest of the program, so a level can hold a
    // plain pointer into it.
    static const std::array<std::array<float, 256>, 2> tables = [] {
        std::array<std::array<float, 256>, 2> t{};
        for (int i = 0; i < 256; ++i) {
            t[0][size_t(i)] = float(i) / 255.0f;
            t[1][size_t(i)] = tvk_srgb_to_linear(float(i) / 255.0f);
        }
        return t;
    }();
    return tables[srgb ? 1 : 0].data();
}

// The byte whose decoded value is nearest to v (the table increases).
uint8_t encode_byte(const float* table, float v)
{
    const float* end = table + 256;
    // Finds the first entry not below v, then compares it with the entry before. With the v / 255
    // table, 0.25 lies between entries 63 (0.2471) and 64 (0.2510); 64 is nearer and is returned.
    // Values outside the table end at 0 or 255.
    const float* above = std::lower_bound(table, end, v);
    if (above == table)
        return 0;
    if (above == end)
        return 255;
    const auto index = above - table;
    return uint8_t(v - above[-1] <= *above - v ? index - 1 : index);
}

// Difference of two picture coordinates across the repeat seam: the short way round.
float wrapped_difference(float a, float b)
{
    // For 0.98 and 0.02 the plain difference is 0.96; taking off the nearest whole turn gives
    // -0.04. This holds only while the true change is under half a picture.
    const float d = a - b;
    return d - std::round(d);
}

} // namespace

tvkTexture_map::tvkTexture_map(std::vector<float> rgb, int width, int height)
{
    // Negative sizes are raised to 0 before the casts below, where they would become huge counts.
    // A rejected picture leaves levels_ empty, which sample() answers with black.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == 0 || height == 0 || rgb.size() != size_t(width) * size_t(height) * 3)
        return;
    Level base;
    base.width = width;
    base.height = height;
    base.rgb = std::move(rgb);
    levels_.push_back(std::move(base));
    build_levels();
}

tvkTexture_map::tvkTexture_map(std::vector<uint8_t> pixels, int width, int height, int channels, bool srgb)
{
    Level base = byte_level(std::move(pixels), width, height, channels, srgb);
    // An empty byte buffer is how byte_level() reports a picture it rejected.
    if (base.bytes.empty())
        return;
    levels_.push_back(std::move(base));
    build_byte_levels();
}

tvkTexture_map::Level tvkTexture_map::byte_level(std::vector<uint8_t> pixels, int width, int height,
                                                 int channels, bool srgb)
{
    Level level;
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) ||
        pixels.size() != size_t(width) * size_t(height) * size_t(channels))
        return level;
    level.width = width;
    level.height = height;
    level.bytes = std::move(pixels);
    level.byte_channels = channels;
    // The table is static, so the level can be moved freely without owning what it points to.
    level.decode = decode_table(srgb);
    return level;
}

void tvkTexture_map::build_byte_levels()
{
    // Only the base level is kept, so the pyramid is always built from the full picture.
    levels_.resize(1);
    const size_t c = size_t(levels_[0].byte_channels);
    // A fourth channel is coverage and makes the picture a label.
    const bool label = c == 4;
    const float* decode = levels_[0].decode;
    // Coverage goes through the linear table even when the colours are sRGB-encoded.
    const float* linear = decode_table(false);
    // The picture decoded once (colour premultiplied for a label, as the float pyramid has it);
    // each level is shrunk from the previous level's exact values and only then stored 8-bit.
    int w = levels_[0].width, h = levels_[0].height;
    const size_t count = size_t(w) * size_t(h);
    std::vector<float> rgb(count * 3), alpha(label ? count : 0);
    const uint8_t* bytes = levels_[0].bytes.data();
    for (size_t i = 0; i < count; ++i) {
        const float a = label ? linear[bytes[i * c + 3]] : 1.f;
        for (size_t k = 0; k < 3; ++k)
            rgb[i * 3 + k] = decode[bytes[i * c + k]] * a;
        if (label)
            alpha[i] = a;
    }
    // Each side halves on its own, rounding down and stopping at 1, so 5 x 2 goes to 2 x 1 and
    // then 1 x 1.
    while (w > 1 || h > 1) {
        const int w2 = std::max(1, w / 2), h2 = std::max(1, h / 2);
        rgb = shrink(rgb, w, h, 3, w2, h2);
        if (label)
            alpha = shrink(alpha, w, h, 1, w2, h2);
        Level next;
        next.width = w2;
        next.height = h2;
        next.byte_channels = int(c);
        next.decode = decode;
        next.bytes.resize(size_t(w2) * size_t(h2) * c);
        for (size_t i = 0; i < size_t(w2) * size_t(h2); ++i) {
            const float a = label ? alpha[i] : 1.f;
            // Bytes hold straight colour, because bilinear_bytes() multiplies by coverage after
            // decoding. A premultiplied 0.4 at coverage 0.5 is therefore stored as 0.8. Where
            // coverage is zero there is no colour to recover, and black avoids the division.
            for (size_t k = 0; k < 3; ++k)
                next.bytes[i * c + k] = encode_byte(decode, a > 0.f ? rgb[i * 3 + k] / a : 0.f);
            if (label)
                next.bytes[i * c + 3] = encode_byte(linear, a);
        }
        levels_.push_back(std::move(next));
        w = w2;
        h = h2;
    }
}

size_t tvkTexture_map::memory_bytes() const
{
    // Counts the texel data by element count; spare vector capacity and the Level objects
    // themselves are left out.
    auto bytes_of = [](const Level& level) {
        return (level.rgb.size() + level.alpha.size()) * sizeof(float) + level.bytes.size();
    };
    size_t total = bytes_of(second_);
    for (const Level& level : levels_)
        total += bytes_of(level);
    return total;
}

void tvkTexture_map::build_levels()
{
    levels_.resize(1);
    while (levels_.back().width > 1 || levels_.back().height > 1) {
        // This reference points into levels_, so the next level must be complete before push_back,
        // which may move the storage.
        const Level& from = levels_.back();
        Level next;
        next.width = std::max(1, from.width / 2);
        next.height = std::max(1, from.height / 2);
        next.rgb = shrink(from.rgb, from.width, from.height, 3, next.width, next.height);
        // Coverage is shrunk with the same weights as the premultiplied colour, so dividing one by
        // the other still gives the right straight colour on every level.
        if (!from.alpha.empty())
            next.alpha = shrink(from.alpha, from.width, from.height, 1, next.width, next.height);
        levels_.push_back(std::move(next));
    }
}

void tvkTexture_map::set_alpha(const std::vector<float>& alpha)
{
    // Applies to float pictures only, since byte pictures carry coverage in their fourth channel.
    // A coverage array of the wrong length changes nothing.
    if (levels_.empty() || !levels_[0].bytes.empty() || alpha.size() != size_t(width()) * size_t(height()))
        return;
    Level& base = levels_[0];
    base.alpha = alpha;
    for (size_t i = 0; i < base.alpha.size(); ++i) {
        // clamp would let a NaN through, and it would then spread to the coarser levels;
        // non-finite coverage counts as transparent instead.
        base.alpha[i] = std::isfinite(base.alpha[i]) ? std::clamp(base.alpha[i], 0.f, 1.f) : 0.f;
        // The stored colour is scaled in place, so this expects straight colour in the base level.
        for (size_t k = 0; k < 3; ++k)
            base.rgb[i * 3 + k] *= base.alpha[i];
    }
    // The coarser levels were made from colour without coverage and have to be built again.
    build_levels();
}

void tvkTexture_map::set_second(std::vector<float> rgb, int width, int height)
{
    if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * size_t(height) * 3)
        return;
    second_.width = width;
    second_.height = height;
    second_.rgb = std::move(rgb);
}

void tvkTexture_map::set_second(std::vector<uint8_t> pixels, int width, int height, int channels, bool srgb)
{
    Level level = byte_level(std::move(pixels), width, height, channels, srgb);
    if (!level.bytes.empty())
        second_ = std::move(level);
}

void tvkTexture_map::into_picture(float& s, float& t) const
{
    // floor and clamp both pass a NaN on, and it would reach the conversion to a texel index.
    if (!std::isfinite(s) || !std::isfinite(t))
        s = t = 0.f; // never index by a non-finite coordinate
    // Repeating keeps the fractional part: 1.25 and -0.75 both become 0.25. A tiny negative value
    // can round to exactly 1, which the texel wrap in bilinear_inside() still handles.
    if (wrap) {
        s -= std::floor(s);
        t -= std::floor(t);
    } else {
        s = std::clamp(s, 0.f, 1.f);
        t = std::clamp(t, 0.f, 1.f);
    }
}

tvkVectorf tvkTexture_map::bilinear(const Level& level, float s, float t, float* alpha) const
{
    // For callers with raw coordinates; sample() does this step once itself and goes straight to
    // bilinear_inside().
    into_picture(s, t);
    return bilinear_inside(level, s, t, alpha);
}

tvkVectorf tvkTexture_map::bilinear_inside(const Level& level, float s, float t, float* alpha) const
{
    const int w = level.width, h = level.height;
    // t = 0 is the bottom row, as the picture is stored.
    const float x = s * float(w) - 0.5f, y = t * float(h) - 0.5f;
    // Texel centres lie at half-integers, hence the -0.5. In a picture 4 wide, s = 0.5 gives x =
    // 1.5, an equal mix of columns 1 and 2, while s = 0 gives x = -0.5, so x0 is -1 and needs
    // placing.
    const int x0 = tvk_floor_int(x), y0 = tvk_floor_int(y);
    const float fx = x - float(x0), fy = y - float(y0);
    // Each column and row once: repeated (s and t are in [0, 1], so a neighbour is at most
    // one texel past an edge) or clamped to the edge.
    auto place = [this](int i, int n) {
        if (!wrap)
            return std::clamp(i, 0, n - 1);
        if (i < 0)
            i += n;
        else if (i >= n)
            i -= n;
        // One step of n is enough for coordinates inside the picture; the modulo brings back an
        // index farther off.
        return i >= 0 && i < n ? i : ((i % n) + n) % n;
    };
    const size_t c0 = size_t(place(x0, w)), c1 = size_t(place(x0 + 1, w));
    const size_t r0 = size_t(place(y0, h)) * size_t(w), r1 = size_t(place(y0 + 1, h)) * size_t(w);
    // In these names the first digit is the column and the second the row, so i10 is the right
    // neighbour in row y0. The four weights add up to 1.
    const size_t i00 = r0 + c0, i10 = r0 + c1, i01 = r1 + c0, i11 = r1 + c1;
    const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
    if (!level.bytes.empty())
        return bilinear_bytes(level, {i00, i10, i01, i11}, {w00, w10, w01, w11}, alpha);
    const float* c = level.rgb.data();
    tvkVectorf out;
    for (size_t k = 0; k < 3; ++k)
        out[int(k)] =
            c[i00 * 3 + k] * w00 + c[i10 * 3 + k] * w10 + c[i01 * 3 + k] * w01 + c[i11 * 3 + k] * w11;
    // Without coverage alpha is left as it was, so callers set it to 1 beforehand.
    if (alpha && !level.alpha.empty()) {
        const float* a = level.alpha.data();
        *alpha = a[i00] * w00 + a[i10] * w10 + a[i01] * w01 + a[i11] * w11;
    }
    return out;
}

tvkVectorf tvkTexture_map::bilinear_bytes(const Level& level, const std::array<size_t, 4>& index,
                                          const std::array<float, 4>& weight, float* alpha)
{
    // Each texel decoded (and premultiplied for a label) before weighting, as the float
    // picture stores them, so level 0 reads exactly the float path's values.
    const size_t c = size_t(level.byte_channels);
    const uint8_t* b = level.bytes.data();
    const float* linear = decode_table(false);
    std::array<tvkVectorf, 4> texel;
    // Three-channel pictures keep these ones and so count as fully covered.
    std::array<float, 4> cover{1.f, 1.f, 1.f, 1.f};
    for (size_t j = 0; j < 4; ++j) {
        const uint8_t* p = b + index[j] * c;
        texel[j] = tvkVectorf(level.decode[p[0]], level.decode[p[1]], level.decode[p[2]]);
        if (c == 4) {
            cover[j] = linear[p[3]];
            texel[j] = texel[j] * cover[j];
        }
    }
    tvkVectorf out;
    for (int k = 0; k < 3; ++k)
        out[k] = texel[0][k] * weight[0] + texel[1][k] * weight[1] + texel[2][k] * weight[2] +
                 texel[3][k] * weight[3];
    if (alpha && c == 4)
        *alpha = cover[0] * weight[0] + cover[1] * weight[1] + cover[2] * weight[2] + cover[3] * weight[3];
    return out;
}

tvkVectorf tvkTexture_map::sample(float s, float t, float* alpha, float width) const
{
    if (alpha)
        *alpha = 1.f;
    if (levels_.empty())
        return {0.f, 0.f, 0.f};
    // Level whose texels are as wide as the footprint; blended with the next one down.
    const float lod = width > 0.f ? std::log2(width) + lod_bias : 0.f;
    const int last = int(levels_.size()) - 1;
    into_picture(s, t); // once for both levels
    // A footprint of one texel or less, with no bias, needs no coarser level. The negated test
    // sends a NaN here too.
    if (!(lod > 0.f))
        return bilinear_inside(levels_[0], s, t, alpha);
    // Stopping at the coarsest level also guarantees that l0 + 1 exists below.
    if (lod >= float(last))
        return bilinear_inside(levels_[size_t(last)], s, t, alpha);
    // With no bias, a width of 8 texels gives lod 3 exactly and reads one level; a width of 6
    // gives about 2.58, so levels 2 and 3 mix at 0.42 and 0.58.
    const int l0 = int(lod);
    const float f = lod - float(l0);
    float a0 = 1.f, a1 = 1.f;
    const tvkVectorf c0 = bilinear_inside(levels_[size_t(l0)], s, t, &a0);
    if (f == 0.f) {
        if (alpha && has_alpha())
            *alpha = a0;
        return c0;
    }
    // Colour and coverage are blended with the same f, which keeps the result premultiplied for
    // the caller to divide.
    const tvkVectorf c1 = bilinear_inside(levels_[size_t(l0 + 1)], s, t, &a1);
    if (alpha && has_alpha())
        *alpha = a0 * (1 - f) + a1 * f;
    return c0 * (1 - f) + c1 * f;
}

tvkVectorf tvkTexture_map::adjusted(const tvkVectorf& picture) const
{
    tvkVectorf c = picture * colour_scale;
    // Contrast stretches around 0.5 after the scale: with contrast 2, 0.75 becomes 1.0 and 0.2
    // becomes -0.1, cut to 0. There is no upper limit, so bright values can pass 1.
    if (contrast != 1.f)
        for (int k = 0; k < 3; ++k)
            c[k] = std::max(0.f, 0.5f + (c[k] - 0.5f) * contrast);
    if (modulate)
        c = tvkVectorf(c.x * default_colour.x, c.y * default_colour.y, c.z * default_colour.z);
    return c;
}

float tvkTexture_map::picture_width(const tvkTexture_point& at, float s0, float t0) const
{
    // The result is the footprint's width in texels of the base level. Zero asks sample() for no
    // filtering beyond the lod bias, and is also the answer when the footprint is unknown.
    if (!(at.footprint > 0.0) || levels_.empty())
        return 0.f;
    const float w = float(width()), h = float(height());
    // The change to box without mesh coordinates repeats the one in project(); both must choose
    // alike or the filter width would belong to another mapping.
    int mode = projection;
    if (mode == tvkPROJECT_UV && !at.has_uv)
        mode = tvkPROJECT_BOX;
    if (mode == tvkPROJECT_CAMERA || mode >= tvkPROJECT_MATCAP)
        return 0.f; // view-dependent maps are laid about one texel per pixel
    if (mode == tvkPROJECT_UV) {
        // Coordinates are divided by the scale, so a smaller scale packs in more texels. A
        // gradient of 2, a footprint of 0.01 and a scale of 0.5 give 0.04 of the picture, about 41
        // texels at width 1024.
        const double su = at.grad_u.length() * at.footprint / std::fabs(scale_u);
        const double sv = at.grad_v.length() * at.footprint / std::fabs(scale_v);
        return float(std::max(su * w, sv * h));
    }
    tvkVector grad_s, grad_t, f1, f2;
    if (planar_gradients(mode, at.n, grad_s, grad_t, f1, f2)) {
        // Planar coordinates are linear in the point: their change over one footprint along
        // two tangents.
        float texels = 0.f;
        for (const tvkVector& e : {f1, f2})
            texels = std::max({texels, float(std::fabs(dot(grad_s, e)) * at.footprint) * w,
                               float(std::fabs(dot(grad_t, e)) * at.footprint) * h});
        // Infinite or NaN widths, which a zero scale can cause, become an unfiltered read.
        return std::isfinite(texels) ? texels : 0.f;
    }
    // The picture coordinates one footprint away along two tangents. Angular coordinates
    // (spherical, cylindrical) jump at the seam: they are measured over a short step the
    // short way round and scaled up.
    const bool angular = mode == tvkPROJECT_SPHERICAL || mode == tvkPROJECT_CYLINDRICAL;
    // The short way round is right only below half a turn, so angular maps are measured over a
    // hundredth of the footprint, and the change is divided by the same factor afterwards.
    const double step = angular ? 0.01 : 1.0;
    // The helper axis must not be nearly parallel to the normal, or the cross product would shrink
    // towards zero and normalize badly.
    const tvkVector helper = std::fabs(at.n.x) < 0.9 ? tvkVector(1, 0, 0) : tvkVector(0, 1, 0);
    const tvkVector e1 = cross(helper, at.n).normalized(), e2 = cross(at.n, e1);
    float texels = 0.f;
    for (const tvkVector& e : {e1, e2}) {
        tvkTexture_point moved = at;
        moved.p = at.p + e * (at.footprint * step);
        float s = s0, t = t0;
        // Measured as two-sided, because which way the surface faces has no bearing on how fast
        // the coordinates change.
        project(projection, moved, false, s, t);
        const float ds = angular ? wrapped_difference(s, s0) : s - s0;
        const float dt = angular ? wrapped_difference(t, t0) : t - t0;
        texels = std::max({texels, float(std::fabs(ds) / step) * w, float(std::fabs(dt) / step) * h});
    }
    return std::isfinite(texels) ? texels : 0.f;
}

// Gives the gradients of s and t in closed form for planar and box maps, along with the two
// tangents used. For other modes it returns false with the outputs untouched, and the callers
// measure differences instead. It sends each tangent through the placement and picks the
// components project() picks for that plane, so the two switches must stay in step.
bool tvkTexture_map::planar_gradients(int mode, const tvkVector& n, tvkVector& grad_s, tvkVector& grad_t,
                                      tvkVector& e1, tvkVector& e2) const
{
    int planar = mode;
    if (planar == tvkPROJECT_BOX) {
        const tvkVector pn = placement.transform_normal(n);
        const double ax = std::fabs(pn.x), ay = std::fabs(pn.y), az = std::fabs(pn.z);
        // Ties go to X, then Y, as in project(); a different choice here would give gradients of
        // the wrong plane on diagonal normals.
        planar = ax >= ay && ax >= az ? tvkPROJECT_PLANAR_X
                                      : (ay >= az ? tvkPROJECT_PLANAR_Y : tvkPROJECT_PLANAR_Z);
    }
    if (!(planar >= tvkPROJECT_PLANAR_X && planar <= tvkPROJECT_PLANAR_Z) &&
        planar != tvkPROJECT_PLANAR_NORMAL)
        return false;
    const tvkVector helper = std::fabs(n.x) < 0.9 ? tvkVector(1, 0, 0) : tvkVector(0, 1, 0);
    e1 = cross(helper, n).normalized();
    e2 = cross(n, e1);
    double c = 1.0, sn = 0.0;
    if (angle != 0.f) {
        const double a = double(angle) * kPi / 180.0;
        c = std::cos(a);
        sn = std::sin(a);
    }
    grad_s = grad_t = tvkVector();
    for (const tvkVector& e : {e1, e2}) {
        const tvkVector d = placement.transform_dir(e);
        double ds = 0.0, dt = 0.0;
        switch (planar) {
        case tvkPROJECT_PLANAR_X:
            ds = d.z;
            dt = d.y;
            break;
        case tvkPROJECT_PLANAR_Y:
            ds = d.x;
            dt = d.z;
            break;
        case tvkPROJECT_PLANAR_Z:
            ds = d.x;
            dt = d.y;
            break;
        default:
            ds = d.y;
            dt = d.z;
            break;
        }
        // The change along each tangent is rotated and then scaled in the same order as in
        // project(). The shift is constant and drops out. Adding tangent times change builds a
        // gradient that lies in the surface.
        grad_s += e * ((ds * c - dt * sn) / double(scale_u));
        grad_t += e * ((ds * sn + dt * c) / double(scale_v));
    }
    return true;
}

tvkVectorf tvkTexture_map::lookup(const tvkVector& p, const tvkVector& n, float u, float v, bool has_uv) const
{
    tvkTexture_point at;
    // With no separate world-space point given, camera and MatCap projections work from this same
    // point and normal.
    at.p = at.world_p = p;
    at.n = at.world_n = n;
    at.u = u;
    at.v = v;
    at.has_uv = has_uv;
    return lookup(at);
}

tvkVectorf tvkTexture_map::lookup(const tvkTexture_point& at) const
{
    float s, t;
    // The back of a one-sided map and points without a projection get the default colour as it is,
    // without adjusted().
    if (!coordinates(at, s, t))
        return default_colour;
    return picture_at(at, s, t);
}

tvkVectorf tvkTexture_map::picture_at(const tvkTexture_point& at, float s, float t) const
{
    tvkVectorf c = sample(s, t, nullptr, picture_width(at, s, t));
    if (projection == tvkPROJECT_MATCAP_TEX && !second_.rgb.empty()) {
        // The second picture on the mesh's own coordinates (box without them).
        float s2 = 0.f, t2 = 0.f;
        project(tvkPROJECT_UV, at, false, s2, t2);
        const tvkVectorf tex = bilinear(second_, s2, t2, nullptr);
        c = tvkVectorf(c.x * tex.x, c.y * tex.y, c.z * tex.z);
    }
    return adjusted(c);
}

tvkVectorf tvkTexture_map::shade(const tvkVectorf& below, const tvkVector& p, const tvkVector& n, float u,
                                 float v, bool has_uv) const
{
    tvkTexture_point at;
    at.p = at.world_p = p;
    at.n = at.world_n = n;
    at.u = u;
    at.v = v;
    at.has_uv = has_uv;
    return shade(below, at);
}

tvkVectorf tvkTexture_map::shade(const tvkVectorf& below, const tvkTexture_point& at) const
{
    float s, t;
    // The order of the tests matters: a failed projection may leave s and t unset, and the short
    // circuit keeps them from being read. Without repeat, anything outside 0 to 1 is off the
    // picture.
    const bool inside = coordinates(at, s, t) && (wrap || (s >= 0.f && s <= 1.f && t >= 0.f && t <= 1.f));
    // Off the picture a label lets the colour below show through, while a map without coverage
    // fills in its default colour.
    if (!inside)
        return has_alpha() ? below : default_colour;
    if (!has_alpha())
        return picture_at(at, s, t);
    float alpha = 1.f;
    const tvkVectorf premultiplied = sample(s, t, &alpha, picture_width(at, s, t));
    // Dividing by almost no coverage would blow up rounding errors. Otherwise a premultiplied 0.2
    // at alpha 0.25 is the straight colour 0.8, which covers a quarter of what lies below.
    if (!(alpha > 1e-6f))
        return below;
    // Adjust the label's own (straight) colour, then lay it over by its coverage.
    return below * (1.f - alpha) + adjusted(premultiplied / alpha) * alpha;
}

tvkVectorf tvkTexture_map::colour(const tvkTexture_point& at) const
{
    float s, t;
    const bool inside = coordinates(at, s, t) && (wrap || (s >= 0.f && s <= 1.f && t >= 0.f && t <= 1.f));
    if (!inside)
        return default_colour;
    if (!has_alpha())
        return picture_at(at, s, t);
    float alpha = 1.f;
    const tvkVectorf premultiplied = sample(s, t, &alpha, picture_width(at, s, t));
    // Returns straight colour without laying it over anything; coverage() gives the weight
    // separately.
    return alpha > 1e-6f ? adjusted(premultiplied / alpha) : default_colour;
}

float tvkTexture_map::coverage(const tvkTexture_point& at, int mode) const
{
    float s, t;
    const bool inside = coordinates(at, s, t) && (wrap || (s >= 0.f && s <= 1.f && t >= 0.f && t <= 1.f));
    if (!inside)
        return 0.f;
    // Mode 1 takes the picture's coverage, 2 its luminance and 3 the inverse of that; any other
    // mode covers fully wherever the picture lies.
    if (mode < 1 || mode > 3)
        return 1.f;
    float alpha = 1.f;
    const tvkVectorf c = sample(s, t, &alpha, picture_width(at, s, t));
    if (mode == 1)
        return std::clamp(alpha, 0.f, 1.f);
    // Luminance is read before adjusted(), so scale, contrast and tint do not alter the coverage.
    const float luminance = std::clamp(tvk_luminance(c), 0.f, 1.f);
    return mode == 2 ? luminance : 1.f - luminance;
}

void tvkTexture_map::coordinates(const tvkVector& p, const tvkVector& n, float u, float v, bool has_uv,
                                 float& s, float& t) const
{
    tvkTexture_point at;
    at.p = at.world_p = p;
    at.n = at.world_n = n;
    at.u = u;
    at.v = v;
    at.has_uv = has_uv;
    // The result is dropped, so when no camera is available s and t keep the values the caller
    // passed in.
    project(projection, at, false, s, t); // the back of a one-sided map: as if two-sided
}

bool tvkTexture_map::coordinates(const tvkTexture_point& at, float& s, float& t) const
{
    return project(projection, at, !two_sided, s, t);
}

// Picks the raw coordinates for the mode, then rotates, scales and shifts them, in that order.
// MatCap modes return early and skip those last steps. False means there is no picture here: no
// usable camera, a back face of a one-sided map, or a result that is not finite.
bool tvkTexture_map::project(int mode, const tvkTexture_point& at, bool one_sided, float& out_s,
                             float& out_t) const
{
    if (mode == tvkPROJECT_UV && !at.has_uv)
        mode = tvkPROJECT_BOX;
    if (mode >= tvkPROJECT_MATCAP && mode <= tvkPROJECT_MATCAP_TEX) {
        // The normal as the camera sees it, across the picture's disc.
        if (!at.camera)
            return false;
        const tvkVector n = at.world_n.normalized();
        // A normal facing straight at the camera gives 0.5, 0.5, the middle of the picture; one
        // pointing along the camera's right axis gives s = 1.
        out_s = float(0.5 + 0.5 * dot(n, at.camera->right()));
        out_t = float(0.5 + 0.5 * dot(n, at.camera->up()));
        return std::isfinite(out_s) && std::isfinite(out_t);
    }
    if (mode > tvkPROJECT_MATCAP_TEX || mode < 0)
        mode = tvkPROJECT_BOX;
    double s = 0.0, t = 0.0;
    if (mode == tvkPROJECT_UV) {
        s = at.u;
        t = at.v;
    } else if (mode == tvkPROJECT_CAMERA) {
        // Where the point lies in the render camera's picture (t up).
        double x = 0.0, y = 0.0;
        int w = 0, h = 0;
        if (!at.camera)
            return false;
        at.camera->image_size(w, h);
        if (w <= 0 || h <= 0 || !at.camera->pixel_location(at.world_p, x, y))
            return false;
        // Pixel rows count downwards and t counts upwards: in a 640 x 480 picture, pixel 160, 120
        // gives s = 0.25 and t = 0.75.
        s = x / w;
        t = 1.0 - y / h;
    } else {
        const tvkVector p = placement.transform_pos(at.p);
        const tvkVector n = placement.transform_normal(at.n);
        if (mode == tvkPROJECT_BOX) {
            // The axis the normal points along most picks the plane; the box shows on every side.
            const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
            mode = ax >= ay && ax >= az ? tvkPROJECT_PLANAR_X
                                        : (ay >= az ? tvkPROJECT_PLANAR_Y : tvkPROJECT_PLANAR_Z);
            one_sided = false;
        }
        // Spherical and cylindrical maps leave this at 1, so the one-sided test below never
        // rejects them.
        double facing = 1.0;
        switch (mode) {
        case tvkPROJECT_PLANAR_X:
            s = p.z;
            t = p.y;
            facing = n.x;
            break;
        case tvkPROJECT_PLANAR_Y:
            s = p.x;
            t = p.z;
            facing = n.y;
            break;
        case tvkPROJECT_PLANAR_Z:
            s = p.x;
            t = p.y;
            facing = n.z;
            break;
        case tvkPROJECT_PLANAR_NORMAL:
            s = p.y;
            t = p.z;
            facing = n.x;
            break;
        case tvkPROJECT_SPHERICAL: {
            const double r = p.length();
            s = 0.5 + std::atan2(p.x, -p.z) / (2 * kPi);
            // Rounding can push p.y / r just past 1, where acos gives NaN, hence the clamp. A
            // point on the horizontal plane gives t = 0.5, and the top pole gives 1. The centre
            // has no direction and takes the middle.
            t = r > 0 ? 1.0 - std::acos(std::clamp(p.y / r, -1.0, 1.0)) / kPi : 0.5;
            break;
        }
        default: // cylindrical
            s = 0.5 + std::atan2(p.x, -p.z) / (2 * kPi);
            t = p.y;
            break;
        }
        // Edge-on and NaN normals fail this test as well as those facing away.
        if (one_sided && !(facing > 0.0))
            return false;
    }
    if (angle != 0.f) {
        const double a = double(angle) * kPi / 180.0, c = std::cos(a), sn = std::sin(a);
        // Turns about the coordinate origin, not the middle of the picture: at 90 degrees the
        // point 1, 0 moves to 0, 1.
        const double rs = s * c - t * sn, rt = s * sn + t * c;
        s = rs;
        t = rt;
    }
    // The shift is added after the division, so it is measured in whole pictures whatever the
    // scale; 0.5 always moves by half a picture.
    out_s = float(s / scale_u) + shift_u;
    out_t = float(t / scale_v) + shift_v;
    // Degenerate points or normals give no picture.
    return std::isfinite(out_s) && std::isfinite(out_t);
}

namespace
{

float height_of(const tvkVectorf& c)
{
    return tvk_luminance(c);
}

// Two unit tangents across n.
void tangents_of(const tvkVector& n, tvkVector& e1, tvkVector& e2)
{
    const tvkVector helper = std::fabs(n.x) < 0.9 ? tvkVector(1, 0, 0) : tvkVector(0, 1, 0);
    e1 = cross(helper, n).normalized();
    e2 = cross(n, e1);
}

} // namespace

tvkVector tvkTexture_map::perturb_normal(const tvkVector& p, const tvkVector& n, float u, float v,
                                         bool has_uv, const tvkVector& grad_u, const tvkVector& grad_v,
                                         bool normal_map, float strength) const
{
    tvkTexture_point at;
    at.p = at.world_p = p;
    at.n = at.world_n = n;
    at.u = u;
    at.v = v;
    at.has_uv = has_uv;
    at.grad_u = grad_u;
    at.grad_v = grad_v;
    return perturb_normal(at, normal_map, strength);
}

// Finds the gradients of s and t on the surface, then either reads a normal in the tangent frame
// they define or tilts n against the slope of the picture's luminance. Whenever a step has no
// usable answer, the normal comes back unchanged.
tvkVector tvkTexture_map::perturb_normal(const tvkTexture_point& at, bool normal_map, float strength) const
{
    const tvkVector& n = at.n;
    if (levels_.empty() || !std::isfinite(strength))
        return n;
    // Gradients of the picture coordinates s and t on the surface.
    tvkVector grad_s, grad_t;
    float s0 = 0.f, t0 = 0.f;
    if (!project(projection, at, false, s0, t0))
        return n; // camera and MatCap maps without a camera, degenerate points

    tvkVector f1, f2;
    if (projection == tvkPROJECT_UV && at.has_uv) {
        const double a = double(angle) * kPi / 180.0, c = std::cos(a), sn = std::sin(a);
        // The same rotation and scale that project() applies to u and v, here applied to their
        // gradients.
        grad_s = (at.grad_u * c - at.grad_v * sn) / double(scale_u);
        grad_t = (at.grad_u * sn + at.grad_v * c) / double(scale_v);
    } else if (planar_gradients(projection == tvkPROJECT_UV ? tvkPROJECT_BOX : projection, n, grad_s, grad_t,
                                f1, f2)) {
        // Planar and box maps: in closed form.
    } else {
        // Any other projection: by differences along two tangents, a small step of the scale.
        tvkVector e1, e2;
        tangents_of(n, e1, e2);
        // The step follows the smaller scale, so the scaled coordinates move by a similar small
        // amount however large the picture is laid. The lower limit keeps h above zero for the
        // divisions below.
        const double h = 1e-3 * std::max(1e-6, double(std::min(std::fabs(scale_u), std::fabs(scale_v))));
        // (Camera and MatCap maps follow the view, not the surface: they do not change along
        // it, so they bend nothing.)
        tvkTexture_point moved = at;
        // Starting from s0 and t0 makes a projection that fails without writing count as no
        // change.
        float s1 = s0, t1 = t0, s2 = s0, t2 = t0;
        moved.p = at.p + e1 * h;
        project(projection, moved, false, s1, t1);
        moved.p = at.p + e2 * h;
        project(projection, moved, false, s2, t2);
        // Each difference over h is the rate of change along one tangent, and the sum of tangent
        // times rate is the gradient. The short way round hides the jump at the seam.
        grad_s = (e1 * double(wrapped_difference(s1, s0)) + e2 * double(wrapped_difference(s2, s0))) / h;
        grad_t = (e1 * double(wrapped_difference(t1, t0)) + e2 * double(wrapped_difference(t2, t0))) / h;
    }
    // The footprint in texels, where s or t changes fastest: the picture is read through the
    // pyramid there, so a bumpy picture seen from afar averages out instead of aliasing.
    float texels = 0.f;
    if (at.footprint > 0.0) {
        // Gradient times footprint is the change in picture coordinates, and the picture size
        // turns it into texels; the larger direction decides.
        texels = float(at.footprint *
                       std::max(grad_s.length() * double(width()), grad_t.length() * double(height())));
        if (!std::isfinite(texels))
            texels = 0.f;
    }
    tvkVector out;
    if (normal_map) {
        // Tangent frame: where s and t grow, made orthonormal around n.
        tvkVector tangent = grad_s - n * dot(n, grad_s);
        // If s does not change along the surface there is no direction for the tangent, and
        // normalizing would divide by zero.
        if (!(tangent.length_squared() > 0.0))
            return n;
        tangent = tangent.normalized();
        tvkVector bitangent = cross(n, tangent);
        // On a mirrored mapping the cross product points against growing t; the flip keeps the
        // second channel leaning towards it.
        if (dot(bitangent, grad_t) < 0.0)
            bitangent = -bitangent;
        const tvkVectorf c = sample(s0, t0, nullptr, texels);
        // Channels hold -1 to 1 as 0 to 1, so a texel of 0.5, 0.5, 1 leaves n as it is. Strength
        // scales only the sideways parts, and z is kept from going negative so the result never
        // points below the surface.
        const double x = (2.0 * c.x - 1.0) * strength, y = (2.0 * c.y - 1.0) * strength;
        const double z = std::max(0.0, 2.0 * c.z - 1.0);
        out = tangent * x + bitangent * y + n * z;
    } else {
        // The mean slope under the footprint: the difference of the heights at its two edges
        // (half a texel each way at the least), each read filtered over half the footprint
        // (a lookup's filter reaches about as far again).
        const float across = 0.5f * std::max(1.f, texels), edge = 0.5f * texels;
        const float ds = across / float(width()), dt = across / float(height());
        auto height_at = [&](float s, float t) { return double(height_of(sample(s, t, nullptr, edge))); };
        const double h_s = (height_at(s0 + ds, t0) - height_at(s0 - ds, t0)) / (2.0 * ds);
        const double h_t = (height_at(s0, t0 + dt) - height_at(s0, t0 - dt)) / (2.0 * dt);
        // The chain rule: height change per s times the gradient of s, plus the same for t, is the
        // slope along the surface.
        const tvkVector slope = (grad_s * h_s + grad_t * h_t) * double(strength) * double(texture_depth);
        // Only the part of the slope across n counts. With n = 0, 0, 1 and a slope of 0.5 along x,
        // the result is -0.5, 0, 1 before normalizing, leaning away from the rising side.
        out = n - (slope - n * dot(n, slope));
    }
    const double length = out.length();
    // Catches a vanished vector and any NaN or infinity carried in from the gradients, so callers
    // do not receive a broken normal from the division.
    if (!(length > 1e-12) || !std::isfinite(length))
        return n;
    return out / length;
}
