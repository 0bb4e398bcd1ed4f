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

double orientation(const tvkVector* normal, const tvkVector& to_centre, double distance, double radius)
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

float tvkLight_selector::importance(const Light& light, const tvkVector& p, const tvkVector* normal) const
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

double tvkLight_selector::weigh(const tvkVector& p, const tvkVector* normal, float found_share,
                                float* weights) const
{
    double sum = 0.0;
    for (size_t i = 0; i < lights_.size(); ++i) {
        weights[i] = lights_[i].power > 0.0 ? importance(lights_[i], p, normal) : 0.f;
        if (lights_[i].kind != POINT)
            weights[i] *= found_share;
        sum += double(weights[i]);
    }
    return sum;
}

const float* tvkLight_selector::weights_at(const tvkVector& p, const tvkVector* normal, float found_share,
                                           double& sum) const
{
    struct Kept {
        uint64_t generation = 0;
        tvkVector p, normal;
        float found_share = 1.f;
        bool has_normal = false;
        double sum = 0.0;
        std::vector<float> weights;
    };
    thread_local Kept kept;
    const bool has_normal = normal != nullptr;
    if (kept.generation == generation_ && kept.has_normal == has_normal && kept.found_share == found_share &&
        kept.p.x == p.x && kept.p.y == p.y && kept.p.z == p.z &&
        (!has_normal ||
         (kept.normal.x == normal->x && kept.normal.y == normal->y && kept.normal.z == normal->z))) {
        sum = kept.sum;
        return kept.weights.data();
    }
    kept.weights.resize(lights_.size());
    kept.sum = weigh(p, normal, found_share, kept.weights.data());
    kept.generation = generation_;
    kept.found_share = found_share;
    kept.p = p;
    kept.has_normal = has_normal;
    if (has_normal)
        kept.normal = *normal;
    sum = kept.sum;
    return kept.weights.data();
}

int tvkLight_selector::pick(const tvkVector& p, const tvkVector* normal, float& u, float& pdf,
                            float found_share) const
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
    const float* weights = weights_at(p, normal, found_share, sum);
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

float tvkLight_selector::probability(const tvkVector& p, const tvkVector* normal, int light,
                                     float found_share) const
{
    const int n = count();
    if (light < 0 || light >= n)
        return 0.f;
    if (n == 1)
        return 1.f;
    if (!local_)
        return global_.pdf(light) / float(n);
    double sum;
    const float* weights = weights_at(p, normal, found_share, sum);
    return sum > 0.0 ? float(double(weights[size_t(light)]) / sum) : 0.f;
}
