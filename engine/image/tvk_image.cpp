/*
 * Holds the pixel storage and the conversions between byte, float and RGBE pixels. Pixel memory is
 * taken in the tvkImage constructor, which asks tvk_image_size_ok, so the fixed bounds and the
 * thread's innermost tvkImage_pixel_limit apply to converted copies too. The byte and RGBE
 * conversions work from floats and make a temporary float image only when the source has another
 * type. srgb_encoded travels with those copies; tvk_image_to_linear_float acts on both colour
 * flags and clears them.
 */
#include "image/tvk_image.h"

#include "image/tvk_byte_encoder.h"
#include "runtime/tvk_memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace
{

// Largest side and largest pixel block one image may have. Generous for renders and
// HDR panoramas, small enough that a forged header cannot ask for absurd memory.
constexpr int64_t kMaxSide = int64_t(1) << 18;
// Inclusive: 32768 × 32768 pixels of 4 bytes are exactly 2^32 and pass, while the same picture
// with 16-byte float pixels is refused.
constexpr int64_t kMaxBytes = int64_t(1) << 32;

// Returns 0 for an unknown type, which the constructor turns into an exception; pixel_type is a
// plain int, so other values can arrive.
size_t bytes_per_pixel(int channels, int pixel_type)
{
    switch (pixel_type) {
    case tvkPIXEL_BYTE:
        return size_t(channels);
    case tvkPIXEL_FLOAT:
        return size_t(channels) * sizeof(float);
    case tvkPIXEL_RGBE:
        return 4;
    default:
        return 0;
    }
}

} // namespace

namespace
{
// Head of this thread's chain of nested limits, linked through outer_.
thread_local tvkImage_pixel_limit* t_pixel_limit = nullptr;
}

tvkImage_pixel_limit::tvkImage_pixel_limit(int64_t pixels) : pixels_(pixels), outer_(t_pixel_limit)
{
    t_pixel_limit = this;
}

// Limits must end in reverse order of creation and on the thread that made them, or the head would
// be left pointing at a dead object.
tvkImage_pixel_limit::~tvkImage_pixel_limit()
{
    t_pixel_limit = outer_;
}

bool tvkImage_pixel_limit::refused(int64_t* width, int64_t* height) const
{
    if (width)
        *width = refused_width_;
    if (height)
        *height = refused_height_;
    // tvk_image_size_ok records a size only after checking that it is positive, so width 0 means
    // nothing was refused.
    return refused_width_ > 0;
}

void tvkImage_pixel_limit::refuse(int64_t width, int64_t height)
{
    refused_width_ = width;
    refused_height_ = height;
}

tvkImage_pixel_limit* tvkImage_pixel_limit::current()
{
    return t_pixel_limit;
}

bool tvk_image_size_ok(int64_t width, int64_t height, int64_t bytes_per_pixel)
{
    if (width <= 0 || height <= 0 || bytes_per_pixel <= 0)
        return false;
    if (width > kMaxSide || height > kMaxSide || bytes_per_pixel > 64)
        return false;
    // No overflow below: each factor is bounded.
    if (tvkImage_pixel_limit* limit = tvkImage_pixel_limit::current();
        limit && width * height > limit->pixels()) {
        // Only the innermost limit is asked and told; an outer one is not consulted, even if it is
        // smaller.
        limit->refuse(width, height);
        return false;
    }
    // At most 2^18 × 2^18 × 2^6 = 2^42, well inside int64_t.
    return width * height * bytes_per_pixel <= kMaxBytes;
}

tvkImage::tvkImage(int w, int h, int c, int type)
    : channels(c), pixel_type(type), width(w), height(h), data(nullptr), srgb_encoded(type == tvkPIXEL_BYTE)
{
    if ((c != 3 && c != 4) || (type == tvkPIXEL_RGBE && c != 3))
        throw std::length_error("image channel count must be 3 or 4");
    const size_t bpp = bytes_per_pixel(c, type);
    if (bpp == 0)
        throw std::length_error("unknown pixel type");
    // The checks come before the allocation because an exception here skips the destructor, so no
    // memory may be held yet.
    if (!tvk_image_size_ok(w, h, int64_t(bpp)))
        throw std::length_error("image size out of range");
    data = tvk_malloc(data_size());
}

tvkImage::~tvkImage()
{
    tvk_free(data);
}

void tvkImage::change(int /*what*/)
{
    // Pairs with the acquire load in revision(): a thread that sees the new number also sees the
    // pixel writes made before this call. Every code bumps alike.
    revision_.fetch_add(1, std::memory_order_acq_rel);
}

size_t tvkImage::pixel_size() const
{
    return bytes_per_pixel(channels, pixel_type);
}
// Rows carry no padding, which lets the conversions walk all pixels as one flat run.
size_t tvkImage::row_size() const
{
    return pixel_size() * size_t(width);
}
size_t tvkImage::data_size() const
{
    return row_size() * size_t(height);
}

