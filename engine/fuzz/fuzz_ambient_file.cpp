// libFuzzer target: the ambient cache file reader ("tvkA"). The reader takes a path, so every input is
// written to one scratch file of this process first.
#include <cstddef>
#include <cstdint>

#include "fuzz/tvk_fuzz_inputs.h"
#include "fuzz/tvk_fuzz_ambient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tvk_fuzz::read_through_scratch_file(data, size, "tvka",
                                               [](const char* path) { tvk_fuzz::ambient_file(path); });
}
