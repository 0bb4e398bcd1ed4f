#include <gtest/gtest.h>

#include <cstdint>

#include "lighting/tvkBlock_pool.h"
#include "lighting/tvkChunk_pool.h"

namespace
{

int block_list_length(const tvkPool_base& pool)
{
    int length = 0;
    for (void* block = pool.blocks; block; block = tvkPool_base::older_block(block))
        ++length;
    return length;
}

uintptr_t address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

TEST(BlockPool, FirstRequestOpensAlignedBlockEvenForZeroBytes)
{
    auto* pool = new tvkBlock_pool(64, 1);
    void* first = pool->alloc(0);
    EXPECT_EQ(block_list_length(*pool), 1);
    EXPECT_EQ(address(first) % 32, 0u);
    EXPECT_EQ(pool->remaining, 64u);
    pool->release();
}

TEST(BlockPool, ExactFitStaysInBlockAndNextByteOpensAnother)
{
    auto* pool = new tvkBlock_pool(64, 1);
    char* a = static_cast<char*>(pool->alloc(10));
    char* b = static_cast<char*>(pool->alloc(3));
    EXPECT_EQ(b, a + 10) << "allocations follow each other without padding";
    char* rest = static_cast<char*>(pool->alloc(pool->remaining));
    EXPECT_EQ(rest, b + 3);
    EXPECT_EQ(pool->remaining, 0u);
    EXPECT_EQ(block_list_length(*pool), 1);

    void* next = pool->alloc(1);
    EXPECT_EQ(block_list_length(*pool), 2);
    EXPECT_EQ(address(next) % 32, 0u);
    pool->release();
}

TEST(BlockPool, RequestLargerThanBlockSizeGetsRoomForIt)
{
    auto* pool = new tvkBlock_pool(16, 1);
    char* big = static_cast<char*>(pool->alloc(1000));
    big[999] = 1; // the whole request is usable
    EXPECT_EQ(pool->remaining, 16u);
    pool->release();
}

TEST(ChunkPool, EveryAllocationIsEightByteAligned)
{
    auto* pool = new tvkChunk_pool(256, 16);
    for (uint32_t n : {1u, 3u, 8u, 13u, 0u, 7u, 40u})
        EXPECT_EQ(address(pool->alloc(n)) % 8, 0u) << n;
    pool->release();
}

TEST(ChunkPool, NeedsEightBytesOfSlackBeyondTheRequest)
{
    auto* pool = new tvkChunk_pool(64, 16);
    pool->alloc(50); // a block of 50 + 64 bytes: 64 left
    ASSERT_EQ(pool->remaining, 64u);
    pool->alloc(60); // 60 + 8 > 64: a new block although 60 bytes would fit
    EXPECT_EQ(block_list_length(*pool), 2);
    pool->release();
}

// A current block never has room for a request of a block's size (it is opened with the block
// size beyond its first request, plus alignment slack), so such requests always get a block of
// their own and the current block goes on; smaller ones fill the current block while they fit.
TEST(ChunkPool, LargeRequestsGetADedicatedBlockAndSmallOnesFillTheCurrentOne)
{
    auto* pool = new tvkChunk_pool(64, 16);
    char* first = static_cast<char*>(pool->alloc(40));
    ASSERT_EQ(block_list_length(*pool), 1);
    ASSERT_EQ(pool->remaining, 64u) << "the block holds the first request plus a block size";

    char* dedicated = static_cast<char*>(pool->alloc(64));
    EXPECT_EQ(block_list_length(*pool), 2);
    EXPECT_EQ(pool->remaining, 64u) << "the current block is untouched";
    EXPECT_EQ(address(dedicated) % 32, 0u);

    char* fits = static_cast<char*>(pool->alloc(48)); // 48 + 8 slack <= 64
    EXPECT_EQ(fits, first + 40) << "continues right after the first request";
    EXPECT_EQ(block_list_length(*pool), 2);
    EXPECT_EQ(pool->remaining, 16u);

    char* next = static_cast<char*>(pool->alloc(16)); // 16 + 8 > 16: a new regular block
    EXPECT_EQ(block_list_length(*pool), 3);
    EXPECT_NE(next, fits + 48);
    EXPECT_EQ(pool->remaining, 64u);
    pool->release();
}

} // namespace
