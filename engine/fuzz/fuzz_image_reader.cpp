// libFuzzer target: the image readers, by content. The ".tga" name lets inputs without a
// signature reach the TGA reader too.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "runtime/tvk_messages.h"

namespace {

class Quiet_sink : public tvkMessages {
public:
    void print(const char*) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Quiet_sink quiet;
    static tvkMessages* previous = tvk_register_messages_class(&quiet);
    (void)previous;
    std::unique_ptr<tvkImage> image = tvk_image_read_memory(data, size, "fuzz.tga");
    if (image) {
        // Touch every byte the reader claims to have produced.
        const uint8_t* pixels = static_cast<const uint8_t*>(image->pixels());
        volatile uint8_t sum = 0;
        const size_t bytes = size_t(image->width) * size_t(image->height) * image->pixel_size();
        for (size_t i = 0; i < bytes; ++i)
            sum = uint8_t(sum + pixels[i]);
    }
    return 0;
}
