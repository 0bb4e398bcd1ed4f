// Operations whose behaviour this front end does not provide yet. Each one says so and
// returns its failure value, so no caller mistakes it for work done.
#include "render_api/tvkRT_local_api.h"

bool tvkRT_local_api::render_image(VRender_parm*)
{
    not_available("render_image");
    return false;
}

void tvkRT_local_api::save_scene(const char*)
{
    not_available("save_scene");
}

void tvkRT_local_api::clear_scene()
{
    not_available("clear_scene");
}

void tvkRT_local_api::export_obj(const char*)
{
    not_available("export_obj");
}

bool tvkRT_local_api::save_screenshot(const char*, bool, const unsigned char*)
{
    not_available("save_screenshot");
    return false;
}

bool tvkRT_local_api::set_environment(const char*, bool)
{
    not_available("set_environment");
    return false;
}

const char* tvkRT_local_api::environment()
{
    not_available("environment");
    return nullptr;
}

void tvkRT_local_api::set_environment_transform(const double*, bool)
{
    not_available("set_environment_transform");
}

bool tvkRT_local_api::get_environment_transform(double*)
{
    not_available("get_environment_transform");
    return false;
}

void tvkRT_local_api::reload_environment()
{
    not_available("reload_environment");
}

void tvkRT_local_api::update_environment_lighting()
{
    not_available("update_environment_lighting");
}

bool tvkRT_local_api::set_backplate(const char*)
{
    not_available("set_backplate");
    return false;
}

const char* tvkRT_local_api::backplate()
{
    not_available("backplate");
    return nullptr;
}

void tvkRT_local_api::reload_backplate()
{
    not_available("reload_backplate");
}

bool tvkRT_local_api::pick(int, int, tvkRT_pick*)
{
    not_available("pick");
    return false;
}

bool tvkRT_local_api::primary_ray(int, int, double*, double*)
{
    not_available("primary_ray");
    return false;
}

bool tvkRT_local_api::set_animation_time(float)
{
    not_available("set_animation_time");
    return false;
}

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

int tvkRT_local_api::collect_material_textures(int, tvkMaterial* const*, tvkRT_texture_list*, int*,
                                               const char*)
{
    not_available("collect_material_textures");
    return 0;
}

int tvkRT_local_api::list_texture_files(tvkRT_texture_list*, bool)
{
    not_available("list_texture_files");
    return 0;
}

bool tvkRT_local_api::free_image(const char*)
{
    not_available("free_image");
    return false;
}

