#include "render/tvk_texture_placement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "math/tvk_matrix.h"
#include "render/tvk_shader_values.h"
#include "render/tvk_texture_map.h"

namespace
{

float finite_number(const tvkShader* map, const char* name, float fallback)
{
    const float v = tvk_shader_number(map, name, fallback);
    return std::isfinite(v) ? std::clamp(v, -1e6f, 1e6f) : fallback;
}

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
