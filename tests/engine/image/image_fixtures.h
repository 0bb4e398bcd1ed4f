// Small images built in memory for the reader and writer tests.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A scratch folder removed with the object.
class Scratch_folder
{
  public:
    Scratch_folder();
    ~Scratch_folder();
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Names of the files in the folder, sorted.
    std::vector<std::string> names() const;

  private:
    std::filesystem::path path_;
};

void write_bytes(const std::string& path, const Bytes& bytes);
Bytes read_bytes(const std::string& path);

// Appends little/big-endian integers.
void put_le16(Bytes& b, unsigned v);
void put_le32(Bytes& b, uint32_t v);

// The test picture, top row first: red green blue / white black grey; alpha 255 on
// top, 64 below.
constexpr int kPictureWidth = 3, kPictureHeight = 2;
extern const uint8_t kPicture[kPictureHeight][kPictureWidth][4];
// Short names for the picture's size in the fixtures' loops.
constexpr int W = kPictureWidth, H = kPictureHeight;

// The picture as BMP (8-bit palette, 24-bit, or 32-bit with an alpha mask), TGA and
// Netpbm ('3' text or '6' binary, any maximum value).
Bytes make_bmp(int bits, bool top_down);
Bytes make_tga(bool rle, bool alpha, bool top_left);
Bytes make_ppm(char kind, int max_value);

// Radiance file of w × h pixels whose pixel (x, y) (y counted from the TOP row) is
// rgbe(x, y); `rle` writes new-style run-length scanlines, else flat ones. `resolution`
// replaces the default "-Y h +X w" line when given.
struct Rgbe {
    uint8_t r, g, b, e;
};
Bytes make_hdr(int w, int h, bool rle, Rgbe (*pixel)(int x, int y), const std::string& resolution = "");
Bytes zlib_compress(const Bytes& data);

// GIF of w × h palette indices (top row first) with a 256-colour palette whose entry
// i is gif_colour(i), LZW-coded with a full encoder (code growth to 12 bits, clears).
Bytes make_gif_lzw(int w, int h, const std::vector<uint8_t>& indices, bool interlaced);
void gif_colour(int index, uint8_t rgb[3]);

// 2 × 2 GIF with a 4-colour palette, pixels (top row first) 0 1 / 2 3, colour 3 transparent
// when `transparent` is true.
Bytes make_gif(bool transparent);
