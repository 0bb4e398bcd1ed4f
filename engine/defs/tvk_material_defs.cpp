#include "defs/tvk_shader_tables.h"
#include "scene/tvk_shader_definition.h"

namespace {

const tvkShader_table_row k_diffuse[] = {
    {"diffuse", tvkCOLOR, "-color-tex-", "0.8 0.8 0.8"},
};

} // namespace

void tvk_material_tables(std::vector<tvkShader_table>& out)
{
    out.push_back(tvk_shader_table("tvk_diffuse", tvkSHADER_MATERIAL, k_diffuse));
}
