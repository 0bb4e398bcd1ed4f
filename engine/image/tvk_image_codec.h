// Internal to the image layer: the per-format decoders and encoders. They throw
// tvkImage_format_error with a short reason.
#pragma once
#include "image/tvk_byte_cursor.h"
#include "image/tvk_image_format_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class tvkImage;

// Throws unless an image of that size may be decoded from `input_bytes` bytes whose
// format compresses at most `max_ratio` : 1 (0 = only the overall bound applies).
void tvk_image_check_size(int64_t width, int64_t height, int64_t bytes_per_pixel, size_t input_bytes,
                          uint64_t max_ratio);

// Decoders: the whole file in memory → image (bottom row first).
std::unique_ptr<tvkImage> tvk_decode_png(const uint8_t* data, size_t size);
std::unique_ptr<tvkImage> tvk_decode_jpeg(const uint8_t* data, size_t size);
std::unique_ptr<tvkImage> tvk_decode_tiff(const uint8_t* data, size_t size);
// A TIFF read from an open file of `size` bytes, piece by piece as the decoder needs it.
std::unique_ptr<tvkImage> tvk_decode_tiff_file(int fd, size_t size);
std::unique_ptr<tvkImage> tvk_decode_exr(const uint8_t* data, size_t size);
// An OpenEXR file read from an open file of `size` bytes as the library asks for it.
std::unique_ptr<tvkImage> tvk_decode_exr_file(int fd, size_t size);
std::unique_ptr<tvkImage> tvk_decode_hdr(const uint8_t* data, size_t size);
std::unique_ptr<tvkImage> tvk_decode_hdz(const uint8_t* data, size_t size);
std::unique_ptr<tvkImage> tvk_decode_bmp(const uint8_t* data, size_t size);
std::unique_ptr<tvkImage> tvk_decode_tga(const uint8_t* data, size_t size);
std::unique_ptr<tvkImage> tvk_decode_pnm(const uint8_t* data, size_t size);
std::unique_ptr<tvkImage> tvk_decode_gif(const uint8_t* data, size_t size);

// Pixels handed to an encoder: interleaved floats, bottom row first.
struct tvkFloat_pixels;
struct tvkImage_write_options;

// Encoders write to an open file (the temporary file of the safe-write sequence) or,
// for EXR, a path. They throw tvkImage_format_error on any failure.
void tvk_encode_jpeg(FILE* file, const tvkFloat_pixels& pixels, const tvkImage_write_options& options);
void tvk_encode_png(FILE* file, const tvkFloat_pixels& pixels, int channels,
                    const tvkImage_write_options& options);
void tvk_encode_tiff(int fd, const char* name, const tvkFloat_pixels& pixels, int channels,
                     bool float_samples, const tvkImage_write_options& options);
// channel_names: one name per written channel, taken from pixels channels 0, 1, ...
void tvk_encode_exr(const char* path, const tvkFloat_pixels& pixels, const char* const* channel_names,
                    int count);
