// Bump allocator like tvkBlock_pool whose every allocation is 8-byte aligned; requests of at
// least a block's size get a dedicated block when the current one lacks room, so small requests
// keep filling the current block. Freed only all at once (release); not for concurrent use.
#pragma once
#include "lighting/tvkPool_base.h"

class tvkChunk_pool : public tvkPool_base
{
  public:
    tvkChunk_pool(int32_t block_size, int32_t tag) : tvkPool_base(block_size, tag) {}

    void* alloc(uint32_t n);
    // Frees every block, dedicated ones included, and deletes the pool (created with new).
    void release();

  private:
    ~tvkChunk_pool() = default;
};
