// GIF: the first frame, composed on the logical screen. Transparency (from the first
// graphic control extension) gives a 4-channel image.
#include "image/tvk_image.h"
#include "image/tvk_image_codec.h"

#include <cstring>
#include <vector>

namespace
{

// Turns the first image of a GIF into a byte image the size of the logical screen. The entry point
// walks the blocks, gathering position, palette, transparent index and joined LZW bytes in one
// frame record, and stops at the first image block. The LZW bytes are then unpacked into one
// palette index per frame pixel. Finally the screen is filled with a background, and the indices
// are coloured and laid over it row by row, clipped at the right and bottom edges.
struct Gif_frame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int transparent = -1;
    // Empty means no colour table; otherwise it holds 256 entries, see read_palette.
    std::vector<uint8_t> palette; // RGB triples
    int min_code_size = 0;
    std::vector<uint8_t> data; // LZW bytes, sub-blocks joined
};

std::vector<uint8_t> read_palette(tvkByte_cursor& in, int packed)
{
    const size_t entries = size_t(1) << ((packed & 7) + 1);
    const uint8_t* p = in.take(entries * 3);
    // Zero padding to 256 entries lets any byte index be looked up without a range check; a table
    // of 4 colours leaves entries 4 to 255 black.
    std::vector<uint8_t> palette(256 * 3, 0);
    std::memcpy(palette.data(), p, entries * 3);
    return palette;
}

// Starts on a length byte and stops after the zero length that ends the chain.
void skip_sub_blocks(tvkByte_cursor& in)
{
    for (uint8_t n; (n = in.u8()) != 0;)
        in.skip(n);
}

// Decodes the LZW stream into palette indices, at most `count` of them. Returns how
// many were produced.
size_t decode_lzw(const Gif_frame& frame, uint8_t* out, size_t count)
{
    const int min_size = frame.min_code_size;
    if (min_size < 2 || min_size > 8)
        throw tvkImage_format_error("bad LZW code size");
    // With min_size 8, clear is 256, end is 257, the first free code is 258 and codes start at 9
    // bits.
    const int clear = 1 << min_size, end = clear + 1;
    std::vector<uint16_t> prefix(4096);
    // A chain walk pushes at most 4095 bytes before the check throws, and the root byte follows,
    // so the stack cannot overflow.
    std::vector<uint8_t> suffix(4096), stack(4097);
    // A negative previous means no string precedes this code, as at the start and after a clear
    // code.
    int code_size = min_size + 1, next = end + 1, previous = -1;
    uint8_t first = 0;
    uint32_t bits = 0;
    int bit_count = 0;
    size_t produced = 0, position = 0;
    for (int i = 0; i < clear; ++i)
        suffix[size_t(i)] = uint8_t(i);
    while (produced < count) {
        while (bit_count < code_size) {
            if (position >= frame.data.size())
                return produced;
            // Codes are packed from the low bit up. Fewer than 12 bits are pending when a byte is
            // added, so 32 bits are enough.
            bits |= uint32_t(frame.data[position++]) << bit_count;
            bit_count += 8;
        }
        int code = int(bits & ((1u << code_size) - 1));
        bits >>= code_size;
        bit_count -= code_size;
        if (code == clear) {
            code_size = min_size + 1, next = end + 1, previous = -1;
            continue;
        }
        if (code == end)
            return produced;
        // The first code after a clear must be a plain index, and it adds no table entry because
        // there is no earlier string to extend.
        if (previous < 0) {
            if (code >= clear)
                throw tvkImage_format_error("bad LZW code");
            out[produced++] = first = uint8_t(code);
            previous = code;
            continue;
        }
        size_t depth = 0;
        int walk = code;
        // Codes up to next - 1 are defined and next itself is the one special case; anything
        // higher would read an unset entry.
        if (code > next || (code == next && next >= 4096))
            throw tvkImage_format_error("bad LZW code");
        if (code == next) { // the string being defined: previous + its own first byte
            stack[depth++] = first;
            walk = previous;
        }
        // Following prefixes gives the string last byte first, so it is stacked here and popped in
        // order below.
        while (walk >= clear) {
            stack[depth++] = suffix[size_t(walk)];
            walk = prefix[size_t(walk)];
            if (depth >= 4096)
                throw tvkImage_format_error("bad LZW code");
        }
        stack[depth++] = uint8_t(walk);
        first = uint8_t(walk);
        while (depth > 0 && produced < count)
            out[produced++] = stack[--depth];
        // The new entry is the previous string plus the first byte of this one. Once 4096 codes
        // exist the table stays frozen until a clear code.
        if (next < 4096) {
            prefix[size_t(next)] = uint16_t(previous);
            suffix[size_t(next)] = first;
            ++next;
            // The width grows as soon as next no longer fits: when next reaches 512, 9-bit codes
            // become 10-bit. It stays at 12 bits even with a full table.
            if (next == (1 << code_size) && code_size < 12)
                ++code_size;
        }
        previous = code;
    }
    return produced;
}

