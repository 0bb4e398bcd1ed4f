// libFuzzer target: the turntable settings record a scene carries.
#include "fuzz/VFuzzTurntableSettings.h"
#include "fuzz/VFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VFuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VFuzz::readTurntableSettings(data, size);
    return 0;
}
