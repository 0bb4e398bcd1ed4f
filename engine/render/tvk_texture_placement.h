// How a texture shader places its picture or pattern on the surface, read from its
// parameters: image maps ("project", "scale_u" ..., "transform_obj_to_uv") and the woven and
// brushed procedurals ("uvmap_projection", "uvmap_scale_u" ...). Shared by the render set-up
// and the texture shaders' information calls.
#pragma once
#include "base/tvk_types.h"

class tvkTexture_map;

// Reads projection, scale, shift, angle, wrap, sidedness, default colour and the placement
// matrix into texture (values outside their limits clamped or replaced by their defaults).
void tvk_read_texture_placement(const tvkShader* map, tvkTexture_map& texture);
// The same for a procedural texture's uvmap parameters and placement.
void tvk_read_uvmap_placement(const tvkShader* map, tvkTexture_map& texture);
// A texture shader's coordinates at the ray's hit, before repetition: image maps by their
// placement, the woven and brushed procedurals by their uvmap placement. Solid patterns,
// view-dependent projections and rays without a hit have none (0).
int tvk_texture_uv_at(const tvkRay* ray, const tvkShader* shader, float out[2]);
