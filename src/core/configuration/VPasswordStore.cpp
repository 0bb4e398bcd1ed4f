/*
 * Holds the installed store in an atomic pointer, so it can be replaced while other threads ask,
 * and builds the keychain fallback on first need.
 */
#include "VPasswordStore.h"

#include "VKeychainPasswordStore.h"

#include <atomic>

namespace
{

std::atomic<VPasswordStore*> installedStore{nullptr};

} // namespace

VPasswordStore::~VPasswordStore() = default;

VPasswordStore& VPasswordStore::current()
{
    if (VPasswordStore* store = installedStore.load())
        return *store;
    static VKeychainPasswordStore keychain;
    return keychain;
}

void VPasswordStore::install(VPasswordStore* store)
{
    installedStore.store(store);
}
