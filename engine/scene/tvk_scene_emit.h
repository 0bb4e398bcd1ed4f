// Replays a whole scene into any builder (the in-memory builder of another scene, the
// text writer): image and options blocks, modules, cameras, shared geometry, the
// hierarchy with its materials and animations. Emitting into a text writer and reading
// the text back gives the same scene.
#pragma once
#include "scene/tvk_types.h"

void tvk_scene_emit(tvkScene* scene, tvkScene_api* out);
