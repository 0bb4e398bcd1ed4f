/*
 * Implements an array-backed binary max-heap: push sifts a new entry up from the end, and pop
 * takes the root and sifts the last entry down into the gap.
 */
#include "lighting/tvkTime_heap.h"

#include <algorithm>
#include <utility>

#include "runtime/tvk_memory.h"

tvkTime_heap::tvkTime_heap(int capacity) : m_capacity(std::max(capacity, 1))
{
    // One slot more than the capacity, because slot 0 stays unused so that the children of i sit
    // at 2i and 2i + 1.
    m_entries = static_cast<Entry*>(tvk_malloc(sizeof(Entry) * size_t(m_capacity + 1)));
}

tvkTime_heap::~tvkTime_heap()
{
    tvk_free(m_entries);
}

void tvkTime_heap::push(float key, void* record)
{
    if (m_count < m_capacity)
        ++m_count;
    int i = m_count;
    // NaN keys compare false and so stay where they land.
    while (i > 1 && m_entries[i / 2].key < key) {
        m_entries[i] = m_entries[i / 2];
        i /= 2;
    }
    m_entries[i] = {key, record};
}

void* tvkTime_heap::pop(float* key)
{
    if (m_count == 0)
        return nullptr;
    const Entry top = m_entries[1];
    const Entry last = m_entries[m_count];
    --m_count;
    int i = 1;
    for (;;) {
        int child = 2 * i;
        if (child > m_count)
            break;
        if (child + 1 <= m_count && m_entries[child + 1].key > m_entries[child].key)
            ++child;
        if (!(m_entries[child].key > last.key))
            break;
        m_entries[i] = m_entries[child];
        i = child;
    }
    // At zero the popped root was also the last entry, so nothing goes back.
    if (m_count > 0)
        m_entries[i] = last;
    if (key)
        *key = top.key;
    return top.record;
}
