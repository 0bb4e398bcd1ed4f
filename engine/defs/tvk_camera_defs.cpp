#include "defs/tvk_shader_tables.h"
#include "scene/tvk_shader_definition.h"

namespace {

const tvkShader_table_row k_dof[] = {
    {"focal_dist", tvkFLOAT, "-limits,0.001,100000-", "5"},
    {"focal_length", tvkFLOAT, "-limits,1,2000-", "50"},
    {"fstop", tvkFLOAT, "-limits,0.5,64-", "8"},
    {"samples", tvkINT, "-limits,1,256-", "1"},
};

} // namespace

void tvk_camera_tables(std::vector<tvkShader_table>& out)
{
    out.push_back(tvk_shader_table("rtrt_dof_effect", tvkSHADER_LENS, k_dof));
}
