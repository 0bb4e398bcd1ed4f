// One tile of an image rendered in tiles, and the element a worker hands back for it.
//
// The engine hands out tiles (tvk_image_tiles_get); a worker renders one and hands back an
// element: a copy of the tile's header with state tvkTILE_DONE followed by
// width × height × channels floats, rows from the top (tvk_image_tile_element builds one).
// x, y, width, height form a tvkImage_block, so an element goes to the outputs as it is,
// with its tile number 24 bytes in front.
#pragma once
#include <cstddef>
#include <cstdint>

#include "output/tvk_image_block.h"

class tvkTile_manager;

enum tvkTile_state : int32_t {
    tvkTILE_DONE = 0,        // handed out: render it; handed back: pixels follow
    tvkTILE_PREVIEW = 1,     // wants one preview value in `preview`; the worker sets 2
    tvkTILE_PREVIEW_DONE = 2 // has its preview value; the next hand-out renders it
};

struct tvkImage_tile {
    tvkTile_manager* owner; // the manager that handed the tile out
    int32_t number;         // identifier, unique within one image
    int32_t state;          // tvkTile_state
    int32_t thread;         // worker that took it (set by the worker)
    int32_t channels;       // floats per pixel of an element
    float* preview;         // the tile's own room for one pixel (channels floats)
    int32_t x;              // top-left, counted from the top-left of the image
    int32_t y;
    int32_t width;
    int32_t height;

    tvkImage_block* block() { return reinterpret_cast<tvkImage_block*>(&x); }
    float* pixels() { return reinterpret_cast<float*>(this + 1); }
    const float* pixels() const { return reinterpret_cast<const float*>(this + 1); }
};
static_assert(sizeof(tvkImage_tile) == 48, "pixels follow the header directly");

// Bytes of an element for the tile (header and pixels).
size_t tvk_image_tile_element_size(const tvkImage_tile* tile);
// An element for the tile from tvk_malloc2(size, 4): the header copied, state tvkTILE_DONE,
// pixels undefined. The engine frees it once it was handed back.
tvkImage_tile* tvk_image_tile_element(const tvkImage_tile* tile);
