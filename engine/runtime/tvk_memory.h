// Engine heap. tvk_free accepts memory from tvk_malloc, tvk_malloc2, tvk_realloc and every
// engine result documented as "heap". Allocation failure reports a critical message and
// throws std::bad_alloc.
#pragma once
#include <cstddef>

void* tvk_malloc(size_t size);
void* tvk_malloc2(size_t size, int tag);
void* tvk_realloc(void* p, size_t size);
void tvk_free(void* p);

// Aligned blocks; released only with tvk_free_aligned.
void* tvk_malloc2_aligned(size_t size, size_t alignment, int tag);
void tvk_free_aligned(void* p);

// Heap copy of a C string (nullptr stays nullptr); free with tvk_free.
char* tvk_strdup(const char* text);
