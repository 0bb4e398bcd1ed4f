// Radiance RGBE (".hdr") and its zlib/gzip-compressed form (".hdz").
#include "image/tvk_image.h"
#include "image/tvk_image_codec.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct Hdr_header {
    int width = 0;
    int height = 0;
    bool top_first = true;
};

std::string next_line(tvkByte_cursor& in)
{
    std::string line;
    for (;;) {
        if (in.at_end())
            throw tvkImage_format_error("truncated header");
        const char c = char(in.u8());
        if (c == '\n')
            return line;
        if (line.size() > 4096)
            throw tvkImage_format_error("header line too long");
        line += c;
    }
}

// Reads the text header up to the resolution line: the size and whether the file's
// first scanline is the top row ("-Y").
Hdr_header read_header(tvkByte_cursor& in)
{
    const std::string magic = next_line(in);
    if (magic.rfind("#?", 0) != 0)
        throw tvkImage_format_error("not a Radiance file");
    for (int lines = 0;; ++lines) {
        if (lines > 10000)
            throw tvkImage_format_error("header too long");
        const std::string line = next_line(in);
        if (line.empty())
            break;
        if (line.rfind("FORMAT=", 0) == 0 && line != "FORMAT=32-bit_rle_rgbe")
            throw tvkImage_format_error("unsupported pixel format " + line.substr(7));
    }
    const std::string resolution = next_line(in);
    // Only rows along Y with pixels left to right: "-Y h +X w" (top row first, the usual
    // form) or "+Y h +X w" (bottom row first).
    char ysign = 0, xsign = 0;
    long h = 0, w = 0;
    char extra = 0;
    if (std::sscanf(resolution.c_str(), "%cY %ld %cX %ld %c", &ysign, &h, &xsign, &w, &extra) != 4)
        throw tvkImage_format_error("unsupported orientation \"" + resolution + "\"");
    if ((ysign != '-' && ysign != '+') || xsign != '+')
        throw tvkImage_format_error("unsupported orientation \"" + resolution + "\"");
    Hdr_header header;
    header.width = int(w > 0 && w <= (1 << 30) ? w : 0);
    header.height = int(h > 0 && h <= (1 << 30) ? h : 0);
    header.top_first = ysign == '-';
    return header;
}

// New-style run-length scanline: each of the four components stored separately as
// runs (count > 128: repeat the next byte count − 128 times) and literals.
void read_rle_scanline(tvkByte_cursor& in, uint8_t* out, int width)
{
    for (int component = 0; component < 4; ++component) {
        int x = 0;
        while (x < width) {
            int count = in.u8();
            if (count > 128) {
                count -= 128;
                if (count > width - x)
                    throw tvkImage_format_error("run past the end of a scanline");
                const uint8_t value = in.u8();
                for (int i = 0; i < count; ++i)
                    out[4 * (x + i) + component] = value;
            } else {
                if (count == 0 || count > width - x)
                    throw tvkImage_format_error("bad literal run in a scanline");
                const uint8_t* src = in.take(size_t(count));
                for (int i = 0; i < count; ++i)
                    out[4 * (x + i) + component] = src[i];
            }
            x += count;
        }
    }
}

// Flat scanline, including the old run-length form where (1, 1, 1, n) repeats the
// previous pixel n times (n shifted by 8 for each consecutive repeat pixel).
void read_flat_scanline(tvkByte_cursor& in, uint8_t* out, int width)
{
    int x = 0, shift = 0;
    while (x < width) {
        const uint8_t* p = in.take(4);
        if (p[0] == 1 && p[1] == 1 && p[2] == 1) {
            if (x == 0)
                throw tvkImage_format_error("repeat at the start of a scanline");
            const int64_t count = int64_t(p[3]) << shift;
            if (shift > 16 || count > width - x)
                throw tvkImage_format_error("repeat past the end of a scanline");
            for (int64_t i = 0; i < count; ++i, ++x)
                std::memcpy(out + 4 * x, out + 4 * (x - 1), 4);
            shift += 8;
        } else {
            std::memcpy(out + 4 * x, p, 4);
            ++x;
            shift = 0;
        }
    }
}

bool starts_rle_scanline(const tvkByte_cursor& in, int width)
{
    if (width < 8 || width > 0x7fff || in.remaining() < 4)
        return false;
    const uint8_t* p = in.here();
    return p[0] == 2 && p[1] == 2 && !(p[2] & 0x80) && ((p[2] << 8) | p[3]) == width;
}

} // namespace

std::unique_ptr<tvkImage> tvk_decode_hdr(const uint8_t* data, size_t size)
{
    tvkByte_cursor in(data, size);
    const Hdr_header header = read_header(in);
    // Smallest scanline: a run-length one needs 4 header bytes and 2 bytes per 127
    // pixels of each component (widths that allow run-length coding are held to that;
    // only the long-obsolete repeat-pixel form could be shorter).
    if (header.width <= 0 || header.height <= 0)
        throw tvkImage_format_error("bad image size");
    const int64_t rle_row = 4 + 4 * 2 * ((int64_t(header.width) + 126) / 127);
    const int64_t min_row = header.width >= 8 && header.width <= 0x7fff ? rle_row : 4;
    if (int64_t(in.remaining()) / header.height < min_row)
        throw tvkImage_format_error("declared size " + std::to_string(header.width) + " x " +
                                    std::to_string(header.height) + " does not fit the file");
    tvk_image_check_size(header.width, header.height, 4, size, 0);

    auto image = std::make_unique<tvkImage>(header.width, header.height, 3, tvkPIXEL_RGBE);
    for (int line = 0; line < header.height; ++line) {
        const int y = header.top_first ? header.height - 1 - line : line;
        uint8_t* row = image->row(y);
        if (starts_rle_scanline(in, header.width)) {
            in.skip(4);
            read_rle_scanline(in, row, header.width);
        } else {
            read_flat_scanline(in, row, header.width);
        }
    }
    return image;
}

std::unique_ptr<tvkImage> tvk_decode_hdz(const uint8_t* data, size_t size)
{
    // Deflate expands at most 1032 : 1; anything longer is not a genuine stream.
    const uint64_t limit = uint64_t(size) * 1032 + 65536;
    z_stream z{};
    if (inflateInit2(&z, 15 + 32) != Z_OK)
        throw tvkImage_format_error("cannot start decompression");
    std::vector<uint8_t> out;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(std::min<size_t>(size, 1u << 30));
    int status = Z_OK;
    try {
        while (status == Z_OK) {
            if (out.size() >= limit)
                break;
            const size_t chunk = 1 << 20;
            const size_t old = out.size();
            out.resize(old + chunk);
            z.next_out = out.data() + old;
            z.avail_out = uInt(chunk);
            status = inflate(&z, Z_NO_FLUSH);
            out.resize(old + chunk - z.avail_out);
            if (status == Z_BUF_ERROR && z.avail_in == 0)
                break;
        }
    } catch (...) {
        inflateEnd(&z);
        throw;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END)
        throw tvkImage_format_error("corrupt or truncated compressed data");
    if (out.size() < 2 || out[0] != '#' || out[1] != '?')
        throw tvkImage_format_error("compressed data is not a Radiance image");
    return tvk_decode_hdr(out.data(), out.size());
}
