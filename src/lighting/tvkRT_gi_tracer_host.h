// What realtime GI needs from the render context that owns it: the two caches, the GI switch
// and quality of the realtime options, the scene lock, the context's state and the command
// queue through which the tracer hands its caches over. The render context implements it;
// tests implement it with a small fake.
#pragma once
#include <atomic>

#include "base/tvk_types.h"

class tvkRT_gi_cache;
class tvkRT_gi_tracer;

class tvkRT_gi_host
{
  public:
    virtual ~tvkRT_gi_host() = default;

    // Back: filled by the tracer. Front: looked up by the illumination wrappers on every
    // render thread without a lock, so the pointers are published with release/acquire.
    // Only tvkRT_gi_tracer::swap_caches exchanges them, on the thread that renders, between
    // frames. The host owns both caches.
    tvkRT_gi_cache* front() const { return m_front.load(std::memory_order_acquire); }
    tvkRT_gi_cache* back() const { return m_back.load(std::memory_order_acquire); }
    void set_front(tvkRT_gi_cache* cache) { m_front.store(cache, std::memory_order_release); }
    void set_back(tvkRT_gi_cache* cache) { m_back.store(cache, std::memory_order_release); }

    tvkRT_gi_tracer* tracer = nullptr;

    virtual bool gi_enabled() const = 0; // the realtime GI switch of the options
    virtual float gi_quality() const { return 1.f; }

    virtual void lock_scene() = 0; // re-entrant scene lock of the context
    virtual void unlock_scene() = 0;
    // The host is BasicLockable over its scene lock: hold it through std::lock_guard.
    void lock() { lock_scene(); }
    void unlock() { unlock_scene(); }
    virtual bool final_rendering() const { return false; }
    virtual bool saving_or_exporting() const { return false; }
    virtual bool paused() const { return false; }

    // Queues the cache exchange (command 81) to run between frames.
    virtual void queue_swap_caches() = 0;
    // Queues the sync marker (command 83): the processor sets *flag to 1 when it gets there.
    virtual void queue_sync(std::atomic<int32_t>* flag) = 0;

    // Before a final render with GI: trace a full pass with all threads and make it the front
    // cache, so the render looks up what was just traced. Nothing when GI is off.
    void prepare_gi_for_render(tvkScene* scene);

  private:
    std::atomic<tvkRT_gi_cache*> m_front{nullptr};
    std::atomic<tvkRT_gi_cache*> m_back{nullptr};
};
