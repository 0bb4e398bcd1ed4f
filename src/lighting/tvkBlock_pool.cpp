#include "lighting/tvkBlock_pool.h"

void* tvkBlock_pool::alloc(uint32_t n)
{
    // A new pool has no block yet, so even a request of 0 bytes opens one.
    if (!blocks || remaining < n)
        open_block(n);
    char* result = next;
    next += n;
    remaining -= n;
    return result;
}

void tvkBlock_pool::release()
{
    free_blocks();
    delete this;
}
