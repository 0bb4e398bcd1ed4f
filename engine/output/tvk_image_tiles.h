// A scene's image in tiles: render threads take tiles and hand back their pixels; one
// thread collects them into the scene's outputs.
//
//   tvk_image_tiles_init(scene, preview, reserved, &w, &h)  — w, h in: the size wanted
//       (0 = the options' size); out: the size used. Tiles are the options' "block size"
//       (info code 514) square and cover the options' region when one is set. With
//       preview, every tile is first handed out for one preview value (shown as a
//       constant block), then again for its pixels.
//   tvk_image_tiles_get(scene)   — the next tile, or nullptr (none left, or a stop).
//   tvk_image_tiles_put(tile)    — the tile back, or an element with its pixels
//       (tvk_image_tile_element). true: accepted, an element becomes the engine's.
//       false: refused (its manager has ended, a duplicate, not outstanding): an element
//       stays the caller's, who frees it; a tile is never the caller's to free.
//   tvk_image_tiles_collect(scene) — on the calling thread: delivers finished tiles to
//       the outputs until every tile is back or a stop is requested. It asks the outputs
//       whether to stop: an abort requests a stop, "save and stop" also a save.
//   tvk_image_tiles_exit(scene)  — frees the tiles (after the workers were joined).
#pragma once

class tvkScene;
struct tvkImage_tile;

bool tvk_image_tiles_init(tvkScene* scene, bool preview, bool reserved, int* width, int* height);
tvkImage_tile* tvk_image_tiles_get(tvkScene* scene);
bool tvk_image_tiles_put(tvkImage_tile* tile);
bool tvk_image_tiles_put(tvkScene* scene, tvkImage_tile* tile);
// true when every tile came back; false when stopped.
bool tvk_image_tiles_collect(tvkScene* scene);
void tvk_image_tiles_exit(tvkScene* scene);
