#include "tvk_lock.h"

#include <mutex>

class tvkLock {
public:
    std::recursive_mutex mutex;
};

tvkLock* tvk_lock_alloc() { return new tvkLock; }

void tvk_lock(tvkLock* lock) { lock->mutex.lock(); }

void tvk_unlock(tvkLock* lock) { lock->mutex.unlock(); }

void tvk_lock_free(tvkLock* lock) { delete lock; }
