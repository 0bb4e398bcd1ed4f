// The image cache: sharing by name, references, dropping, registering, locking.
#include "image/tvk_image.h"
#include "image/tvk_image_cache.h"
#include "capture_sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{

// A cache whose "files" are made up: every read makes a new 1 × 1 image whose red byte
// counts the reads, so a re-read is visible.
struct Counting_cache {
    // Atomic because several threads may make the cache read at once. It stands before the cache
    // because the read callback writes to it, so it must live at least as long as the cache does.
    std::atomic<int> reads{0};
    tvkImage_cache cache{
        [](const std::string& name) { return name == "missing" ? std::string() : "/virtual/" + name; },
        [this](const std::string&) {
            auto image = std::make_unique<tvkImage>(1, 1, 3, tvkPIXEL_BYTE);
            // The count is raised before it is stored, so the first read fills all three bytes
            // with 1 and the second with 2.
            std::memset(image->data, ++reads, 3);
            return image;
        }};
};

int red(const tvkImage* image)
{
    return static_cast<const uint8_t*>(image->data)[0];
}

} // namespace

TEST(ImageCache, LoadSharesByNameAndCountsReferences)
{
    Counting_cache c;
    tvkImage* a = c.cache.load("wood.png");
    tvkImage* b = c.cache.load("wood.png");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(c.reads, 1);
    EXPECT_EQ(c.cache.references(a), 2);
    EXPECT_EQ(c.cache.find("wood.png"), a);
    EXPECT_EQ(c.cache.references(a), 2); // find takes no reference

    c.cache.free(a, false);
    c.cache.free(b, false);
    EXPECT_EQ(c.cache.references(a), 0);
    EXPECT_EQ(c.cache.load("wood.png"), a); // released images stay cached
    EXPECT_EQ(c.reads, 1);
}

TEST(ImageCache, DropMakesTheNextLoadReadAgainWhileHoldersKeepTheirImage)
{
    Counting_cache c;
    tvkImage* first = c.cache.load("env.hdr");
    tvkImage* holder = c.cache.load("env.hdr");
    // Drops the name at once although holder still has its reference, so the next load has to read
    // again.
    c.cache.free(first, true);
    EXPECT_FALSE(c.cache.contains("env.hdr"));
    EXPECT_EQ(red(holder), 1); // still alive for the other holder

    tvkImage* fresh = c.cache.load("env.hdr");
    EXPECT_EQ(c.reads, 2);
    EXPECT_EQ(red(fresh), 2);
    c.cache.free(holder, false); // last reference of the dropped image: deleted now
    // Only the address of the deleted image is passed here. Fresh was made while that image was
    // alive, so the addresses differ and 0 cannot be mistaken for a count of fresh.
    EXPECT_EQ(c.cache.references(holder), 0);
    EXPECT_EQ(c.cache.find("env.hdr"), fresh);
}

TEST(ImageCache, RegisteredImagesAreFoundAndReplaced)
{
    Counting_cache c;
    auto made = std::make_unique<tvkImage>(2, 2, 3, tvkPIXEL_FLOAT);
    // Taken before the move, which leaves made empty.
    tvkImage* registered = made.get();
    c.cache.add("hdri_internal1.hdr", std::move(made));
    EXPECT_EQ(c.cache.find("hdri_internal1.hdr"), registered);
    // This load also takes the reference that keeps the image alive when its name goes to another
    // one below.
    EXPECT_EQ(c.cache.load("hdri_internal1.hdr"), registered); // names win over files
    EXPECT_EQ(c.reads, 0);

    c.cache.add("hdri_internal1.hdr", std::make_unique<tvkImage>(1, 1, 3, tvkPIXEL_FLOAT));
    EXPECT_NE(c.cache.find("hdri_internal1.hdr"), registered);
    EXPECT_EQ(registered->width, 2); // the replaced image is still held by the earlier load
    c.cache.free(registered, false);
}

TEST(ImageCache, ClearKeepsLockedNamesOnly)
{
    Counting_cache c;
    tvkImage* kept = c.cache.load("kept.png");
    c.cache.load("other.png");
    c.cache.lock("kept.png");
    // A lock goes by name, so it can come before the image and still cover the load further down.
    c.cache.lock("not-loaded-yet.png");
    c.cache.clear();
    EXPECT_EQ(c.cache.find("kept.png"), kept);
    EXPECT_FALSE(c.cache.contains("other.png"));
    c.cache.load("not-loaded-yet.png");
    c.cache.clear();
    EXPECT_TRUE(c.cache.contains("not-loaded-yet.png"));

    // The reference from the first load is still out, yet without the lock clear drops the name.
    c.cache.unlock("kept.png");
    c.cache.clear();
    EXPECT_FALSE(c.cache.contains("kept.png"));
}

TEST(ImageCache, FreeUnreferencedDropsOnlyUnheldUnlockedImages)
{
    Counting_cache c;
    // The reference from this load is never given back, and that keeps the image through the call
    // below.
    c.cache.load("held.png");
    tvkImage* released = c.cache.load("released.png");
    c.cache.free(released, false);
    c.cache.free_unreferenced();
    EXPECT_TRUE(c.cache.contains("held.png"));
    EXPECT_FALSE(c.cache.contains("released.png"));
}

TEST(ImageCache, MissingNamesAndForeignImages)
{
    Counting_cache c;
    CaptureSink sink;
    EXPECT_EQ(c.cache.load("missing"), nullptr);
    EXPECT_NE(sink.texts("warning").find("\"missing\""), std::string::npos);
    EXPECT_EQ(c.cache.find("missing"), nullptr);

    tvkImage foreign(1, 1, 3, tvkPIXEL_BYTE);
    c.cache.free(&foreign, true); // not the cache's: ignored, not deleted
    c.cache.free(nullptr, false);
    EXPECT_EQ(foreign.width, 1);
}

TEST(ImageCache, UnreadableFileIsNotCached)
{
    // The path is not empty here, so the failure comes from reading the file and not from
    // resolving the name.
    tvkImage_cache cache([](const std::string& name) { return "/nonexistent-folder-for-tvk-tests/" + name; });
    CaptureSink sink;
    EXPECT_EQ(cache.load("gone.png"), nullptr);
    EXPECT_FALSE(cache.contains("gone.png"));
}

TEST(ImageCache, ConcurrentLoadsOfOneNameShareOneImage)
{
    Counting_cache c;
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed.
    std::vector<tvkImage*> seen(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                tvkImage* image = c.cache.load("shared.png");
                seen[size_t(t)] = image;
                // Odd rounds give their reference back and even ones keep it, so 200 rounds leave
                // 100 references per thread, 800 in all.
                if (i % 2)
                    c.cache.free(image, false);
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (tvkImage* image : seen)
        EXPECT_EQ(image, seen[0]);
    EXPECT_EQ(c.cache.references(seen[0]), 8 * 100);
}
