#include "render/tvk_procedural_texture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/tvk_fast_math.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;

uint32_t hash3(int32_t x, int32_t y, int32_t z, uint32_t salt = 0)
{
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ uint32_t(z) * 0xcb1ab31fu ^
                 salt * 0x9e3779b9u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

double unit_of(uint32_t h)
{
    return double(h >> 8) / double(1u << 24);
}

double fade(double t)
{
    return t * t * t * (t * (t * 6 - 15) + 10);
}

// One of the 12 edge directions of a cube, by hash, dotted with (x, y, z). A table, not a
// switch: the hash makes the choice unpredictable; of doubles, so nothing is converted.
double gradient_dot(uint32_t h, double x, double y, double z)
{
    static constexpr double kEdges[12][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0},
                                             {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
                                             {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};
    const double* g = kEdges[h % 12u];
    return g[0] * x + g[1] * y + g[2] * z;
}

// Sum of octaves of noise, each at twice the frequency and half the weight; about [-1, 1].
double fractal(const tvkVector& p, int octaves)
{
    double sum = 0.0, weight = 1.0, total = 0.0;
    tvkVector q = p;
    for (int i = 0; i < std::clamp(octaves, 1, 16); ++i) {
        sum += weight * tvk_gradient_noise(q);
        total += weight;
        weight *= 0.5;
        q = q * 2.0 + tvkVector(17.31, 5.73, 11.19);
    }
    return sum / total;
}

// Distances to the nearest and second nearest feature points (one per unit cell, moved from
// the cell's centre by up to `jitter` of the cell).
void cellular(const tvkVector& p, double jitter, double& f1, double& f2)
{
    const int cx = tvk_floor_int(p.x), cy = tvk_floor_int(p.y), cz = tvk_floor_int(p.z);
    f1 = f2 = 1e9;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = cx + dx, y = cy + dy, z = cz + dz;
                const tvkVector feature(x + 0.5 + jitter * (unit_of(hash3(x, y, z, 1)) - 0.5),
                                        y + 0.5 + jitter * (unit_of(hash3(x, y, z, 2)) - 0.5),
                                        z + 0.5 + jitter * (unit_of(hash3(x, y, z, 3)) - 0.5));
                const double d = (feature - p).length();
                if (d < f1) {
                    f2 = f1;
                    f1 = d;
                } else if (d < f2) {
                    f2 = d;
                }
            }
}

double smoothstep(double a, double b, double x)
{
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

float unit(double v)
{
    return std::isfinite(v) ? float(std::clamp(v, 0.0, 1.0)) : 0.f;
}

// The point moved by `step` along the surface; mesh texture coordinates follow their gradients.
tvkTexture_point moved_by(const tvkTexture_point& at, const tvkVector& step)
{
    tvkTexture_point moved = at;
    moved.p = at.p + step;
    if (at.has_uv) {
        moved.u = at.u + float(dot(at.grad_u, step));
        moved.v = at.v + float(dot(at.grad_v, step));
    }
    return moved;
}

// The sunflower spiral's points on the unit disc for 1 to 8 points: point i of n at radius
// sqrt((i + 0.5) / n), turned by the golden angle each (worked out once, not per lookup).
struct Spiral {
    double radius[9][8];
    double cos[8], sin[8];
};

const Spiral& sunflower()
{
    static const Spiral spiral = [] {
        constexpr double kGolden = 2.39996322972865332;
        Spiral s{};
        for (int n = 1; n <= 8; ++n)
            for (int i = 0; i < n; ++i)
                s.radius[n][i] = std::sqrt((i + 0.5) / n);
        for (int i = 0; i < 8; ++i) {
            s.cos[i] = std::cos(kGolden * i);
            s.sin[i] = std::sin(kGolden * i);
        }
        return s;
    }();
    return spiral;
}

} // namespace

double tvk_gradient_noise(const tvkVector& p)
{
    const int x0 = tvk_floor_int(p.x), y0 = tvk_floor_int(p.y), z0 = tvk_floor_int(p.z);
    const double fx = p.x - x0, fy = p.y - y0, fz = p.z - z0;
    const double u = fade(fx), v = fade(fy), w = fade(fz);
    auto corner = [&](int dx, int dy, int dz) {
        return gradient_dot(hash3(x0 + dx, y0 + dy, z0 + dz), fx - dx, fy - dy, fz - dz);
    };
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    const double x00 = lerp(corner(0, 0, 0), corner(1, 0, 0), u),
                 x10 = lerp(corner(0, 1, 0), corner(1, 1, 0), u);
    const double x01 = lerp(corner(0, 0, 1), corner(1, 0, 1), u),
                 x11 = lerp(corner(0, 1, 1), corner(1, 1, 1), u);
    return lerp(lerp(x00, x10, v), lerp(x01, x11, v), w);
}

bool tvkProcedural_texture::kind_of(const char* type, Kind& kind)
{
    static const struct {
        const char* name;
        Kind kind;
    } kinds[] = {
        {"tvk_brushed", kBrushed},     {"tvk_worley", kWorley},
        {"tvk_weave", kWeave},         {"tvk_color_gradient", kColourGradient},
        {"tvk_curvature", kCurvature}, {"tvk_carbon", kCarbon},
        {"tvk_granite", kGranite},     {"tvk_leather_tex", kLeather},
        {"tvk_marble", kMarble},       {"tvk_fractal_noise", kFractalNoise},
        {"tvk_noise", kNoise},         {"tvk_scratches_worley", kScratches},
        {"tvk_wood", kWood},
    };
    if (!type)
        return false;
    for (const auto& k : kinds)
        if (std::strcmp(type, k.name) == 0) {
            kind = k.kind;
            return true;
        }
    return false;
}

tvkProcedural_texture::tvkProcedural_texture(Kind kind_) : kind(kind_) {}

float tvkProcedural_texture::solid_pattern(const tvkVector& q) const
{
    if (!(std::fabs(q.x) < 1e8 && std::fabs(q.y) < 1e8 && std::fabs(q.z) < 1e8))
        return 0.f; // a tiny scale carried the point out of the lattice's range
    switch (kind) {
    case kNoise:
        return unit(0.5 + 0.5 * tvk_gradient_noise(q));
    case kFractalNoise:
        return unit(0.5 + 0.5 * fractal(q, octaves));
    case kMarble: {
        // Veins: a sine along x, its phase turned by fractal noise ("veins" its strength).
        const double phase = q.x + double(parameter1) * fractal(q, 5);
        const double wave = 0.5 + 0.5 * std::sin(phase * kPi);
        return unit(wave * wave * wave);
    }
    case kWood: {
        // Rings around the texture-space y axis, "ring_spacing" apart, bent by "grain".
        const double spacing = std::max(double(parameter1), 1e-6);
        const double r =
            std::sqrt(q.x * q.x + q.z * q.z) + double(parameter2) * spacing * fractal(q * 4.0, 3);
        const double f = r / spacing - std::floor(r / spacing);
        return unit(smoothstep(0.0, 0.2, f) * (1.0 - smoothstep(0.6, 1.0, f)));
    }
    case kWorley: {
        double f1, f2;
        cellular(q, std::clamp(double(parameter1), 0.0, 1.0), f1, f2);
        return unit(f1);
    }
    case kGranite: {
        // Speckles: fine fractal noise pushed toward its two colours.
        return unit(smoothstep(-0.15, 0.15, fractal(q * 8.0, 4)));
    }
    case kLeather: {
        // Creases along the borders of irregular cells.
        double f1, f2;
        cellular(q * 4.0, 1.0, f1, f2);
        return unit(smoothstep(0.0, 0.25, f2 - f1));
    }
    case kScratches: {
        // Thin lines where two cells meet; "density" widens them.
        double f1, f2;
        cellular(q * 2.0, 1.0, f1, f2);
        const double width = 0.02 + 0.1 * std::clamp(double(parameter1), 0.0, 1.0);
        return unit(1.0 - smoothstep(0.0, width, f2 - f1));
    }
    default:
        return 0.5f;
    }
}

// thread: 0 gap, 1 the u thread on top, 2 the v thread on top.
float tvkProcedural_texture::woven_pattern(float s, float t, int* thread) const
{
    if (!(std::fabs(s) < 1e6f && std::fabs(t) < 1e6f)) {
        if (thread)
            *thread = 0;
        return 0.f;
    }
    const double w = std::clamp(double(parameter1), 0.0, 1.0) * 0.5;
    if (kind == kWeave) {
        // Plain weave, 8 threads a repeat each way: u threads run along s, v threads along t,
        // over and under by turns.
        const double a = double(s) * 8.0, b = double(t) * 8.0;
        const int i = int(std::floor(a)), j = int(std::floor(b));
        const double da = std::fabs(a - i - 0.5), db = std::fabs(b - j - 0.5);
        const bool on_u = db < w, on_v = da < w; // inside a u thread (across t), a v thread (across s)
        if (!on_u && !on_v) {
            if (thread)
                *thread = 0;
            return 0.f;
        }
        const bool u_over = ((i + j) & 1) == 0;
        const bool top_u = on_u && (!on_v || u_over);
        if (thread)
            *thread = top_u ? 1 : 2;
        // Rounded threads: highest along their middle.
        const double across = top_u ? db : da;
        return unit((top_u == u_over ? 1.0 : 0.6) *
                    std::sqrt(std::max(0.0, 1.0 - (across / w) * (across / w))));
    }
    if (kind == kCarbon) {
        // 2 x 2 twill of tows, 8 a repeat; each tow lit along its length.
        const double a = double(s) * 8.0, b = double(t) * 8.0;
        const int i = int(std::floor(a)), j = int(std::floor(b));
        const bool along_s = (((i + (j >> 1)) >> 1) & 1) == 0;
        const double f = along_s ? b - j : a - i;
        return unit((along_s ? 1.0 : 0.35) * std::sin(f * kPi));
    }
    // Brushed: fine streaks along s; "brush_length" stretches them, "brush_density" packs them.
    const double length = std::max(double(parameter1), 0.01), density = std::max(double(parameter2), 0.01);
    const tvkVector q(double(s) * 4.0 / length, double(t) * 400.0 * density, 0.0);
    return unit(0.5 + 0.5 * fractal(q, 3));
}

float tvkProcedural_texture::pattern(const tvkTexture_point& at) const
{
    // Lattice cells are indexed by int: points far out (or not finite) have no pattern.
    constexpr double kFar = 1e8;
    if (!(std::fabs(at.p.x) < kFar && std::fabs(at.p.y) < kFar && std::fabs(at.p.z) < kFar))
        return 0.f;
    switch (kind) {
    case kBrushed:
    case kCarbon:
    case kWeave: {
        float s, t;
        if (!surface.coordinates(at, s, t))
            return 0.f;
        return woven_pattern(s, t, nullptr);
    }
    case kColourGradient: {
        const tvkVector q = placement.transform_pos(at.p);
        const double along = direction == 0 ? q.x : (direction == 2 ? q.z : q.y);
        return unit(along);
    }
    case kCurvature:
        // Convex toward colour2, concave toward colour1; a sphere of "radius" reaches them.
        return unit(0.5 + 0.5 * double(at.curvature) * double(parameter1));
    default: {
        const double s = std::fabs(double(scale)) > 1e-12 ? double(scale) : 1.0;
        return solid_pattern(placement.transform_pos(at.p) / s);
    }
    }
}

tvkVectorf tvkProcedural_texture::woven_colour(float s, float t) const
{
    if (kind != kWeave) {
        const float f = woven_pattern(s, t, nullptr);
        return colour1 * (1.f - f) + colour2 * f;
    }
    int thread = 0;
    const float shade = woven_pattern(s, t, &thread);
    if (thread == 0)
        return colour3;
    // The thread's colour, darkening toward its edges.
    const tvkVectorf c = thread == 1 ? colour1 : colour2;
    return c * (0.6f + 0.4f * shade);
}

tvkVectorf tvkProcedural_texture::point_colour(const tvkTexture_point& at) const
{
    if (kind == kWeave) {
        float s, t;
        if (!surface.coordinates(at, s, t))
            return colour3;
        return woven_colour(s, t);
    }
    const float f = pattern(at);
    return colour1 * (1.f - f) + colour2 * f;
}

void tvkProcedural_texture::prepare()
{
    prepared_ = true;
    if (kind == kWeave || kind == kCarbon) {
        // Exactly periodic: the mean over one repeat, on a fine grid.
        constexpr int kGrid = 256;
        double sum[3] = {0.0, 0.0, 0.0};
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                const tvkVectorf c = woven_colour((float(i) + 0.5f) / kGrid, (float(j) + 0.5f) / kGrid);
                for (int k = 0; k < 3; ++k)
                    sum[k] += double(c[k]);
            }
        const double n = double(kGrid) * kGrid;
        mean_colour_ = tvkVectorf(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n));
        return;
    }
    // Random-like patterns: the mean over many of their largest structures, at points of a
    // low-discrepancy set spread over a cube (a square of picture coordinates for the brushed
    // streaks) 64 structures wide.
    constexpr int kPoints = 4096;
    constexpr double a1 = 0.8191725133961645, a2 = 0.6710436067037893, a3 = 0.5497004779019703;
    const double width = 64.0 * solid_detail() * structure_details();
    double sum = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        const double x = std::fmod(0.5 + a1 * i, 1.0), y = std::fmod(0.5 + a2 * i, 1.0),
                     z = std::fmod(0.5 + a3 * i, 1.0);
        if (kind == kBrushed)
            sum += double(woven_pattern(float(x * 64.0), float(y * 64.0), nullptr));
        else
            sum += double(solid_pattern(tvkVector(x, y, z) * width));
    }
    const float m = float(sum / kPoints);
    mean_colour_ = colour1 * (1.f - m) + colour2 * m;
}

