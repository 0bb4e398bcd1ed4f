/*
 * Guards a deque of pointers with one mutex, taken for the length of each call; the items are not
 * owned or freed.
 */
#include "tvk_queue.h"

#include <deque>
#include <mutex>

struct tvkQueue::State {
    mutable std::mutex mutex;
    std::deque<void*> items;
};

tvkQueue::tvkQueue() : state_(std::make_unique<State>()) {}

tvkQueue::~tvkQueue() = default;

void tvkQueue::put(void* item)
{
    if (!item)
        return;
    std::lock_guard lock(state_->mutex);
    state_->items.push_back(item);
}

void* tvkQueue::get()
{
    std::lock_guard lock(state_->mutex);
    if (state_->items.empty())
        return nullptr;
    void* item = state_->items.front();
    state_->items.pop_front();
    return item;
}

// Other threads can outdate the answer at once; consumers should test get() for null.
bool tvkQueue::is_empty() const
{
    std::lock_guard lock(state_->mutex);
    return state_->items.empty();
}
