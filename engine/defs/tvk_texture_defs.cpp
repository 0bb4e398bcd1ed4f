// Image maps, procedural textures and the structure shaders that combine materials.
// Map placement ("transform_obj_to_uv", projection, scale, shift, angle) is edited by the
// map pages, so those parameters carry "-noshow-" unless the procedural panel shows them
// as its Position group. "-bump-" parameters appear only in the bump slot's panel,
// "-nobump-" ones everywhere else.
#include "defs/tvk_shader_tables.h"
#include "base/tvk_shader_definition.h"

namespace
{

constexpr int C = tvkCOLOR;
constexpr int F = tvkFLOAT;
constexpr int I = tvkINT;
constexpr int B = tvkBOOLEAN;
constexpr int S = tvkSTRING;
constexpr int M = tvkMATRIX;

#define IDENTITY "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"
#define BUMP_HEIGHT                                                                                          \
    {                                                                                                        \
        "bump_height", F, "-bump- -spin,-1,1,0.01- -limits,-100,100-", "0.1"                                 \
    }
#define SCALE                                                                                                \
    {                                                                                                        \
        "scale", F, "-spin,0.001,10,0.01- -limits,0.000001,1000000-", "1"                                    \
    }
#define PLACEMENT                                                                                            \
    {                                                                                                        \
        "transform_obj_to_uv", M, "-noshow-", IDENTITY                                                       \
    }
#define SYNC                                                                                                 \
    {                                                                                                        \
        "sync", B, "", "1"                                                                                   \
    }
// The six parameters of the Position group of a procedural texture panel.
#define POSITION                                                                                             \
    {"uvmap_scale_u", F, "-noshow-", "1"}, {"uvmap_scale_v", F, "-noshow-", "1"},                            \
        {"uvmap_shift_u", F, "-noshow-", "0"}, {"uvmap_shift_v", F, "-noshow-", "0"},                        \
    {                                                                                                        \
        "uvmap_angle", F, "-noshow-", "0"                                                                    \
    }

// ---- image maps ----
// "scale_u"/"scale_v" are negative for a mirrored axis. "project" is the projection code:
// 0 planar X, 1 planar Y, 2 planar Z, 3 UV, 4 box, 5 spherical, 6 cylindrical, 7 camera,
// 8 planar along the normal.
#define IMAGE_MAP_ROWS                                                                                       \
    {"texture", S, "", nullptr}, {"texture2", S, "", nullptr}, {"scale_u", F, "", "1"},                      \
        {"scale_v", F, "", "1"}, {"shift_u", F, "", "0"}, {"shift_v", F, "", "0"}, {"angle", F, "", "0"},    \
        {"dpi", I, "", "0"}, {"color_scale", F, "-limits,0,100-", "1"}, {"texture_depth", F, "", "1"},       \
        {"contrast", F, "-limits,0,100-", "1"}, {"project", I, "", "4"}, {"wrap", B, "", "1"},               \
        {"modulate", B, "", "0"}, {"two_sided", B, "", "1"}, SYNC, PLACEMENT, {"disabled", B, "", "0"},      \
        {"default_color", C, "", "0 0 0"},                                                                   \
    {                                                                                                        \
        "bump_scale", F, "", "1"                                                                             \
    }

const tvkShader_table_row k_image_map[] = {IMAGE_MAP_ROWS};

// ---- procedural textures ----
const tvkShader_table_row k_brushed[] = {
    {"color_1", C, "-nobump-", "0.75 0.75 0.75"},
    {"color_2", C, "-nobump-", "0.55 0.55 0.55"},
    {"uvmap_projection", I, "", "4"}, // projection code, as "project" of image maps
    BUMP_HEIGHT,
    {"brush_length", F, "-spin,0,1,0.01- -limits,0,100-", "0.5"},
    {"brush_density", F, "-spin,0,1,0.01- -limits,0,1-", "0.5"},
    POSITION,
    PLACEMENT,
    SYNC,
};

const tvkShader_table_row k_carbon[] = {
    {"color_1", C, "-nobump-", "0.05 0.05 0.05"},
    {"color_2", C, "-nobump-", "0.15 0.15 0.15"},
    {"uvmap_projection", I, "", "4"},
    BUMP_HEIGHT,
    POSITION,
    PLACEMENT,
    SYNC,
};

const tvkShader_table_row k_weave[] = {
    {"gap_color", C, "-nobump-", "0 0 0"},
    {"thread_u", C, "-nobump-", "0.6 0.6 0.6"},
    {"thread_v", C, "-nobump-", "0.4 0.4 0.4"},
    {"uvmap_projection", I, "", "4"},
    BUMP_HEIGHT,
    {"thread_width", F, "-spin,0,1,0.01- -limits,0,1-", "0.8"},
    POSITION,
    PLACEMENT,
    SYNC,
};

// Solid (3-D) textures: colour between color1 and color2 by the pattern at the point of
// texture space. They have no projection: a lone projection parameter would surface in
// the panel as a stray row.
#define SOLID_TEXTURE(color1, color2)                                                                        \
    {"color1", C, "-nobump-", color1}, {"color2", C, "-nobump-", color2}, SCALE, BUMP_HEIGHT

const tvkShader_table_row k_marble[] = {
    SOLID_TEXTURE("0.9 0.9 0.88", "0.3 0.3 0.32"),
    {"veins", F, "-spin,0,10,0.1- -limits,0,100-", "3"},
    PLACEMENT,
    SYNC,
};

const tvkShader_table_row k_fractal_noise[] = {
    SOLID_TEXTURE("1 1 1", "0 0 0"),
    {"octaves", I, "-spin,1,12,1- -limits,1,16-", "6"},
    PLACEMENT,
    SYNC,
};

const tvkShader_table_row k_wood[] = {
    SOLID_TEXTURE("0.65 0.45 0.25", "0.4 0.25 0.12"),
    {"ring_spacing", F, "-spin,0.001,1,0.01- -limits,0.000001,1000-", "0.05"},
    {"grain", F, "-spin,0,1,0.01- -limits,0,1-", "0.3"},
    PLACEMENT,
    SYNC,
};

const tvkShader_table_row k_worley[] = {
    SOLID_TEXTURE("1 1 1", "0 0 0"),
    {"jitter", F, "-spin,0,1,0.01- -limits,0,1-", "1"},
    PLACEMENT,
    SYNC,
};

const tvkShader_table_row k_granite[] = {
    SOLID_TEXTURE("0.6 0.6 0.6", "0.2 0.2 0.2"),
    PLACEMENT,
    SYNC,
};

const tvkShader_table_row k_leather_tex[] = {
    SOLID_TEXTURE("0.3 0.15 0.08", "0.2 0.1 0.05"),
    PLACEMENT,
    SYNC,
};

const tvkShader_table_row k_noise[] = {
    SOLID_TEXTURE("1 1 1", "0 0 0"),
    PLACEMENT,
    SYNC,
};

const tvkShader_table_row k_scratches_worley[] = {
    SOLID_TEXTURE("1 1 1", "0 0 0"),
    {"density", F, "-spin,0,1,0.01- -limits,0,1-", "0.3"},
    PLACEMENT,
    SYNC,
};

// Colour ramp along one axis of the texture space: 0 U, 1 V, 2 W.
const tvkShader_table_row k_color_gradient[] = {
    {"color1", C, "", "0 0 0"},
    {"color2", C, "", "1 1 1"},
    {"direction", I, "-combobox,U;0,V;1,W;2-", "1"},
    PLACEMENT,
    SYNC,
};

// Colour by surface curvature: color1 on concave, color2 on convex regions.
const tvkShader_table_row k_curvature[] = {
    {"color1", C, "", "0 0 0"},
    {"color2", C, "", "1 1 1"},
    {"radius", F, "-spin,0,1,0.01- -limits,0,1000000-", "0.01"},
    PLACEMENT,
    SYNC,
};

// ---- structure ----
// Overlays (labels, opacity) first, the material below them last.
const tvkShader_table_row k_composite[] = {
    {"shaders", tvkARRAY | tvkSHADER, "-noshow-", nullptr},
    {"opacity_map", I, "-noshow-", "0"},
};

// Bump wrapper: "bumpmap" perturbs the normal the wrapped "shader" sees.
const tvkShader_table_row k_bumpmap[] = {
    {"bumpmap", tvkSHADER, "-noshow-", nullptr},
    {"shader", tvkSHADER, "-noshow-", nullptr},
};

#undef IDENTITY
#undef BUMP_HEIGHT
#undef SCALE
#undef PLACEMENT
#undef SYNC
#undef POSITION
#undef IMAGE_MAP_ROWS
#undef SOLID_TEXTURE

} // namespace