double tvkProcedural_texture::solid_detail() const
{
    switch (kind) {
    case kMarble:
        return 0.5; // veins half a period wide
    case kWood:
        return 0.5 * std::max(double(parameter1), 1e-6); // light and dark half rings
    case kGranite:
        return 1.0 / 32.0; // sharp speckles of noise at 8 times the frequency
    case kLeather:
        return 1.0 / 16.0; // creases a quarter of the cells (at 4 times) wide
    case kScratches:
        return 0.5 * (0.02 + 0.1 * std::clamp(double(parameter1), 0.0, 1.0)); // line width
    default:
        return 1.0; // lattice and cells of one unit
    }
}

double tvkProcedural_texture::structure_details() const
{
    switch (kind) {
    case kMarble:
        return 4.0; // a vein period
    case kWood:
        return 2.0; // a ring
    case kGranite:
        return 4.0; // the noise's first octave
    case kLeather:
        return 4.0; // a cell
    case kScratches:
        return 0.5 / solid_detail(); // a cell
    case kCarbon:
        return 4.0; // the twill's repeat
    case kWeave:
        return 2.0; // over and under
    default:
        return 1.0; // lattice and cells of one unit; brushed along its streaks
    }
}

bool tvkProcedural_texture::detail_coordinates(const tvkTexture_point& at, tvkVector& q) const
{
    if (kind == kColourGradient || kind == kCurvature)
        return false; // a ramp averages to its middle value; curvature is no pattern on the surface
    if (woven()) {
        float s, t;
        if (!surface.coordinates(at, s, t))
            return false;
        if (kind == kBrushed) {
            // Streaks: long along s, packed along t.
            const double length = std::max(double(parameter1), 0.01),
                         density = std::max(double(parameter2), 0.01);
            q = tvkVector(double(s) * 4.0 / length, double(t) * 400.0 * density, 0.0);
        } else {
            q = tvkVector(double(s) * 8.0, double(t) * 8.0, 0.0); // one thread a unit
        }
        return true;
    }
    const double s = std::fabs(double(scale)) > 1e-12 ? double(scale) : 1.0;
    q = placement.transform_pos(at.p) / (s * solid_detail());
    return true;
}

