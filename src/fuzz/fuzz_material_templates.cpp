// libFuzzer target: material template rule files ".vmt" and packages ".vmtp".
#include "fuzz/VFuzzMaterialTemplates.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VFuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VFuzz::readMaterialTemplateFiles(data, size, VFuzz::scratchFolder());
    return 0;
}
