/*
 * Checks the registry of shader definitions, both against fixed tables of the names, orders and
 * types that callers depend on and against general rules applied to each registered definition. A
 * definition is found by name or index, its parameter rows are read, and each row's type, offset,
 * length, default and hint text are compared with one another. Later tests fill a parameter block
 * from the defaults and read it back through the same offsets, and the last one covers the
 * conversion between gloss and roughness. The tests share just constant tables and two small
 * lookup helpers, so adding or renaming a parameter usually means updating the tables too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "defs/tvk_gloss.h"
#include "defs/tvk_parameter_value.h"
#include "defs/tvk_shader_defs.h"
#include "runtime/tvk_memory.h"
#include "base/tvk_shader_definition.h"

namespace
{

struct Expected_parameters {
    const char* definition;
    std::vector<const char*> names; // the first parameters, in this order
};

// The parameters the material and texture panels list, in their order.
const std::vector<Expected_parameters> k_panel_tables = {
    {"tvk_advanced",
     {"diffuse", "specular", "specular_transmission", "diffuse_transmission", "ambient", "roughness",
      "roughness_transmission", "ior", "fresnel", "glossy", "glossy_samples", "use_diffuse_map_alpha",
      "opacity_mode"}},
    {"tvk_anisotropic",
     {"diffuse", "specular", "roughness_x", "roughness_y", "angle", "mode", "glossy_samples"}},
    {"tvk_glass",
     {"transmission", "ior", "transmission_out", "ior_out", "thickness", "roughness", "glossy_samples",
      "glossy", "abbe_number", "dispersion_samples"}},
    {"tvk_diffuse", {"diffuse"}},
    {"tvk_emissive",
     {"intensity", "color", "twosided", "visible to the eye", "visible in reflections", "visible in shadows",
      "use_color_map_alpha", "samples"}},
    {"tvk_constant", {"color"}},
    {"tvk_gem",
     {"color", "ior", "transparency", "roughness", "glossy_samples", "glossy", "abbe_number",
      "dispersion_samples", "solid"}},
    {"tvk_window_glass", {"transmission", "ior", "two sided"}},
    {"tvk_leather", {"color1", "color2", "specularity", "roughness", "glossy_samples", "bumpiness", "scale"}},
    {"tvk_liquid", {"color", "ior", "ior_out", "transparency"}},
    {"tvk_weltform_plastic", {"color", "roughness", "ior", "samples"}},
    {"metallic_paint",
     {"base", "metal", "metal_coverage", "metal_roughness", "metal_samples", "roughness", "glossy", "ior",
      "metal_flake_size", "metal_flake_visibility"}},
    {"tvk_metal", {"color", "roughness", "glossy", "glossy_samples"}},
    {"tvk_paint", {"color", "roughness", "samples", "glossy", "ior"}},
    {"tvk_plastic",
     {"diffuse", "specular", "roughness", "glossy_samples", "glossy", "diffuse_transmission",
      "specular_transmission", "ior", "fresnel"}},
    {"tvk_glass_simple", {"color", "transparency", "ior", "roughness", "glossy_samples", "glossy"}},
    {"tvk_thinfilm", {"ior", "thickness"}},
    {"tvk_translucent",
     {"diffuse", "transmission", "translucency", "specularity", "texture_color", "specular_color",
      "roughness", "ior", "samples", "global illumination"}},
    {"tvk_velvet", {"diffuse", "sheen", "roughness", "backscatter", "edginess", "glossy_samples"}},
    {"show_wireframe",
     {"width", "wire_color", "base_color", "base_transmission", "backside_base_color",
      "backside_wire_color"}},
    {"tvk_xray", {"color"}},
    {"pellamy_paint", {"roughness", "ior", "glossy_samples"}},
    {"tvk_ies_light", {"file", "color", "multiplier"}},
    {"tvk_point_light", {"color", "power", "lumen"}},
    {"tvk_mesh_light",
     {"color", "power", "lumen", "apply to front of geometry", "apply to back of geometry",
      "visible to the eye", "visible in reflections", "visible in shadows", "visible in caustics",
      "samples"}},
    {"tvk_ground", {"shadow_color", "specular", "roughness", "samples", "clip", "ior"}},
    {"tvk_toon",
     {"color", "contour color", "contour angle", "contour width", "contour quality",
      "contour width is in pixels", "outline contour", "interior edge contour", "material contour",
      "environment shadows", "shadow multiplier"}},
    {"tvk_marble", {"color1", "color2", "scale", "bump_height"}},
    {"tvk_fractal_noise", {"color1", "color2", "scale", "bump_height"}},
    {"tvk_wood", {"color1", "color2", "scale", "bump_height"}},
    {"tvk_brushed", {"color_1", "color_2", "uvmap_projection", "bump_height"}},
    {"tvk_carbon", {"color_1", "color_2", "uvmap_projection", "bump_height"}},
    {"tvk_weave", {"gap_color", "thread_u", "thread_v", "uvmap_projection", "bump_height"}},
    {"tvk_composite", {"shaders", "opacity_map"}},
    {"tvk_bumpmap", {"bumpmap", "shader"}},
    {"rtrt_dof_effect", {"focal_dist", "focal_length", "fstop"}},
};

// Every name scene files, the material type list and the map pages ask for.
const char* const k_all_names[] = {"tvk_advanced",
                                   "tvk_anisotropic",
                                   "tvk_glass",
                                   "tvk_diffuse",
                                   "tvk_emissive",
                                   "tvk_gem",
                                   "tvk_general",
                                   "tvk_window_glass",
                                   "tvk_leather",
                                   "tvk_liquid",
                                   "metallic_paint",
                                   "tvk_metal",
                                   "tvk_paint",
                                   "tvk_plastic",
                                   "tvk_glass_simple",
                                   "tvk_thinfilm",
                                   "tvk_translucent",
                                   "tvk_velvet",
                                   "tvk_cutaway",
                                   "tvk_constant",
                                   "tvk_ground",
                                   "tvk_toon",
                                   "show_wireframe",
                                   "tvk_xray",
                                   "pellamy_paint",
                                   "tvk_weltform_plastic",
                                   "tvk_point_light",
                                   "tvk_ies_light",
                                   "tvk_mesh_light",
                                   "texture_rgb",
                                   "texture_rgba",
                                   "texture_bumpmap_normal",
                                   "texture_normalmap_normal",
                                   "tvk_brushed",
                                   "tvk_worley",
                                   "tvk_weave",
                                   "tvk_color_gradient",
                                   "tvk_curvature",
                                   "tvk_carbon",
                                   "tvk_granite",
                                   "tvk_leather_tex",
                                   "tvk_marble",
                                   "tvk_fractal_noise",
                                   "tvk_noise",
                                   "tvk_scratches_worley",
                                   "tvk_wood",
                                   "tvk_composite",
                                   "tvk_bumpmap",
                                   "tvk_fade",
                                   "rtrt_environment",
                                   "rtrt_dof_effect",
                                   "pixel_buffer"};

// Turns the registry's index lookup into a pointer to the row, with a negative index becoming
// nullptr. The pointer refers into the definition's own parameter array, so nothing is copied and
// the caller must not free it.
const tvkShader_parameter_def* parameter(const tvkShader_definition* d, const char* name)
{
    int i = tvk_shader_definition_parameter_index(d, name);
    return i < 0 ? nullptr : &d->parameters[i];
}

// Walks the registry by index so that rules can be checked on definitions no table here names. A
// newly registered shader is therefore covered by the general tests without any edit in this
// place.
std::vector<const tvkShader_definition*> all_definitions()
{
    std::vector<const tvkShader_definition*> all;
    for (int i = 0; i < tvk_shader_definition_count(); ++i)
        all.push_back(tvk_shader_definition_at(i));
    return all;
}

} // namespace

TEST(DefsShaderRegistry, every_known_name_resolves_and_unknown_ones_do_not)
{
    // Works in one direction: each listed name must be registered, but a registered definition
    // missing from the list is not reported.
    for (const char* name : k_all_names) {
        const tvkShader_definition* d = tvk_shader_definition_find(name);
        ASSERT_NE(d, nullptr) << name;
        // Finding something is not enough. Comparing the name catches a lookup that returns a
        // neighbouring entry.
        EXPECT_STREQ(d->name, name);
    }
    EXPECT_EQ(tvk_shader_definition_find("tvk_no_such_shader"), nullptr);
    EXPECT_EQ(tvk_shader_definition_find("TVK_DIFFUSE"), nullptr); // names are case-sensitive
    EXPECT_EQ(tvk_shader_definition_find(""), nullptr);
    EXPECT_EQ(tvk_shader_definition_find(nullptr), nullptr);
    // The two indexes just outside the valid range, -1 and the count itself, must give null
    // instead of reading past the table.
    EXPECT_EQ(tvk_shader_definition_at(-1), nullptr);
    EXPECT_EQ(tvk_shader_definition_at(tvk_shader_definition_count()), nullptr);
}

// Compares by position, not by lookup, so inserting a parameter ahead of or between the panel's
// entries fails here even though each name still exists. New parameters belong after the listed
// ones.
TEST(DefsShaderRegistry, panel_parameters_come_first_in_panel_order)
{
    for (const Expected_parameters& expected : k_panel_tables) {
        const tvkShader_definition* d = tvk_shader_definition_find(expected.definition);
        ASSERT_NE(d, nullptr) << expected.definition;
        // At least as many, not exactly as many: definitions may carry further rows. tvk_brushed
        // lists four names in the panel table, while another test also expects uvmap_angle and the
        // scale and shift entries. Stopping here also keeps the loop below inside the parameter
        // array.
        ASSERT_GE(d->parameter_count, static_cast<int>(expected.names.size())) << d->name;
        for (size_t i = 0; i < expected.names.size(); ++i)
            EXPECT_STREQ(d->parameters[i].name, expected.names[i]) << d->name << " #" << i;
    }
}

TEST(DefsShaderRegistry, names_are_unique_within_the_registry_and_each_definition)
{
    std::vector<std::string> seen;
    for (const tvkShader_definition* d : all_definitions()) {
        // Runs before the current name is added, so a definition is compared with the earlier ones
        // and never with itself.
        for (const std::string& s : seen)
            EXPECT_NE(s, d->name);
        seen.emplace_back(d->name);
        // Looking a name up must lead back to its own row. If one name stood at rows 2 and 5, the
        // lookup could return just one of those indexes, so the check would fail for the other.
        for (int i = 0; i < d->parameter_count; ++i)
            EXPECT_EQ(tvk_shader_definition_parameter_index(d, d->parameters[i].name), i)
                << d->name << "." << d->parameters[i].name << " is listed twice";
    }
}

TEST(DefsShaderRegistry, parameter_types_callers_rely_on)
{
    struct Row {
        const char* definition;
        const char* parameter;
        int type;
    };
    // Array types are the element type combined with the tvkARRAY bit, and the comparison is
    // exact. A plain tvkSHADER for the "shaders" row of tvk_composite would fail, as would an
    // array of another element type.
    const Row rows[] = {
        {"tvk_composite", "shaders", tvkARRAY | tvkSHADER},
        {"tvk_composite", "opacity_map", tvkINT},
        {"tvk_bumpmap", "bumpmap", tvkSHADER},
        {"tvk_bumpmap", "shader", tvkSHADER},
        {"texture_rgb", "transform_obj_to_uv", tvkMATRIX},
        {"texture_rgb", "texture", tvkSTRING},
        {"texture_rgba", "scale_u", tvkFLOAT},
        {"texture_rgb", "default_color", tvkCOLOR},
        {"texture_rgb", "disabled", tvkBOOLEAN},
        {"texture_normalmap_normal", "bump_scale", tvkFLOAT},
        {"tvk_advanced", "diffuse", tvkCOLOR},
        {"tvk_advanced", "alpha", tvkFLOAT},
        {"tvk_advanced", "use_diffuse_map_alpha", tvkBOOLEAN},
        {"tvk_advanced", "opacity_mode", tvkINT},
        {"tvk_point_light", "power", tvkFLOAT},
        {"tvk_point_light", "lumen", tvkBOOLEAN},
        {"tvk_ies_light", "file", tvkSTRING},
        {"tvk_glass", "abbe_number", tvkFLOAT},
        {"tvk_glass", "dispersion_samples", tvkINT},
        {"pellamy_paint", "_A", tvkCOLOR},
        {"pellamy_paint", "_set", tvkBOOLEAN},
        {"tvk_brushed", "uvmap_projection", tvkINT},
        {"tvk_brushed", "uvmap_angle", tvkFLOAT},
        {"tvk_brushed", "sync", tvkBOOLEAN},
        {"tvk_marble", "transform_obj_to_uv", tvkMATRIX},
        {"rtrt_dof_effect", "focal_dist", tvkFLOAT},
        {"rtrt_dof_effect", "focal_length", tvkFLOAT},
        {"rtrt_dof_effect", "fstop", tvkFLOAT},
        {"rtrt_environment", "environment", tvkSTRING},
        {"rtrt_environment", "backplate", tvkSTRING},
        {"rtrt_environment", "environment_visible", tvkBOOLEAN},
        {"rtrt_environment", "background_color", tvkCOLOR},
        {"rtrt_environment", "environment_orientation", tvkMATRIX},
        {"pixel_buffer", "clown_material", tvkSTRING},
        {"pixel_buffer", "render_layers", tvkARRAY | tvkSTRING},
    };
    // The parameter is looked up by name, so these rows do not depend on its position. A missing
    // parameter stops the test before its type is read.
    for (const Row& row : rows) {
        const tvkShader_parameter_def* p =
            parameter(tvk_shader_definition_find(row.definition), row.parameter);
        ASSERT_NE(p, nullptr) << row.definition << "." << row.parameter;
        EXPECT_EQ(p->type, row.type) << row.definition << "." << row.parameter;
    }
}

// The roughness editor needs a float roughness, takes an int sample count and switches a
// bool on; the light editor needs a float power and a bool unit flag.
TEST(DefsShaderRegistry, grouped_editors_find_the_types_they_need)
{
    for (const tvkShader_definition* d : all_definitions()) {
        for (int i = 0; i < d->parameter_count; ++i) {
            const tvkShader_parameter_def& p = d->parameters[i];
            std::string name = p.name;
            // Adds definition and parameter name to any failure inside this iteration, because the
            // checks below print only the type codes.
            SCOPED_TRACE(std::string(d->name) + "." + name);
            if (name == "glossy" || name == "lumen") {
                EXPECT_EQ(p.type, tvkBOOLEAN);
            }
            // Matches anywhere in the name, so "samples", "glossy_samples", "metal_samples" and
            // "dispersion_samples" all have to be ints. A new parameter with "samples" in its name
            // falls under the rule automatically.
            if (name.find("samples") != std::string::npos) {
                EXPECT_EQ(p.type, tvkINT);
            }
            // rfind with position 0 tests for a prefix: "roughness_x" and "roughness_transmission"
            // match, "metal_roughness" does not and is therefore named separately.
            if (name.rfind("roughness", 0) == 0 || name == "metal_roughness" || name == "power") {
                EXPECT_EQ(p.type, tvkFLOAT);
            }
        }
    }
}

// Every row of a procedural texture with a projection entry has the whole Position group.
TEST(DefsShaderRegistry, projected_procedurals_carry_the_whole_position_group)
{
    for (const char* name : {"tvk_brushed", "tvk_carbon", "tvk_weave"}) {
        const tvkShader_definition* d = tvk_shader_definition_find(name);
        // These five go together with the uvmap_projection entry. Renaming or dropping one in a
        // single texture breaks the group for that texture, and the message names the pair that is
        // missing.
        for (const char* position :
             {"uvmap_scale_u", "uvmap_scale_v", "uvmap_shift_u", "uvmap_shift_v", "uvmap_angle"}) {
            const tvkShader_parameter_def* p = parameter(d, position);
            ASSERT_NE(p, nullptr) << name << "." << position;
            EXPECT_EQ(p->type, tvkFLOAT);
        }
    }
}

// The material manager reads and writes these through edit records, which leave out every
// "-hide-" parameter; a hidden one would silently never be written.
TEST(DefsShaderRegistry, parameters_written_through_edits_are_not_hidden)
{
    struct Row {
        const char* definition;
        std::vector<const char*> parameters;
    };
    // Add a row here when code starts to write another parameter through edit records; the test
    // knows only the names listed.
    const Row rows[] = {
        {"tvk_composite", {"shaders", "opacity_map"}},
        {"tvk_bumpmap", {"bumpmap", "shader"}},
        {"tvk_advanced",
         {"diffuse", "alpha", "ior", "fresnel", "specular", "use_diffuse_map_alpha", "opacity_mode"}},
        {"texture_rgba",
         {"texture",
          "texture2",
          "scale_u",
          "scale_v",
          "shift_u",
          "shift_v",
          "angle",
          "dpi",
          "color_scale",
          "texture_depth",
          "contrast",
          "project",
          "wrap",
          "modulate",
          "two_sided",
          "sync",
          "transform_obj_to_uv",
          "disabled",
          "default_color",
          "bump_scale"}},
        {"tvk_wood", {"transform_obj_to_uv", "color1", "sync"}},
        {"tvk_weave", {"transform_obj_to_uv", "uvmap_projection", "uvmap_scale_u", "uvmap_angle"}},
        {"pellamy_paint", {"_A", "_B", "_C", "_set"}},
    };
    for (const Row& row : rows) {
        const tvkShader_definition* d = tvk_shader_definition_find(row.definition);
        for (const char* name : row.parameters) {
            const tvkShader_parameter_def* p = parameter(d, name);
            ASSERT_NE(p, nullptr) << row.definition << "." << name;
            // Checks for the whole "-hide-" token in the hint text, so the parameter's type and
            // position play no part.
            EXPECT_FALSE(tvk_hint_has(p->help, "-hide-")) << row.definition << "." << name;
        }
    }
}

// Parameter edits copy at most 30 characters of a name and 16 bytes of a value (matrices
// go to a heap copy); a longer name or value would not survive an edit's write-back.
TEST(DefsShaderRegistry, parameters_fit_the_edit_records)
{
    // Goes over the complete registry, because the name limit applies to hidden parameters here as
    // well. The longest names in the panel table, such as "contour width is in pixels" with 26
    // characters, fit within 30.
    for (const tvkShader_definition* d : all_definitions()) {
        for (int i = 0; i < d->parameter_count; ++i) {
            const tvkShader_parameter_def& p = d->parameters[i];
            SCOPED_TRACE(std::string(d->name) + "." + p.name);
            EXPECT_LE(std::strlen(p.name), 30u);
            EXPECT_GT(std::strlen(p.name), 0u);
            // Only types in this list are held to 16 bytes, and only when not hidden. For example,
            // an array of shaders is checked but an array of strings is not, so a new editable
            // type has to be added to the condition to be covered.
            bool editable = !tvk_hint_has(p.help, "-hide-") &&
                            (p.type <= 3 || p.type == tvkINT || p.type == tvkBOOLEAN || p.type == tvkSTRING ||
                             p.type == tvkSHADER || p.type == (tvkARRAY | tvkSHADER));
            if (editable) {
                EXPECT_LE(p.length, 16);
            }
        }
    }
}

// Offsets have to rise in table order. Gaps for alignment are allowed, overlaps are not: after a
// 4-byte float at offset 0 the next row may start at 4 if it is another float, but a string has to
// start at 8.
TEST(DefsShaderRegistry, offsets_are_aligned_disjoint_and_inside_the_block)
{
    for (const tvkShader_definition* d : all_definitions()) {
        // A size that is a multiple of 8 keeps 8-byte fields aligned when blocks are laid end to
        // end.
        EXPECT_EQ(d->block_size % 8, 0) << d->name;
        int end_of_previous = 0;
        for (int i = 0; i < d->parameter_count; ++i) {
            const tvkShader_parameter_def& p = d->parameters[i];
            SCOPED_TRACE(std::string(d->name) + "." + p.name);
            EXPECT_GT(p.length, 0);
            // The stored length must agree with the size the value routines derive from the type,
            // since one is used to lay out the block and the other to interpret it.
            EXPECT_EQ(p.length, tvk_parameter_type_size(p.type));
            EXPECT_GE(p.offset, end_of_previous);
            EXPECT_LE(p.offset + p.length, d->block_size);
            // Types holding doubles or pointers need 8-byte alignment. Testing the tvkARRAY bit
            // covers arrays of any element type, because the array record itself contains a
            // pointer.
            bool wide = p.type == tvkVECTOR || p.type == tvkMATRIX || p.type == tvkSTRING ||
                        p.type == tvkSHADER || (p.type & tvkARRAY);
            EXPECT_EQ(p.offset % (wide ? 8 : 4), 0);
            // Carries the end of this row to the next one, which is what makes the single
            // comparison above enough to rule out overlap between any two rows.
            end_of_previous = p.offset + p.length;
        }
    }
}

TEST(DefsShaderRegistry, hints_are_well_formed)
{
    // Expects three plain decimals, each with an optional minus, and a closing dash. Exponents do
    // not match, so a spin bound has to be written as 1000000 and not as 1e6, although limits
    // accept that form.
    const std::regex spin(R"(-spin,(-?[\d.]+),(-?[\d.]+),(-?[\d.]+)-)");
    const std::regex section(R"(-section,(\w+)-)");
    const std::regex pargroup(R"(-pargroup,(\w+)-)");
    for (const tvkShader_definition* d : all_definitions()) {
        for (int i = 0; i < d->parameter_count; ++i) {
            const tvkShader_parameter_def& p = d->parameters[i];
            SCOPED_TRACE(std::string(d->name) + "." + p.name + " \"" + p.help + "\"");
            // Building a string from a null pointer is undefined, so a parameter without hints
            // needs an empty help text here, not null.
            std::string help = p.help;
            // Each hint is first searched for loosely, by its opening word, and then has to pass
            // the strict form. A misspelt or unfinished hint thus fails the test instead of being
            // treated as absent.
            if (help.find("-limits") != std::string::npos) {
                double lo = 0, hi = 0;
                ASSERT_TRUE(tvk_hint_limits(p.help, &lo, &hi));
                EXPECT_LE(lo, hi);
            }
            if (help.find("-spin") != std::string::npos) {
                std::smatch m;
                ASSERT_TRUE(std::regex_search(help, m, spin));
                // The first number may not exceed the second. The third must be present but its
                // value is not compared.
                EXPECT_LE(std::stod(m[1]), std::stod(m[2]));
            }
            if (help.find("-combobox") != std::string::npos) {
                EXPECT_EQ(p.type, tvkINT);
                // Skips the 9 characters of "-combobox" and cuts at the next dash, so
                // "-combobox,off;0,on;1-" leaves ",off;0,on;1". Each entry needs a comma, a word,
                // a semicolon and digits. A negative value cannot be used: ",a;-1" would be cut to
                // ",a;" and rejected.
                std::string pairs = help.substr(help.find("-combobox") + 9);
                pairs = pairs.substr(0, pairs.find('-'));
                EXPECT_TRUE(std::regex_match(pairs, std::regex(R"((,\w+;\d+)+)"))) << pairs;
            }
            if (help.find("-section") != std::string::npos) {
                EXPECT_TRUE(std::regex_search(help, section));
            }
            if (help.find("-pargroup") != std::string::npos) {
                EXPECT_TRUE(std::regex_search(help, pargroup));
            }
            // These three hints make sense for colours only, so putting one on a float or int
            // parameter is an error.
            if (help.find("-color-") != std::string::npos || help.find("-specular-") != std::string::npos ||
                help.find("-kelvin-") != std::string::npos) {
                EXPECT_EQ(p.type, tvkCOLOR);
            }
        }
    }
}

TEST(DefsShaderRegistry, defaults_parse_and_respect_their_limits)
{
    for (const tvkShader_definition* d : all_definitions()) {
        for (int i = 0; i < d->parameter_count; ++i) {
            const tvkShader_parameter_def& p = d->parameters[i];
            // Rows without a default, and types that have no numeric text form, have nothing to
            // parse and are passed over.
            if (!p.default_value || !tvk_parameter_is_plain(p.type))
                continue;
            SCOPED_TRACE(std::string(d->name) + "." + p.name);
            // Large enough for a matrix, whatever plain type the row has.
            double value[16];
            ASSERT_TRUE(tvk_parameter_parse_text(p.type, p.default_value, value));
            double lo = 0, hi = 0;
            // Having no limits is fine; the default has then been checked for parsing only.
            if (!tvk_hint_limits(p.help, &lo, &hi))
                continue;
            // Ranges are compared for single numbers only. A colour default with limits still has
            // to parse, but its components are not compared with them.
            if (p.type == tvkFLOAT || p.type == tvkINT) {
                float f = 0;
                // Converting ints to float lets both types share the two comparisons below.
                ASSERT_TRUE(tvk_parameter_convert(tvkFLOAT, &f, p.type, value));
                EXPECT_GE(f, lo);
                EXPECT_LE(f, hi);
            }
        }
    }
}

TEST(DefsShaderRegistry, fresh_block_holds_the_defaults)
{
    const tvkShader_definition* texture = tvk_shader_definition_find("texture_rgb");
    // Filled with 0xAB so that a field the initialiser skips keeps visible garbage. A zeroed
    // buffer would hide a missing write wherever the expected value is null or zero.
    std::vector<unsigned char> block(static_cast<size_t>(texture->block_size), 0xAB);
    tvk_shader_definition_init_block(texture, block.data());

    float scale_u = 0;
    // The block is raw bytes, so the value is copied out at the row's offset instead of being read
    // through a cast pointer. This also checks that offset and initialiser agree.
    std::memcpy(&scale_u, block.data() + parameter(texture, "scale_u")->offset, sizeof scale_u);
    EXPECT_FLOAT_EQ(scale_u, 1.0f);
    int32_t wrap = 0;
    std::memcpy(&wrap, block.data() + parameter(texture, "wrap")->offset, sizeof wrap);
    EXPECT_EQ(wrap, 1);
    double placement[16];
    std::memcpy(placement, block.data() + parameter(texture, "transform_obj_to_uv")->offset,
                sizeof placement);
    // The matrix is 16 doubles in a row, and indexes 0, 5, 10 and 15 are its diagonal. The default
    // placement is therefore the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(placement[i], i % 5 == 0 ? 1.0 : 0.0) << i;
    char* file = nullptr; // no default: null, not garbage from the old block contents
    std::memcpy(&file, block.data() + parameter(texture, "texture")->offset, sizeof file);
    EXPECT_EQ(file, nullptr);

    const tvkShader_definition* composite = tvk_shader_definition_find("tvk_composite");
    // A second block with a different fill, for a definition whose first parameter is an array.
    // With no elements yet, both the pointer and the count have to be cleared: a leftover count
    // beside a null pointer would send readers through invalid memory.
    std::vector<unsigned char> structure(static_cast<size_t>(composite->block_size), 0xCD);
    tvk_shader_definition_init_block(composite, structure.data());
    tvkArray shaders;
    std::memcpy(&shaders, structure.data() + parameter(composite, "shaders")->offset, sizeof shaders);
    EXPECT_EQ(shaders.data, nullptr);
    EXPECT_EQ(shaders.count, 0);
}

// The second argument is the exponent of the curve and has to be the same in both directions, or
// the two functions are no longer inverses of each other.
TEST(DefsGloss, conversions_are_inverse_and_clamped)
{
    // The tolerances follow the ranges: roughness runs from 0 to 1 and gets 1e-5, gloss runs from
    // 0 to 100 and gets 1e-3. Both end points are included, where a power function most easily
    // leaves the range.
    for (float r : {0.0f, 0.01f, 0.1f, 0.25f, 0.5f, 0.75f, 0.99f, 1.0f})
        EXPECT_NEAR(tvk_roughness_from_gloss(tvk_gloss_from_roughness(r, 1.5f), 1.5f), r, 1e-5f) << r;
    for (float g : {0.0f, 10.0f, 50.0f, 90.0f, 100.0f})
        EXPECT_NEAR(tvk_gloss_from_roughness(tvk_roughness_from_gloss(g, 1.5f), 1.5f), g, 1e-3f) << g;

    struct Row {
        float roughness;
        float gloss;
    };
    // g = 100 (1 - r)^(1/1.5); out-of-range input lands on the nearest end.
    const Row rows[] = {
        {0.0f, 100.0f}, {1.0f, 0.0f}, {-0.5f, 100.0f}, {3.0f, 0.0f}, {0.875f, 100.0f * 0.25f}};
    // Worked through for 0.875: 1 - r is 0.125, its power 1/1.5 is 0.25, and times 100 that gives
    // 25. The inputs -0.5 and 3 are treated as 0 and 1, giving 100 and 0.
    for (const Row& row : rows)
        EXPECT_NEAR(tvk_gloss_from_roughness(row.roughness, 1.5f), row.gloss, 1e-3f) << row.roughness;
    // The inverse clamps its input as well: 150 counts as 100 and gives roughness 0, -20 counts as
    // 0 and gives 1.
    EXPECT_FLOAT_EQ(tvk_roughness_from_gloss(150.0f, 1.5f), 0.0f);
    EXPECT_FLOAT_EQ(tvk_roughness_from_gloss(-20.0f, 1.5f), 1.0f);
    // The same point read backwards: 25 / 100 is 0.25, raised to 1.5 it is 0.125, and 1 minus that
    // is 0.875.
    EXPECT_FLOAT_EQ(tvk_roughness_from_gloss(25.0f, 1.5f), 0.875f);
}
