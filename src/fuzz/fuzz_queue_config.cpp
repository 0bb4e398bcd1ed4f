// libFuzzer target: the queue program's configuration file.
#include "fuzz/VFuzzQueueConfig.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VFuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VFuzz::readQueueConfig(data, size, VFuzz::scratchFolder());
    return 0;
}
