// Operations whose behaviour this front end does not provide yet. Each one says so and
// returns its failure value, so no caller mistakes it for work done.
#include "render_api/tvkRT_local_api.h"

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

