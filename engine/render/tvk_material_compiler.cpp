#include "render/tvk_material_compiler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "base/tvk_shader_definition.h"
#include "math/tvk_colour.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_shader_values.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "scene/tvk_shader.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;

// The shader's parameters, read by name.
class Parameters
{
  public:
    explicit Parameters(const tvkShader* shader) : shader_(shader) {}
    float number(const char* name, float fallback) const
    {
        return tvk_shader_number(shader_, name, fallback);
    }
    bool flag(const char* name, bool fallback) const { return tvk_shader_flag(shader_, name, fallback); }
    tvkVectorf colour(const char* name, const tvkVectorf& fallback) const
    {
        return tvk_shader_colour(shader_, name, fallback);
    }
    const tvkShader* shader(const char* name) const { return tvk_shader_shader(shader_, name); }
    const tvkShader* first_of_list(const char* name) const { return tvk_shader_first_of_list(shader_, name); }

  private:
    const tvkShader* shader_;
};

void warn_nearest_type_once(const char* type, const char* nearest)
{
    static std::mutex lock;
    static std::set<std::string> warned;
    std::lock_guard<std::mutex> guard(lock);
    if (warned.insert(type).second)
        tvk_warning("Shader \"%s\" renders as \"%s\" for now\n", type, nearest);
}

const tvkVectorf kWhite{1.f, 1.f, 1.f};
const tvkVectorf kGrey{0.5f, 0.5f, 0.5f};

void plastic(tvkRender_material& m, const Parameters& p, const tvkVectorf& base, float default_roughness)
{
    m.bsdf.diffuse = tvk_clamp01(base);
    m.bsdf.specular = tvk_clamp01(p.colour("specular", kWhite));
    m.bsdf.roughness = p.number("roughness", default_roughness);
    m.bsdf.ior = p.number("ior", 1.5f);
}

float unit(float v)
{
    return std::isfinite(v) ? std::fmin(std::fmax(v, 0.f), 1.f) : 0.f;
}

// Scales diffuse reflection and transmission down where together they pass one.
void fit_reflection_and_transmission(tvkVectorf& reflect, tvkVectorf& through)
{
    auto fit = [](float& r, float& t) {
        if (r + t > 1.f) {
            const float scale = 1.f / (r + t);
            r *= scale;
            t *= scale;
        }
    };
    fit(reflect.x, through.x);
    fit(reflect.y, through.y);
    fit(reflect.z, through.z);
}

// A diffuse base under a clear, white dielectric coat.
void coated(tvkRender_material& m, const Parameters& p, const tvkVectorf& base, float default_roughness)
{
    m.bsdf.diffuse = tvk_clamp01(base);
    m.bsdf.specular = kWhite;
    m.bsdf.roughness = p.number("roughness", default_roughness);
    m.bsdf.ior = p.number("ior", 1.5f);
}

// Diffuse reflection and diffuse transmission (a thin two-sided surface) under a coat of
// "specular_color" x "specularity". Reflection and transmission together never pass one.
void translucent(tvkRender_material& m, const Parameters& p)
{
    tvkVectorf reflect =
        mul(tvk_clamp01(p.colour("diffuse", kGrey)), tvk_clamp01(p.colour("texture_color", kWhite)));
    tvkVectorf through =
        tvk_clamp01(p.colour("transmission", {0.8f, 0.6f, 0.5f})) * unit(p.number("translucency", 0.5f));
    fit_reflection_and_transmission(reflect, through);
    m.bsdf.diffuse = reflect;
    m.bsdf.diffuse_transmission = through;
    m.bsdf.specular = tvk_clamp01(p.colour("specular_color", kWhite)) * unit(p.number("specularity", 0.2f));
    m.bsdf.roughness = p.number("roughness", 0.2f);
    m.bsdf.ior = p.number("ior", 1.4f);
    m.bsdf.thin = true;
}

void glass(tvkRender_material& m, const Parameters& p, const tvkVectorf& tint)
{
    m.bsdf.specular = kWhite;
    m.bsdf.transmission = tvk_clamp01(tint);
    m.bsdf.ior = p.number("ior", 1.5f);
    m.bsdf.roughness = p.number("roughness", 0.f);
}

// A closed dielectric whose colour is reached after `depth` scene units inside it: Beer
// absorption by distance (so thick parts are darker), the interfaces themselves untinted.
// depth <= 0 keeps the tint at the interface instead.
void absorbing_glass(tvkRender_material& m, const Parameters& p, const tvkVectorf& colour, float depth)
{
    glass(m, p, colour);
    if (!(depth > 0.f) || !std::isfinite(depth))
        return;
    const tvkVectorf c = tvk_clamp01(colour);
    auto sigma = [depth](float v) { return -std::log(std::fmax(v, 1e-6f)) / depth; };
    m.absorption = {sigma(c.x), sigma(c.y), sigma(c.z)};
    m.bsdf.transmission = kWhite;
}