tvkImage* tvk_image_create_rgb_float(int width, int height)
{
    // Tested first so that a bad size gives nullptr instead of the constructor's exception.
    if (!tvk_image_size_ok(width, height, 3 * sizeof(float)))
        return nullptr;
    auto* image = new tvkImage(width, height, 3, tvkPIXEL_FLOAT);
    std::memset(image->data, 0, image->data_size());
    return image;
}

void tvk_rgbe_to_float(const uint8_t rgbe[4], float rgb[3])
{
    if (rgbe[3] == 0) {
        rgb[0] = rgb[1] = rgb[2] = 0.0f;
        return;
    }
    // Radiance decodes the mantissa at its centre: (m + 0.5) / 256 × 2^(e − 128).
    const float scale = std::ldexp(1.0f, int(rgbe[3]) - (128 + 8));
    // Example: (128, 64, 32, 129) has scale 2^-7, so red is 128.5 / 128 = 1.0039. A mantissa of 0
    // under a non-zero exponent decodes to slightly above 0, not to black.
    for (int i = 0; i < 3; ++i)
        rgb[i] = (float(rgbe[i]) + 0.5f) * scale;
}

void tvk_float_to_rgbe(const float rgb[3], uint8_t rgbe[4])
{
    // Negative values become 0. NaN passes through std::max, as its comparison is false, and the
    // finite checks below turn it and infinity into 0.
    float r = std::max(rgb[0], 0.0f), g = std::max(rgb[1], 0.0f), b = std::max(rgb[2], 0.0f);
    if (!std::isfinite(r))
        r = 0.0f;
    if (!std::isfinite(g))
        g = 0.0f;
    if (!std::isfinite(b))
        b = 0.0f;
    const float largest = std::max({r, g, b});
    // The cut-off also keeps the exponent byte in range: 1e-32 has exponent -106, stored as 22, so
    // a pixel that is not black never gets the 0 that means black.
    if (largest < 1e-32f) {
        rgbe[0] = rgbe[1] = rgbe[2] = rgbe[3] = 0;
        return;
    }
    int exponent = 0;
    const float mantissa = std::frexp(largest, &exponent); // largest = mantissa × 2^exponent
    if (exponent > 127) {                                  // beyond the format: saturate at the largest value
        rgbe[0] = rgbe[1] = rgbe[2] = 255;
        rgbe[3] = 255;
        return;
    }
    // This equals 2^(8 − exponent), so the largest channel lands in 128 … 255. Example: (1, 0.5,
    // 0.25) has mantissa 0.5 and exponent 1, hence scale 128 and bytes 128, 64, 32, 129.
    const float scale = mantissa * 256.0f / largest;
    rgbe[0] = uint8_t(std::min(r * scale, 255.0f));
    rgbe[1] = uint8_t(std::min(g * scale, 255.0f));
    rgbe[2] = uint8_t(std::min(b * scale, 255.0f));
    rgbe[3] = uint8_t(exponent + 128);
}

uint8_t tvk_float_to_byte(float value, float gain, float gamma)
{
    float v = value * gain;
    if (!(v > 0.0f))
        return 0; // also NaN
    if (v >= 1.0f)
        return 255;
    // A gamma of 0 or less counts as 1. Example: value 0.25 with gain 1 and gamma 2 gives 0.5,
    // then 127.5, which rounds to 128.
    if (gamma > 0.0f && gamma != 1.0f)
        v = std::pow(v, 1.0f / gamma);
    return uint8_t(std::lround(std::min(v, 1.0f) * 255.0f));
}

std::unique_ptr<tvkImage> tvk_image_to_float(const tvkImage& src)
{
    // Floats take four times the room of bytes, so a byte image that fits can still throw
    // std::length_error here.
    auto out = std::make_unique<tvkImage>(src.width, src.height, src.channels, tvkPIXEL_FLOAT);
    out->srgb_encoded = src.srgb_encoded;
    out->alpha_premultiplied = src.alpha_premultiplied;
    float* dst = static_cast<float*>(out->data);
    const size_t pixels = size_t(src.width) * size_t(src.height);
    const auto* bytes = static_cast<const uint8_t*>(src.data);
    switch (src.pixel_type) {
    case tvkPIXEL_FLOAT:
        std::memcpy(dst, src.data, out->data_size());
        break;
    case tvkPIXEL_BYTE:
        for (size_t i = 0; i < pixels * size_t(src.channels); ++i)
            dst[i] = float(bytes[i]) / 255.0f;
        break;
    case tvkPIXEL_RGBE:
        for (size_t i = 0; i < pixels; ++i)
            tvk_rgbe_to_float(bytes + 4 * i, dst + 3 * i);
        break;
    }
    return out;
}

