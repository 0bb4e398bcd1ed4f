// PNG through libpng. libpng reports errors by longjmp: every object that must be
// released lives in the frame that called setjmp, never in a frame the jump skips.
#include "image/tvk_byte_encoder.h"
#include "image/tvk_image.h"
#include "image/tvk_image_codec.h"
#include "image/tvk_image_write.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct Png_context {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    std::string error;
};

[[noreturn]] void on_error(png_structp png, png_const_charp message)
{
    auto* context = static_cast<Png_context*>(png_get_error_ptr(png));
    if (context)
        context->error = message ? message : "libpng error";
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_from_memory(png_structp png, png_bytep out, png_size_t length)
{
    auto* context = static_cast<Png_context*>(png_get_io_ptr(png));
    if (length > context->size - context->position)
        png_error(png, "truncated");
    std::memcpy(out, context->data + context->position, length);
    context->position += length;
}

// Checks the size from the header before any pixel memory is taken: a size out of range is
// refused first, then the filtered rows must be reachable from the compressed bytes (deflate expands at most
// 1032 : 1).
void check_header(png_structp png, png_infop info, size_t file_size)
{
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const uint64_t raw = (uint64_t(png_get_rowbytes(png, info)) + 1) * height;
    if (!tvk_image_size_ok(width, height, 4))
        png_error(png, "image size out of range");
    if (raw / 1032 > file_size)
        png_error(png, "declared size does not fit the file");
}

// 8-bit files read to 8-bit images; 16-bit ones keep their precision as floats.
void set_transforms(png_structp png, png_infop info)
{
    png_set_expand(png); // palette → RGB, grey < 8 bits → 8 bits, tRNS → alpha
    if (png_get_bit_depth(png, info) == 16)
        png_set_swap(png); // native byte order
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

} // namespace

namespace
{

// State the decoder fills; it lives in the caller of the function that calls setjmp,
// so a longjmp never leaves it in an indeterminate state.
struct Png_decode {
    Png_context context;
    std::unique_ptr<tvkImage> image;
    std::vector<png_bytep> rows;
    std::vector<uint16_t> wide; // 16-bit samples before they become floats
};

// Holds no objects with destructors: libpng may longjmp out of any call here.
void decode_rows(png_structp png, png_infop info, Png_decode& state)
{
    png_set_read_fn(png, &state.context, read_from_memory);
    png_read_info(png, info);
    check_header(png, info, state.context.size);
    set_transforms(png, info);
    const int channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4)
        png_error(png, "unsupported channel layout");
    const int width = int(png_get_image_width(png, info));
    const int height = int(png_get_image_height(png, info));
    const bool wide = png_get_bit_depth(png, info) == 16;
    state.image = std::make_unique<tvkImage>(width, height, channels, wide ? tvkPIXEL_FLOAT : tvkPIXEL_BYTE);
    state.rows.resize(size_t(height));
    if (wide) {
        const size_t count = size_t(width) * size_t(channels);
        state.wide.resize(count * size_t(height));
        for (int i = 0; i < height; ++i) // file: top first
            state.rows[size_t(i)] =
                reinterpret_cast<png_bytep>(state.wide.data() + count * size_t(height - 1 - i));
        png_read_image(png, state.rows.data());
        png_read_end(png, nullptr);
        float* out = static_cast<float*>(state.image->data);
        for (size_t i = 0; i < state.wide.size(); ++i)
            out[i] = float(state.wide[i]) / 65535.0f;
        state.image->srgb_encoded = true;
        return;
    }
    for (int i = 0; i < height; ++i)
        state.rows[size_t(i)] = state.image->row(height - 1 - i); // file: top first
    png_read_image(png, state.rows.data());
    png_read_end(png, nullptr);
}

bool run_decode(Png_decode& state)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.context, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        state.context.error = "cannot start libpng";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    try {
        decode_rows(png, info, state);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

std::unique_ptr<tvkImage> tvk_decode_png(const uint8_t* data, size_t size)
{
    Png_decode state;
    state.context.data = data;
    state.context.size = size;
    if (!run_decode(state))
        throw tvkImage_format_error(state.context.error);
    return std::move(state.image);
}

namespace
{

struct Png_writer {
    Png_context context;
    std::vector<png_byte> row;
};

void fill_row(const tvkFloat_pixels& pixels, int y, int channels, const tvkByte_encoder& encode,
              png_byte* out)
{
    const float* in = pixels.data + size_t(y) * size_t(pixels.width) * size_t(pixels.channels);
    for (int x = 0; x < pixels.width; ++x, in += pixels.channels) {
        for (int k = 0; k < 3; ++k)
            *out++ = encode(in[k]);
        if (channels == 4)
            *out++ = pixels.channels > 3 ? tvk_float_to_byte(in[3], 1.0f, 1.0f) : 255;
    }
}

} // namespace

namespace
{

// The last of zlib's fast levels; the default (6) spent most of a headless render's output
// time here.
constexpr int kCompressionLevel = 3;

// Holds no objects with destructors: libpng may longjmp out of any call here.
void encode_rows(png_structp png, png_infop info, FILE* file, const tvkFloat_pixels& pixels, int channels,
                 const tvkImage_write_options& options, png_byte* row)
{
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(pixels.width), png_uint_32(pixels.height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // zlib's fast matcher: on a rendered 640 x 360 image a sixth of the default level's time
    // for a file about 6 % larger (the pixels are the same; the rows keep every filter).
    png_set_compression_level(png, kCompressionLevel);
    png_write_info(png, info);
    const tvkByte_encoder encode(options.gain, options.gamma);
    for (int i = 0; i < pixels.height; ++i) {
        fill_row(pixels, pixels.height - 1 - i, channels, encode, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
}

bool run_encode(Png_writer& writer, FILE* file, const tvkFloat_pixels& pixels, int channels,
                const tvkImage_write_options& options)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer.context, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        writer.context.error = "cannot start libpng";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    encode_rows(png, info, file, pixels, channels, options, writer.row.data());
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

void tvk_encode_png(FILE* file, const tvkFloat_pixels& pixels, int channels,
                    const tvkImage_write_options& options)
{
    Png_writer writer;
    writer.row.resize(size_t(pixels.width) * size_t(channels));
    if (!run_encode(writer, file, pixels, channels, options))
        throw tvkImage_format_error(writer.context.error);
}
