// libFuzzer target: the photometric (IES) profile reader.
#include "fuzz/tvk_fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tvk_fuzz::ies_input(data, size);
    return 0;
}
