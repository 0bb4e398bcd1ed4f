// Engine locks: re-entrant for the thread that holds them (lock n times, unlock n times).
#pragma once

class tvkLock;

tvkLock* tvk_lock_alloc();
void tvk_lock(tvkLock* lock);
void tvk_unlock(tvkLock* lock);
void tvk_lock_free(tvkLock* lock); // null is accepted
