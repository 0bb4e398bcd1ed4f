// libFuzzer target: the "tvkT" mesh file reader. The reader takes a path, so every input is
// written to one scratch file of this process first.
#include <cstddef>
#include <cstdint>

#include "fuzz/tvk_fuzz_inputs.h"
#include "fuzz/tvk_fuzz_tvkt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tvk_fuzz::read_through_scratch_file(data, size, "tvkt",
                                               [](const char* path) { tvk_fuzz::tvkt_file(path); });
}
