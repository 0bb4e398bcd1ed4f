/*
 * Shares images between threads by name, with mutex_ guarding the tables and the resolver. An
 * image enters named_ through load or add; when its name is dropped or replaced, retire deletes it
 * or, if references remain, parks it in retired_ until free releases the last one. Its address
 * stays the same throughout, as only the owning pointer moves.
 */
#include "image/tvk_image_cache.h"

#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "runtime/tvk_messages.h"

#include <algorithm>

tvkImage_cache::tvkImage_cache(Resolver resolver, Reader reader)
    : resolver_(std::move(resolver)), reader_(std::move(reader))
{
    // reader_ is never changed after construction, so load calls it without the lock; it may run
    // on several threads at once.
    if (!reader_)
        reader_ = [](const std::string& path) { return tvk_image_read(path.c_str()); };
}

// Defined here because deleting the images needs the full tvkImage type, which the header only
// declares. Images still referenced go too.
tvkImage_cache::~tvkImage_cache() = default;

void tvkImage_cache::set_resolver(Resolver resolver)
{
    std::lock_guard<std::mutex> guard(mutex_);
    resolver_ = std::move(resolver);
}

tvkImage* tvkImage_cache::load(const std::string& name)
{
    Resolver resolver;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = named_.find(name);
        if (it != named_.end()) {
            ++it->second.references;
            return it->second.image.get();
        }
        // Copied under the lock, as set_resolver may replace it while this load is running.
        resolver = resolver_;
    }
    // Resolve and read without the lock: reading a large file must not stall other threads.
    const std::string path = resolver ? resolver(name) : name;
    if (path.empty()) {
        tvk_warning("Cannot find image \"%s\"\n", name.c_str());
        return nullptr;
    }
    std::unique_ptr<tvkImage> image = reader_(path);
    if (!image)
        return nullptr;

    std::lock_guard<std::mutex> guard(mutex_);
    // Looked up afresh, since the table may have changed during the read. Touching it only after a
    // successful read keeps failures out, so a later load tries again.
    Entry& entry = named_[name];
    if (!entry.image)
        entry.image = std::move(image); // else another thread loaded it first
    ++entry.references;
    return entry.image.get();
}

tvkImage* tvkImage_cache::find(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = named_.find(name);
    return it == named_.end() ? nullptr : it->second.image.get();
}

// Caller holds the mutex. Writes `name` only for an entry in named_, which is how free tells it
// from a retired one. The result must not be used after retire or an erase.
tvkImage_cache::Entry* tvkImage_cache::entry_of(const tvkImage* image, std::string* name)
{
    for (auto& [key, entry] : named_) {
        if (entry.image.get() == image) {
            if (name)
                *name = key;
            return &entry;
        }
    }
    for (Entry& entry : retired_)
        if (entry.image.get() == image)
            return &entry;
    return nullptr;
}

void tvkImage_cache::free(tvkImage* image, bool drop)
{
    if (!image)
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    std::string name;
    Entry* entry = entry_of(image, &name);
    if (!entry)
        return; // not ours: never delete what we do not own
    if (entry->references > 0)
        --entry->references;
    // Example: after two loads, a dropping free leaves 1 reference and retires the entry; the next
    // free reaches 0 and erases it below.
    if (drop && !name.empty()) {
        retire(named_.find(name));
        return;
    }
    if (entry->references == 0 && name.empty()) {
        retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                      [&](const Entry& e) { return e.image.get() == image; }),
                       retired_.end());
    }
}

// The count moves along with the image. Locks are not looked at here; `it` is invalid afterwards.
void tvkImage_cache::retire(std::map<std::string, Entry>::iterator it)
{
    if (it->second.references > 0)
        retired_.push_back(std::move(it->second));
    named_.erase(it);
}

void tvkImage_cache::add(const std::string& name, std::unique_ptr<tvkImage> image)
{
    if (!image)
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = named_.find(name);
    if (it != named_.end()) {
        if (it->second.image == image)
            return;
        retire(it);
    }
    // Starts with no references, so free_unreferenced drops it unless the name is locked or
    // someone loads it.
    named_[name].image = std::move(image);
}

// Locks names, not images, so the name need not be cached yet. Locks do not count: one unlock
// undoes several.
void tvkImage_cache::lock(const std::string& name)
{
    std::lock_guard<std::mutex> guard(mutex_);
    locked_.insert(name);
}

void tvkImage_cache::unlock(const std::string& name)
{
    std::lock_guard<std::mutex> guard(mutex_);
    locked_.erase(name);
}

void tvkImage_cache::clear()
{
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = named_.begin(); it != named_.end();) {
        // Stepped past before retire erases it; erasing from a map leaves other iterators valid.
        auto current = it++;
        if (!locked_.count(current->first))
            retire(current);
    }
}

void tvkImage_cache::free_unreferenced()
{
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = named_.begin(); it != named_.end();) {
        auto current = it++;
        if (current->second.references == 0 && !locked_.count(current->first))
            retire(current);
    }
}

int tvkImage_cache::references(const tvkImage* image) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    auto* self = const_cast<tvkImage_cache*>(this);
    // Also finds retired images, so their remaining holders still count although contains no
    // longer knows the name.
    const Entry* entry = self->entry_of(image, nullptr);
    return entry ? entry->references : 0;
}

bool tvkImage_cache::contains(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return named_.count(name) != 0;
}
