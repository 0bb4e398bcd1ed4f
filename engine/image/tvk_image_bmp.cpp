// Windows BMP: 1/4/8-bit palette, 16/24/32-bit direct colour (BI_RGB, BI_BITFIELDS).
// Rows are stored bottom first unless the height is negative. 32-bit pixels keep their
// alpha: the declared alpha mask, else the byte the colour masks leave free, unless every
// pixel has 0 there.
#include "image/tvk_image.h"
#include "image/tvk_image_codec.h"

#include <cstring>
#include <vector>

namespace
{

constexpr uint32_t kRgb = 0, kBitfields = 3, kAlphaBitfields = 6;

struct Mask {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    uint8_t apply(uint32_t pixel) const
    {
        if (!mask)
            return 255;
        const uint32_t value = (pixel & mask) >> shift;
        return uint8_t(bits >= 8 ? value >> (bits - 8)
                                 : (value * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
    }
};

Mask make_mask(uint32_t mask)
{
    Mask m;
    m.mask = mask;
    if (!mask)
        return m;
    while (!((mask >> m.shift) & 1))
        ++m.shift;
    while (m.shift + m.bits < 32 && ((mask >> (m.shift + m.bits)) & 1))
        ++m.bits;
    return m;
}

struct Bmp_header {
    int64_t width = 0, height = 0;
    bool top_first = false;
    int bits = 0;
    uint32_t compression = kRgb;
    uint32_t palette_size = 0;
    Mask red, green, blue, alpha;
    std::vector<uint8_t> palette; // BGRx entries
};

Bmp_header read_header(tvkByte_cursor& in, uint32_t& pixel_offset)
{
    in.skip(2);
    in.skip(8);
    pixel_offset = in.le32();
    const size_t info_start = in.position();
    const uint32_t info_size = in.le32();
    Bmp_header h;
    if (info_size == 12) { // OS/2 core header
        h.width = in.le16();
        h.height = in.le16();
        in.skip(2);
        h.bits = in.le16();
    } else if (info_size >= 40 && info_size <= 4096) {
        h.width = int32_t(in.le32());
        const int32_t height = int32_t(in.le32());
        h.top_first = height < 0;
        h.height = height < 0 ? -int64_t(height) : height;
        in.skip(2);
        h.bits = in.le16();
        h.compression = in.le32();
        in.skip(12);
        h.palette_size = in.le32();
        in.skip(4);
    } else {
        throw tvkImage_format_error("unsupported BMP header");
    }
    if (h.compression != kRgb && h.compression != kBitfields && h.compression != kAlphaBitfields)
        throw tvkImage_format_error("compressed BMP is not supported");
    // Colour masks sit inside the larger headers, or right after a 40-byte one.
    const bool masks = h.compression != kRgb;
    if (info_size >= 52 || (masks && info_size == 40)) {
        if (info_size != 40)
            in.seek(info_start + 40);
        else
            in.seek(info_start + info_size);
        h.red = make_mask(in.le32());
        h.green = make_mask(in.le32());
        h.blue = make_mask(in.le32());
        if (info_size >= 56 || h.compression == kAlphaBitfields)
            h.alpha = make_mask(in.le32());
    }
    if (info_size != 40 || !masks)
        in.seek(info_start + info_size);
    if (h.compression == kRgb && (h.bits == 16 || h.bits == 32)) {
        // Defaults: 5-5-5 for 16 bits, 8-8-8 and a fourth byte for 32.
        h.red = make_mask(h.bits == 16 ? 0x7c00 : 0xff0000);
        h.green = make_mask(h.bits == 16 ? 0x03e0 : 0x00ff00);
        h.blue = make_mask(h.bits == 16 ? 0x001f : 0x0000ff);
        h.alpha = {};
    }
    // Most writers put alpha in the byte the colour masks leave free of a 32-bit pixel,
    // with or without declaring it; the decoder drops it again when every pixel has 0 there.
    if (h.bits == 32 && !h.alpha.mask) {
        const uint32_t colour = h.red.mask | h.green.mask | h.blue.mask;
        for (uint32_t byte_mask : {0xff000000u, 0x000000ffu})
            if (!(colour & byte_mask)) {
                h.alpha = make_mask(byte_mask);
                break;
            }
    }
    if (h.bits == 1 || h.bits == 2 || h.bits == 4 || h.bits == 8) {
        const uint32_t entries = h.palette_size ? h.palette_size : 1u << h.bits;
        if (entries > 256)
            throw tvkImage_format_error("bad palette size");
        const size_t entry_size = info_size == 12 ? 3 : 4;
        const uint8_t* p = in.take(entries * entry_size);
        h.palette.assign(256 * 4, 0);
        for (uint32_t i = 0; i < entries; ++i)
            std::memcpy(&h.palette[i * 4], p + i * entry_size, 3);
    } else if (h.bits != 16 && h.bits != 24 && h.bits != 32) {
        throw tvkImage_format_error("unsupported bit depth");
    }
    return h;
}

// True when some pixel has a non-zero alpha: files whose alpha bits are all 0 never meant
// them as alpha (a fully transparent picture would show nothing).
bool has_alpha(const Bmp_header& h, const tvkByte_cursor& pixels, size_t stride)
{
    tvkByte_cursor in = pixels;
    const size_t bytes = size_t(h.bits / 8);
    for (int64_t line = 0; line < h.height; ++line) {
        const uint8_t* src = in.take(stride);
        for (int64_t x = 0; x < h.width; ++x) {
            const uint8_t* p = src + bytes * size_t(x);
            const uint32_t pixel = h.bits == 16
                                       ? uint32_t(p[0] | p[1] << 8)
                                       : uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
            if (pixel & h.alpha.mask)
                return true;
        }
    }
    return false;
}

} // namespace

std::unique_ptr<tvkImage> tvk_decode_bmp(const uint8_t* data, size_t size)
{
    tvkByte_cursor in(data, size);
    uint32_t pixel_offset = 0;
    const Bmp_header h = read_header(in, pixel_offset);
    tvk_image_check_size(h.width, h.height, 4, size, 0);
    const size_t stride = ((size_t(h.width) * size_t(h.bits) + 31) / 32) * 4;
    in.seek(pixel_offset);
    in.need(stride * size_t(h.height)); // uncompressed: every byte must be there
    const bool alpha = h.alpha.mask && has_alpha(h, in, stride);
    const int channels = alpha ? 4 : 3;
    auto image = std::make_unique<tvkImage>(int(h.width), int(h.height), channels, tvkPIXEL_BYTE);
    for (int64_t line = 0; line < h.height; ++line) {
        const uint8_t* src = in.take(stride);
        uint8_t* out = image->row(int(h.top_first ? h.height - 1 - line : line));
        for (int64_t x = 0; x < h.width; ++x, out += channels) {
            if (h.bits <= 8) {
                const size_t bit = size_t(x) * size_t(h.bits);
                const int index = (src[bit / 8] >> (8 - h.bits - int(bit % 8))) & ((1 << h.bits) - 1);
                const uint8_t* entry = &h.palette[size_t(index) * 4];
                out[0] = entry[2], out[1] = entry[1], out[2] = entry[0];
            } else if (h.bits == 24) {
                const uint8_t* p = src + 3 * x;
                out[0] = p[2], out[1] = p[1], out[2] = p[0];
            } else {
                const uint8_t* p = src + (h.bits / 8) * x;
                const uint32_t pixel = h.bits == 16
                                           ? uint32_t(p[0] | p[1] << 8)
                                           : uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
                out[0] = h.red.apply(pixel), out[1] = h.green.apply(pixel), out[2] = h.blue.apply(pixel);
                if (channels == 4)
                    out[3] = h.alpha.apply(pixel);
            }
        }
    }
    return image;
}
