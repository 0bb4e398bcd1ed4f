// Images of a scene: loaded through the engine's search path and cached per scene by the
// name they were asked for. Registered images (tvk_image_db_add) are found before files.
// Every successful load holds one reference, released with tvk_image_free.
#pragma once
#include <cstdint>

#include "base/tvk_types.h"

// The most pixels one picture of a scene may have (16384 x 16384): a larger texture, environment
// or backplate would take more memory and time than a render can give it.
constexpr int64_t tvkMAX_PICTURE_PIXELS = int64_t(1) << 28;

// The image called path: a registered or cached image of that name, else the file, found
// through the search path when through_search_path is set, else as given. nullptr with a
// warning when there is no such image, it cannot be read or it is too large (more than
// tvkMAX_PICTURE_PIXELS pixels: a file is refused from its header, before it is decoded).
tvkImage* tvk_image_load(tvkScene* scene, const char* path, bool through_search_path = true);
// The cached or registered image of that name without taking a reference; nullptr if none.
tvkImage* tvk_image_find(tvkScene* scene, const char* name);
// Releases one reference. drop: the name is forgotten, so the next load reads the file again.
void tvk_image_free(tvkScene* scene, tvkImage* image, bool drop);
// hold_released: images whose last reference goes stay cached (false: they go at once);
// free_now: every cached image nobody holds goes now (locked names stay).
void tvk_image_free_mode(tvkScene* scene, bool hold_released, bool free_now);
// A locked name keeps its image across tvk_clear_scene.
void tvk_image_lock(tvkScene* scene, const char* name);
void tvk_image_unlock(tvkScene* scene, const char* name);
// Registers image under name (the scene takes ownership; an earlier image of that name goes
// when nobody holds it).
void tvk_image_db_add(tvkScene* scene, const char* name, tvkImage* image);
