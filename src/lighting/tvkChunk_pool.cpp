/*
 * Serves 8-byte aligned requests by advancing a cursor through the current block, and opens
 * another block when the rest is too short.
 */
#include "lighting/tvkChunk_pool.h"

#include <cstddef>

void* tvkChunk_pool::alloc(uint32_t n)
{
    // The 8 bytes of slack guarantee that the alignment padding always fits.
    if (!blocks || size_t(remaining) < size_t(n) + 8) {
        if (block_size > 0 && n >= uint32_t(block_size))
            return open_dedicated_block(n);
        open_block(n);
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(next);
    char* aligned = reinterpret_cast<char*>((at + 7) & ~uintptr_t(7));
    // At most 7 bytes: a cursor ending in 5 gets 3.
    const uint32_t pad = static_cast<uint32_t>(aligned - next);
    next = aligned + n;
    remaining -= n + pad;
    return aligned;
}

void tvkChunk_pool::release()
{
    free_blocks();
    delete this;
}
