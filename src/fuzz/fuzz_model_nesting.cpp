// libFuzzer target: the nesting check the importer programs make before a reader takes a model.
#include "fuzz/VFuzzModelNesting.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VFuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VFuzz::checkModelNesting(data, size, VFuzz::scratchFolder());
    return 0;
}
