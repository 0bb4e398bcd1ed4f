// Internal to the image layer: what a decoder or encoder throws, with a short reason;
// tvk_image_read and tvk_image_write turn it into one warning naming the file.
#pragma once
#include <stdexcept>

struct tvkImage_format_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};