void tvkProcedural_texture::footprint_details(const tvkTexture_point& at, double& finest,
                                              double& coarsest) const
{
    finest = coarsest = 0.0;
    tvkVector q0;
    if (!(at.footprint > 0.0) || !detail_coordinates(at, q0))
        return;
    // Coordinates a short step away along two tangents, scaled up to the footprint's width
    // (short: angular coordinates jump at their seam). The rates along the tangents give the
    // pattern's 2 x 2 map of the surface; its singular values are the extremes over directions.
    constexpr double kStep = 0.01;
    const tvkVector helper = std::fabs(at.n.x) < 0.9 ? tvkVector(1, 0, 0) : tvkVector(0, 1, 0);
    const tvkVector e1 = cross(helper, at.n).normalized(), e2 = cross(at.n, e1);
    tvkVector rate[2];
    int k = 0;
    for (const tvkVector& e : {e1, e2}) {
        tvkVector q;
        if (!detail_coordinates(moved_by(at, e * (at.footprint * kStep)), q))
            q = q0;
        rate[k++] = (q - q0) / kStep;
    }
    // Singular values of the 3 x 2 matrix [rate0 rate1]: square roots of its Gram matrix's
    // eigenvalues.
    const double a = dot(rate[0], rate[0]), b = dot(rate[0], rate[1]), c = dot(rate[1], rate[1]);
    const double mid = 0.5 * (a + c), spread = std::sqrt(std::max(0.0, 0.25 * (a - c) * (a - c) + b * b));
    finest = std::sqrt(std::max(0.0, mid + spread));
    coarsest = std::sqrt(std::max(0.0, mid - spread));
    if (!std::isfinite(finest) || !std::isfinite(coarsest))
        finest = coarsest = 0.0;
}

