// State shared by the two bump allocators (tvkBlock_pool, tvkChunk_pool): the fields in the
// order the pools keep them and the opening and freeing of blocks.
//
// Every block is one engine-heap allocation that starts with three 8-byte header words: the
// pool's block_start when the block was opened (a dedicated block: its own data address), the
// next older block, and a dedicated-block marker (0, only written for dedicated blocks). The data
// area begins at the first 32-byte boundary after the header.
#pragma once
#include <cstdint>

class tvkPool_base
{
  public:
    int32_t block_size;   // usable bytes of a regular block
    int32_t tag;          // second argument of every tvk_malloc2 call
    char* next = nullptr; // next free byte of the current block
    char* block_start = nullptr;
    void* blocks = nullptr; // newest block first
    uint32_t remaining = 0; // bytes still free in the current block

    // The data area of a block that starts at `block`.
    static char* block_data(void* block);
    // The block that follows `block` in the list (the older one).
    static void* older_block(void* block);

  protected:
    tvkPool_base(int32_t block_size, int32_t tag) : block_size(block_size), tag(tag) {}
    ~tvkPool_base() = default;

    // Opens a regular block with room for n + block_size bytes and makes it current.
    void open_block(uint32_t n);
    // A block of its own for one large request; the current block stays current.
    char* open_dedicated_block(uint32_t n);
    void free_blocks();
};
