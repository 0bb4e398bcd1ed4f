// libFuzzer target: material packages ".vmp".
#include "fuzz/VFuzzMaterialPackage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VFuzz::silenceQtMessages();
    return 0;
}

// The scratch folder is made on the first input and is the same one for all later inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VFuzz::importMaterialPackage(data, size, VFuzz::scratchFolder());
    return 0;
}