double tvkProcedural_texture::mean_share(double coarsest) const
{
    // From 2 to 6 of the pattern's largest structures across in every direction (where the
    // disc's samples would be too sparse, and the disc's average comes near the mean).
    constexpr double kMeanFrom = 2.0, kMeanTo = 6.0;
    return smoothstep(kMeanFrom, kMeanTo, coarsest / structure_details());
}

double tvkProcedural_texture::toward_mean(const tvkTexture_point& at) const
{
    double finest, coarsest;
    footprint_details(at, finest, coarsest);
    return coarsest > 0.0 ? mean_share(coarsest) : 0.0;
}

tvkVectorf tvkProcedural_texture::colour(const tvkTexture_point& at) const
{
    // Below half a detail the point itself; beyond it the disc's average, turning into the
    // mean as the footprint covers many structures.
    constexpr double kSharp = 0.5;
    double finest, coarsest;
    footprint_details(at, finest, coarsest);
    if (!(finest > kSharp))
        return point_colour(at);
    const double mean_weight = prepared_ ? mean_share(coarsest) : 0.0;
    if (mean_weight >= 1.0)
        return mean_colour_;
    // Points spread evenly over the footprint's disc (a sunflower spiral): about two a detail
    // across it each way, 4 to 8 (more cost more than the pixel's own samples gain).
    const int samples = int(std::clamp(std::ceil(4.0 * finest * finest), 4.0, 8.0));
    const Spiral& spiral = sunflower();
    const tvkVector helper = std::fabs(at.n.x) < 0.9 ? tvkVector(1, 0, 0) : tvkVector(0, 1, 0);
    const tvkVector e1 = cross(helper, at.n).normalized(), e2 = cross(at.n, e1);
    tvkVectorf sum{0.f, 0.f, 0.f};
    for (int i = 0; i < samples; ++i) {
        const double r = 0.5 * at.footprint * spiral.radius[samples][i];
        sum += point_colour(moved_by(at, (e1 * spiral.cos[i] + e2 * spiral.sin[i]) * r));
    }
    const float w = float(mean_weight);
    return sum * ((1.f - w) / float(samples)) + mean_colour_ * w;
}

