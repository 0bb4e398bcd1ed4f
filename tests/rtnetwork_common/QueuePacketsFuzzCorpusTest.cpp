// Every packet body the queue packets' fuzz target starts from or once found is read in both
// body forms, and what was read writes and reads back alike (the body checks).
#include "fuzz/VFuzzQueuePackets.h"
#include "fuzz/VFuzzSupport.h"

#include <gtest/gtest.h>

namespace
{

TEST(QueuePackets, FuzzCorpusReplays)
{
    EXPECT_GE(
        VFuzz::replayCorpus(QStringLiteral(VISTREL_TEST_DATA "/fuzz/queue_packets"), VFuzz::readQueuePacket),
        4);
}

} // namespace
