// Small 8-bit writers for screenshots: an uncompressed RGBA TIFF with a fixed 160-byte
// header, and a baseline JPEG (quality 99). Input buffers hold rows bottom row first,
// channels bytes a pixel (3: red, green, blue; 4: with alpha). The TIFF keeps the alpha
// (255 without one), the JPEG drops it. Files are replaced only when written whole.
#pragma once

bool tvkRT_write_tiff_rgba(const char* path, int width, int height, const unsigned char* pixels,
                           int channels = 3);
bool tvkRT_write_jpeg(const char* path, int width, int height, const unsigned char* pixels, int channels = 3);

// Whether a file name asks for JPEG: its extension is "jpg" or "jpeg" in any letter case.
bool tvkRT_is_jpeg_name(const char* path);
