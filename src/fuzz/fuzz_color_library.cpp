// libFuzzer target: colour library group files ".vcl" and colour packages ".vcp".
#include "fuzz/VFuzzColorLibrary.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VFuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VFuzz::readColorFiles(data, size, VFuzz::scratchFolder());
    return 0;
}