void tvk_texture_tables(std::vector<tvkShader_table>& out)
{
    constexpr int T = tvkSHADER_TEXTURE;
    out.push_back(tvk_shader_table("texture_rgb", T, k_image_map));
    out.push_back(tvk_shader_table("texture_rgba", T, k_image_map));
    out.push_back(tvk_shader_table("texture_bumpmap_normal", T, k_image_map));
    out.push_back(tvk_shader_table("texture_normalmap_normal", T, k_image_map));

    out.push_back(tvk_shader_table("tvk_brushed", T, k_brushed));
    out.push_back(tvk_shader_table("tvk_worley", T, k_worley));
    out.push_back(tvk_shader_table("tvk_weave", T, k_weave));
    out.push_back(tvk_shader_table("tvk_color_gradient", T, k_color_gradient));
    out.push_back(tvk_shader_table("tvk_curvature", T, k_curvature));
    out.push_back(tvk_shader_table("tvk_carbon", T, k_carbon));
    out.push_back(tvk_shader_table("tvk_granite", T, k_granite));
    out.push_back(tvk_shader_table("tvk_leather_tex", T, k_leather_tex));
    out.push_back(tvk_shader_table("tvk_marble", T, k_marble));
    out.push_back(tvk_shader_table("tvk_fractal_noise", T, k_fractal_noise));
    out.push_back(tvk_shader_table("tvk_noise", T, k_noise));
    out.push_back(tvk_shader_table("tvk_scratches_worley", T, k_scratches_worley));
    out.push_back(tvk_shader_table("tvk_wood", T, k_wood));

    constexpr int S = tvkSHADER_STRUCTURE;
    out.push_back(tvk_shader_table("tvk_composite", S, k_composite));
    out.push_back(tvk_shader_table("tvk_bumpmap", S, k_bumpmap));
    // Fade: the pick between the hit's two materials is made by the ray, no parameters.
    out.push_back({"tvk_fade", S, nullptr, 0});
}
