/*
 * Wraps tvkLock in plain functions; alloc pairs new with free's delete.
 */
#include "tvk_lock.h"

tvkLock* tvk_lock_alloc()
{
    return new tvkLock;
}

void tvk_lock(tvkLock* lock)
{
    lock->lock();
}

void tvk_unlock(tvkLock* lock)
{
    lock->unlock();
}

void tvk_lock_free(tvkLock* lock)
{
    delete lock;
}
