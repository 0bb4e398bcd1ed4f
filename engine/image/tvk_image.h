// The engine's image record: 3 or 4 channels of 8-bit, float or RGBE pixels.
// Rows are stored bottom row first (row 0 is the bottom of the picture), pixels
// left to right, channels interleaved.
//
// Readers keep the values as the file stores them and record what they mean: colour is
// premultiplied by alpha (alpha_premultiplied: OpenEXR, TIFF with associated alpha) or
// straight (every other format), and sRGB-encoded (srgb_encoded: 8-bit images and the
// float images read from 16-bit files) or linear (other float and RGBE images). Alpha is
// linear. tvk_image_to_linear_float turns any of them into straight linear colour.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

enum tvkPixel_type : int {
    tvkPIXEL_BYTE = 1,  // one byte per channel
    tvkPIXEL_FLOAT = 3, // one 32-bit float per channel
    tvkPIXEL_RGBE = 4   // 4 bytes per pixel: shared exponent RGB (channels is 3)
};

// Code passed to tvkImage::change after the pixels were rewritten in place.
constexpr int tvkIMAGE_PIXELS_CHANGED = 100;

class tvkImage
{
  public:
    // Allocates width × height pixels (contents undefined). Throws std::bad_alloc
    // or std::length_error for sizes that cannot be held; use tvk_image_size_ok first
    // for sizes that come from outside.
    tvkImage(int width, int height, int channels, int pixel_type);
    ~tvkImage();
    tvkImage(const tvkImage&) = delete;
    tvkImage& operator=(const tvkImage&) = delete;

    int channels;   // 3 or 4
    int pixel_type; // tvkPixel_type
    int width;
    int height;
    void* data; // bottom row first
    // Colour channels hold sRGB-encoded values (set for 8-bit images when made; readers set
    // it for 16-bit files read to float). Conversions keep it.
    bool srgb_encoded;
    // Colour channels are premultiplied by alpha (4 channels only). Conversions keep it.
    bool alpha_premultiplied = false;

    // The pixel buffer, for callers that fill the image.
    void* pixels() { return data; }
    const void* pixels() const { return data; }

    // Tells users of the image (textures, environment) that it changed; `what` is
    // tvkIMAGE_PIXELS_CHANGED after a rewrite of the pixels. Bumps the revision.
    void change(int what);
    uint64_t revision() const { return revision_.load(std::memory_order_acquire); }

    size_t pixel_size() const; // bytes per pixel
    size_t row_size() const;   // bytes per row
    size_t data_size() const;  // bytes of all pixels
    uint8_t* row(int y) { return static_cast<uint8_t*>(data) + row_size() * size_t(y); }
    const uint8_t* row(int y) const { return static_cast<const uint8_t*>(data) + row_size() * size_t(y); }

  private:
    std::atomic<uint64_t> revision_{0};
};

// True when an image of that size can be held: positive dimensions, no overflow of
// width × height × bytes_per_pixel, and below the engine's upper bound on one image.
// Inside a tvkImage_pixel_limit of this thread, also at most that limit's pixel count.
bool tvk_image_size_ok(int64_t width, int64_t height, int64_t bytes_per_pixel);

// While it lives, the images this thread reads or makes may hold at most `pixels` pixels: the
// readers then refuse a larger picture from its header, before they take any pixel memory or
// decode a row. Limits nest; the innermost holds.
class tvkImage_pixel_limit
{
  public:
    explicit tvkImage_pixel_limit(int64_t pixels);
    ~tvkImage_pixel_limit();
    tvkImage_pixel_limit(const tvkImage_pixel_limit&) = delete;
    tvkImage_pixel_limit& operator=(const tvkImage_pixel_limit&) = delete;

    int64_t pixels() const { return pixels_; }
    // Whether a size was refused for this limit; its width and height when so.
    bool refused(int64_t* width = nullptr, int64_t* height = nullptr) const;
    // Records a refused size (tvk_image_size_ok calls it).
    void refuse(int64_t width, int64_t height);
    // The innermost limit of this thread, or nullptr.
    static tvkImage_pixel_limit* current();

  private:
    int64_t pixels_;
    int64_t refused_width_ = 0, refused_height_ = 0;
    tvkImage_pixel_limit* outer_;
};

// Float RGB image (3 floats a pixel, rows bottom first). nullptr for a size that is
// not valid. Caller owns it.
tvkImage* tvk_image_create_rgb_float(int width, int height);

// Pixel conversions. Byte ↔ float is linear (v / 255); RGBE uses the Radiance rules
// (exponent 0 is black). Conversions keep the channel count, except RGBE which has 3
// channels. Each returns a new image; the source is untouched.
std::unique_ptr<tvkImage> tvk_image_to_float(const tvkImage& image);
std::unique_ptr<tvkImage> tvk_image_to_byte(const tvkImage& image, float gain = 1.0f, float gamma = 1.0f);
std::unique_ptr<tvkImage> tvk_image_to_rgbe(const tvkImage& image); // alpha is dropped

// Float image of straight linear colour, for pictures that feed light or colour (textures,
// labels, backplates, environments): premultiplied colour is divided by alpha (where alpha
// is above 0), sRGB-encoded colour is decoded with the sRGB curve, linear colour is copied,
// alpha is kept. Data maps (bump, normal, roughness, opacity) use
// tvk_image_to_float instead and are never linearised.
std::unique_ptr<tvkImage> tvk_image_to_linear_float(const tvkImage& image);
// The sRGB decoding curve on one value in [0, 1] (values outside are clamped).
float tvk_srgb_to_linear(float encoded);

// Single pixel helpers shared by the readers and writers.
void tvk_rgbe_to_float(const uint8_t rgbe[4], float rgb[3]);
void tvk_float_to_rgbe(const float rgb[3], uint8_t rgbe[4]);
// 8-bit value of a linear float: clamp(v × gain)^(1/gamma) × 255, rounded.
uint8_t tvk_float_to_byte(float value, float gain, float gamma);

// Reverses the order of the rows in place (top-down ↔ bottom-up).
void tvk_image_flip_rows(tvkImage& image);
