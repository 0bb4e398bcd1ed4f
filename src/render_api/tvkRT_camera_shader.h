// Calls into the realtime camera shader (the shader an active camera carries for
// environment, backplate, ground and background) by numeric code: the engine's shader
// information call, unless a replacement is installed (tests observe the codes that way).
#pragma once
#include "base/tvk_types.h"

using tvkRT_shader_info_fn = int (*)(tvkRay* ray, tvkShader* shader, int code, void* data);

// Calls the replacement when one is installed, else the engine; 0 for a null shader.
int tvkRT_shader_info(tvkRay* ray, tvkShader* shader, int code, void* data);
// Installs fn (null: none) and returns the previous one.
tvkRT_shader_info_fn tvkRT_set_shader_info(tvkRT_shader_info_fn fn);
// The realtime camera shader of the scene's active camera, or null.
tvkShader* tvkRT_active_camera_shader(tvkScene* scene);
