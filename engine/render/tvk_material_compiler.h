// Reduces a material's surface shader to the tracer's scattering model. Every registered
// material type has its own model; a type name outside the registry renders as a plastic of
// its colour (once-per-type warning).
#pragma once
#include "base/tvk_types.h"

struct tvkRender_material;

// area: total world area of the geometry using the material (for emitters given by power).
tvkRender_material tvk_compile_material(const tvkMaterial* material, double area);
// One surface shader alone (a composite's overlay).
tvkRender_material tvk_compile_shader(const tvkShader* shader, double area);
