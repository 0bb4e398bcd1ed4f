// Pixel blocks as outputs receive them.
//
// tvkImage_block: origin x, y (counted from the top-left of the full image), width and
// height, then width × height pixels as floats, row by row from the top, a fixed number of
// floats per pixel (the options' floats per block pixel). A constant block carries one
// pixel for its whole rectangle. Every block the engine hands out has a 32-bit block number
// 24 bytes before the record (negative when the block has no number), so drivers can key
// per-block caches on it.
//
// tvkImage_frame: a whole image from samplers that render without tiles: a zero word, the
// width and the height, then width × height × channels floats, rows from the top.
#pragma once
#include <cstddef>
#include <cstdint>

struct tvkImage_block {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;

    float* pixels() { return reinterpret_cast<float*>(this + 1); }
    const float* pixels() const { return reinterpret_cast<const float*>(this + 1); }
    // The block number kept in front of the record.
    int32_t number() const;
};
static_assert(sizeof(tvkImage_block) == 16);

struct tvkImage_frame {
    int32_t zero;
    int32_t width;
    int32_t height;

    float* pixels() { return reinterpret_cast<float*>(this + 1); }
    const float* pixels() const { return reinterpret_cast<const float*>(this + 1); }
};
static_assert(sizeof(tvkImage_frame) == 12);

// A block with room for pixel_count × floats_per_pixel floats and its number in front,
// from the engine heap (contents of the pixels undefined). Release with
// tvk_image_block_free. Throws std::bad_alloc like every engine allocation.
tvkImage_block* tvk_image_block_alloc(int x, int y, int width, int height, size_t pixel_floats,
                                      int32_t number = -1);
void tvk_image_block_free(tvkImage_block* block);
