// JPEG through libjpeg(-turbo). libjpeg reports errors by longjmp: objects with
// destructors live outside the function that calls setjmp.
#include "image/tvk_byte_encoder.h"
#include "image/tvk_image.h"
#include "image/tvk_image_codec.h"
#include "image/tvk_image_write.h"

#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Reads JPEG data into an 8-bit RGB image and writes float pixels out as JPEG, one scanline at a
// time. Both directions share the error record below: it is installed in the libjpeg object before
// setjmp, and a fatal error stores its text there and jumps back to the run function, which
// destroys the object and returns false. The public functions own the buffers and the image, so
// these outlive the jump, and they turn a false result into a format error.
struct Jpeg_error {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error(j_common_ptr info)
{
    // The cast back from the manager works only while it is the first member of Jpeg_error.
    auto* error = reinterpret_cast<Jpeg_error*>(info->err);
    // The text is formatted before the jump, while the libjpeg object still holds the error's code
    // and parameters.
    info->err->format_message(info, error->message);
    longjmp(error->jump, 1);
}

// A truncated file is an error; other warnings (stray bytes, odd markers) are not.
void on_message(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        on_error(info);
}

// Replaces the default handler, which prints to stderr.
void no_output(j_common_ptr) {}

void install_errors(Jpeg_error& error)
{
    // Fills in all the default handlers, so it has to come before the overrides.
    jpeg_std_error(&error.manager);
    error.manager.error_exit = on_error;
    error.manager.emit_message = on_message;
    error.manager.output_message = no_output;
    error.message[0] = 0;
}

// Lives in tvk_decode_jpeg's frame, so a longjmp into run_decode leaves its image and row buffer
// to be destroyed normally.
struct Jpeg_decode {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::unique_ptr<tvkImage> image;
    std::vector<JSAMPLE> cmyk_row;
};

void cmyk_to_rgb(const JSAMPLE* in, uint8_t* out, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        for (int k = 0; k < 3; ++k) {
            // Adobe writes CMYK inverted (255 = no ink).
            const int c = inverted ? in[k] : 255 - in[k];
            const int black = inverted ? in[3] : 255 - in[3];
            // Both values now count 255 as no ink, so their product is the light left, rounded to
            // nearest: 100 and 150 give 15000 / 255 = 58.8, stored as 59.
            out[k] = uint8_t((c * black + 127) / 255);
        }
    }
}

// Holds no objects with destructors: libjpeg may longjmp out of any call here.
void decode_rows(jpeg_decompress_struct& info, Jpeg_decode& state)
{
    // libjpeg reads straight from this memory, which must stay valid until decoding ends.
    jpeg_mem_src(&info, state.data, static_cast<unsigned long>(state.size));
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // libjpeg can turn YCCK into CMYK but not CMYK into RGB, so that last step is done per row
    // below. The choice must be made after the header is read and before decompression starts.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // Deliberately generous ratio: a DC-only scan still spends a bit per block.
    tvk_image_check_size(info.image_width, info.image_height, 3, state.size, 2048);
    jpeg_start_decompress(&info);
    const int width = int(info.output_width);
    const int height = int(info.output_height);
    state.image = std::make_unique<tvkImage>(width, height, 3, tvkPIXEL_BYTE);
    if (cmyk)
        state.cmyk_row.resize(size_t(width) * 4);
    while (info.output_scanline < info.output_height) {
        // The row is worked out before the read, because reading advances output_scanline.
        uint8_t* row = state.image->row(height - 1 - int(info.output_scanline)); // file: top row first
        JSAMPROW target = cmyk ? state.cmyk_row.data() : row;
        if (jpeg_read_scanlines(&info, &target, 1) != 1)
            ERREXIT(&info, JERR_INPUT_EOF);
        if (cmyk)
            cmyk_to_rgb(state.cmyk_row.data(), row, width, info.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&info);
}

bool run_decode(Jpeg_decode& state, std::string& message)
{
    jpeg_decompress_struct info;
    Jpeg_error error;
    install_errors(error);
    info.err = &error.manager;
    // setjmp returns 0 when first called and 1 when on_error jumps back, so this branch is the
    // failure path for every libjpeg call below.
    if (setjmp(error.jump)) {
        message = error.message;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    try {
        decode_rows(info, state);
    } catch (...) {
        // C++ exceptions, such as a refused size or a failed allocation, do not pass through
        // setjmp, so the libjpeg object is released here too.
        jpeg_destroy_decompress(&info);
        throw;
    }
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

std::unique_ptr<tvkImage> tvk_decode_jpeg(const uint8_t* data, size_t size)
{
    Jpeg_decode state;
    state.data = data;
    state.size = size;
    std::string message;
    if (!run_decode(state, message))
        throw tvkImage_format_error(message);
    return std::move(state.image);
}

namespace
{

// Allocated before setjmp is called, so an error jump cannot leak the row.
struct Jpeg_encode {
    std::vector<JSAMPLE> row;
};

// Holds no objects with destructors: libjpeg may longjmp out of any call here.
void encode_rows(jpeg_compress_struct& info, FILE* file, const tvkFloat_pixels& pixels,
                 const tvkImage_write_options& options, JSAMPLE* row)
{
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(pixels.width);
    info.image_height = JDIMENSION(pixels.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space and also reset the quality tables, so this call sits
    // between setting the two.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.jpeg_quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const tvkByte_encoder encode(options.gain, options.gamma);
    while (info.next_scanline < info.image_height) {
        const int y = pixels.height - 1 - int(info.next_scanline); // file: top row first
        const float* in = pixels.data + size_t(y) * size_t(pixels.width) * size_t(pixels.channels);
        // Steps by the source's channel count but takes the first three, so an alpha channel is
        // dropped; pixels must have at least three channels.
        for (int x = 0; x < pixels.width; ++x, in += pixels.channels)
            for (int k = 0; k < 3; ++k)
                row[3 * x + k] = encode(in[k]);
        JSAMPROW target = row;
        jpeg_write_scanlines(&info, &target, 1);
    }
    // Writes out the buffered remainder and the end marker; it is valid only after every scanline
    // has been supplied.
    jpeg_finish_compress(&info);
}

bool run_encode(Jpeg_encode& state, FILE* file, const tvkFloat_pixels& pixels,
                const tvkImage_write_options& options, std::string& message)
{
    jpeg_compress_struct info;
    Jpeg_error error;
    install_errors(error);
    info.err = &error.manager;
    if (setjmp(error.jump)) {
        message = error.message;
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    encode_rows(info, file, pixels, options, state.row.data());
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

void tvk_encode_jpeg(FILE* file, const tvkFloat_pixels& pixels, const tvkImage_write_options& options)
{
    Jpeg_encode state;
    // One RGB scanline, reused for every row.
    state.row.resize(size_t(pixels.width) * 3);
    std::string message;
    if (!run_encode(state, file, pixels, options, message))
        throw tvkImage_format_error(message);
}
