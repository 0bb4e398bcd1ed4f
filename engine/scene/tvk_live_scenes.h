// The scenes of the live engines, in the order their engines were made. Only the scene-less
// status calls look at it; the engine object adds its scene when made and removes it before
// the scene goes.
#pragma once

class tvkScene;

void tvk_live_scene_add(tvkScene* scene);
void tvk_live_scene_remove(const tvkScene* scene);
// The scene of the oldest live engine (scene-less status calls fall back to it).
tvkScene* tvk_engine_first_scene();
// Whether scene belongs to a live engine.
bool tvk_engine_scene_alive(const tvkScene* scene);
