// Light source materials. "power" is in watt, or in lumen when "lumen" is set (the power
// value itself is never converted). "-kelvin-" lets the colour be picked as a colour
// temperature.
#include "defs/tvk_shader_tables.h"
#include "base/tvk_shader_definition.h"

namespace
{

constexpr int C = tvkCOLOR;
constexpr int F = tvkFLOAT;
constexpr int I = tvkINT;
constexpr int B = tvkBOOLEAN;

#define POWER "-spin,0,1000,1- -limits,0,100000000-"

const tvkShader_table_row k_point_light[] = {
    {"color", C, "-kelvin-", "1 1 1"},
    {"power", F, POWER, "100"},
    {"lumen", B, "", "0"},
};

// Photometric light from an IES profile file (read only; never executed).
const tvkShader_table_row k_ies_light[] = {
    {"file", tvkSTRING, "", nullptr},
    {"color", C, "-kelvin-", "1 1 1"},
    {"multiplier", F, "-spin,0,10,0.1- -limits,0,1000000-", "1"},
};

// Area light: the geometry carrying the material emits.
const tvkShader_table_row k_mesh_light[] = {
    {"color", C, "-kelvin-", "1 1 1"},
    {"power", F, POWER, "100"},
    {"lumen", B, "", "0"},
    {"apply to front of geometry", B, "", "1"},
    {"apply to back of geometry", B, "", "0"},
    {"visible to the eye", B, "", "1"},
    {"visible in reflections", B, "", "1"},
    {"visible in shadows", B, "", "0"},
    {"visible in caustics", B, "", "0"},
    {"samples", I, "-spin,1,64,1- -limits,1,1024-", "8"},
};

#undef POWER

} // namespace

void tvk_light_tables(std::vector<tvkShader_table>& out)
{
    out.push_back(tvk_shader_table("tvk_point_light", tvkSHADER_LIGHT, k_point_light));
    out.push_back(tvk_shader_table("tvk_ies_light", tvkSHADER_LIGHT, k_ies_light));
    out.push_back(tvk_shader_table("tvk_mesh_light", tvkSHADER_LIGHT, k_mesh_light));
}
