// Operations whose behaviour this front end does not provide yet. Each one says so and
// returns its failure value, so no caller mistakes it for work done.
#include "render_api/tvkRT_local_api.h"

bool tvkRT_local_api::load_preview_scene(const char*, int)
{
    not_available("load_preview_scene");
    return false;
}

