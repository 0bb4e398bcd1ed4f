/*
 * Turns a texture shader's parameters into the placement fields of a tvkTexture_map, and answers
 * where a ray's hit falls in the picture. The two readers share the number, projection and matrix
 * helpers, so both apply the same limits. The coordinate query fills a map without pixels through
 * one of these readers, takes the hit into object space and lets the map's own projection code
 * work out s and t. It writes its output only on success.
 */
#include "render/tvk_texture_placement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/tvk_ray.h"
#include "base/tvk_shader_definition.h"
#include "math/tvk_matrix.h"
#include "render/tvk_shader_values.h"
#include "render/tvk_procedural_texture.h"
#include "render/tvk_texture_map.h"
#include "scene/tvk_object.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_texture_deriv.h"

namespace
{

// A NaN or infinity gives the fallback, while a finite value is held within a million either way,
// so 5e7 becomes 1e6. The bound also keeps later conversions to int in range.
float finite_number(const tvkShader* map, const char* name, float fallback)
{
    const float v = tvk_shader_number(map, name, fallback);
    return std::isfinite(v) ? std::clamp(v, -1e6f, 1e6f) : fallback;
}

// Changes the placement only when the whole matrix is usable: a missing value, one non-finite
// element or a zero determinant leaves what the map already held.
void read_placement_matrix(const tvkShader* map, tvkTexture_map& texture)
{
    const void* placement = tvk_shader_value(map, "transform_obj_to_uv", tvkMATRIX);
    if (!placement)
        return;
    tvkMatrix m;
    std::memcpy(m.data(), placement, sizeof(double) * 16);
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.data()[i]))
            return;
    if (m.determinant3() != 0.0)
        texture.placement = m;
}

// Expects a number already through finite_number, since converting NaN or a huge float to int is
// undefined. The fraction is dropped: 11.9 gives 11, while 12 is past the last projection and
// gives the box.
int projection_of(float code)
{
    const int projection = int(code);
    return projection >= 0 && projection <= tvkPROJECT_MATCAP_TEX ? projection : tvkPROJECT_BOX;
}

} // namespace

void tvk_read_texture_placement(const tvkShader* map, tvkTexture_map& texture)
{
    texture.projection = projection_of(finite_number(map, "project", float(tvkPROJECT_BOX)));
    const float scale_u = finite_number(map, "scale_u", 1.f), scale_v = finite_number(map, "scale_v", 1.f);
    // Scale is a size per repeat, so zero has no meaning and becomes 1; negative values pass
    // through because they mirror.
    texture.scale_u = scale_u != 0.f ? scale_u : 1.f;
    texture.scale_v = scale_v != 0.f ? scale_v : 1.f;
    texture.shift_u = finite_number(map, "shift_u", 0.f);
    texture.shift_v = finite_number(map, "shift_v", 0.f);
    texture.angle = finite_number(map, "angle", 0.f);
    texture.wrap = tvk_shader_flag(map, "wrap", true);
    texture.two_sided = tvk_shader_flag(map, "two_sided", true);
    texture.default_colour = tvk_shader_colour(map, "default_color", {0.f, 0.f, 0.f});
    read_placement_matrix(map, texture);
}

// Wrap, sidedness and default colour are not read here and keep the values the map came with; the
// matrix comes from the same parameter as for image maps.
void tvk_read_uvmap_placement(const tvkShader* map, tvkTexture_map& texture)
{
    texture.projection = projection_of(finite_number(map, "uvmap_projection", float(tvkPROJECT_BOX)));
    const float su = finite_number(map, "uvmap_scale_u", 1.f), sv = finite_number(map, "uvmap_scale_v", 1.f);
    texture.scale_u = su != 0.f ? su : 1.f;
    texture.scale_v = sv != 0.f ? sv : 1.f;
    texture.shift_u = finite_number(map, "uvmap_shift_u", 0.f);
    texture.shift_v = finite_number(map, "uvmap_shift_v", 0.f);
    texture.angle = finite_number(map, "uvmap_angle", 0.f);
    read_placement_matrix(map, texture);
}

namespace
{

// The mesh's own texture coordinates at the ray's hit, when it has them.
bool mesh_uv_at(const tvkRay& ray, float& u, float& v)
{
    tvkUv_triangle t;
    if (!tvk_hit_uv_triangle(ray, t))
        return false;
    // Barycentric weights of the three corners, which sum to 1: hit_u = 0.25 and hit_v = 0.25
    // weigh them 0.5, 0.25 and 0.25.
    const float w[3] = {1.f - ray.hit_u - ray.hit_v, ray.hit_u, ray.hit_v};
    u = w[0] * t.uv[0][0] + w[1] * t.uv[1][0] + w[2] * t.uv[2][0];
    v = w[0] * t.uv[0][1] + w[1] * t.uv[1][1] + w[2] * t.uv[2][1];
    return true;
}

} // namespace

int tvk_texture_uv_at(const tvkRay* ray, const tvkShader* shader, float out[2])
{
    const tvkShader_definition* definition = shader ? shader->definition() : nullptr;
    if (!ray || !out || !definition || definition->category != tvkSHADER_TEXTURE ||
        !ray->hit_instance_transform)
        return 0;
    tvkTexture_map placement({}, 0, 0);
    tvkProcedural_texture::Kind kind;
    if (tvkProcedural_texture::kind_of(shader->type_name(), kind)) {
        // A procedural pattern without this parameter has no uvmap placement, hence no coordinates
        // to report.
        if (shader->parameter_index("uvmap_projection") < 0)
            return 0;
        tvk_read_uvmap_placement(shader, placement);
    } else {
        tvk_read_texture_placement(shader, placement);
    }
    // These projections depend on the view, and at.camera stays null here. The comparison covers
    // all three MatCap modes but lets planar-normal (8) through.
    if (placement.projection == tvkPROJECT_CAMERA || placement.projection >= tvkPROJECT_MATCAP)
        return 0;
    tvkMatrix to_object = *ray->hit_instance_transform;
    if (!to_object.invert())
        return 0;
    tvkTexture_point at;
    at.p = to_object.transform_pos(ray->P);
    // Scaling in the instance transform changes the length, and the projection expects a unit
    // normal.
    at.n = to_object.transform_dir(ray->N).normalized();
    at.world_p = ray->P;
    at.world_n = ray->N;
    at.has_uv = mesh_uv_at(*ray, at.u, at.v);
    if (placement.projection == tvkPROJECT_UV && !at.has_uv)
        return 0;
    // Overrides the shader's setting so that a hit on the back of a one-sided planar map still
    // gets coordinates.
    placement.two_sided = true;
    float s = 0.f, t = 0.f;
    if (!placement.coordinates(at, s, t) || !std::isfinite(s) || !std::isfinite(t))
        return 0;
    out[0] = s;
    out[1] = t;
    return 1;
}
