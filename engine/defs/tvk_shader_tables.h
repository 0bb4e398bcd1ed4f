// Internal: the static tables the shader definition registry is built from, one
// function per family (materials, lights, textures, camera and structure shaders).
#pragma once
#include <vector>

struct tvkShader_table_row {
    const char* name;
    int type;
    const char* help;
    const char* default_value;
};

struct tvkShader_table {
    const char* name;
    int category;
    const tvkShader_table_row* rows;
    int count;
};

template <int N>
tvkShader_table tvk_shader_table(const char* name, int category, const tvkShader_table_row (&rows)[N])
{
    return {name, category, rows, N};
}

void tvk_material_tables(std::vector<tvkShader_table>& out);
void tvk_light_tables(std::vector<tvkShader_table>& out);
void tvk_texture_tables(std::vector<tvkShader_table>& out);
void tvk_camera_tables(std::vector<tvkShader_table>& out);
