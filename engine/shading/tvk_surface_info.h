// Information calls on material, light, emitter, texture and lens shaders.
#pragma once
#include "base/tvk_types.h"

// One information call on a shader that is not the realtime camera shader. 0 for a code
// the shader does not answer.
int tvk_surface_shader_info(tvkRay* ray, tvkShader* shader, int code, void* data);
