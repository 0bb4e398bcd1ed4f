// Operations whose behaviour this front end does not provide yet. Each one says so and
// returns its failure value, so no caller mistakes it for work done.
#include "render_api/tvkRT_local_api.h"

bool tvkRT_local_api::assign_material(int, int)
{
    not_available("assign_material");
    return false;
}

bool tvkRT_local_api::hide_material(int, bool)
{
    not_available("hide_material");
    return false;
}

bool tvkRT_local_api::show_material(int, bool)
{
    not_available("show_material");
    return false;
}

bool tvkRT_local_api::hide_materials_named(const char*)
{
    not_available("hide_materials_named");
    return false;
}

bool tvkRT_local_api::show_materials_named(const char*)
{
    not_available("show_materials_named");
    return false;
}

int tvkRT_local_api::hidden_material_names(char***)
{
    not_available("hidden_material_names");
    return 0;
}

int tvkRT_local_api::duplicate_material(int, int)
{
    not_available("duplicate_material");
    return -1;
}

bool tvkRT_local_api::list_marked_materials(std::vector<int>&)
{
    not_available("list_marked_materials");
    return false;
}

tvkRT_material_file* tvkRT_local_api::load_material_file(const char*)
{
    not_available("load_material_file");
    return nullptr;
}

bool tvkRT_local_api::save_material_file(const char*, int, const char* const*, tvkMaterial* const*, int,
                                         const unsigned char*, int)
{
    not_available("save_material_file");
    return false;
}

bool tvkRT_local_api::begin_material_preview(int)
{
    not_available("begin_material_preview");
    return false;
}

bool tvkRT_local_api::render_material_preview(tvkMaterial*, int, int, unsigned char*)
{
    not_available("render_material_preview");
    return false;
}

bool tvkRT_local_api::end_material_preview()
{
    not_available("end_material_preview");
    return false;
}

bool tvkRT_local_api::load_preview_scene(const char*, int)
{
    not_available("load_preview_scene");
    return false;
}

bool tvkRT_local_api::render_material_preview2(tvkMaterial*, int, int, unsigned char*)
{
    not_available("render_material_preview2");
    return false;
}

bool tvkRT_local_api::restore_realtime_renderer()
{
    not_available("restore_realtime_renderer");
    return false;
}

