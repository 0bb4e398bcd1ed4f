// libFuzzer target: the ambient cache file reader ("tvkA"). The reader takes a path, so every
// input is written to one scratch file of this process first.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/tvk_fuzz_inputs.h"
#include "fuzz/tvk_fuzz_ambient.h"

namespace {

const std::string& scratch_path()
{
    static const std::string path = [] {
        const char* folder = getenv("TMPDIR");
        std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/fuzz-tvka-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            abort();
        close(fd);
        return pattern;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tvk_fuzz::Quiet_messages quiet;
    static tvkMessages* previous = tvk_register_messages_class(&quiet);
    (void)previous;
    FILE* file = fopen(scratch_path().c_str(), "wb");
    if (!file)
        return 0;
    const bool written = size == 0 || fwrite(data, size, 1, file) == 1;
    fclose(file);
    if (!written)
        return 0;
    tvk_fuzz::ambient_file(scratch_path().c_str());
    return 0;
}
