// Images by name, shared and reference counted. Independent of any scene: the file
// search is a resolver the owner installs.
//
// - load(name): the cached image of that name, else the resolver's file read and
//   cached. Each successful load holds one reference.
// - find(name): the cached or registered image, without taking a reference.
// - free(image, false) releases one reference; the image stays cached.
//   free(image, true) releases the reference and drops the name, so the next load
//   reads the file again. An image is deleted once it is dropped and unreferenced.
// - add(name, image) registers an image the cache then owns (replacing that name).
// - lock(name) keeps the name's image across clear(); unlock undoes it.
// - clear() drops every name that is not locked; free_unreferenced() drops the
//   unlocked names nobody holds.
// Every operation is thread-safe. Images are read outside the lock.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class tvkImage;

class tvkImage_cache
{
  public:
    // Maps a name to the file to read; empty = not found.
    using Resolver = std::function<std::string(const std::string& name)>;
    // Reads a file; nullptr when unreadable (the reader reports why).
    using Reader = std::function<std::unique_ptr<tvkImage>(const std::string& path)>;

    explicit tvkImage_cache(Resolver resolver = {}, Reader reader = {});
    ~tvkImage_cache();
    tvkImage_cache(const tvkImage_cache&) = delete;
    tvkImage_cache& operator=(const tvkImage_cache&) = delete;

    void set_resolver(Resolver resolver);

    tvkImage* load(const std::string& name);
    tvkImage* find(const std::string& name) const;
    void free(tvkImage* image, bool drop);
    void add(const std::string& name, std::unique_ptr<tvkImage> image);
    void lock(const std::string& name);
    void unlock(const std::string& name);
    void clear();
    void free_unreferenced();

    // Number of references held on the image (0 when unknown).
    int references(const tvkImage* image) const;
    bool contains(const std::string& name) const;

  private:
    struct Entry {
        std::unique_ptr<tvkImage> image;
        int references = 0;
    };

    // Moves a named entry out of the name table: deleted now when unreferenced, else
    // kept until its last reference is released. Caller holds the mutex.
    void retire(std::map<std::string, Entry>::iterator it);
    Entry* entry_of(const tvkImage* image, std::string* name);

    mutable std::mutex mutex_;
    Resolver resolver_;
    Reader reader_;
    std::map<std::string, Entry> named_;
    std::vector<Entry> retired_;
    std::set<std::string> locked_;
};
