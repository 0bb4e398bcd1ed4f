// libFuzzer target: the image readers, by content.
#include "fuzz/tvk_fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tvk_fuzz::Quiet_messages quiet;
    static tvkMessages* previous = tvk_register_messages_class(&quiet);
    (void)previous;
    tvk_fuzz::image_input(data, size);
    return 0;
}