std::unique_ptr<tvkImage> tvk_image_to_byte(const tvkImage& src, float gain, float gamma)
{
    auto out = std::make_unique<tvkImage>(src.width, src.height, src.channels, tvkPIXEL_BYTE);
    out->srgb_encoded = src.srgb_encoded;
    out->alpha_premultiplied = src.alpha_premultiplied;
    if (src.pixel_type == tvkPIXEL_BYTE && gain == 1.0f && gamma == 1.0f) {
        std::memcpy(out->data, src.data, out->data_size());
        return out;
    }
    // Owns the temporary float copy that `in` points into, so it must outlive the loop; it is null
    // when the source is read directly.
    const auto floats = src.pixel_type == tvkPIXEL_FLOAT ? nullptr : tvk_image_to_float(src);
    const float* in = static_cast<const float*>(floats ? floats->data : src.data);
    uint8_t* dst = static_cast<uint8_t*>(out->data);
    const size_t pixels = size_t(src.width) * size_t(src.height);
    const int c = src.channels;
    // Built once per image, since finding the byte edges costs far more than encoding one value.
    const tvkByte_encoder encode(gain, gamma);
    for (size_t i = 0; i < pixels; ++i) {
        for (int k = 0; k < 3; ++k)
            dst[i * c + k] = encode(in[i * c + k]);
        if (c == 4)
            dst[i * c + 3] = tvk_float_to_byte(in[i * c + 3], 1.0f, 1.0f); // coverage stays linear
    }
    return out;
}

std::unique_ptr<tvkImage> tvk_image_to_rgbe(const tvkImage& src)
{
    auto out = std::make_unique<tvkImage>(src.width, src.height, 3, tvkPIXEL_RGBE);
    out->srgb_encoded = src.srgb_encoded;
    if (src.pixel_type == tvkPIXEL_RGBE) {
        std::memcpy(out->data, src.data, out->data_size());
        return out;
    }
    const auto floats = src.pixel_type == tvkPIXEL_FLOAT ? nullptr : tvk_image_to_float(src);
    const float* in = static_cast<const float*>(floats ? floats->data : src.data);
    uint8_t* dst = static_cast<uint8_t*>(out->data);
    const size_t pixels = size_t(src.width) * size_t(src.height);
    // Steps by the source's channel count, so a fourth channel is skipped.
    for (size_t i = 0; i < pixels; ++i)
        tvk_float_to_rgbe(in + i * size_t(src.channels), dst + 4 * i);
    return out;
}

float tvk_srgb_to_linear(float encoded)
{
    const float v = std::clamp(encoded, 0.0f, 1.0f);
    // Example: 0.5 decodes to about 0.214. The input is clamped first, so encoded values above 1
    // come out as 1.
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

std::unique_ptr<tvkImage> tvk_image_to_linear_float(const tvkImage& src)
{
    std::unique_ptr<tvkImage> out = tvk_image_to_float(src);
    float* values = static_cast<float*>(out->data);
    const size_t pixels = size_t(out->width) * size_t(out->height);
    const size_t c = size_t(out->channels);
    if (out->alpha_premultiplied && c == 4) {
        // Straight colour first: premultiplication happened on the stored (encoded) values.
        for (size_t i = 0; i < pixels; ++i) {
            float* p = values + i * c;
            // Alpha 0 has no colour to recover and would divide by zero; alpha 1 changes nothing.
            // Order matters: stored 0.25 at alpha 0.5 is encoded 0.5, so linear 0.214, whereas
            // decoding first would give about 0.10.
            if (p[3] > 0.0f && p[3] != 1.0f)
                for (size_t k = 0; k < 3; ++k)
                    p[k] /= p[3];
        }
    }
    out->alpha_premultiplied = false;
    if (!out->srgb_encoded)
        return out;
    out->srgb_encoded = false;
    // Asks src because the flag on out is already cleared. Divided colours are no longer among the
    // 256 levels, so premultiplied bytes take the general loop. Alpha keeps the value
    // tvk_image_to_float gave it.
    if (src.pixel_type == tvkPIXEL_BYTE && !src.alpha_premultiplied) {
        // Bytes take one of 256 values: decode through a table.
        float table[256];
        for (int i = 0; i < 256; ++i)
            table[i] = tvk_srgb_to_linear(float(i) / 255.0f);
        const auto* bytes = static_cast<const uint8_t*>(src.data);
        for (size_t i = 0; i < pixels; ++i)
            for (size_t k = 0; k < 3; ++k)
                values[i * c + k] = table[bytes[i * c + k]];
        return out;
    }
    for (size_t i = 0; i < pixels; ++i)
        for (size_t k = 0; k < 3; ++k)
            values[i * c + k] = tvk_srgb_to_linear(values[i * c + k]);
    return out;
}

void tvk_image_flip_rows(tvkImage& image)
{
    const size_t row = image.row_size();
    std::vector<uint8_t> scratch(row);
    // The middle row of an odd height stays put: 5 rows swap 0 with 4 and 1 with 3. The revision
    // is not bumped here.
    for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(scratch.data(), image.row(top), row);
        std::memcpy(image.row(top), image.row(bottom), row);
        std::memcpy(image.row(bottom), scratch.data(), row);
    }
}
