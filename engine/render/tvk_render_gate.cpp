#include "render/tvk_render_gate.h"

#include <chrono>
#include <deque>
#include <thread>

namespace
{

std::atomic<uint64_t>& next_gate_id()
{
    static std::atomic<uint64_t> id{1};
    return id;
}

} // namespace

// What a thread knows about one gate: its slot there and how deep it has entered.
struct tvkRender_gate::Local {
    uint64_t gate = 0;
    Slot* slot = nullptr;
    int depth = 0;
};

tvkRender_gate::tvkRender_gate() : m_id(next_gate_id().fetch_add(1)) {}
tvkRender_gate::~tvkRender_gate() = default;

namespace
{
// The thread's entry of the gate it used last: a thread mostly traces one scene. (Plain, so
// reading it needs no per-thread initialisation check on every tracing call.)
thread_local tvkRender_gate::Local* t_last = nullptr;
} // namespace

tvkRender_gate::Local& tvkRender_gate::local() const
{
    // Gates are told apart by id, never by address: a new gate may reuse a freed one's memory.
    if (Local* last = t_last; last && last->gate == m_id)
        return *last;
    return find_local();
}

tvkRender_gate::Local& tvkRender_gate::find_local() const
{
    thread_local std::deque<Local> locals;
    Local*& last = t_last;
    for (Local& l : locals)
        if (l.gate == m_id) {
            last = &l;
            return l;
        }
    Local fresh;
    fresh.gate = m_id;
    {
        std::lock_guard<std::mutex> guard(m_slots_lock);
        m_slots.push_back(std::make_unique<Slot>());
        fresh.slot = m_slots.back().get();
    }
    locals.push_back(fresh);
    last = &locals.back();
    return locals.back();
}

tvkRender_gate::Local* tvkRender_gate::enter()
{
    Local& l = local();
    if (l.depth++ > 0)
        return &l;
    l.slot->active.store(1, std::memory_order_seq_cst);
    if (!m_updating.load(std::memory_order_seq_cst))
        return &l;
    wait_for_update(l);
    return &l;
}

void tvkRender_gate::wait_for_update(Local& l)
{
    for (;;) {
        // An update is running or waiting: step back out and wait for it.
        l.slot->active.store(0, std::memory_order_seq_cst);
        {
            std::unique_lock<std::mutex> wait(m_wait_lock);
            m_updated.wait(wait, [this] { return !m_updating.load(); });
        }
        l.slot->active.store(1, std::memory_order_seq_cst);
        if (!m_updating.load(std::memory_order_seq_cst))
            return;
    }
}

void tvkRender_gate::leave(Local* held)
{
    // The hold stays valid: a thread's entries live as long as the thread.
    Local& l = held ? *held : local();
    if (l.depth <= 0)
        return;
    if (--l.depth == 0)
        l.slot->active.store(0, std::memory_order_release);
}

bool tvkRender_gate::entered_here() const
{
    return local().depth > 0;
}

void tvkRender_gate::lock_update()
{
    Local& own = local();
    m_update_lock.lock();
    m_updating.store(true, std::memory_order_seq_cst);
    std::vector<Slot*> slots;
    {
        std::lock_guard<std::mutex> guard(m_slots_lock);
        for (const auto& slot : m_slots)
            slots.push_back(slot.get());
    }
    // Slots registered after the copy belong to threads that will see m_updating and wait.
    // A pass may last long (a whole final render): after a while the wait stops spinning.
    for (Slot* slot : slots) {
        if (slot == own.slot && own.depth > 0)
            continue;
        for (int tries = 0; slot->active.load(std::memory_order_seq_cst); ++tries) {
            if (tries < 1000)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
}

void tvkRender_gate::unlock_update()
{
    m_updates.fetch_add(1);
    {
        std::lock_guard<std::mutex> guard(m_wait_lock);
        m_updating.store(false, std::memory_order_seq_cst);
    }
    m_updated.notify_all();
    m_update_lock.unlock();
}
