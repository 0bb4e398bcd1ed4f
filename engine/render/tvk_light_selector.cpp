#include "render/tvk_light_selector.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "shading/tvk_environment_map.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;

// Share of a light's importance kept when it lies wholly below the surface: a shading normal
// can still let it contribute, so no light ever gets a zero chance.
constexpr double kBelowHorizon = 0.05;

[[gnu::always_inline]] inline double orientation(const tvkVector* normal, const tvkVector& to_centre,
                                                 double distance, double radius)
{
    if (!normal || distance <= radius)
        return 1.0;
    // Largest cosine between the normal and any direction toward the bounding sphere:
    // cos(max(0, theta - alpha)) with sin(alpha) = radius / distance, without trigonometry.
    const double cos_theta = std::clamp(dot(*normal, to_centre) / distance, -1.0, 1.0);
    const double sin_alpha = radius / distance;
    const double cos_alpha = std::sqrt(std::max(0.0, 1.0 - sin_alpha * sin_alpha));
    double c;
    if (cos_theta >= cos_alpha) {
        c = 1.0; // the normal points into the sphere
    } else {
        const double sin_theta = std::sqrt(std::max(0.0, 1.0 - cos_theta * cos_theta));
        c = std::max(0.0, cos_theta * cos_alpha + sin_theta * sin_alpha);
    }
    return kBelowHorizon + (1.0 - kBelowHorizon) * c;
}

} // namespace

void tvkLight_selector::build(std::vector<Light> lights, double scene_radius,
                              std::shared_ptr<const tvkEnvironment_map> environment)
{
    static std::atomic<uint64_t> builds{0};
    generation_ = ++builds;
    lights_ = std::move(lights);
    environment_ = std::move(environment);
    local_ = int(lights_.size()) <= kMaxLocal;
    std::vector<float> weights;
    const double radius = scene_radius > 0.0 ? scene_radius : 1.0;
    for (const Light& light : lights_) {
        // The environment's flux through the scene's bounding sphere: radiance x area x pi.
        const double flux =
            light.kind == ENVIRONMENT ? light.power * kPi * 4.0 * kPi * radius * radius : light.power;
        weights.push_back(float(flux));
    }
    global_ = weights.empty() ? tvkDistribution1D() : tvkDistribution1D(weights.data(), int(weights.size()));
}

// Inline in weigh (with lobe_factor): the light choice weighs every light at every shading
// point, and the calls cost as much as the arithmetic.
[[gnu::always_inline]] inline float tvkLight_selector::importance(const Light& light, const tvkVector& p,
                                                                  const tvkVector* normal) const
{
    if (light.kind == ENVIRONMENT) {
        // Irradiance of a uniform sky of the mean radiance; on a surface, what the picture
        // sends the side it faces (a sun above a floor, little under an overhang's face down),
        // never below a tenth of the uniform sky's so no side starves.
        const double uniform = kPi * light.power;
        if (!normal || !environment_)
            return float(uniform);
        return float(std::max(0.1 * uniform, double(environment_->irradiance(*normal))));
    }
    const tvkVector to = light.centre - p;
    const double d2 = to.length_squared();
    const double distance = std::sqrt(d2);
    // Irradiance-like: point lights I / d^2; emitters (flux / pi) / d^2, d no less than their extent.
    const double reach2 = std::max({d2, light.radius * light.radius, 1e-12});
    const double intensity = light.kind == POINT ? light.power / (4.0 * kPi) : light.power / kPi;
    const double w = intensity / reach2 * orientation(normal, to, distance, light.radius);
    return std::isfinite(w) ? float(std::min(w, 1e30)) : 1e30f;
}

double tvkLight_selector::lobe_gain(double alpha, double c)
{
    // pdf(wi) = D(h) / 4 with tan^2(theta_h) = (1 - c) / (1 + c), cos^2(theta_h) = (1 + c) / 2;
    // written without the half angle so it stays finite opposite the axis.
    const double a2 = alpha * alpha;
    const double d = a2 * (1.0 + c) + (1.0 - c);
    return d > 0.0 ? a2 / (d * d) : 0.25 / a2;
}

[[gnu::always_inline]] inline double tvkLight_selector::lobe_factor(const Light& light, const tvkVector& p,
                                                                    const tvkLight_lobe& lobe) const
{
    if (lobe.glossy <= 0.f)
        return 1.0;
    // The environment surrounds the lobe: it receives it whole, as a diffuse surface does.
    double gain = 1.0;
    if (light.kind != ENVIRONMENT) {
        const tvkVector to = light.centre - p;
        const double distance = to.length();
        if (!(distance > light.radius)) {
            gain = 1.0; // inside the light's bounds: any direction may meet it
        } else {
            // The direction toward the light's bounding sphere closest to the axis, and no more
            // than the light's extent can take: a lobe narrower than the light sees the light's
            // radiance, not its radiance times the lobe's peak.
            const double sin_r = light.radius / distance;
            const double cos_r = std::sqrt(std::max(0.0, 1.0 - sin_r * sin_r));
            const double cos_t = std::clamp(dot(lobe.axis, to) / distance, -1.0, 1.0);
            double c = 1.0;
            if (cos_t < cos_r) {
                const double sin_t = std::sqrt(std::max(0.0, 1.0 - cos_t * cos_t));
                c = cos_t * cos_r + sin_t * sin_r;
            }
            gain = lobe_gain(lobe.alpha, c);
            if (sin_r > 0.0)
                gain = std::min(gain, std::max(1.0, 1.0 / (sin_r * sin_r)));
        }
    }
    // Never far below a tenth of the diffuse weight: the lobe above is an estimate (grazing
    // views stretch the real one), and a point light has no other way in.
    const double g = double(lobe.glossy);
    return std::max(0.1, (1.0 - g) + g * gain);
}

