/*
 * Chains heap blocks through their headers, newest first, so that free_blocks can walk the list
 * and release them. A regular block becomes the current one; a dedicated block only joins the
 * list.
 */
#include "lighting/tvkPool_base.h"

#include <cstddef>

#include "runtime/tvk_memory.h"

namespace
{
constexpr size_t header_bytes = 24;
// Header plus the worst-case padding up to a 32-byte boundary.
constexpr size_t block_overhead = 56;

void** header(void* block)
{
    return static_cast<void**>(block);
}
} // namespace

char* tvkPool_base::block_data(void* block)
{
    // A block at 0x1010 has its header end at 0x1028 and its data at 0x1040.
    const uintptr_t end = reinterpret_cast<uintptr_t>(block) + header_bytes;
    return reinterpret_cast<char*>((end + 31) & ~uintptr_t(31));
}

void* tvkPool_base::older_block(void* block)
{
    return header(block)[1];
}

void tvkPool_base::open_block(uint32_t n)
{
    const size_t usable = size_t(n) + size_t(block_size > 0 ? block_size : 0);
    void* block = tvk_malloc2(usable + block_overhead, tag);
    // Saves the previous block_start before it is overwritten below.
    header(block)[0] = block_start;
    header(block)[1] = blocks;
    blocks = block;
    remaining = static_cast<uint32_t>(usable);
    block_start = block_data(block);
    next = block_start;
}

char* tvkPool_base::open_dedicated_block(uint32_t n)
{
    void* block = tvk_malloc2(size_t(n) + block_overhead, tag);
    char* data = block_data(block);
    header(block)[0] = data;
    header(block)[1] = blocks;
    header(block)[2] = nullptr;
    blocks = block;
    return data;
}

void tvkPool_base::free_blocks()
{
    while (blocks) {
        // The link lives inside the block, so it is read before the block is freed.
        void* older = older_block(blocks);
        tvk_free(blocks);
        blocks = older;
    }
}
