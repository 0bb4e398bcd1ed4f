// Reduces a material's surface shader to the tracer's scattering model. Core types map
// directly; the others take the nearest core type (once-per-type warning).
#pragma once
#include "base/tvk_types.h"

struct tvkRender_material;

// area: total world area of the geometry using the material (for emitters given by power).
tvkRender_material tvk_compile_material(const tvkMaterial* material, double area);
// One surface shader alone (a composite's overlay).
tvkRender_material tvk_compile_shader(const tvkShader* shader, double area);
