// libFuzzer target: colour CSV files.
#include "fuzz/VFuzzColorCsv.h"
#include "fuzz/VFuzzSupport.h"

// Runs once, ahead of the first input, so the message handler is in place for every input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VFuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VFuzz::readColorCsv(data, size);
    return 0;
}
