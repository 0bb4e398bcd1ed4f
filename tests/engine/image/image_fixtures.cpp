/*
 * Builds small image files byte by byte in memory, and offers a temporary folder and whole-file
 * reads and writes for tests that need real paths. Each builder appends a header and then the
 * pixels in the row order its format asks for, and returns the bytes by value. The BMP, TGA and
 * Netpbm builders draw the shared constant picture, while the others take a pixel function or
 * palette indices or carry fixed pixels. The larger GIF builder orders its rows first, then has
 * them LZW-coded and cut into blocks.
 */
#include "image_fixtures.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <unordered_map>
#include <random>
#include <stdexcept>

// Six different colours, so a flipped row order or swapped red and blue shows up in a comparison.
const uint8_t kPicture[kPictureHeight][kPictureWidth][4] = {
    {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
    {{255, 255, 255, 64}, {0, 0, 0, 64}, {128, 128, 128, 64}},
};

Scratch_folder::Scratch_folder()
{
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("tvk_image_test_" + std::to_string(random()));
    // An existing folder is accepted without an error, so keeping runs apart rests on the random
    // number in the name.
    std::filesystem::create_directories(path_);
}

Scratch_folder::~Scratch_folder()
{
    std::error_code ignored;
    // The overload with an error code does not report failures by throwing, which would end the
    // program inside a destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> Scratch_folder::names() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so tests can compare the list only once it is
    // sorted.
    std::sort(names.begin(), names.end());
    return names;
}

void write_bytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this check covers both opening and
    // writing.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty result, not an exception.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void put_le16(Bytes& b, unsigned v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put_le32(Bytes& b, uint32_t v)
{
    put_le16(b, v & 0xffff);
    put_le16(b, v >> 16);
}

// With rle set, pixel is called four times for each position, so it must give the same answer
// every time. A given resolution changes only the header text: the data stays w × h, which lets a
// test declare a size the bytes cannot fill.
Bytes make_hdr(int w, int h, bool rle, Rgbe (*pixel)(int, int), const std::string& resolution)
{
    std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n";
    head += resolution.empty() ? "-Y " + std::to_string(h) + " +X " + std::to_string(w) : resolution;
    head += "\n";
    Bytes out(head.begin(), head.end());
    for (int y = 0; y < h; ++y) {
        if (!rle) {
            for (int x = 0; x < w; ++x) {
                const Rgbe p = pixel(x, y);
                out.insert(out.end(), {p.r, p.g, p.b, p.e});
            }
            continue;
        }
        // Marks a run-length scanline, followed by its width with the high byte first: 40 gives 2,
        // 2, 0, 40. The format keeps this form for widths from 8 to 32767.
        out.insert(out.end(), {2, 2, uint8_t(w >> 8), uint8_t(w & 0xff)});
        for (int c = 0; c < 4; ++c) {
            std::vector<uint8_t> values;
            for (int x = 0; x < w; ++x) {
                const Rgbe p = pixel(x, y);
                values.push_back(c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.e);
            }
            // Runs of equal values as run packets, the rest as literal packets.
            size_t x = 0;
            while (x < values.size()) {
                size_t run = 1;
                // A run packet stores 128 plus the length in one byte, so 127 is the longest run
                // that fits.
                while (x + run < values.size() && values[x + run] == values[x] && run < 127)
                    ++run;
                // Five values of 7 become 133, 7. A run of one or two goes out as its own literal
                // packet, so 9, 9, 4 becomes 2, 9, 9, 1, 4.
                if (run >= 3) {
                    out.push_back(uint8_t(128 + run));
                    out.push_back(values[x]);
                    x += run;
                } else {
                    const size_t n = std::min<size_t>(run, values.size() - x);
                    out.push_back(uint8_t(n));
                    out.insert(out.end(), values.begin() + long(x), values.begin() + long(x + n));
                    x += n;
                }
            }
        }
    }
    return out;
}

Bytes zlib_compress(const Bytes& data)
{
    // Starts as the worst-case size to allocate; compress2 then overwrites it with the real
    // length, to which the buffer is cut.
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), 9) != Z_OK)
        throw std::runtime_error("zlib");
    out.resize(size);
    return out;
}