// Row of the frame that the n-th stored row fills.
int frame_row(int n, int height, bool interlaced)
{
    if (!interlaced)
        return n;
    static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        // Rounds up the number of rows in this pass. For height 10 the passes hold 2, 1, 2 and 5
        // rows, so stored row 3 is the first of the third pass and lands on row 2.
        const int rows = (height - start[pass] + step[pass] - 1) / step[pass];
        if (n < rows)
            return start[pass] + n * step[pass];
        n -= rows;
    }
    return 0;
}

} // namespace

std::unique_ptr<tvkImage> tvk_decode_gif(const uint8_t* data, size_t size)
{
    tvkByte_cursor in(data, size);
    in.skip(6);
    const int screen_width = in.le16(), screen_height = in.le16();
    const int packed = in.u8();
    const int background = in.u8();
    in.skip(1);
    std::vector<uint8_t> global;
    if (packed & 0x80)
        global = read_palette(in, packed);
    // Checked before any pixel memory is allocated, with 4 bytes per pixel because transparency is
    // not known yet.
    tvk_image_check_size(screen_width, screen_height, 4, size, 4096);

    Gif_frame frame;
    for (;;) {
        const uint8_t block = in.u8();
        if (block == 0x3b)
            throw tvkImage_format_error("no image in the file");
        if (block == 0x21) {
            const uint8_t label = in.u8();
            // Once a transparent index is found, later control extensions are skipped like other
            // extensions.
            if (label == 0xf9 && frame.transparent < 0) {
                const uint8_t length = in.u8();
                const uint8_t* p = in.take(length);
                if (length >= 4 && (p[0] & 1))
                    frame.transparent = p[3];
            }
            // Takes the rest of a control extension, or the whole chain of any other one.
            skip_sub_blocks(in);
            continue;
        }
        if (block != 0x2c)
            throw tvkImage_format_error("bad block");
        frame.left = in.le16(), frame.top = in.le16(), frame.width = in.le16(), frame.height = in.le16();
        const int image_packed = in.u8();
        frame.interlaced = (image_packed & 0x40) != 0;
        // A table belonging to the image takes precedence over the global one.
        frame.palette = (image_packed & 0x80) ? read_palette(in, image_packed) : global;
        if (frame.palette.empty())
            throw tvkImage_format_error("no colour table");
        frame.min_code_size = in.u8();
        for (uint8_t n; (n = in.u8()) != 0;) {
            const uint8_t* p = in.take(n);
            frame.data.insert(frame.data.end(), p, p + n);
        }
        break;
    }

    // One 12-bit code yields at most 4096 indices, so the frame must be reachable from
    // the file's bytes at that ratio.
    tvk_image_check_size(frame.width, frame.height, 1, size, 4096);
    const size_t count = size_t(frame.width) * size_t(frame.height);
    std::vector<uint8_t> indices(count, 0);
    // A stream that ends early is refused rather than shown with its missing pixels as index 0.
    if (decode_lzw(frame, indices.data(), count) < count)
        throw tvkImage_format_error("truncated image data");

    const int channels = frame.transparent >= 0 ? 4 : 3;
    auto image = std::make_unique<tvkImage>(screen_width, screen_height, channels, tvkPIXEL_BYTE);
    // Outside the frame: transparent, or the background colour.
    uint8_t fill[4] = {0, 0, 0, 0};
    // With 4 channels the fill stays all zero, which is fully transparent.
    if (channels == 3 && !global.empty())
        std::memcpy(fill, &global[size_t(background) * 3], 3);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            std::memcpy(image->row(y) + size_t(x) * size_t(channels), fill, size_t(channels));
    for (int n = 0; n < frame.height; ++n) {
        const int y = frame.top + frame_row(n, frame.height, frame.interlaced);
        // Interlaced rows do not arrive in order, so a row below the screen is skipped without
        // ending the loop.
        if (y >= screen_height)
            continue;
        uint8_t* row = image->row(screen_height - 1 - y); // file: top row first
        for (int i = 0; i < frame.width; ++i) {
            const int x = frame.left + i;
            if (x >= screen_width)
                break;
            const uint8_t index = indices[size_t(n) * size_t(frame.width) + size_t(i)];
            uint8_t* out = row + size_t(x) * size_t(channels);
            std::memcpy(out, &frame.palette[size_t(index) * 3], 3);
            if (channels == 4)
                out[3] = index == frame.transparent ? 0 : 255;
        }
    }
    return image;
}