// "ior_out": the index on the other side of the interface; 1 (air) leaves it to the path.
void outside_index(tvkRender_material& m, const Parameters& p)
{
    const float outside = p.number("ior_out", 1.f);
    if (std::isfinite(outside) && outside > 0.f && outside != 1.f)
        m.outside_ior = outside;
}

// Fills m from shader; returns false when the type is not one the tracer knows.
bool compile_shader(const tvkShader* shader, double area, tvkRender_material& m, int depth)
{
    if (!shader || depth > 4)
        return false;
    const char* type = shader->type_name();
    const Parameters p(shader);
    auto is = [type](const char* name) { return std::strcmp(type, name) == 0; };

    if (is("tvk_diffuse")) {
        m.bsdf.diffuse = tvk_clamp01(p.colour("diffuse", kGrey));
    } else if (is("tvk_plastic") || is("tvk_anisotropic")) {
        plastic(m, p, p.colour("diffuse", kGrey), 0.2f);
        if (is("tvk_anisotropic")) {
            // Diffuse under an anisotropic GGX coat aligned with the "mode" tangent field.
            m.bsdf.roughness = p.number("roughness_x", 0.05f);
            m.bsdf.roughness_y = std::fmax(0.f, p.number("roughness_y", 0.3f));
            m.tangent_field = std::clamp(int(p.number("mode", 0.f)), 0, 2);
            m.tangent_angle = p.number("angle", 0.f);
        }
    } else if (is("tvk_translucent")) {
        translucent(m, p);
    } else if (is("tvk_paint") || is("tvk_weltform_plastic") || is("pellamy_paint")) {
        // A diffuse base under a clear dielectric coat; the three-colour paint's base is white.
        coated(m, p, is("pellamy_paint") ? kWhite : p.colour("color", kGrey), 0.f);
    } else if (is("tvk_velvet")) {
        // Cloth: Lambertian "diffuse" under a sheen lobe of "sheen" and "roughness".
        m.bsdf.diffuse = tvk_clamp01(p.colour("diffuse", {0.3f, 0.05f, 0.1f}));
        m.bsdf.sheen = tvk_clamp01(p.colour("sheen", {0.8f, 0.8f, 0.8f}));
        m.bsdf.sheen_roughness = p.number("roughness", 0.5f);
    } else if (is("tvk_leather")) {
        // "color1" under a coat of "specularity"; the scene compiler adds the grain.
        coated(m, p, p.colour("color1", kGrey), 0.35f);
        m.bsdf.specular = kWhite * unit(p.number("specularity", 0.3f));
    } else if (is("tvk_xray")) {
        m.kind = tvkRender_material::kXray;
        m.flat_colour = tvk_clamp01(p.colour("color", {0.6f, 0.8f, 1.f}));
    } else if (is("tvk_cutaway")) {
        m.kind = tvkRender_material::kCutaway;
        m.opacity = unit(p.number("opacity", 0.f));
        m.bsdf.diffuse = kGrey; // what shadows and reflections see
    } else if (is("show_wireframe")) {
        m.kind = tvkRender_material::kWireframe;
        m.flat_colour = tvk_clamp01(p.colour("base_color", kWhite));
        m.wire_colour = tvk_clamp01(p.colour("wire_color", {0.f, 0.f, 0.f}));
        m.back_base_colour = tvk_clamp01(p.colour("backside_base_color", {0.8f, 0.8f, 0.8f}));
        m.back_wire_colour = tvk_clamp01(p.colour("backside_wire_color", {0.3f, 0.3f, 0.3f}));
        m.base_transmission = tvk_clamp01(p.colour("base_transmission", {0.f, 0.f, 0.f}));
        const float width = p.number("width", 1.f);
        m.wire_width = std::isfinite(width) ? std::clamp(width, 0.f, 1000.f) : 1.f;
    } else if (is("tvk_toon")) {
        m.kind = tvkRender_material::kToon;
        m.flat_colour = tvk_clamp01(p.colour("color", {0.8f, 0.8f, 0.8f}));
        m.wire_colour = tvk_clamp01(p.colour("contour color", {0.f, 0.f, 0.f}));
        const float width = p.number("contour width", 1.f);
        m.wire_width = std::isfinite(width) ? std::clamp(width, 0.f, 1000.f) : 1.f;
        m.contours.outline = p.flag("outline contour", true);
        m.contours.interior = p.flag("interior edge contour", true);
        m.contours.material = p.flag("material contour", true);
        m.contours.in_pixels = p.flag("contour width is in pixels", true);
        const float angle = p.number("contour angle", 60.f);
        m.contours.cos_angle = float(std::cos((std::isfinite(angle) ? std::clamp(angle, 0.f, 180.f) : 60.f) *
                                              3.14159265358979323846 / 180.0));
        const float quality = p.number("contour quality", 4.f);
        m.contours.quality = std::isfinite(quality) ? int(std::clamp(quality, 1.f, 64.f)) : 4;
        // Environment shadows darken by the shadow multiplier (kept in `opacity`).
        m.opacity = p.flag("environment shadows", true) ? unit(p.number("shadow multiplier", 0.5f)) : 0.f;
    } else if (is("metallic_paint")) {
        coated(m, p, p.colour("base", kGrey), 0.f);
        // Flakes as their share of the base (no sparkle pattern yet).
        m.bsdf.flake = tvk_clamp01(p.colour("metal", {0.9f, 0.9f, 0.9f}));
        m.bsdf.flake_share = unit(p.number("metal_coverage", 0.5f));
        m.bsdf.flake_roughness = p.number("metal_roughness", 0.3f);
    } else if (is("tvk_metal")) {
        m.bsdf.specular = tvk_clamp01(p.colour("color", {0.9f, 0.9f, 0.9f}));
        m.bsdf.metal = true;
        m.bsdf.roughness = p.number("roughness", 0.1f);
    } else if (is("tvk_glass")) {
        absorbing_glass(m, p, p.colour("transmission", kWhite), p.number("thickness", 1.f));
        outside_index(m, p);
        m.abbe = std::fmax(0.f, p.number("abbe_number", 0.f));
    } else if (is("tvk_glass_simple")) {
        // "transparency" is the depth at which the colour is reached.
        absorbing_glass(m, p, p.colour("color", kWhite), p.number("transparency", 1.f));
    } else if (is("tvk_liquid") || is("tvk_gem")) {
        // "color" x "transparency" is what one scene unit of the medium lets through.
        const float transparency = std::fmin(std::fmax(p.number("transparency", 1.f), 0.f), 1.f);
        absorbing_glass(m, p, tvk_clamp01(p.colour("color", kWhite)) * transparency, 1.f);
        if (is("tvk_liquid"))
            outside_index(m, p);
        else if (!p.flag("solid", true)) { // an open shell: a thin sheet tinted as it is crossed
            m.bsdf.thin = true;
            m.bsdf.transmission = tvk_clamp01(p.colour("color", kWhite)) * transparency;
            m.absorption = {0.f, 0.f, 0.f};
        } else {
            m.abbe = std::fmax(0.f, p.number("abbe_number", 55.f));
        }
    } else if (is("tvk_window_glass")) {
        // A smooth sheet with air on both sides.
        glass(m, p, p.colour("transmission", {0.9f, 0.9f, 0.9f}));
        m.bsdf.thin = true;
        m.bsdf.roughness = 0.f;
    } else if (is("tvk_thinfilm")) {
        // A lossless film: what it does not reflect it lets through.
        glass(m, p, kWhite);
        m.bsdf.ior = p.number("ior", 1.33f);
        m.bsdf.thin = true;
        m.bsdf.roughness = 0.f;
        m.bsdf.film_thickness = std::fmax(0.f, p.number("thickness", 500.f));
    } else if (is("tvk_advanced") || is("tvk_general")) {
        const bool general = is("tvk_general");
        plastic(m, p, p.colour("diffuse", kGrey), general ? 0.2f : 0.1f);
        m.bsdf.specular =
            tvk_clamp01(p.colour("specular", general ? kWhite : tvkVectorf(0.04f, 0.04f, 0.04f)));
        m.bsdf.transmission =
            tvk_clamp01(p.colour(general ? "transmission" : "specular_transmission", {0.f, 0.f, 0.f}));
        m.bsdf.transmission_roughness = p.number("roughness_transmission", -1.f);
        if (!general) {
            // Diffuse transmission makes a thin two-sided surface (only without clear transmission).
            const tvkVectorf through = tvk_clamp01(p.colour("diffuse_transmission", {0.f, 0.f, 0.f}));
            if (std::fmax(through.x, std::fmax(through.y, through.z)) > 0.f &&
                std::fmax(m.bsdf.transmission.x, std::fmax(m.bsdf.transmission.y, m.bsdf.transmission.z)) <=
                    0.f) {
                m.bsdf.diffuse_transmission = through;
                fit_reflection_and_transmission(m.bsdf.diffuse, m.bsdf.diffuse_transmission);
                m.bsdf.thin = true;
            }
        } else {
            const tvkVectorf glow =
                p.colour("emission", {0.f, 0.f, 0.f}) * p.number("emission_intensity", 1.f);
            auto usable = [](float v) { return std::isfinite(v) ? std::fmax(v, 0.f) : 0.f; };
            m.emission = {usable(glow.x), usable(glow.y), usable(glow.z)};
        }
    } else if (is("tvk_emissive")) {
        m.emission = p.colour("color", kWhite) * p.number("intensity", 1.f);
        m.two_sided_emission = p.flag("twosided", false);
        m.emission_visible_to_eye = p.flag("visible to the eye", true);
    } else if (is("tvk_mesh_light")) {
        // Power spread over the emitting area; radiance = power / (pi * area).
        const double a = area > 0.0 ? area : 1.0;
        const bool front = p.flag("apply to front of geometry", true),
                   back = p.flag("apply to back of geometry", false);
        const double sides = (front && back) ? 2.0 : 1.0;
        // A power given in lumen is photometric: tvkLUMEN_PER_WATT lumen per display watt.
        const double watts = p.number("power", 100.f) / (p.flag("lumen", false) ? tvkLUMEN_PER_WATT : 1.f);
        m.emission =
            (front || back) ? p.colour("color", kWhite) * float(watts / (kPi * a * sides)) : tvkVectorf();
        m.two_sided_emission = front && back;
        m.emission_from_back = back && !front;
        m.emission_visible_to_eye = p.flag("visible to the eye", true);
        m.emission_visible_in_reflections = p.flag("visible in reflections", true);
        m.emission_visible_in_caustics = p.flag("visible in caustics", false);
        m.casts_shadows = p.flag("visible in shadows", false);
        const float samples = p.number("samples", 1.f);
        m.light_samples = std::isfinite(samples) ? int(std::clamp(samples, 1.f, 1024.f)) : 1;
    } else if (is("tvk_constant")) {
        m.kind = tvkRender_material::kConstant;
        const tvkVectorf c = p.colour("color", kWhite);
        auto usable = [](float v) { return std::isfinite(v) ? std::fmax(v, 0.f) : 0.f; };
        m.flat_colour = {usable(c.x), usable(c.y), usable(c.z)};
    } else if (is("tvk_ground")) {
        m.kind = tvkRender_material::kShadowCatcher;
        m.flat_colour = tvk_clamp01(p.colour("shadow_color", {0.f, 0.f, 0.f}));
        m.bsdf.specular = tvk_clamp01(p.colour("specular", {0.f, 0.f, 0.f}));
        m.bsdf.ior = p.number("ior", 1.5f);
        if (!(m.bsdf.ior > 0.f) || !std::isfinite(m.bsdf.ior))
            m.bsdf.ior = 1.5f;
        m.clip = p.flag("clip", false);
    } else if (is("tvk_composite")) {
        // The material below the overlays is the list's last entry; the scene compiler lays
        // the overlays over it.
        const std::vector<const tvkShader*> layers = tvk_shader_list(shader, "shaders");
        return compile_shader(layers.empty() ? nullptr : layers.back(), area, m, depth + 1);
    } else if (is("tvk_bumpmap") || is("tvk_fade")) {
        return compile_shader(p.shader("shader"), area, m, depth + 1);
    } else {
        // Everything else looks like a coloured plastic until its own shading exists.
        const tvkVectorf base =
            p.colour("color", p.colour("diffuse",
                                       p.colour("base", p.colour("base_color", p.colour("color1", kGrey)))));
        m.bsdf.diffuse = tvk_clamp01(base);
        m.bsdf.specular = kWhite;
        m.bsdf.roughness = p.number("roughness", 0.3f);
        warn_nearest_type_once(type, "tvk_plastic");
    }
    return true;
}

} // namespace

tvkRender_material tvk_compile_shader(const tvkShader* shader, double area)
{
    tvkRender_material m;
    if (!compile_shader(shader, area, m, 0))
        m.bsdf.diffuse = kGrey;
    return m;
}

tvkRender_material tvk_compile_material(const tvkMaterial* material, double area)
{
    tvkRender_material m;
    if (!material || !compile_shader(material->shader(), area, m, 0))
        m.bsdf.diffuse = kGrey; // no shader: neutral grey
    return m;
}
