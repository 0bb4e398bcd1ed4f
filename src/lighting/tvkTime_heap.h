// Max-heap of time intervals keyed by how much their colour changes, for the motion-blur
// pixel sampler: the interval with the largest key is split next.
#pragma once

class tvkTime_heap
{
  public:
    struct Entry {
        float key;
        void* record;
    };

    // Room for capacity entries; throws std::bad_alloc when the engine heap is exhausted.
    explicit tvkTime_heap(int capacity);
    ~tvkTime_heap();
    tvkTime_heap(const tvkTime_heap&) = delete;
    tvkTime_heap& operator=(const tvkTime_heap&) = delete;

    // A push onto a full heap overwrites the last entry before it is sifted into place.
    void push(float key, void* record);
    // The record with the largest key (its key into *key), or nullptr when empty.
    void* pop(float* key);
    void clear() { m_count = 0; }
    int count() const { return m_count; }
    int capacity() const { return m_capacity; }

  private:
    int m_count = 0;
    int m_capacity = 0;
    Entry* m_entries = nullptr; // used from index 1
};
