#include "shading/tvk_surface_info.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "math/tvk_matrix.h"
#include "base/tvk_ray.h"
#include "runtime/tvk_memory.h"
#include "scene/tvk_object.h"
#include "scene/tvk_light.h"
#include "scene/tvk_shader.h"
#include "base/tvk_shader_definition.h"
#include "shading/tvk_info_shader.h"
#include "shading/tvk_tracer_calls.h"

namespace
{

constexpr float kPi = 3.14159265358979323846f;

template <class T> const T* parameter(const tvkShader* shader, const char* name)
{
    return static_cast<const T*>(shader->value(shader->parameter_index(name)));
}

bool named(const tvkShader* shader, const char* name)
{
    return std::strcmp(shader->type_name(), name) == 0;
}

int category(const tvkShader* shader)
{
    return shader->definition() ? shader->definition()->category : 0;
}

// First colour parameter of the list the shader has.
const float* first_color(const tvkShader* shader, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const int index = shader->parameter_index(name);
        if (index >= 0 && shader->definition()->parameters[index].type == tvkCOLOR)
            return static_cast<const float*>(shader->value(index));
    }
    return nullptr;
}

// Base (diffuse) colour of a material shader: its diffuse colour, else the colour that
// plays that role in the definition.
const float* diffuse_color(const tvkShader* shader)
{
    if (const float* c = first_color(shader, {"diffuse", "color", "base", "color1", "color_1", "transmission",
                                              "base_color", "shadow_color"}))
        return c;
    // Models without a colour parameter: the colour their model has.
    static const float white[3] = {1.f, 1.f, 1.f}, grey[3] = {0.5f, 0.5f, 0.5f}, black[3] = {0.f, 0.f, 0.f};
    if (named(shader, "pellamy_paint"))
        return white; // white base under the coat
    if (named(shader, "tvk_cutaway"))
        return grey; // what shadows and reflections see
    if (named(shader, "tvk_thinfilm"))
        return black; // all reflection is the film's
    return nullptr;
}

const float* specular_color(const tvkShader* shader)
{
    if (const float* c = first_color(shader, {"specular"}))
        return c;
    // Metals reflect in their own colour; a lossless film reflects what it does not transmit.
    if (named(shader, "tvk_metal"))
        return first_color(shader, {"color"});
    static const float white[3] = {1.f, 1.f, 1.f};
    if (named(shader, "tvk_thinfilm"))
        return white;
    return nullptr;
}

float mean(const float c[3])
{
    return (c[0] + c[1] + c[2]) / 3.f;
}

float float_parameter(const tvkShader* shader, const char* name, float fallback)
{
    const float* v = parameter<float>(shader, name);
    return v ? *v : fallback;
}

bool is_emitter(const tvkShader* shader)
{
    return category(shader) == tvkSHADER_LIGHT || named(shader, "tvk_emissive");
}

// Power of a light or emissive shader in watts: "power" (lumen converted when "lumen" is
// set), the emissive "intensity" per unit area, or the IES "multiplier", times the mean of
// the colour.
float emitter_power(const tvkShader* shader)
{
    const float* color = first_color(shader, {"color"});
    const float tint = color ? mean(color) : 1.f;
    if (shader->parameter_index("power") >= 0) {
        float watts = float_parameter(shader, "power", 0.f);
        const int32_t* lumen = parameter<int32_t>(shader, "lumen");
        if (lumen && *lumen)
            watts /= tvkLUMEN_PER_WATT;
        return watts * tint;
    }
    if (shader->parameter_index("intensity") >= 0)
        return float_parameter(shader, "intensity", 0.f) * tint;
    return float_parameter(shader, "multiplier", 1.f) * tint;
}

bool flag(const tvkShader* shader, const char* name, bool fallback)
{
    const int32_t* v = parameter<int32_t>(shader, name);
    return v ? *v != 0 : fallback;
}

// Radiant intensity of an emitting object toward dir: its radiance (the power spread evenly
// over the emitting sides of its surface) times the area it shows in that direction.
// Negative when the object has no usable mesh.
float object_intensity(const tvkShader* shader, const tvkObject* object, const tvkVector& dir)
{
    const tvkObject* geometry = object ? object->geometry() : nullptr;
    if (!geometry || !geometry->mesh)
        return -1.f;
    const bool light = category(shader) == tvkSHADER_LIGHT;
    const bool front = light ? flag(shader, "apply to front of geometry", true) : true;
    const bool back =
        light ? flag(shader, "apply to back of geometry", false) : flag(shader, "twosided", false);
    const int sides = int(front) + int(back);
    const tvkMesh& mesh = *geometry->mesh;
    const size_t vertex_count = mesh.vertices.size() / 3;
    tvkMatrix full;
    std::memcpy(full.data(), object->full, sizeof object->full);
    const tvkVector d = dir.normalized();
    double total = 0.0, shown = 0.0;
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        tvkVector p[3];
        bool valid = true;
        for (int k = 0; k < 3 && valid; ++k) {
            const size_t v = mesh.triangles[t + size_t(k)];
            valid = v < vertex_count;
            if (valid)
                p[k] = full.transform_pos(
                    tvkVector{mesh.vertices[3 * v], mesh.vertices[3 * v + 1], mesh.vertices[3 * v + 2]});
        }
        if (!valid)
            continue;
        const tvkVector n = cross(p[1] - p[0], p[2] - p[0]);
        const double area = 0.5 * n.length();
        if (!(area > 0.0))
            continue;
        total += area;
        const double cosine = dot(n, d) / (2.0 * area);
        if (cosine > 0.0 && front)
            shown += cosine * area;
        if (cosine < 0.0 && back)
            shown -= cosine * area;
    }
    if (!(total > 0.0) || sides == 0)
        return total > 0.0 ? 0.f : -1.f;
    const double radiance = emitter_power(shader) / (kPi * total * sides);
    return float(radiance * shown);
}

