/*
 * Allocates and frees pixel blocks whose record lies inside a larger heap allocation, so the
 * pointer callers hold is not the one the heap knows; tvk_image_block_free steps back to it.
 */
#include "output/tvk_image_block.h"

#include <cstring>
#include <new>

#include "runtime/tvk_memory.h"

namespace
{
// The number sits 24 bytes before the record; the bytes between are unused.
constexpr size_t k_front = 24;
} // namespace

int32_t tvkImage_block::number() const
{
    int32_t n;
    std::memcpy(&n, reinterpret_cast<const unsigned char*>(this) - k_front, sizeof n);
    return n;
}

tvkImage_block* tvk_image_block_alloc(int x, int y, int width, int height, size_t pixel_floats,
                                      int32_t number)
{
    const size_t pixels = pixel_floats * sizeof(float);
    // Dividing the limit keeps this test from wrapping; the product computed above may have
    // wrapped, but it is used only once the test passes.
    if (pixel_floats > (SIZE_MAX - k_front - sizeof(tvkImage_block)) / sizeof(float))
        throw std::bad_alloc();
    auto* base = static_cast<unsigned char*>(tvk_malloc(k_front + sizeof(tvkImage_block) + pixels));
    std::memset(base, 0, k_front);
    std::memcpy(base, &number, sizeof number);
    auto* block = reinterpret_cast<tvkImage_block*>(base + k_front);
    block->x = x;
    block->y = y;
    block->width = width;
    block->height = height;
    return block;
}

void tvk_image_block_free(tvkImage_block* block)
{
    if (block)
        tvk_free(reinterpret_cast<unsigned char*>(block) - k_front);
}
