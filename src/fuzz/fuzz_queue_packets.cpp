// libFuzzer target: the bodies of the queue link's packets (XMLPacket, PacketVariant).
#include "fuzz/VFuzzQueuePackets.h"
#include "fuzz/VFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VFuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VFuzz::readQueuePacket(data, size);
    return 0;
}
