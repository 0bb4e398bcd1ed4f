// Engine locks: re-entrant for the thread that holds them (lock n times, unlock n times).
// A tvkLock is Lockable, so hold it through std::lock_guard / std::unique_lock: a guard
// releases it even when the code under it throws.
#pragma once
#include <mutex>

class tvkLock
{
  public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

  private:
    std::recursive_mutex m_mutex;
};

tvkLock* tvk_lock_alloc();
void tvk_lock(tvkLock* lock);
void tvk_unlock(tvkLock* lock);
void tvk_lock_free(tvkLock* lock); // null is accepted
