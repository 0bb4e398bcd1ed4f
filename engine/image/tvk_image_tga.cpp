// Truevision TGA: colour-mapped, true-colour and grey images, raw or run-length
// encoded, 8/15/16/24/32 bits. Rows are stored bottom first unless the descriptor's
// top-left origin bit is set. TGA has no signature; the extension selects it.
#include "image/tvk_image.h"
#include "image/tvk_image_codec.h"

#include <cstring>
#include <vector>

namespace
{

// Header fields widened to int, so the sums and shifts in the decoder need no casts.
struct Tga_header {
    int id_length, map_type, image_type;
    int map_first, map_length, map_bits;
    int width, height, bits, descriptor;
};

// Reads the 18 header bytes strictly in file order; each call advances the cursor, so moving a
// line changes what every later field receives.
Tga_header read_header(tvkByte_cursor& in)
{
    Tga_header h{};
    h.id_length = in.u8();
    h.map_type = in.u8();
    h.image_type = in.u8();
    h.map_first = in.le16();
    h.map_length = in.le16();
    h.map_bits = in.u8();
    in.skip(4); // origin
    h.width = in.le16();
    h.height = in.le16();
    h.bits = in.u8();
    h.descriptor = in.u8();
    return h;
}

// One pixel of `bits` bits → RGBA.
void expand(const uint8_t* p, int bits, bool grey, uint8_t out[4])
{
    // Grey pixels of 16 bits are a grey byte followed by an alpha byte, not packed colour, so this
    // case must come before the 16-bit one.
    if (grey) {
        out[0] = out[1] = out[2] = p[0];
        out[3] = bits == 16 ? p[1] : 255;
    } else if (bits == 15 || bits == 16) {
        // Five bits each of red, green and blue from high to low, low byte first in the file.
        // Scaling by 255 / 31 maps 31 to 255 and 16 to 131; the top bit is ignored and the pixel
        // is opaque.
        const int v = p[0] | p[1] << 8;
        out[0] = uint8_t(((v >> 10) & 31) * 255 / 31);
        out[1] = uint8_t(((v >> 5) & 31) * 255 / 31);
        out[2] = uint8_t((v & 31) * 255 / 31);
        out[3] = 255;
    } else {
        // The file stores blue, green, red and then alpha.
        out[0] = p[2], out[1] = p[1], out[2] = p[0];
        out[3] = bits == 32 ? p[3] : 255;
    }
}

} // namespace

std::unique_ptr<tvkImage> tvk_decode_tga(const uint8_t* data, size_t size)
{
    tvkByte_cursor in(data, size);
    const Tga_header h = read_header(in);
    // Bit 3 marks run-length encoding, so type 10 is type 2 (true colour) with packets.
    const int base_type = h.image_type & ~8;
    const bool rle = (h.image_type & 8) != 0;
    if (base_type < 1 || base_type > 3 || h.image_type > 11)
        throw tvkImage_format_error("unsupported TGA type");
    const bool mapped = base_type == 1, grey = base_type == 3;
    if (mapped ? (h.map_type != 1 || h.bits != 8)
               : (grey ? (h.bits != 8 && h.bits != 16)
                       : (h.bits != 15 && h.bits != 16 && h.bits != 24 && h.bits != 32)))
        throw tvkImage_format_error("unsupported TGA pixel depth");
    in.skip(size_t(h.id_length));

    std::vector<uint8_t> palette;
    // A colour map may also accompany an image that does not use it. It is still consumed, because
    // the pixel data starts after it.
    if (h.map_type == 1) {
        const int entry_bits = h.map_bits;
        if (entry_bits != 15 && entry_bits != 16 && entry_bits != 24 && entry_bits != 32)
            throw tvkImage_format_error("unsupported TGA colour map");
        // Rounded up to whole bytes, so 15-bit entries take (15 + 7) / 8 = 2.
        const size_t entry_size = size_t(entry_bits + 7) / 8;
        const uint8_t* map = in.take(entry_size * size_t(h.map_length));
        // Always 256 entries of RGBA, zero where the file defines none, so that any index byte
        // stays inside the table. Entries the file places at 256 or above are dropped.
        palette.assign(256 * 4, 0);
        for (int i = 0; i < h.map_length; ++i) {
            const int index = h.map_first + i;
            if (index < 256)
                expand(map + entry_size * size_t(i), entry_bits, false, &palette[size_t(index) * 4]);
        }
    }
    const int pixel_bytes = (h.bits + 7) / 8;
    // For mapped images the depth of the palette entries decides about alpha, not the 8-bit index.
    const bool alpha = mapped ? h.map_bits == 32 : (grey ? h.bits == 16 : h.bits == 32);
    const int channels = alpha ? 4 : 3;
    // Raw data must all be present; run-length data spends at least one byte per 128 pixels.
    tvk_image_check_size(h.width, h.height, channels, size, rle ? 128 * uint64_t(channels) : 0);
    if (!rle)
        in.need(size_t(h.width) * size_t(h.height) * size_t(pixel_bytes));

    auto image = std::make_unique<tvkImage>(h.width, h.height, channels, tvkPIXEL_BYTE);
    const bool top_first = (h.descriptor & 0x20) != 0;
    const bool right_to_left = (h.descriptor & 0x10) != 0;
    // Packet state is kept outside the row loop, so a packet may continue from one row into the
    // next.
    int run = 0;         // pixels left in the current packet
    bool repeat = false; // current packet repeats one value
    const uint8_t* value = nullptr;
    for (int line = 0; line < h.height; ++line) {
        uint8_t* row = image->row(top_first ? h.height - 1 - line : line);
        for (int i = 0; i < h.width; ++i) {
            if (rle) {
                if (run == 0) {
                    const int packet = in.u8();
                    // Packet byte 0x83 repeats one stored pixel 4 times; 0x03 is followed by 4
                    // separate pixels.
                    run = (packet & 127) + 1;
                    repeat = (packet & 128) != 0;
                    if (repeat)
                        value = in.take(size_t(pixel_bytes));
                }
                // Within a repeat packet nothing is taken here, and value keeps pointing at the
                // pixel read with the packet byte.
                if (!repeat)
                    value = in.take(size_t(pixel_bytes));
                --run;
            } else {
                value = in.take(size_t(pixel_bytes));
            }
            uint8_t rgba[4];
            // Mapped images were required to have a colour map above, so the palette has been
            // filled by now.
            if (mapped)
                std::memcpy(rgba, &palette[size_t(value[0]) * 4], 4);
            else
                expand(value, h.bits, grey, rgba);
            // The descriptor's right-to-left bit mirrors the column; the order in which pixels are
            // read stays the same.
            const int x = right_to_left ? h.width - 1 - i : i;
            // Copies three or four bytes, so the alpha of rgba is dropped for images without it.
            std::memcpy(row + size_t(x) * size_t(channels), rgba, size_t(channels));
        }
    }
    return image;
}
