/*
 * Saves 8-bit pixel buffers as TIFF or JPEG and tells from a file name whether JPEG is wanted.
 * Both writers check the input, open a tvkRT_replaced_file, write through its stream and hand the
 * outcome to commit, whose answer decides the result. The TIFF goes out row by row behind a
 * prepared header, while the JPEG is first encoded whole in memory.
 */
#include "render_api/tvkRT_image_writers.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include <jpeglib.h>

#include "render_api/tvkRT_replaced_file.h"
#include "runtime/tvk_messages.h"

namespace
{

// Pixel data starts at this offset, which tag 273 repeats in the header; tiff_header must
// therefore stay within it, and its last value ends at byte 157.
constexpr int kTiffHeader = 160;

// Writes the low byte first whatever the machine's own order, to match the "II" mark: 42 becomes
// 2A 00.
void put16(unsigned char* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(unsigned char* at, uint32_t value)
{
    put16(at, uint16_t(value));
    put16(at + 2, uint16_t(value >> 16));
}

void tiff_header(unsigned char* h, uint32_t width, uint32_t height)
{
    std::memset(h, 0, kTiffHeader);
    h[0] = h[1] = 'I';
    put16(h + 2, 42);
    put32(h + 4, 10);
    put16(h + 10, 11);
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    // TIFF wants the entries in ascending tag order. Tags 273 and 278 describe a single strip from
    // byte 160; the four 16-bit values of tag 339 do not fit its 4-byte field, so it holds their
    // offset, 150.
    const Entry entries[11] = {
        {256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 8},
        {259, 3, 1, 1},     {262, 3, 1, 2},      {273, 4, 1, kTiffHeader},
        {277, 3, 1, 4},     {278, 4, 1, height}, {279, 4, 1, width * height * 4},
        {338, 3, 1, 2},     {339, 3, 4, 150},
    };
    unsigned char* at = h + 12;
    for (const Entry& e : entries) {
        put16(at, e.tag);
        put16(at + 2, e.type);
        put32(at + 4, e.count);
        // A 16-bit value sits in the first two bytes of the value field.
        if (e.type == 3 && e.count == 1)
            put16(at + 8, uint16_t(e.value));
        else
            put32(at + 8, e.value);
        at += 12;
    }
    // Eleven entries of 12 bytes fill bytes 12 to 143, so the zero that ends the directory list
    // belongs at 144.
    put32(h + 144, 0);
    for (int i = 0; i < 4; ++i)
        put16(h + 150 + 2 * i, 1);
}

bool size_ok(int width, int height, int channels)
{
    return width > 0 && height > 0 && width <= 65535 && height <= 65535 && (channels == 3 || channels == 4);
}

struct Jpeg_error {
    // Must stay the first member: jpeg_fail casts the library's pointer to it back to the whole
    // Jpeg_error.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Takes the place of libjpeg's default handler, which ends the process. It must not return to the
// library, so it jumps back into encode_jpeg.
void jpeg_fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Jpeg_error*>(info->err)->jump, 1);
}

// Encodes into memory; the caller frees *out with free(). false on a library error.
bool encode_jpeg(int width, int height, const unsigned char* rgb, unsigned char** out, unsigned long* size)
{
    jpeg_compress_struct info;
    Jpeg_error error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_fail;
    // A library error returns here with a nonzero value. The jump runs no destructors, so keep
    // objects that need one out of this function.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 99, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t(width) * 3;
    while (info.next_scanline < info.image_height) {
        // Rows are stored bottom first; the file starts with the top row.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(height - 1 - int(info.next_scanline)) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

bool tvkRT_write_tiff_rgba(const char* path, int width, int height, const unsigned char* pixels, int channels)
{
    if (!pixels || !size_ok(width, height, channels))
        return false;
    tvkRT_replaced_file file;
    if (!file.open(path)) {
        tvk_warning("Cannot open \"%s\" for output\n", path ? path : "");
        return false;
    }
    tvk_note("Saving TIFF RGBA file \"%s\"\n", path);
    unsigned char header[kTiffHeader];
    tiff_header(header, uint32_t(width), uint32_t(height));
    bool ok = std::fwrite(header, 1, sizeof header, file.stream()) == sizeof header;
    std::vector<unsigned char> row(size_t(width) * 4);
    for (int y = height - 1; ok && y >= 0; --y) {
        const unsigned char* in = pixels + size_t(y) * size_t(width) * size_t(channels);
        for (int x = 0; x < width; ++x, in += channels) {
            unsigned char* px = &row[size_t(x) * 4];
            px[0] = in[0];
            px[1] = in[1];
            px[2] = in[2];
            px[3] = channels == 4 ? in[3] : 255;
        }
        ok = std::fwrite(row.data(), 1, row.size(), file.stream()) == row.size();
    }
    if (!file.commit(ok)) {
        tvk_warning("Cannot write \"%s\"\n", path);
        return false;
    }
    return true;
}

bool tvkRT_write_jpeg(const char* path, int width, int height, const unsigned char* pixels, int channels)
{
    if (!pixels || !size_ok(width, height, channels))
        return false;
    std::vector<unsigned char> rgb;
    // The encoder takes three bytes a pixel, so alpha is squeezed out: pixel 2 moves from byte 8
    // to byte 6. Afterwards pixels points into rgb, which must outlive the encoding.
    if (channels == 4) {
        const size_t count = size_t(width) * size_t(height);
        rgb.resize(count * 3);
        for (size_t i = 0; i < count; ++i)
            std::memcpy(&rgb[i * 3], pixels + i * 4, 3);
        pixels = rgb.data();
    }
    tvkRT_replaced_file file;
    if (!file.open(path)) {
        tvk_warning("Can't open \"%s\"\n", path ? path : "");
        return false;
    }
    unsigned char* encoded = nullptr;
    unsigned long size = 0;
    const bool encoded_ok = encode_jpeg(width, height, pixels, &encoded, &size);
    // A failed encoding skips the write, but commit still runs and is given false.
    const bool ok = encoded_ok && std::fwrite(encoded, 1, size, file.stream()) == size;
    std::free(encoded);
    if (!file.commit(ok)) {
        tvk_warning("Cannot write \"%s\"\n", path);
        return false;
    }
    return true;
}

bool tvkRT_is_jpeg_name(const char* path)
{
    if (!path)
        return false;
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    // A dot before the last slash belongs to a folder: "shots.jpg/frame" has no extension.
    if (!dot || (slash && slash > dot))
        return false;
    return strcasecmp(dot + 1, "jpg") == 0 || strcasecmp(dot + 1, "jpeg") == 0;
}
