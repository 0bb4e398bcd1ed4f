// Calls into the realtime camera shader (the shader an active camera carries for
// environment, backplate, ground and background) by numeric code. The engine's shader
// info call is reached through one replaceable function so the processor can be driven
// and observed without a shading engine.
#pragma once
#include "scene/tvk_types.h"

using tvkRT_shader_info_fn = int (*)(tvkRay* ray, tvkShader* shader, int code, void* data);

// Calls the installed function (none installed: nothing happens and 0 comes back).
int tvkRT_shader_info(tvkRay* ray, tvkShader* shader, int code, void* data);
// Installs fn (null: none) and returns the previous one.
tvkRT_shader_info_fn tvkRT_set_shader_info(tvkRT_shader_info_fn fn);
// The realtime camera shader of the scene's active camera, or null.
tvkShader* tvkRT_active_camera_shader(tvkScene* scene);
