/*
 * Holds the display label, row order and editing group for the parameters of material and
 * procedural types, and finds an entry by type name and parameter name. A constant array is the
 * source; buildParameterLabelTable copies it into a shared vector, and findParameterLabel searches
 * only that vector, so a lookup made before the build returns -1 whatever the names. Rows of one
 * type stand together and position is meaningful, so inserting or moving an entry changes the
 * displayed order and shifts the index of the entries after it. A closing null entry marks the end
 * for code that walks the table.
 */
#include "VParameterLabelTable.h"

#include <QtGlobal>

#include <cstring>

// Entries hold plain pointers to string literals, so the copies in this vector share their text
// with the source array, own nothing and stay valid for the whole process. The labels are source
// text: QT_TRANSLATE_NOOP leaves its literal as it is and only marks it for the translation tools,
// so whoever shows a label has to translate it at that moment, and a language change needs no
// rebuild. The vector is not const and can be changed wherever the header is included; code that
// adds or sorts entries must keep the null entry last and drop indexes obtained earlier.
std::vector<ParameterLabel> parameterLabelTable;

namespace
{

// Types in their order, each type's entries in the order its rows are shown.
const ParameterLabel kLabels[] = {
    // tvk_advanced
    {"tvk_advanced", "diffuse", QT_TRANSLATE_NOOP("API", "Diffuse"), GroupPlain},
    {"tvk_advanced", "specular", QT_TRANSLATE_NOOP("API", "Specular"), GroupPlain},
    {"tvk_advanced", "specular_transmission", QT_TRANSLATE_NOOP("API", "Specular Transmission"), GroupPlain},
    {"tvk_advanced", "diffuse_transmission", QT_TRANSLATE_NOOP("API", "Diffuse Transmission"), GroupPlain},
    {"tvk_advanced", "ambient", QT_TRANSLATE_NOOP("API", "Ambient"), GroupPlain},
    {"tvk_advanced", "roughness", QT_TRANSLATE_NOOP("API", "Roughness"), GroupRoughness},
    {"tvk_advanced", "roughness_transmission", QT_TRANSLATE_NOOP("API", "Roughness Transmission"),
     GroupPlain},
    {"tvk_advanced", "ior", QT_TRANSLATE_NOOP("API", "Refraction Index"), GroupPlain},
    {"tvk_advanced", "fresnel", QT_TRANSLATE_NOOP("API", "Fresnel"), GroupPlain},
    {"tvk_advanced", "glossy", QT_TRANSLATE_NOOP("API", "Glossy"), GroupPlain},
    {"tvk_advanced", "glossy_samples", QT_TRANSLATE_NOOP("API", "Glossy Samples"), GroupPlain},
    {"tvk_advanced", "use_diffuse_map_alpha", QT_TRANSLATE_NOOP("API", "Use Diffuse Map Alpha"), GroupPlain},
    {"tvk_advanced", "opacity_mode", QT_TRANSLATE_NOOP("API", "Opacity Mode"), GroupPlain},
    // tvk_anisotropic
    {"tvk_anisotropic", "diffuse", QT_TRANSLATE_NOOP("API", "Color"), GroupPlain},
    {"tvk_anisotropic", "specular", QT_TRANSLATE_NOOP("API", "Specular"), GroupPlain},
    {"tvk_anisotropic", "roughness_x", QT_TRANSLATE_NOOP("API", "Roughness X"), GroupPlain},
    {"tvk_anisotropic", "roughness_y", QT_TRANSLATE_NOOP("API", "Roughness Y"), GroupPlain},
    {"tvk_anisotropic", "angle", QT_TRANSLATE_NOOP("API", "Angle"), GroupPlain},
    {"tvk_anisotropic", "mode", QT_TRANSLATE_NOOP("API", "Mode"), GroupAdvanced},
    {"tvk_anisotropic", "glossy_samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupAdvanced},
    // tvk_glass
    {"tvk_glass", "transmission", QT_TRANSLATE_NOOP("API", "Transmission"), GroupPlain},
    {"tvk_glass", "ior", QT_TRANSLATE_NOOP("API", "Refraction Index"), GroupPlain},
    {"tvk_glass", "transmission_out", QT_TRANSLATE_NOOP("API", "Transmission Out"), GroupPlain},
    {"tvk_glass", "ior_out", QT_TRANSLATE_NOOP("API", "Refraction Index Outside"), GroupPlain},
    {"tvk_glass", "thickness", QT_TRANSLATE_NOOP("API", "Color Density"), GroupPlain},
    {"tvk_glass", "roughness", QT_TRANSLATE_NOOP("API", "Roughness"), GroupRoughness},
    {"tvk_glass", "glossy_samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupRoughness},
    {"tvk_glass", "glossy", QT_TRANSLATE_NOOP("API", "Glossy"), GroupRoughness},
    {"tvk_glass", "abbe_number", QT_TRANSLATE_NOOP("API", "Abbe Number (Dispersion)"), GroupDispersion},
    {"tvk_glass", "dispersion_samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupDispersion},
    // tvk_diffuse
    {"tvk_diffuse", "diffuse", QT_TRANSLATE_NOOP("API", "Diffuse"), GroupPlain},
    // tvk_emissive
    {"tvk_emissive", "intensity", QT_TRANSLATE_NOOP("API", "Intensity"), GroupPlain},
    {"tvk_emissive", "color", QT_TRANSLATE_NOOP("API", "Color"), GroupPlain},
    {"tvk_emissive", "twosided", QT_TRANSLATE_NOOP("API", "Two-sided"), GroupAdvanced},
    {"tvk_emissive", "visible to the eye", QT_TRANSLATE_NOOP("API", "Visible to Camera"), GroupAdvanced},
    {"tvk_emissive", "visible in reflections", QT_TRANSLATE_NOOP("API", "Visible in Reflections"),
     GroupAdvanced},
    {"tvk_emissive", "visible in shadows", QT_TRANSLATE_NOOP("API", "Visible in Shadows"), GroupAdvanced},
    {"tvk_emissive", "use_color_map_alpha", QT_TRANSLATE_NOOP("API", "Use color map alpha"), GroupAdvanced},
    {"tvk_emissive", "samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupAdvanced},
    // tvk_constant
    {"tvk_constant", "color", QT_TRANSLATE_NOOP("API", "Color"), GroupPlain},
    // tvk_gem
    {"tvk_gem", "color", QT_TRANSLATE_NOOP("API", "Color"), GroupPlain},
    {"tvk_gem", "ior", QT_TRANSLATE_NOOP("API", "Refraction Index"), GroupPlain},
    {"tvk_gem", "transparency", QT_TRANSLATE_NOOP("API", "Transparency"), GroupPlain},
    {"tvk_gem", "roughness", QT_TRANSLATE_NOOP("API", "Roughness"), GroupRoughness},
    {"tvk_gem", "glossy_samples", QT_TRANSLATE_NOOP("API", "Glossy Samples"), GroupRoughness},
    {"tvk_gem", "glossy", QT_TRANSLATE_NOOP("API", "Glossy"), GroupRoughness},
    {"tvk_gem", "abbe_number", QT_TRANSLATE_NOOP("API", "Abbe Number (Dispersion)"), GroupDispersion},
    {"tvk_gem", "dispersion_samples", QT_TRANSLATE_NOOP("API", "Dispersion Samples"), GroupDispersion},
    {"tvk_gem", "solid", QT_TRANSLATE_NOOP("API", "Internal Culling"), GroupPlain},
    // tvk_window_glass
    {"tvk_window_glass", "transmission", QT_TRANSLATE_NOOP("API", "Color"), GroupPlain},
    {"tvk_window_glass", "ior", QT_TRANSLATE_NOOP("API", "Refraction Index"), GroupPlain},
    {"tvk_window_glass", "two sided", QT_TRANSLATE_NOOP("API", "Two-sided"), GroupPlain},
    // tvk_leather
    {"tvk_leather", "color1", QT_TRANSLATE_NOOP("API", "Color1"), GroupPlain},
    {"tvk_leather", "color2", QT_TRANSLATE_NOOP("API", "Color2"), GroupPlain},
    {"tvk_leather", "specularity", QT_TRANSLATE_NOOP("API", "Reflectivity"), GroupPlain},
    {"tvk_leather", "roughness", QT_TRANSLATE_NOOP("API", "Roughness"), GroupRoughness},
    {"tvk_leather", "glossy_samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupRoughness},
    {"tvk_leather", "bumpiness", QT_TRANSLATE_NOOP("API", "Height"), GroupPlain},
    {"tvk_leather", "scale", QT_TRANSLATE_NOOP("API", "Scale"), GroupPlain},
    // tvk_liquid
    {"tvk_liquid", "color", QT_TRANSLATE_NOOP("API", "Color"), GroupPlain},
    {"tvk_liquid", "ior", QT_TRANSLATE_NOOP("API", "Refraction Index"), GroupPlain},
    {"tvk_liquid", "ior_out", QT_TRANSLATE_NOOP("API", "Refraction Index Outside"), GroupPlain},
    {"tvk_liquid", "transparency", QT_TRANSLATE_NOOP("API", "Transparency"), GroupPlain},
    // tvk_weltform_plastic
    {"tvk_weltform_plastic", "color", QT_TRANSLATE_NOOP("API", "Color"), GroupPlain},
    {"tvk_weltform_plastic", "roughness", QT_TRANSLATE_NOOP("API", "Roughness"), GroupRoughness},
    {"tvk_weltform_plastic", "ior", QT_TRANSLATE_NOOP("API", "Refraction Index"), GroupAdvanced},
    {"tvk_weltform_plastic", "samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupAdvanced},
    // metallic_paint
    {"metallic_paint", "base", QT_TRANSLATE_NOOP("API", "Base Color"), GroupPlain},
    {"metallic_paint", "metal", QT_TRANSLATE_NOOP("API", "Metal Color"), GroupPlain},
    {"metallic_paint", "metal_coverage", QT_TRANSLATE_NOOP("API", "Metal Coverage"), GroupPlain},
    {"metallic_paint", "metal_roughness", QT_TRANSLATE_NOOP("API", "Metal Roughness"), GroupMetalRoughness},
    {"metallic_paint", "metal_samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupMetalRoughness},
    {"metallic_paint", "roughness", QT_TRANSLATE_NOOP("API", "Clear-coat Roughness"), GroupRoughness},
    {"metallic_paint", "glossy", QT_TRANSLATE_NOOP("API", "Glossy"), GroupRoughness},
    {"metallic_paint", "ior", QT_TRANSLATE_NOOP("API", "Clear-coat Refraction Index"), GroupPlain},
    {"metallic_paint", "metal_flake_size", QT_TRANSLATE_NOOP("API", "Metal Flake Size"), GroupPlain},
    {"metallic_paint", "metal_flake_visibility", QT_TRANSLATE_NOOP("API", "Metal Flake Visibility"),
     GroupPlain},
    // tvk_metal
    {"tvk_metal", "color", QT_TRANSLATE_NOOP("API", "Color"), GroupPlain},
    {"tvk_metal", "roughness", QT_TRANSLATE_NOOP("API", "Roughness"), GroupRoughness},
    {"tvk_metal", "glossy", QT_TRANSLATE_NOOP("API", "Glossy"), GroupRoughness},
    {"tvk_metal", "glossy_samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupRoughness},
    // tvk_paint
    {"tvk_paint", "color", QT_TRANSLATE_NOOP("API", "Color"), GroupPlain},
    {"tvk_paint", "roughness", QT_TRANSLATE_NOOP("API", "Roughness"), GroupRoughness},
    {"tvk_paint", "samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupRoughness},
    {"tvk_paint", "glossy", QT_TRANSLATE_NOOP("API", "Glossy"), GroupRoughness},
    {"tvk_paint", "ior", QT_TRANSLATE_NOOP("API", "Refraction Index"), GroupPlain},
    // tvk_plastic
    {"tvk_plastic", "diffuse", QT_TRANSLATE_NOOP("API", "Diffuse"), GroupPlain},
    {"tvk_plastic", "specular", QT_TRANSLATE_NOOP("API", "Specular"), GroupPlain},
    {"tvk_plastic", "roughness", QT_TRANSLATE_NOOP("API", "Roughness"), GroupRoughness},
    {"tvk_plastic", "glossy_samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupRoughness},
    {"tvk_plastic", "glossy", QT_TRANSLATE_NOOP("API", "Glossy"), GroupRoughness},
    {"tvk_plastic", "diffuse_transmission", QT_TRANSLATE_NOOP("API", "Diffuse Transmission"), GroupAdvanced},
    {"tvk_plastic", "specular_transmission", QT_TRANSLATE_NOOP("API", "Specular Transmission"),
     GroupAdvanced},
    {"tvk_plastic", "ior", QT_TRANSLATE_NOOP("API", "Refraction Index"), GroupAdvanced},
    {"tvk_plastic", "fresnel", QT_TRANSLATE_NOOP("API", "Fresnel"), GroupAdvanced},
    // tvk_glass_simple
    {"tvk_glass_simple", "color", QT_TRANSLATE_NOOP("API", "Color"), GroupPlain},
    {"tvk_glass_simple", "transparency", QT_TRANSLATE_NOOP("API", "Color Density"), GroupPlain},
    {"tvk_glass_simple", "ior", QT_TRANSLATE_NOOP("API", "Refraction Index"), GroupPlain},
    {"tvk_glass_simple", "roughness", QT_TRANSLATE_NOOP("API", "Roughness"), GroupRoughness},
    {"tvk_glass_simple", "glossy_samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupRoughness},
    {"tvk_glass_simple", "glossy", QT_TRANSLATE_NOOP("API", "Glossy"), GroupRoughness},
    // tvk_thinfilm
    {"tvk_thinfilm", "ior", QT_TRANSLATE_NOOP("API", "Refraction Index"), GroupPlain},
    {"tvk_thinfilm", "thickness", QT_TRANSLATE_NOOP("API", "Thickness"), GroupPlain},
    // tvk_translucent
    {"tvk_translucent", "diffuse", QT_TRANSLATE_NOOP("API", "Surface Color"), GroupPlain},
    {"tvk_translucent", "transmission", QT_TRANSLATE_NOOP("API", "Subsurface Color"), GroupPlain},
    {"tvk_translucent", "translucency", QT_TRANSLATE_NOOP("API", "Translucency"), GroupPlain},
    {"tvk_translucent", "specularity", QT_TRANSLATE_NOOP("API", "Specularity"), GroupPlain},
    {"tvk_translucent", "texture_color", QT_TRANSLATE_NOOP("API", "Texture Color"), GroupPlain},
    {"tvk_translucent", "specular_color", QT_TRANSLATE_NOOP("API", "Specular Color"), GroupPlain},
    {"tvk_translucent", "roughness", QT_TRANSLATE_NOOP("API", "Roughness"), GroupRoughness},
    {"tvk_translucent", "ior", QT_TRANSLATE_NOOP("API", "Refraction Index"), GroupAdvanced},
    {"tvk_translucent", "samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupAdvanced},
    {"tvk_translucent", "global illumination", QT_TRANSLATE_NOOP("API", "Global Illumination"),
     GroupAdvanced},
    // tvk_velvet
    {"tvk_velvet", "diffuse", QT_TRANSLATE_NOOP("API", "Diffuse"), GroupPlain},
    {"tvk_velvet", "sheen", QT_TRANSLATE_NOOP("API", "Sheen"), GroupPlain},
    {"tvk_velvet", "roughness", QT_TRANSLATE_NOOP("API", "Roughness"), GroupPlain},
    {"tvk_velvet", "backscatter", QT_TRANSLATE_NOOP("API", "Backscatter"), GroupPlain},
    {"tvk_velvet", "edginess", QT_TRANSLATE_NOOP("API", "Edginess"), GroupPlain},
    {"tvk_velvet", "glossy_samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupAdvanced},
    // show_wireframe
    {"show_wireframe", "width", QT_TRANSLATE_NOOP("API", "Width"), GroupPlain},
    {"show_wireframe", "wire_color", QT_TRANSLATE_NOOP("API", "Wire Color"), GroupPlain},
    {"show_wireframe", "base_color", QT_TRANSLATE_NOOP("API", "Base Color"), GroupPlain},
    {"show_wireframe", "base_transmission", QT_TRANSLATE_NOOP("API", "Base Transmission Color"), GroupPlain},
    {"show_wireframe", "backside_base_color", QT_TRANSLATE_NOOP("API", "Backside Base Color"), GroupPlain},
    {"show_wireframe", "backside_wire_color", QT_TRANSLATE_NOOP("API", "Backside Wire Color"), GroupPlain},
    // tvk_xray
    {"tvk_xray", "color", QT_TRANSLATE_NOOP("API", "Color"), GroupPlain},
    // pellamy_paint
    {"pellamy_paint", "roughness", QT_TRANSLATE_NOOP("API", "Roughness"), GroupRoughness},
    {"pellamy_paint", "ior", QT_TRANSLATE_NOOP("API", "Refraction Index"), GroupAdvanced},
    {"pellamy_paint", "glossy_samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupAdvanced},
    // tvk_ies_light
    {"tvk_ies_light", "file", QT_TRANSLATE_NOOP("API", "File"), GroupPlain},
    {"tvk_ies_light", "color", QT_TRANSLATE_NOOP("API", "Color"), GroupPlain},
    {"tvk_ies_light", "multiplier", QT_TRANSLATE_NOOP("API", "Multiplier"), GroupPlain},
    // tvk_point_light
    {"tvk_point_light", "color", QT_TRANSLATE_NOOP("API", "Color"), GroupPlain},
    {"tvk_point_light", "power", QT_TRANSLATE_NOOP("API", "Power"), GroupLightPower},
    {"tvk_point_light", "lumen", QT_TRANSLATE_NOOP("API", "Lumen"), GroupLightPower},
    // tvk_mesh_light
    {"tvk_mesh_light", "color", QT_TRANSLATE_NOOP("API", "Color"), GroupPlain},
    {"tvk_mesh_light", "power", QT_TRANSLATE_NOOP("API", "Power"), GroupLightPower},
    {"tvk_mesh_light", "lumen", QT_TRANSLATE_NOOP("API", "Lumen"), GroupLightPower},
    {"tvk_mesh_light", "apply to front of geometry", QT_TRANSLATE_NOOP("API", "Apply to front of geometry"),
     GroupAdvanced},
    {"tvk_mesh_light", "apply to back of geometry", QT_TRANSLATE_NOOP("API", "Apply to back of geometry"),
     GroupAdvanced},
    {"tvk_mesh_light", "visible to the eye", QT_TRANSLATE_NOOP("API", "Visible to Camera"), GroupAdvanced},
    {"tvk_mesh_light", "visible in reflections", QT_TRANSLATE_NOOP("API", "Visible in reflections"),
     GroupAdvanced},
    {"tvk_mesh_light", "visible in shadows", QT_TRANSLATE_NOOP("API", "Visible in Shadows"), GroupAdvanced},
    {"tvk_mesh_light", "visible in caustics", QT_TRANSLATE_NOOP("API", "Visible in Caustics (experimental)"),
     GroupAdvanced},
    {"tvk_mesh_light", "samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupAdvanced},
    // tvk_ground
    {"tvk_ground", "shadow_color", QT_TRANSLATE_NOOP("API", "Shadow Color"), GroupPlain},
    {"tvk_ground", "specular", QT_TRANSLATE_NOOP("API", "Specular"), GroupPlain},
    {"tvk_ground", "roughness", QT_TRANSLATE_NOOP("API", "Roughness"), GroupRoughness},
    {"tvk_ground", "samples", QT_TRANSLATE_NOOP("API", "Samples"), GroupRoughness},
    {"tvk_ground", "clip", QT_TRANSLATE_NOOP("API", "Clip geometry below ground"), GroupPlain},
    {"tvk_ground", "ior", QT_TRANSLATE_NOOP("API", "Refraction Index"), GroupAdvanced},
    // tvk_toon
    {"tvk_toon", "color", QT_TRANSLATE_NOOP("API", "Color"), GroupPlain},
    {"tvk_toon", "contour color", QT_TRANSLATE_NOOP("API", "Contour Color"), GroupPlain},
    {"tvk_toon", "contour angle", QT_TRANSLATE_NOOP("API", "Contour Angle"), GroupPlain},
    {"tvk_toon", "contour width", QT_TRANSLATE_NOOP("API", "Contour Width"), GroupPlain},
    {"tvk_toon", "contour quality", QT_TRANSLATE_NOOP("API", "Contour Quality"), GroupPlain},
    {"tvk_toon", "contour width is in pixels", QT_TRANSLATE_NOOP("API", "Contour width is in pixels"),
     GroupAdvanced},
    {"tvk_toon", "outline contour", QT_TRANSLATE_NOOP("API", "Outline Contour"), GroupAdvanced},
    {"tvk_toon", "interior edge contour", QT_TRANSLATE_NOOP("API", "Interior Edge Contour"), GroupAdvanced},
    {"tvk_toon", "material contour", QT_TRANSLATE_NOOP("API", "Material Contour"), GroupAdvanced},
    {"tvk_toon", "environment shadows", QT_TRANSLATE_NOOP("API", "Environment Shadows"), GroupAdvanced},
    {"tvk_toon", "shadow multiplier", QT_TRANSLATE_NOOP("API", "Shadow Multiplier"), GroupAdvanced},
    // tvk_marble
    {"tvk_marble", "color1", QT_TRANSLATE_NOOP("API", "Color 1"), GroupPlain},
    {"tvk_marble", "color2", QT_TRANSLATE_NOOP("API", "Color 2"), GroupPlain},
    {"tvk_marble", "scale", QT_TRANSLATE_NOOP("API", "Scale"), GroupPlain},
    {"tvk_marble", "bump_height", QT_TRANSLATE_NOOP("API", "Bump Height"), GroupPlain},
    // tvk_fractal_noise
    {"tvk_fractal_noise", "color1", QT_TRANSLATE_NOOP("API", "Color 1"), GroupPlain},
    {"tvk_fractal_noise", "color2", QT_TRANSLATE_NOOP("API", "Color 2"), GroupPlain},
    {"tvk_fractal_noise", "scale", QT_TRANSLATE_NOOP("API", "Scale"), GroupPlain},
    {"tvk_fractal_noise", "bump_height", QT_TRANSLATE_NOOP("API", "Bump Height"), GroupPlain},
    // tvk_wood
    {"tvk_wood", "color1", QT_TRANSLATE_NOOP("API", "Color 1"), GroupPlain},
    {"tvk_wood", "color2", QT_TRANSLATE_NOOP("API", "Color 2"), GroupPlain},
    {"tvk_wood", "scale", QT_TRANSLATE_NOOP("API", "Scale"), GroupPlain},
    {"tvk_wood", "bump_height", QT_TRANSLATE_NOOP("API", "Bump Height"), GroupPlain},
    // tvk_brushed
    {"tvk_brushed", "color_1", QT_TRANSLATE_NOOP("API", "Color 1"), GroupPlain},
    {"tvk_brushed", "color_2", QT_TRANSLATE_NOOP("API", "Color 2"), GroupPlain},
    {"tvk_brushed", "uvmap_projection", QT_TRANSLATE_NOOP("API", "Projection"), GroupProjection},
    {"tvk_brushed", "bump_height", QT_TRANSLATE_NOOP("API", "Bump Height"), GroupPlain},
    // tvk_carbon
    {"tvk_carbon", "color_1", QT_TRANSLATE_NOOP("API", "Color 1"), GroupPlain},
    {"tvk_carbon", "color_2", QT_TRANSLATE_NOOP("API", "Color 2"), GroupPlain},
    {"tvk_carbon", "uvmap_projection", QT_TRANSLATE_NOOP("API", "Projection"), GroupProjection},
    {"tvk_carbon", "bump_height", QT_TRANSLATE_NOOP("API", "Bump Height"), GroupPlain},
    // tvk_weave
    {"tvk_weave", "gap_color", QT_TRANSLATE_NOOP("API", "Gap Color"), GroupPlain},
    {"tvk_weave", "thread_u", QT_TRANSLATE_NOOP("API", "U Thread Color"), GroupPlain},
    {"tvk_weave", "thread_v", QT_TRANSLATE_NOOP("API", "V Thread Color"), GroupPlain},
    {"tvk_weave", "uvmap_projection", QT_TRANSLATE_NOOP("API", "Projection"), GroupProjection},
    {"tvk_weave", "bump_height", QT_TRANSLATE_NOOP("API", "Bump Height"), GroupPlain},
    {nullptr, nullptr, nullptr, GroupPlain},
};

} // namespace

// Copies the source rows as they stand, without sorting, merging or checking them. The group
// belongs to each entry and does not promise one unbroken run: in tvk_leather the two roughness
// rows sit between plain ones, and in tvk_gem the plain "solid" row follows the dispersion rows.
// Code that gathers a group should therefore test every entry of the type instead of stopping at
// the first change of group. Labels are not unique within a type either: tvk_glass shows "Samples"
// for both glossy_samples, in the roughness group, and dispersion_samples, in the dispersion
// group, so identify a row by its parameter name.
void buildParameterLabelTable()
{
    // Makes repeated calls cheap and harmless: each user of the table can call this first without
    // knowing whether another already did, and indexes or references taken after the first build
    // stay good because the vector is not assigned again. The test looks only at emptiness, so a
    // vector that something else has already put entries into is left alone and does not receive
    // the built-in rows. No lock is taken, so the first call has to finish before another thread
    // reads the table.
    if (!parameterLabelTable.empty())
        return;
    // The array length is deduced from its initializer, so a new row needs no count to be updated.
    // The range runs to the true end of the array and so takes the null entry along: the vector is
    // one element longer than the number of usable labels, and size() must not be used as the
    // label count. A new row has to stand before that null entry; one placed after it would be
    // copied but never reached by the search. Since at least the null entry is copied, the vector
    // is non-empty from here on, which is what the guard above relies on.
    parameterLabelTable.assign(std::begin(kLabels), std::end(kLabels));
}

// Walks the table from the front and compares both names, because parameter names recur across
// types. For "tvk_glass" and "ior" it passes index 7, which is the "ior" of tvk_advanced, and
// stops at 21: tvk_advanced fills indexes 0 to 12, tvk_anisotropic 13 to 19, and "ior" is the
// second row of tvk_glass, which starts at 20. The index refers to parameterLabelTable, where the
// caller reads the label and group, and it also gives the row's place in the display order. The
// cost grows with the table's length, so keep the result instead of repeating the lookup in a
// tight loop.
int findParameterLabel(const char* typeName, const char* parameter)
{
    // strcmp must not be given a null pointer, so a missing name is answered like an unknown one
    // before any comparison. An empty string is allowed through; it simply matches no row, as no
    // type or parameter in the source array is empty.
    if (!typeName || !parameter)
        return -1;
    // Two conditions end the walk, and their order matters. The size check comes first because the
    // vector is empty until it is built, and reading element 0 would then be out of bounds. The
    // null typeName check stops at the closing entry, before its null pointers could reach strcmp.
    // The size check also keeps the loop in bounds if the vector is ever filled without a closing
    // entry.
    for (size_t i = 0; i < parameterLabelTable.size() && parameterLabelTable[i].typeName; ++i) {
        // Taken by reference, as only the names are read here. The parameter pointer needs no
        // check of its own: in the source array, each row that has a type name also has a
        // parameter name, and rows added elsewhere have to keep to that.
        const ParameterLabel& entry = parameterLabelTable[i];
        // Names must match character for character, and the table's spellings differ between
        // types. tvk_emissive has "twosided" while tvk_window_glass has "two sided", with a space;
        // tvk_marble has "color1" while tvk_brushed has "color_1". Asking for "twosided" under
        // tvk_window_glass therefore finds nothing. Keep these strings as they are when tidying
        // the table, since a changed spelling no longer matches callers that pass the old one.
        if (std::strcmp(entry.typeName, typeName) == 0 && std::strcmp(entry.parameter, parameter) == 0)
            return int(i);
    }
    // An ordinary outcome, not only a sign of a wrong name: tvk_general and tvk_cutaway can appear
    // in the type list but have no rows here, so each of their parameters ends up at this return.
    // Callers have to test for a negative value rather than for zero, because 0 is a valid index,
    // that of "diffuse" in tvk_advanced.
    return -1;
}
