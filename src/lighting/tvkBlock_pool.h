// Bump allocator for the many small records of the lighting caches and trees. Memory comes
// from the engine heap in large blocks and goes back only all at once (release). Not safe for
// concurrent use: each pool belongs to one structure that one thread builds.
#pragma once
#include "lighting/tvkPool_base.h"

class tvkBlock_pool : public tvkPool_base
{
  public:
    tvkBlock_pool(int32_t block_size, int32_t tag) : tvkPool_base(block_size, tag) {}

    // n bytes valid until release. The first allocation of a block is 32-byte aligned, every
    // later one starts right behind its predecessor (no padding, no per-allocation header).
    void* alloc(uint32_t n);
    // Frees every block and deletes the pool, which must have been created with new.
    void release();

  private:
    ~tvkBlock_pool() = default;
};
