// libFuzzer target: the CAD link's packet stream into the engine's scene builder.
#include "fuzz/VFuzzLiveLink.h"
#include "fuzz/VFuzzSupport.h"
#include "fuzz/tvk_fuzz_inputs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static tvk_fuzz::Quiet_messages quiet;
    tvk_register_messages_class(&quiet);
    VFuzz::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VFuzz::streamLiveLink(data, size);
    return 0;
}