double tvkLight_selector::weigh(const tvkVector& p, const tvkVector* normal, const tvkLight_lobe& lobe,
                                float* weights) const
{
    double sum = 0.0;
    const Light* lights = lights_.data();
    const size_t count = lights_.size();
    for (size_t i = 0; i < count; ++i) {
        const Light& light = lights[i];
        double w = light.power > 0.0 ? double(importance(light, p, normal)) : 0.0;
        if (w > 0.0) {
            if (light.kind != POINT)
                w *= double(lobe.found_share);
            w *= lobe_factor(light, p, lobe);
        }
        weights[i] = std::isfinite(w) ? float(std::min(w, 1e30)) : 1e30f;
        sum += double(weights[i]);
    }
    return sum;
}

const float* tvkLight_selector::weights_at(const tvkVector& p, const tvkVector* normal,
                                           const tvkLight_lobe& lobe, double& sum) const
{
    // Plain data, so the thread's copy needs no construction guard or destructor registration
    // at each call; per-point weights exist only up to kMaxLocal lights.
    struct Kept {
        uint64_t generation = 0;
        tvkVector p, normal;
        tvkLight_lobe lobe;
        bool has_normal = false;
        double sum = 0.0;
        float weights[kMaxLocal];
    };
    thread_local Kept kept;
    const bool has_normal = normal != nullptr;
    if (kept.generation == generation_ && kept.has_normal == has_normal && kept.lobe == lobe &&
        kept.p.x == p.x && kept.p.y == p.y && kept.p.z == p.z &&
        (!has_normal ||
         (kept.normal.x == normal->x && kept.normal.y == normal->y && kept.normal.z == normal->z))) {
        sum = kept.sum;
        return kept.weights;
    }
    kept.sum = weigh(p, normal, lobe, kept.weights);
    kept.generation = generation_;
    kept.lobe = lobe;
    kept.p = p;
    kept.has_normal = has_normal;
    if (has_normal)
        kept.normal = *normal;
    sum = kept.sum;
    return kept.weights;
}

void tvkLight_selector::settle(const tvkVector& p, const tvkVector* normal, tvkLight_lobe& lobe) const
{
    if (lights_.size() != 2 || !local_)
        return;
    float weights[2];
    const double sum = weigh(p, normal, lobe, weights);
    // Neither light can be picked: left unsettled, pick finds so by weighing.
    if (sum > 0.0)
        lobe.first_chance = float(double(weights[0]) / sum);
}

int tvkLight_selector::pick_among(const tvkVector& p, const tvkVector* normal, float& u, float& pdf,
                                  const tvkLight_lobe& lobe) const
{
    pdf = 0.f;
    const int n = count();
    if (n == 0)
        return -1;
    if (n == 1) {
        // The only light (an environment alone, a studio's one lamp): chosen with certainty,
        // u left for the point on it (what the one-bin distribution below would give).
        pdf = 1.f;
        return 0;
    }
    if (!local_) {
        int bin;
        float ignored;
        const float x = global_.sample(u, ignored, bin);
        pdf = global_.pdf(bin) / float(n);
        u = std::clamp(x * float(n) - float(bin), 0.f, std::nextafter(1.f, 0.f));
        return pdf > 0.f ? bin : -1;
    }
    double sum;
    const float* weights = weights_at(p, normal, lobe, sum);
    if (!(sum > 0.0))
        return -1;
    const double target = double(u) * sum;
    double running = 0.0;
    int chosen = -1;
    for (int i = 0; i < n; ++i) {
        const double w = weights[size_t(i)];
        if (w <= 0.0)
            continue;
        chosen = i;
        if (target < running + w || i == n - 1) {
            u = float(std::clamp((target - running) / w, 0.0, double(std::nextafter(1.f, 0.f))));
            break;
        }
        running += w;
    }
    if (chosen < 0)
        return -1;
    pdf = float(double(weights[size_t(chosen)]) / sum);
    return chosen;
}

float tvkLight_selector::probability_among(const tvkVector& p, const tvkVector* normal, int light,
                                           const tvkLight_lobe& lobe) const
{
    const int n = count();
    if (light < 0 || light >= n)
        return 0.f;
    if (n == 1)
        return 1.f;
    if (!local_)
        return global_.pdf(light) / float(n);
    double sum;
    const float* weights = weights_at(p, normal, lobe, sum);
    return sum > 0.0 ? float(double(weights[size_t(light)]) / sum) : 0.f;
}
