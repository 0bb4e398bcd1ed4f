// Reading image files. The format is recognised by the file's content (its signature);
// the extension decides only for formats without one (TGA). Supported: PNG, JPEG, TIFF
// (8/16-bit and 32-bit float), OpenEXR, Radiance ".hdr" (RGBE), ".hdz" (zlib or gzip
// compressed ".hdr"), BMP, TGA, PPM/PGM/PFM and GIF (first frame).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

class tvkImage;

// nullptr, with one tvk_warning naming the file, when the file is missing, unreadable,
// corrupt, truncated or declares a size the engine refuses. Never throws.
std::unique_ptr<tvkImage> tvk_image_read(const char* path);

// Same for bytes already in memory; `name` is used for the message and, for formats
// without a signature, for the extension.
std::unique_ptr<tvkImage> tvk_image_read_memory(const uint8_t* data, size_t size, const char* name);
