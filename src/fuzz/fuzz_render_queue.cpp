// libFuzzer target: the local render queue's files ("q.xml", "q.ext", job scenes).
#include "fuzz/VFuzzRenderQueue.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VFuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VFuzz::readRenderQueue(data, size, VFuzz::scratchFolder());
    return 0;
}
