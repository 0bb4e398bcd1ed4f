// Internal to the image layer: the per-format decoders and encoders and the bounded
// byte cursor the hand-written decoders share. Decoders throw tvkImage_format_error
// with a short reason; tvk_image_read turns that into one warning naming the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

class tvkImage;

struct tvkImage_format_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads from a byte range; every read past the end throws "truncated".
class tvkByte_cursor {
public:
    tvkByte_cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t remaining() const { return size_ - pos_; }
    size_t position() const { return pos_; }
    bool at_end() const { return pos_ >= size_; }
    void seek(size_t pos) {
        if (pos > size_) throw tvkImage_format_error("offset past the end of the file");
        pos_ = pos;
    }
    void need(size_t n) const {
        if (n > remaining()) throw tvkImage_format_error("truncated");
    }
    const uint8_t* take(size_t n) {
        need(n);
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    void skip(size_t n) { take(n); }
    uint8_t u8() { return *take(1); }
    uint16_t le16() { const uint8_t* p = take(2); return uint16_t(p[0] | p[1] << 8); }
    uint32_t le32() {
        const uint8_t* p = take(4);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    const uint8_t* here() const { return data_ + pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Throws unless an image of that size may be decoded from `input_bytes` bytes whose
// format compresses at most `max_ratio` : 1 (0 = only the overall bound applies).
void tvk_image_check_size(int64_t width, int64_t height, int64_t bytes_per_pixel,
                          size_t input_bytes, uint64_t max_ratio);

// Decoders: the whole file in memory → image (bottom row first).
std::unique_ptr<tvkImage> tvk_decode_png(const uint8_t* data, size_t size);
std::unique_ptr<tvkImage> tvk_decode_jpeg(const uint8_t* data, size_t size);
std::unique_ptr<tvkImage> tvk_decode_tiff(const uint8_t* data, size_t size);
std::unique_ptr<tvkImage> tvk_decode_exr(const uint8_t* data, size_t size);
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
void tvk_encode_png(FILE* file, const tvkFloat_pixels& pixels, int channels, const tvkImage_write_options& options);
void tvk_encode_tiff(int fd, const char* name, const tvkFloat_pixels& pixels, int channels, bool float_samples,
                     const tvkImage_write_options& options);
// channel_names: one name per written channel, taken from pixels channels 0, 1, ...
void tvk_encode_exr(const char* path, const tvkFloat_pixels& pixels, const char* const* channel_names, int count);
