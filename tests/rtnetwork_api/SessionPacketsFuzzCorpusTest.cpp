// Every state packet and frame body the session packets' fuzz target starts from or once found
// is read, and each band is written into a frame as the session master does (the body checks).
#include "fuzz/VFuzzSessionPackets.h"
#include "fuzz/VFuzzSupport.h"

#include <gtest/gtest.h>

namespace
{

TEST(SessionPackets, FuzzCorpusReplays)
{
    EXPECT_GE(VFuzz::replayCorpus(QStringLiteral(VISTREL_TEST_DATA "/fuzz/session_packets"),
                                  VFuzz::readSessionPacket),
              5);
}

} // namespace
