// Surface material types. Parameter order is the order the material panel shows them;
// parameters the panel does not list follow the listed ones. Hint flags: "-color-" marks
// the colour-map parameter, "-specular-" the specular-map parameter, "-tex-" a parameter
// that accepts a texture, "-noshow-" a value edited elsewhere (no panel row), "-adv-" the
// "Advanced" section, "-section,NAME-" and "-pargroup,NAME-" group rows of types the panel
// has no labels for; "-spin,A,B,STEP-" is the slider range, "-limits,LO,HI-" the accepted
// range.
#include "defs/tvk_shader_tables.h"
#include "base/tvk_shader_definition.h"

namespace
{

// The type code tells how a row's default text is to be read: each C row below carries three
// numbers, each B row 0 or 1.
constexpr int C = tvkCOLOR;
constexpr int F = tvkFLOAT;
constexpr int I = tvkINT;
constexpr int B = tvkBOOLEAN;

// These macros are string literals, so a row can append flags by placing another literal after
// them. The leading space in " -adv-" matters: SAMPLES " -adv-" becomes "-spin,1,64,1-
// -limits,1,1024- -adv-".
#define ROUGHNESS "-spin,0,1,0.01- -limits,0,1-"
// The slider stops at 64, but values up to 1024 are in range.
#define SAMPLES "-spin,1,64,1- -limits,1,1024-"
// The limits reach below the slider's start of 1, so a ratio such as 0.67 is in range though the
// slider cannot reach it.
#define IOR "-spin,1,3,0.01- -limits,0.1,10-"
// Same text as ROUGHNESS, but a change to one leaves the rows of the other alone.
#define UNIT "-spin,0,1,0.01- -limits,0,1-"
// Each entry is a label and its stored value. The values start at 1, so a default of "0" would
// match no entry.
#define OPACITY_MODE "-combobox,Alpha;1,Color;2,Inverse;3-"

// The specular default fits the ior default: the reflectance at normal incidence for 1.5 is (0.5 /
// 2.5)^2 = 0.04. Opacity mode "2" selects Color in the combo box. "alpha" comes last because it
// has no panel row.
const tvkShader_table_row k_advanced[] = {
    {"diffuse", C, "-color- -tex-", "0.5 0.5 0.5"},
    {"specular", C, "-specular- -tex-", "0.04 0.04 0.04"},
    {"specular_transmission", C, "-tex-", "0 0 0"},
    {"diffuse_transmission", C, "-tex-", "0 0 0"},
    {"ambient", C, "-adv-", "0 0 0"},
    {"roughness", F, ROUGHNESS, "0.1"},
    {"roughness_transmission", F, ROUGHNESS, "0.1"},
    {"ior", F, IOR, "1.5"},
    {"fresnel", B, "-adv-", "1"},
    {"glossy", B, "", "1"},
    {"glossy_samples", I, SAMPLES " -adv-", "8"},
    {"use_diffuse_map_alpha", B, "-adv-", "0"},
    {"opacity_mode", I, OPACITY_MODE " -adv-", "2"},
    {"alpha", F, "-noshow-", "0"},
};

// The two roughness defaults differ on purpose of the type: equal values would describe an
// isotropic highlight. Unlike the opacity modes, the "mode" values start at 0, so "0" is a real
// entry, Planar.
const tvkShader_table_row k_anisotropic[] = {
    {"diffuse", C, "-color- -tex-", "0.2 0.2 0.2"},
    {"specular", C, "-specular- -tex-", "0.8 0.8 0.8"},
    {"roughness_x", F, ROUGHNESS, "0.05"},
    {"roughness_y", F, ROUGHNESS, "0.3"},
    {"angle", F, "-spin,0,360,1- -limits,-360,360-", "0"},
    {"mode", I, "-combobox,Planar;0,Radial;1,Spherical;2-", "0"},
    {"glossy_samples", I, SAMPLES, "8"},
};

// The "_out" rows describe the far side of the surface and default to white and an index of 1,
// that of air. "abbe_number" starts at 0 here but at 55 in the gem table, with the same limits.
const tvkShader_table_row k_glass[] = {
    {"transmission", C, "-color- -tex-", "1 1 1"},
    {"ior", F, IOR, "1.5"},
    {"transmission_out", C, "", "1 1 1"},
    {"ior_out", F, IOR, "1"},
    {"thickness", F, "-spin,0,10,0.01- -limits,0,1000000-", "1"},
    {"roughness", F, ROUGHNESS, "0"},
    {"glossy_samples", I, SAMPLES, "8"},
    {"glossy", B, "", "1"},
    {"abbe_number", F, "-spin,0,100,1- -limits,0,1000-", "0"},
    {"dispersion_samples", I, SAMPLES, "4"},
};

// The colour parameter is named "diffuse" here and "color" in the constant table; the "-color-"
// flag, not the name, marks the colour map.
const tvkShader_table_row k_diffuse[] = {
    {"diffuse", C, "-color- -tex-", "0.8 0.8 0.8"},
};

// The names with spaces are the literal parameter names. The three visibility rows have the same
// names and defaults as those of the mesh light, so an emitter starts out visible to the eye and
// in reflections but not in shadows.
const tvkShader_table_row k_emissive[] = {
    {"intensity", F, "-spin,0,100,0.1- -limits,0,1000000-", "1"},
    {"color", C, "-color- -tex- -kelvin-", "1 1 1"},
    {"twosided", B, "", "0"},
    {"visible to the eye", B, "", "1"},
    {"visible in reflections", B, "", "1"},
    {"visible in shadows", B, "", "0"},
    {"use_color_map_alpha", B, "", "0"},
    {"samples", I, SAMPLES, "4"},
};

// The defaults describe diamond, whose refractive index is about 2.42 and whose Abbe number is
// about 55.
const tvkShader_table_row k_gem[] = {
    {"color", C, "-color- -tex-", "1 1 1"},
    {"ior", F, IOR, "2.42"},
    {"transparency", F, UNIT, "1"},
    {"roughness", F, ROUGHNESS, "0"},
    {"glossy_samples", I, SAMPLES, "8"},
    {"glossy", B, "", "1"},
    {"abbe_number", F, "-spin,0,100,1- -limits,0,1000-", "55"},
    {"dispersion_samples", I, SAMPLES, "4"},
    {"solid", B, "", "1"},
};

// "General": a layered surface for materials that need every lobe; no panel labels, so
// its rows are grouped by sections, the emission pair in one collapsible group.
const tvkShader_table_row k_general[] = {
    {"diffuse", C, "-color- -tex- -section,Diffuse-", "0.5 0.5 0.5"},
    {"diffuse_roughness", F, ROUGHNESS " -section,Diffuse-", "0"},
    {"specular", C, "-specular- -tex- -section,Reflection-", "1 1 1"},
    {"roughness", F, ROUGHNESS " -section,Reflection-", "0.2"},
    {"ior", F, IOR " -section,Reflection-", "1.5"},
    {"glossy_samples", I, SAMPLES " -section,Reflection-", "8"},
    {"transmission", C, "-tex- -section,Transmission-", "0 0 0"},
    {"roughness_transmission", F, ROUGHNESS " -section,Transmission-", "0"},
    {"emission", C, "-tex- -pargroup,Emission-", "0 0 0"},
    {"emission_intensity", F, "-spin,0,100,0.1- -limits,0,1000000- -pargroup,Emission-", "1"},
};

// The flag is spelled "two sided" here and "twosided" in the emissive table; these are different
// names and cannot be swapped.
const tvkShader_table_row k_window_glass[] = {
    {"transmission", C, "-color- -tex-", "0.9 0.9 0.9"},
    {"ior", F, IOR, "1.5"},
    {"two sided", B, "", "1"},
};

// The lower limit of "scale" is small but above zero, so a scale of 0 is out of range. "bumpiness"
// accepts ten times what its slider offers.
const tvkShader_table_row k_leather[] = {
    {"color1", C, "-color- -tex-", "0.25 0.12 0.06"},
    {"color2", C, "-tex-", "0.15 0.07 0.03"},
    {"specularity", F, UNIT, "0.3"},
    {"roughness", F, ROUGHNESS, "0.35"},
    {"glossy_samples", I, SAMPLES, "8"},
    {"bumpiness", F, "-spin,0,1,0.01- -limits,0,10-", "0.3"},
    {"scale", F, "-spin,0.001,10,0.01- -limits,0.000001,1000000-", "1"},
};

// An index of 1.33 is that of water, against 1 for the air outside. There are no roughness or
// sample rows.
const tvkShader_table_row k_liquid[] = {
    {"color", C, "-color- -tex-", "1 1 1"},
    {"ior", F, IOR, "1.33"},
    {"ior_out", F, IOR, "1"},
    {"transparency", F, UNIT, "1"},
};

// "metal_roughness" and "roughness" are separate parameters with defaults 0.3 and 0, so the prefix
// decides which one a write reaches. The sample count exists only in its prefixed form.
const tvkShader_table_row k_metallic_paint[] = {
    {"base", C, "-color- -tex-", "0.5 0.02 0.02"},
    {"metal", C, "-tex-", "0.9 0.9 0.9"},
    {"metal_coverage", F, UNIT, "0.5"},
    {"metal_roughness", F, ROUGHNESS, "0.3"},
    {"metal_samples", I, SAMPLES, "8"},
    {"roughness", F, ROUGHNESS, "0"},
    {"glossy", B, "", "1"},
    {"ior", F, IOR, "1.5"},
    {"metal_flake_size", F, "-spin,0,1,0.001- -limits,0,100-", "0.01"},
    {"metal_flake_visibility", F, UNIT, "0.2"},
};

// No ior or fresnel row exists, so code that handles several materials cannot assume either.
const tvkShader_table_row k_metal[] = {
    {"color", C, "-color- -tex-", "0.9 0.9 0.9"},
    {"roughness", F, ROUGHNESS, "0.1"},
    {"glossy", B, "", "1"},
    {"glossy_samples", I, SAMPLES, "8"},
};

// The sample count is called "samples" here but "glossy_samples" in the metal and plastic tables.
const tvkShader_table_row k_paint[] = {
    {"color", C, "-color- -tex-", "0.6 0.05 0.05"},
    {"roughness", F, ROUGHNESS, "0"},
    {"samples", I, SAMPLES, "8"},
    {"glossy", B, "", "1"},
    {"ior", F, IOR, "1.5"},
};

// Shares many names with k_advanced but not the defaults: specular is full white here, not 0.04,
// while fresnel is on in both. Copying a default from one to the other changes the look.
const tvkShader_table_row k_plastic[] = {
    {"diffuse", C, "-color- -tex-", "0.6 0.6 0.6"},
    {"specular", C, "-specular- -tex-", "1 1 1"},
    {"roughness", F, ROUGHNESS, "0.1"},
    {"glossy_samples", I, SAMPLES, "8"},
    {"glossy", B, "", "1"},
    {"diffuse_transmission", C, "-tex-", "0 0 0"},
    {"specular_transmission", C, "-tex-", "0 0 0"},
    {"ior", F, IOR, "1.5"},
    {"fresnel", B, "", "1"},
};

// "transparency" is not a fraction in this table: its range runs to 1000000, so 5 is valid here
// but out of range for the gem and liquid rows of the same name.
const tvkShader_table_row k_glass_simple[] = {
    {"color", C, "-color- -tex-", "1 1 1"},
    {"transparency", F, "-spin,0,10,0.01- -limits,0,1000000-", "1"},
    {"ior", F, IOR, "1.5"},
    {"roughness", F, ROUGHNESS, "0"},
    {"glossy_samples", I, SAMPLES, "8"},
    {"glossy", B, "", "1"},
};

// Thickness has its own scale here, so the default of 500 sits inside a slider of 100 to 1000,
// while the glass table starts at 1.
const tvkShader_table_row k_thinfilm[] = {
    {"ior", F, IOR, "1.33"}, {"thickness", F, "-spin,100,1000,1- -limits,0,100000-", "500"}, // nanometres
};

// "specularity" is a scalar from 0 to 1 and "specular_color" a colour that accepts a texture; only
// the latter carries the specular-map flag.
const tvkShader_table_row k_translucent[] = {
    {"diffuse", C, "-color- -tex-", "0.8 0.8 0.8"},
    {"transmission", C, "-tex-", "0.8 0.6 0.5"},
    {"translucency", F, UNIT, "0.5"},
    {"specularity", F, UNIT, "0.2"},
    {"texture_color", C, "", "1 1 1"},
    {"specular_color", C, "-specular- -tex-", "1 1 1"},
    {"roughness", F, ROUGHNESS, "0.2"},
    {"ior", F, IOR, "1.4"},
    {"samples", I, SAMPLES, "8"},
    {"global illumination", B, "", "1"},
};

// "edginess" is not a unit value: it defaults to 2, slides to 10 and accepts up to 100.
const tvkShader_table_row k_velvet[] = {
    {"diffuse", C, "-color- -tex-", "0.3 0.05 0.1"},
    {"sheen", C, "-tex-", "0.8 0.8 0.8"},
    {"roughness", F, ROUGHNESS, "0.5"},
    {"backscatter", F, UNIT, "0.5"},
    {"edginess", F, "-spin,0,10,0.1- -limits,0,100-", "2"},
    {"glossy_samples", I, SAMPLES, "8"},
};

// The default is the lowest value of the range. No row is flagged "-color-", so this type offers
// no colour-map parameter.
const tvkShader_table_row k_cutaway[] = {
    {"opacity", F, UNIT, "0"},
};

const tvkShader_table_row k_constant[] = {
    {"color", C, "-color- -tex-", "0.8 0.8 0.8"},
};

// Has a specular-map row but no colour-map row. Specular starts at black, so reflection has to be
// turned up explicitly.
const tvkShader_table_row k_ground[] = {
    {"shadow_color", C, "", "0 0 0"},
    {"specular", C, "-specular- -tex-", "0 0 0"},
    {"roughness", F, ROUGHNESS, "0.1"},
    {"samples", I, SAMPLES, "8"},
    {"clip", B, "", "0"},
    {"ior", F, IOR, "1.5"},
};

// "contour width" and "contour width is in pixels" belong together: a width of 1 counts pixels
// while the flag is 1, so changing the flag's default alone changes the meaning of the width.
const tvkShader_table_row k_toon[] = {
    {"color", C, "-color- -tex-", "0.8 0.8 0.8"},
    {"contour color", C, "", "0 0 0"},
    {"contour angle", F, "-spin,0,180,1- -limits,0,180-", "60"},
    {"contour width", F, "-spin,0,10,0.1- -limits,0,1000-", "1"},
    {"contour quality", I, "-spin,1,16,1- -limits,1,64-", "4"},
    {"contour width is in pixels", B, "", "1"},
    {"outline contour", B, "", "1"},
    {"interior edge contour", B, "", "1"},
    {"material contour", B, "", "1"},
    {"environment shadows", B, "", "1"},
    {"shadow multiplier", F, UNIT, "0.5"},
};

// Rows stand two to a line but their order is left to right, then down; the colour-map row
// "base_color" is therefore the third parameter.
const tvkShader_table_row k_wireframe[] = {
    {"width", F, "-spin,0,10,0.1- -limits,0,1000-", "1"}, {"wire_color", C, "", "0 0 0"},
    {"base_color", C, "-color- -tex-", "1 1 1"},          {"base_transmission", C, "", "0 0 0"},
    {"backside_base_color", C, "", "0.8 0.8 0.8"},        {"backside_wire_color", C, "", "0.3 0.3 0.3"},
};

const tvkShader_table_row k_xray[] = {
    {"color", C, "-color- -tex-", "0.6 0.8 1"},
};

// Three-colour paint; "_A", "_B", "_C" are the colours the colour tweaker edits and
// "_set" records that they were set.
const tvkShader_table_row k_pellamy_paint[] = {
    {"roughness", F, ROUGHNESS, "0.05"},   {"ior", F, IOR, "1.5"},
    {"glossy_samples", I, SAMPLES, "8"},   {"_A", C, "-noshow-", "0.5 0.02 0.02"},
    {"_B", C, "-noshow-", "0.8 0.1 0.05"}, {"_C", C, "-noshow-", "0.2 0 0"},
    {"_set", B, "-noshow-", "0"},
};

// Differs from k_plastic in names as well as rows: "color" for "diffuse", "samples" for
// "glossy_samples", and no specular colour.
const tvkShader_table_row k_weltform_plastic[] = {
    {"color", C, "-color- -tex-", "0.6 0.6 0.6"},
    {"roughness", F, ROUGHNESS, "0.2"},
    {"ior", F, IOR, "1.5"},
    {"samples", I, SAMPLES, "8"},
};

#undef ROUGHNESS
#undef SAMPLES
#undef IOR
#undef UNIT
#undef OPACITY_MODE

} // namespace

