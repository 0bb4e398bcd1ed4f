// Material previews and emitters: the engine's preview sphere, pushing one object as the
// scene's only content (and popping back), and the objects whose materials emit light.
#pragma once
#include "base/tvk_types.h"

// An instance of a unit sphere (radius 1 at the origin, uv-mapped) owned by the scene,
// with an item of its own that is in no group until the caller hangs it somewhere.
tvkObject* tvk_get_sphere(tvkScene* scene);
// Makes object the scene's only content until tvk_pop_scene; pushes nest.
void tvk_push_scene(tvkScene* scene, tvkObject* object);
void tvk_pop_scene(tvkScene* scene);
// Placed objects with an emitting material ("tvk_emissive", "tvk_mesh_light", or a
// "tvk_general" whose emission is not black, also under a bump or fade wrapper), neither
// hidden nor deleted: the lights a mesh makes. The array stays valid until the next call.
tvkObject** tvk_get_emissive_objects(tvkScene* scene, int* count);
// The object's first material (in slot order) that emits, or nullptr.
tvkMaterial* tvk_emitting_material(tvkScene* scene, const tvkObject* object);
