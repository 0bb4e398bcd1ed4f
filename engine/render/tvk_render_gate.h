// Keeps updates of a compiled scene apart from the threads that trace it. Tracing threads
// enter the gate for a pass (or, when they did not, for each tracing call); an update waits
// until every thread has left and holds new ones back until it is done. Entering is cheap (a
// store to the thread's own slot and a load), so the per-call form costs little.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class tvkRender_gate
{
  public:
    tvkRender_gate();
    ~tvkRender_gate();
    tvkRender_gate(const tvkRender_gate&) = delete;
    tvkRender_gate& operator=(const tvkRender_gate&) = delete;

    // What a thread holds of one gate (its slot and how deep it is inside).
    struct Local;
    // Tracing side; nests on one thread. enter returns the thread's hold, which leave may be
    // given back to skip finding it again (null: found anew).
    Local* enter();
    void leave(Local* held = nullptr);
    bool entered_here() const;

    // Update side: waits for the tracing threads to leave (not for the calling thread, when
    // it is inside itself) and keeps them out until unlock_update.
    void lock_update();
    void unlock_update();
    // Updates run so far (tests).
    uint64_t update_count() const { return m_updates.load(); }

  private:
    struct alignas(64) Slot {
        std::atomic<int> active{0};
    };
    Local& local() const;
    [[gnu::noinline]] Local& find_local() const; // the slow path of local()
    [[gnu::noinline]] void wait_for_update(Local& l);

    const uint64_t m_id;
    mutable std::mutex m_slots_lock;
    mutable std::vector<std::unique_ptr<Slot>> m_slots;
    std::mutex m_update_lock; // one update at a time
    std::atomic<bool> m_updating{false};
    std::mutex m_wait_lock;
    std::condition_variable m_updated;
    std::atomic<uint64_t> m_updates{0};
};

// A thread's stay in the gate for the lifetime of the object (a pass, a tile, a call).
class tvkRender_pass
{
  public:
    explicit tvkRender_pass(tvkRender_gate* gate) : m_gate(gate)
    {
        if (m_gate)
            m_held = m_gate->enter();
    }
    ~tvkRender_pass()
    {
        if (m_gate)
            m_gate->leave(m_held);
    }
    tvkRender_pass(const tvkRender_pass&) = delete;
    tvkRender_pass& operator=(const tvkRender_pass&) = delete;

  private:
    tvkRender_gate* m_gate;
    tvkRender_gate::Local* m_held = nullptr;
};

// An update's hold on the gate for the lifetime of the object.
class tvkRender_update_lock
{
  public:
    explicit tvkRender_update_lock(tvkRender_gate& gate) : m_gate(gate) { m_gate.lock_update(); }
    ~tvkRender_update_lock() { m_gate.unlock_update(); }
    tvkRender_update_lock(const tvkRender_update_lock&) = delete;
    tvkRender_update_lock& operator=(const tvkRender_update_lock&) = delete;

  private:
    tvkRender_gate& m_gate;
};
