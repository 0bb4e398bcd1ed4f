// Shaders a camera carries: the realtime camera shader (environment, backplate, ground,
// background, shadows), the depth-of-field lens, the pixel buffer of the pass channels,
// and the bloom post effect declared as an output.
#include "defs/tvk_shader_tables.h"
#include "base/tvk_shader_definition.h"

namespace
{

constexpr int C = tvkCOLOR;
constexpr int F = tvkFLOAT;
constexpr int I = tvkINT;
constexpr int B = tvkBOOLEAN;
constexpr int S = tvkSTRING;

// One parameter per setting of the realtime camera shader, so a camera's "reflection map"
// written to a scene file reads back with every setting. The panels never show it.
const tvkShader_table_row k_environment[] = {
    {"environment", S, "-noshow-", nullptr}, // image file or registered image name
    {"environment_visible", B, "-noshow-", "1"},
    {"environment_brightness", F, "-noshow- -limits,0,1000-", "1"},
    {"environment_gamma", F, "-noshow- -limits,0.01,10-", "1"},
    {"environment_size", F, "-noshow- -limits,5,100000-", "100"}, // dome radius
    {"environment_height", F, "-noshow- -limits,0,1-",
     "0.1"}, // dome centre above the floor, share of the radius
    {"environment_orientation", tvkMATRIX, "-noshow-", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"},
    {"backplate", S, "-noshow-", nullptr},
    {"backplate_visible", B, "-noshow-", "1"},
    {"backplate_gamma", F, "-noshow- -limits,0.01,10-", "1"},
    {"backplate_brightness", F, "-noshow- -limits,0,1000-", "1"},
    {"background_color", C, "-noshow-", "1 1 1"},
    {"ground_visible", B, "-noshow-", "1"},
    {"ground_shadows", B, "-noshow-", "1"},
    {"flatten_ground", B, "-noshow-", "1"},
    {"ground_reflections", B, "-noshow-", "0"},
    {"ground_illumination", B, "-noshow-", "0"},
    {"ground_size", F, "-noshow- -limits,0,100000-", "100"},
    {"shadow_color", C, "-noshow-", "0 0 0"},
    {"shadow_quality", F, "-noshow- -limits,0.5,10-", "1"},
    {"sharp_shadows", B, "-noshow-", "0"},
    {"background_mode", I, "-noshow-", "0"},
    {"lens_samples", I, "-noshow- -limits,1,4096-", "1"},
    {"flag_80000", I, "-noshow-", "0"}, // realtime settings flag, kept as given
};

// Thin-lens depth of field. Focal length in metres (a 50 mm lens is 0.05).
const tvkShader_table_row k_dof[] = {
    {"focal_dist", F, "-limits,0.001,1000000-", "5"},
    {"focal_length", F, "-limits,0.001,10-", "0.05"},
    {"fstop", F, "-limits,0.5,128-", "1.4"},
    {"samples", I, "-limits,1,4096-", "1"},
};

// Pass channels: "f<first>-<last>" channel ranges of the clown material pass and of each
// render layer ("" for an inactive layer).
const tvkShader_table_row k_pixel_buffer[] = {
    {"clown_material", S, "", nullptr},
    {"render_layers", tvkARRAY | tvkSTRING, "", nullptr},
};

const tvkShader_table_row k_bloom[] = {
    {"radius", F, "-limits,0,1000-", "10"},
    {"intensity", F, "-limits,0,100-", "0"},
    {"vignetting_intensity", F, "-limits,0,100-", "0"},
};

} // namespace

void tvk_camera_tables(std::vector<tvkShader_table>& out)
{
    out.push_back(tvk_shader_table("rtrt_environment", tvkSHADER_ENVIRONMENT, k_environment));
    out.push_back(tvk_shader_table("rtrt_dof_effect", tvkSHADER_LENS, k_dof));
    out.push_back(tvk_shader_table("pixel_buffer", tvkSHADER_PIXEL, k_pixel_buffer));
    out.push_back(tvk_shader_table("tvk_bloom", tvkSHADER_OUTPUT, k_bloom));
}