// Radiant intensity toward the ray's direction. A point light radiates evenly over the
// sphere; an emitting object as its surface faces the direction (without its mesh: the mean
// over its hemisphere).
float emission_toward(const tvkShader* shader, const tvkRay& ray)
{
    const float power = emitter_power(shader);
    if (named(shader, "tvk_point_light") || named(shader, "tvk_ies_light"))
        return power / (4.f * kPi);
    const float intensity = object_intensity(shader, ray.current_object, ray.direction);
    return intensity >= 0.f ? intensity : power / (2.f * kPi);
}

// Texture file names ("texture", "texture2") and IES profiles ("file") of the shader and every
// shader below it, in tree order.
void collect_texture_names(const tvkShader* shader, std::vector<const char*>& names, int depth)
{
    if (!shader || depth > 64)
        return;
    for (const char* parameter_name : {"texture", "texture2", "file"}) {
        const int index = shader->parameter_index(parameter_name);
        if (index < 0 || shader->definition()->parameters[index].type != tvkSTRING)
            continue;
        const char* text = *static_cast<char* const*>(shader->value(index));
        if (text && *text)
            names.push_back(text);
    }
    for (int i = 0;; ++i) {
        const tvkShader* sub = tvk_get_subshader(shader, i);
        if (!sub)
            break;
        collect_texture_names(sub, names, depth + 1);
    }
}

bool positive(float v)
{
    return std::isfinite(v) && v > 0.f;
}

int lens_info(tvkShader* shader, int code, void* data)
{
    if (!data)
        return 0;
    auto* block = static_cast<tvkLens_block*>(data);
    auto* fstop = static_cast<float*>(shader->value(shader->parameter_index("fstop")));
    auto* focus = static_cast<float*>(shader->value(shader->parameter_index("focal_dist")));
    auto* focal = static_cast<float*>(shader->value(shader->parameter_index("focal_length")));
    auto* samples = static_cast<int32_t*>(shader->value(shader->parameter_index("samples")));
    if (!fstop || !focus || !focal || !samples)
        return 0;
    if (code == tvkINFO_LENS_GET) {
        block->fstop = *fstop;
        block->focus_distance = *focus;
        block->focal_length_mm = *focal * 1000.f; // kept in metres
        block->samples = *samples;
        block->present = 1;
        return 1;
    }
    // Values that make no lens are refused one by one; the others are taken.
    if (positive(block->fstop))
        *fstop = block->fstop;
    if (positive(block->focus_distance))
        *focus = block->focus_distance;
    if (positive(block->focal_length_mm))
        *focal = block->focal_length_mm * 0.001f;
    if (block->samples > 0)
        *samples = block->samples;
    return 1;
}

} // namespace

int tvk_surface_shader_info(tvkRay* ray, tvkShader* shader, int code, void* data)
{
    if (!shader)
        return 0;
    switch (code) {
    case tvkINFO_DIFFUSE:
    case tvkINFO_DIFFUSE_SPECULAR: {
        if (!data || category(shader) != tvkSHADER_MATERIAL)
            return 0;
        float* out = static_cast<float*>(data);
        const float* diffuse = diffuse_color(shader);
        for (int i = 0; i < 3; ++i)
            out[i] = diffuse ? diffuse[i] : 0.f;
        if (code == tvkINFO_DIFFUSE_SPECULAR) {
            const float* specular = specular_color(shader);
            for (int i = 0; i < 3; ++i)
                out[3 + i] = specular ? specular[i] : 0.f;
        }
        return diffuse ? 1 : 0;
    }
    case tvkINFO_POWER:
        if (!data || !is_emitter(shader))
            return 0;
        *static_cast<float*>(data) = emitter_power(shader);
        return 1;
    case tvkINFO_EMISSION:
        if (!data || !ray || !is_emitter(shader))
            return 0;
        *static_cast<float*>(data) = emission_toward(shader, *ray);
        return 1;
    case tvkINFO_TEXTURE_UV:
        return tvk_shading_texture_uv(ray, shader, static_cast<float*>(data));
    case tvkINFO_TEXTURE_NAME_COUNT: {
        std::vector<const char*> names;
        collect_texture_names(shader, names, 0);
        return int(names.size());
    }
    case tvkINFO_TEXTURE_NAMES: {
        if (!data)
            return 0;
        std::vector<const char*> names;
        collect_texture_names(shader, names, 0);
        std::memcpy(data, names.data(), names.size() * sizeof(const char*));
        return int(names.size());
    }
    case tvkINFO_SECOND_SLOT:
        // Emitters go into the second slot too: the material emits through it.
        return is_emitter(shader) ? 1 : 0;
    case tvkINFO_LIGHT_EMITTING:
        return is_emitter(shader) ? 1 : 0;
    case tvkINFO_LENS_SET:
    case tvkINFO_LENS_GET:
        return named(shader, "rtrt_dof_effect") ? lens_info(shader, code, data) : 0;
    default:
        return 0;
    }
}
