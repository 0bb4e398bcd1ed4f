// libFuzzer target: the realtime session's state and frame packets.
#include "fuzz/VFuzzSessionPackets.h"
#include "fuzz/VFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VFuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VFuzz::readSessionPacket(data, size);
    return 0;
}
