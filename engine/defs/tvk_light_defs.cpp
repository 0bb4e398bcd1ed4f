#include "defs/tvk_shader_tables.h"
#include "scene/tvk_shader_definition.h"

namespace {

const tvkShader_table_row k_point_light[] = {
    {"color", tvkCOLOR, "-color-", "1 1 1"},
    {"power", tvkFLOAT, "-limits,0,1000000-", "100"},
    {"lumen", tvkBOOLEAN, "", "0"},
};

} // namespace

void tvk_light_tables(std::vector<tvkShader_table>& out)
{
    out.push_back(tvk_shader_table("tvk_point_light", tvkSHADER_LIGHT, k_point_light));
}