tvkVector tvkProcedural_texture::perturb_normal(const tvkTexture_point& at, float strength) const
{
    const tvkVector& n = at.n;
    // The mean slope of a height field over many of its structures is zero: a bump seen over
    // a wide footprint flattens as the colour turns into its mean.
    const double amount = double(bump_height) * double(strength) * (1.0 - toward_mean(at));
    if (!std::isfinite(amount) || amount == 0.0)
        return n;
    const tvkVector helper = std::fabs(n.x) < 0.9 ? tvkVector(1, 0, 0) : tvkVector(0, 1, 0);
    const tvkVector e1 = cross(helper, n).normalized(), e2 = cross(n, e1);
    // A step small against the pattern's size.
    double size = std::fabs(double(scale));
    if (kind == kBrushed || kind == kCarbon || kind == kWeave)
        size = std::min(std::fabs(double(surface.scale_u)), std::fabs(double(surface.scale_v))) / 8.0;
    const double h = 1e-3 * std::max(size, 1e-6);
    auto height = [&](const tvkVector& p) {
        tvkTexture_point moved = at;
        moved.p = p;
        return double(pattern(moved));
    };
    const double h1 = (height(at.p + e1 * h) - height(at.p - e1 * h)) / (2 * h);
    const double h2 = (height(at.p + e2 * h) - height(at.p - e2 * h)) / (2 * h);
    const tvkVector out = n - (e1 * h1 + e2 * h2) * amount;
    const double length = out.length();
    return length > 1e-12 && std::isfinite(length) ? out / length : n;
}