// Appends to out without clearing it, so tables already collected there stay in front.
void tvk_material_tables(std::vector<tvkShader_table>& out)
{
    constexpr int M = tvkSHADER_MATERIAL;
    // The rows have no end marker and no count is passed, so the length must come from the array
    // type: pass the array itself, not a pointer to its first row.
    out.push_back(tvk_shader_table("tvk_advanced", M, k_advanced));
    out.push_back(tvk_shader_table("tvk_anisotropic", M, k_anisotropic));
    out.push_back(tvk_shader_table("tvk_glass", M, k_glass));
    out.push_back(tvk_shader_table("tvk_diffuse", M, k_diffuse));
    out.push_back(tvk_shader_table("tvk_emissive", M, k_emissive));
    out.push_back(tvk_shader_table("tvk_gem", M, k_gem));
    out.push_back(tvk_shader_table("tvk_general", M, k_general));
    out.push_back(tvk_shader_table("tvk_window_glass", M, k_window_glass));
    out.push_back(tvk_shader_table("tvk_leather", M, k_leather));
    out.push_back(tvk_shader_table("tvk_liquid", M, k_liquid));
    // Registered without the "tvk_" prefix, as are "show_wireframe" and "pellamy_paint"; a name
    // cannot be built by adding the prefix to the array name.
    out.push_back(tvk_shader_table("metallic_paint", M, k_metallic_paint));
    out.push_back(tvk_shader_table("tvk_metal", M, k_metal));
    out.push_back(tvk_shader_table("tvk_paint", M, k_paint));
    out.push_back(tvk_shader_table("tvk_plastic", M, k_plastic));
    out.push_back(tvk_shader_table("tvk_glass_simple", M, k_glass_simple));
    out.push_back(tvk_shader_table("tvk_thinfilm", M, k_thinfilm));
    out.push_back(tvk_shader_table("tvk_translucent", M, k_translucent));
    out.push_back(tvk_shader_table("tvk_velvet", M, k_velvet));
    out.push_back(tvk_shader_table("tvk_cutaway", M, k_cutaway));
    out.push_back(tvk_shader_table("tvk_constant", M, k_constant));
    out.push_back(tvk_shader_table("tvk_ground", M, k_ground));
    out.push_back(tvk_shader_table("tvk_toon", M, k_toon));
    // The registered name differs from the array's name, k_wireframe.
    out.push_back(tvk_shader_table("show_wireframe", M, k_wireframe));
    out.push_back(tvk_shader_table("tvk_xray", M, k_xray));
    out.push_back(tvk_shader_table("pellamy_paint", M, k_pellamy_paint));
    out.push_back(tvk_shader_table("tvk_weltform_plastic", M, k_weltform_plastic));
}