Bytes make_gif(bool transparent)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    put_le16(b, 2);
    put_le16(b, 2);
    b.insert(b.end(), {0x81, 0, 0}); // global table of 4 entries
    b.insert(b.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    if (transparent)
        b.insert(b.end(), {0x21, 0xf9, 4, 1, 0, 0, 3, 0});
    b.push_back(0x2c);
    put_le16(b, 0);
    put_le16(b, 0);
    put_le16(b, 2);
    put_le16(b, 2);
    b.push_back(0);
    b.push_back(2); // minimum code size: clear 4, end 5, 3-bit codes
    // Clear before every second literal keeps the code size at 3 bits.
    const int codes[] = {4, 0, 1, 4, 2, 3, 5};
    Bytes packed;
    uint32_t bits = 0;
    int count = 0;
    for (int code : codes) {
        // Codes fill each byte from its lowest bit: 4, 0, 1 at three bits each give 0x44 with one
        // bit carried over.
        bits |= uint32_t(code) << count;
        count += 3;
        while (count >= 8) {
            packed.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    // Seven codes make 21 bits, so five are left here, and the end code would be cut without them.
    if (count)
        packed.push_back(uint8_t(bits));
    b.push_back(uint8_t(packed.size()));
    b.insert(b.end(), packed.begin(), packed.end());
    b.push_back(0);
    b.push_back(0x3b);
    return b;
}

Bytes make_bmp(int bits, bool top_down)
{
    // Rows are padded to whole groups of four bytes: three pixels of 24 bits take 9 bytes and get
    // a stride of 12.
    const int stride = ((W * bits + 31) / 32) * 4;
    const bool masks = bits == 32;
    // The longer header has room for the four 32-bit channel masks after the usual 40 bytes.
    const uint32_t header_size = masks ? 56 : 40;
    const uint32_t palette = bits == 8 ? 256 * 4 : 0;
    const uint32_t offset = 14 + header_size + palette;
    Bytes b = {'B', 'M'};
    put_le32(b, offset + uint32_t(stride * H));
    put_le32(b, 0);
    put_le32(b, offset);
    put_le32(b, header_size);
    put_le32(b, W);
    // A negative height tells the reader that the top row comes first.
    put_le32(b, uint32_t(top_down ? -H : H));
    put_le16(b, 1);
    put_le16(b, unsigned(bits));
    put_le32(b, masks ? 3 : 0);
    for (int i = 0; i < 5; ++i)
        put_le32(b, 0);
    if (masks) {
        put_le32(b, 0x00ff0000), put_le32(b, 0x0000ff00), put_le32(b, 0x000000ff), put_le32(b, 0xff000000);
    }
    if (bits == 8) // palette: entry i = picture pixel i (BGRx)
        for (int i = 0; i < 256; ++i) {
            // Entry 4 is row 1, column 1. Entries from 6 on are unused by the pixels and repeat
            // the first colour.
            const uint8_t* p = i < W * H ? kPicture[i / W][i % W] : kPicture[0][0];
            b.insert(b.end(), {p[2], p[1], p[0], 0});
        }
    for (int line = 0; line < H; ++line) {
        const int y = top_down ? line : H - 1 - line;
        Bytes row;
        for (int x = 0; x < W; ++x) {
            const uint8_t* p = kPicture[y][x];
            if (bits == 8)
                row.push_back(uint8_t(y * W + x));
            else if (bits == 24)
                row.insert(row.end(), {p[2], p[1], p[0]});
            else
                row.insert(row.end(), {p[2], p[1], p[0], p[3]});
        }
        row.resize(size_t(stride), 0);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

Bytes make_tga(bool rle, bool alpha, bool top_left)
{
    // These 12 bytes and the 6 that follow make up the 18-byte header; type 10 is run-length true
    // colour, 2 is uncompressed.
    Bytes b = {0, 0, uint8_t(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put_le16(b, W);
    put_le16(b, H);
    b.push_back(alpha ? 32 : 24);
    b.push_back(uint8_t((alpha ? 8 : 0) | (top_left ? 0x20 : 0)));
    for (int line = 0; line < H; ++line) {
        const int y = top_left ? line : H - 1 - line;
        for (int x = 0; x < W; ++x) {
            const uint8_t* p = kPicture[y][x];
            if (rle)
                b.push_back(0); // one raw pixel per packet
            b.insert(b.end(), {p[2], p[1], p[0]});
            if (alpha)
                b.push_back(p[3]);
        }
    }
    return b;
}

Bytes make_ppm(char kind, int max_value)
{
    const std::string head = std::string("P") + kind + "\n# made by the test\n" + std::to_string(W) + " " +
                             std::to_string(H) + "\n" + std::to_string(max_value) + "\n";
    Bytes b(head.begin(), head.end());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < 3; ++k) {
                // Integer division rounds down: 128 becomes 7 at a maximum of 15, and 32896 at
                // 65535.
                const int v = kPicture[y][x][k] * max_value / 255;
                if (kind == '3') {
                    const std::string t = std::to_string(v) + " ";
                    b.insert(b.end(), t.begin(), t.end());
                } else if (max_value > 255) {
                    b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
                } else {
                    b.push_back(uint8_t(v));
                }
            }
    return b;
}

void gif_colour(int index, uint8_t rgb[3])
{
    rgb[0] = uint8_t(index);
    rgb[1] = uint8_t(255 - index);
    // Wraps at 256, so index 40 gives 24. Red equals the index, so no two entries share a colour.
    rgb[2] = uint8_t(index * 7);
}

namespace
{

class Lzw_bits
{
  public:
    void put(int code, int size)
    {
        // Fewer than 8 bits are left over between calls, so even a 12-bit code fits easily into
        // the 32 bits.
        bits_ |= uint32_t(code) << count_;
        count_ += size;
        while (count_ >= 8) {
            bytes.push_back(uint8_t(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    void finish()
    {
        if (count_)
            bytes.push_back(uint8_t(bits_));
    }
    Bytes bytes;

  private:
    uint32_t bits_ = 0;
    int count_ = 0;
};

// Needs at least one value, as the first is read unchecked, and each value must be below 1 <<
// min_size.
Bytes lzw_encode(const std::vector<uint8_t>& data, int min_size)
{
    const int clear = 1 << min_size, end = clear + 1;
    std::unordered_map<uint32_t, int> table;
    int next = end + 1, size = min_size + 1;
    Lzw_bits out;
    out.put(clear, size);
    int prefix = data[0];
    for (size_t i = 1; i < data.size(); ++i) {
        // The low 8 bits hold the new byte and the bits above it the prefix code, so each pair has
        // its own key.
        const uint32_t key = uint32_t(prefix) << 8 | data[i];
        auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        out.put(prefix, size);
        if (next < 4096) {
            table[key] = next++;
            // The encoder's table is one entry ahead of the decoder's, so the width grows only
            // once next passes the power of two: handing out code 512 moves from 9 to 10 bits.
            if (next > (1 << size) && size < 12)
                ++size;
        } else {
            // All 4096 codes are taken. The clear code still goes out at the old width, and both
            // sides then start again with an empty table.
            out.put(clear, size);
            table.clear();
            next = end + 1;
            size = min_size + 1;
        }
        prefix = data[i];
    }
    // The loop always ends with one match not yet written.
    out.put(prefix, size);
    out.put(end, size);
    out.finish();
    return out.bytes;
}

} // namespace

Bytes make_gif_lzw(int w, int h, const std::vector<uint8_t>& indices, bool interlaced)
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    put_le16(b, unsigned(w));
    put_le16(b, unsigned(h));
    b.insert(b.end(), {0x87, 0, 0}); // global table of 256 entries
    for (int i = 0; i < 256; ++i) {
        uint8_t rgb[3];
        gif_colour(i, rgb);
        b.insert(b.end(), rgb, rgb + 3);
    }
    b.push_back(0x2c);
    put_le16(b, 0);
    put_le16(b, 0);
    put_le16(b, unsigned(w));
    put_le16(b, unsigned(h));
    b.push_back(interlaced ? 0x40 : 0);
    std::vector<uint8_t> stored;
    std::vector<int> order;
    // Four passes store the rows out of order; for a height of 10 that is 0 8 4 2 6 1 3 5 7 9.
    if (interlaced) {
        for (int y = 0; y < h; y += 8)
            order.push_back(y);
        for (int y = 4; y < h; y += 8)
            order.push_back(y);
        for (int y = 2; y < h; y += 4)
            order.push_back(y);
        for (int y = 1; y < h; y += 2)
            order.push_back(y);
    } else {
        for (int y = 0; y < h; ++y)
            order.push_back(y);
    }
    for (int y : order)
        stored.insert(stored.end(), indices.begin() + long(y) * w, indices.begin() + long(y + 1) * w);
    b.push_back(8);
    const Bytes coded = lzw_encode(stored, 8);
    // A block's length is a single byte, so 600 coded bytes are split into 255, 255 and 90.
    for (size_t at = 0; at < coded.size(); at += 255) {
        const size_t n = std::min<size_t>(255, coded.size() - at);
        b.push_back(uint8_t(n));
        b.insert(b.end(), coded.begin() + long(at), coded.begin() + long(at + n));
    }
    // A block of length zero ends the pixel data, and the byte after it ends the file.
    b.push_back(0);
    b.push_back(0x3b);
    return b;
}
