// Writing the final render's float pixels to image files.
//
// Types and data:  "jpeg" rgb (alpha is never written; "rgba" is written as rgb)
//                  "png", "tiff8"  8-bit rgb / rgba
//                  "tiff"          32-bit float rgb / rgba
//                  "exr"           float rgb / rgba, "z" (channel "Z"), "n" ("N.X", "N.Y", "N.Z")
// 8-bit files take each colour value v as clamp(v × gain)^(1 / gamma); alpha stays linear.
//
// Every write goes to a temporary file in the destination folder that is renamed over
// the destination only when the whole file was written. On failure nothing is left
// under the final name and an existing file there is kept. The path is used literally.
#pragma once
#include <string>

class tvkImage;

// Interleaved floats, bottom row first. "rgb" reads channels 0–2, "rgba" 0–3 (a missing
// alpha is written as 1), "z" channel 0, "n" channels 0–2.
struct tvkFloat_pixels {
    const float* data = nullptr;
    int width = 0;
    int height = 0;
    int channels = 0; // floats per pixel, 1 or more
};

struct tvkImage_write_options {
    float gain = 1.0f;
    float gamma = 1.0f;
    int jpeg_quality = 95;
};

// True when the file was written. A failure is reported with tvk_warning naming the
// file and the reason.
bool tvk_image_write(const char* path, const char* type, const char* data, const tvkFloat_pixels& pixels,
                     const tvkImage_write_options& options = {});

// Whether tvk_image_write could write an image of this size, type and data to path, asked
// before the pixels exist (a long render is not started for an image that cannot be
// written): the type and data, the engine's size bound for `channels` floats a pixel, the
// format's own limits (JPEG sides up to 65500) and a destination folder that takes a new
// file. false with the reason (the text tvk_image_write would report) otherwise.
bool tvk_image_write_possible(const char* path, const char* type, const char* data, int width, int height,
                              int channels, std::string* reason);

// Same for an engine image of any pixel type (converted to float first).
bool tvk_image_write(const char* path, const char* type, const char* data, const tvkImage& image,
                     const tvkImage_write_options& options = {});
