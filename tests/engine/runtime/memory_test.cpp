/*
 * Checks what callers of the engine's allocation functions may rely on. A request that cannot be
 * met is reported as a critical message and then thrown as std::bad_alloc, so callers get no null
 * for it. Blocks from tvk_malloc, tvk_malloc2, tvk_realloc and tvk_strdup go back through
 * tvk_free, while aligned blocks go back through tvk_free_aligned.
 */
#include "capture_sink.h"
#include "runtime/tvk_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

// The out-of-memory test asks for an impossible block; under a sanitizer that must come
// back as null (as in a normal build) rather than abort the process.
extern "C" const char* __asan_default_options();
// The AddressSanitizer runtime finds this function by its exact name and C linkage, so renaming it
// would silently drop the option.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
extern "C" const char* __tsan_default_options();
extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace
{

// Half the range is more than any allocator can supply, yet adding an alignment or a small header
// to it does not wrap round to a small size that would succeed.
constexpr size_t impossible_size = std::numeric_limits<size_t>::max() / 2;

TEST(Memory, FailedAllocationReportsCriticalAndThrows)
{
    CaptureSink sink;
    EXPECT_THROW(tvk_malloc(impossible_size), std::bad_alloc);
    EXPECT_THROW(tvk_malloc2(impossible_size, 16), std::bad_alloc);
    EXPECT_THROW(tvk_malloc2_aligned(impossible_size, 64, 128), std::bad_alloc);

    void* kept = tvk_malloc(8);
    std::memcpy(kept, "1234567", 8);
    // The throw leaves the old pointer valid and still owned by the caller, so it has to be freed
    // below.
    EXPECT_THROW(tvk_realloc(kept, impossible_size), std::bad_alloc);
    EXPECT_STREQ(static_cast<char*>(kept), "1234567") << "a failed realloc keeps the block";
    tvk_free(kept);

    const std::string critical = sink.texts("critical");
    // The colon matters: "tvk_malloc:" does not match inside a message that starts with
    // "tvk_malloc2:".
    EXPECT_NE(critical.find("tvk_malloc:"), std::string::npos) << critical;
    EXPECT_NE(critical.find("tvk_malloc2:"), std::string::npos) << critical;
    EXPECT_NE(critical.find("tvk_malloc2_aligned:"), std::string::npos) << critical;
    EXPECT_NE(critical.find("tvk_realloc:"), std::string::npos) << critical;
}

TEST(Memory, ZeroSizedBlocksAreUsableAndFreeable)
{
    void* a = tvk_malloc(0);
    void* b = tvk_malloc2(0, 1);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    tvk_free(a);
    tvk_free(b);
    tvk_free(nullptr);
}

TEST(Memory, ReallocKeepsContentsAndAcceptsEveryEngineBlock)
{
    char* text = static_cast<char*>(tvk_malloc2(6, 4));
    std::memcpy(text, "hello", 6);
    // Growing from 6 bytes to 1 MiB may move the block, so the old pointer must be replaced by the
    // result.
    text = static_cast<char*>(tvk_realloc(text, 1 << 20));
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(tvk_realloc(text, 0), nullptr); // frees, as C's realloc

    char* grown = static_cast<char*>(tvk_realloc(nullptr, 4)); // acts as malloc
    ASSERT_NE(grown, nullptr);
    tvk_free(grown);
}

TEST(Memory, AlignedBlocksHonourTheRequestedAlignment)
{
    // The values 1 and 4 are smaller than a pointer, which posix_memalign() would refuse as an
    // alignment; they have to work here too.
    for (size_t alignment : {size_t(1), size_t(4), size_t(16), size_t(64), size_t(128), size_t(4096)}) {
        void* block = tvk_malloc2_aligned(100, alignment, 128);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u) << alignment;
        std::memset(block, 0xab, 100);
        tvk_free_aligned(block);
    }
}

TEST(Memory, AlignmentThatIsNotAPowerOfTwoIsRefused)
{
    CaptureSink sink;
    // 24 is the plain case. 0 needs its own check, because the common test n & (n - 1) == 0 lets
    // it through.
    EXPECT_THROW(tvk_malloc2_aligned(64, 24, 0), std::bad_alloc);
    EXPECT_THROW(tvk_malloc2_aligned(64, 0, 0), std::bad_alloc);
    EXPECT_NE(sink.texts("critical").find("alignment"), std::string::npos);
}

TEST(Memory, StrdupCopiesAndKeepsNull)
{
    EXPECT_EQ(tvk_strdup(nullptr), nullptr);
    const char original[] = "Material \"glass\"";
    char* copy = tvk_strdup(original);
    // The copy has an address of its own and belongs to the caller, who frees it.
    EXPECT_NE(copy, original);
    EXPECT_STREQ(copy, original);
    tvk_free(copy);
}

} // namespace
