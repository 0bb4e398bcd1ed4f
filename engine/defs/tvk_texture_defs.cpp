#include "defs/tvk_shader_tables.h"
#include "scene/tvk_shader_definition.h"

namespace {

const tvkShader_table_row k_composite[] = {
    {"shaders", tvkARRAY | tvkSHADER, "-hide-", nullptr},
    {"opacity_map", tvkINT, "-hide-", "0"},
};

const tvkShader_table_row k_bumpmap[] = {
    {"bumpmap", tvkSHADER, "-hide-", nullptr},
    {"shader", tvkSHADER, "-hide-", nullptr},
};

} // namespace

void tvk_texture_tables(std::vector<tvkShader_table>& out)
{
    out.push_back(tvk_shader_table("tvk_composite", tvkSHADER_STRUCTURE, k_composite));
    out.push_back(tvk_shader_table("tvk_bumpmap", tvkSHADER_STRUCTURE, k_bumpmap));
}
