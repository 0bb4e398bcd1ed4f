/*
 * Wraps the C heap so that a failed allocation throws instead of returning null. Blocks come from
 * malloc, realloc or posix_memalign and go back through free. Null comes back only from
 * tvk_realloc to size 0 and tvk_strdup of null.
 */
#include "tvk_memory.h"

#include "tvk_messages.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

[[noreturn]] void out_of_memory(const char* where, size_t size)
{
    tvk_critical("%s: out of memory (%zu bytes)\n", where, size);
    throw std::bad_alloc();
}

bool is_power_of_two(size_t value)
{
    // Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 12 & 11 is
    // 8. Zero itself is ruled out first.
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace

void* tvk_malloc(size_t size)
{
    // malloc(0) may legally return null; callers expect a usable, freeable pointer.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        out_of_memory("tvk_malloc", size);
    return block;
}

void* tvk_malloc2(size_t size, int tag)
{
    void* block = std::malloc(size ? size : 1);
    if (!block)
        out_of_memory("tvk_malloc2", size);
    return block;
}

void* tvk_realloc(void* p, size_t size)
{
    // C libraries differ on realloc to size 0, so it is settled here: the block is gone and null
    // is no failure.
    if (size == 0) {
        std::free(p);
        return nullptr;
    }
    void* block = std::realloc(p, size);
    if (!block)
        out_of_memory("tvk_realloc", size); // p stays valid, as with realloc
    return block;
}

void tvk_free(void* p)
{
    std::free(p);
}

void* tvk_malloc2_aligned(size_t size, size_t alignment, int tag)
{
    if (!is_power_of_two(alignment)) {
        tvk_critical("tvk_malloc2_aligned: alignment %zu is not a power of two\n", alignment);
        throw std::bad_alloc();
    }
    // posix_memalign wants at least pointer alignment; smaller requests are met by it.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size ? size : 1) != 0)
        out_of_memory("tvk_malloc2_aligned", size);
    return block;
}

void tvk_free_aligned(void* p)
{
    std::free(p);
}

char* tvk_strdup(const char* text)
{
    if (!text)
        return nullptr;
    // Counts the terminator, so memcpy brings it along.
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(tvk_malloc(length));
    std::memcpy(copy, text, length);
    return copy;
}
