/*
 * Gives the shading tests a running engine and small picture files to point it at. Scene text goes
 * from memory through the engine's scene builder into the engine's scene, where tests reach it as
 * a pointer. Pictures are written byte by byte into a scratch folder on the search path, so scene
 * text can name them by bare file name. The card text is left open on purpose, and the caller must
 * finish it before it is read.
 */
#include "shading_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "language/tvk_scene_reader.h"
#include "runtime/tvk_files.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene_builder.h"

Shading_engine::Shading_engine() : engine_(tvk_init(0)) {}

Shading_engine::~Shading_engine()
{
    tvk_exit(engine_, 0);
}

tvkScene* Shading_engine::scene() const
{
    return engine_->scene();
}

bool Shading_engine::read(const std::string& text) const
{
    tvkScene_builder& builder = *tvk_get_render(engine_)->scene_builder();
    builder.begin_read(nullptr);
    const bool ok = tvk_scene_read_memory(&builder, text.data(), text.size(), "test");
    // Runs after a failed read too, so the builder is not left open; the result is kept first for
    // that reason.
    builder.close();
    return ok;
}

Image_folder::Image_folder()
{
    // Always a new, empty folder: one left by a killed run under a reused process id would
    // put its old images on the search path.
    std::string pattern = (std::filesystem::temp_directory_path() / "tvk_shading_XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so the pattern must be writable and path_ can be
    // set only afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
    tvk_add_path(path_.string().c_str());
}

Image_folder::~Image_folder()
{
    // With an error code, remove_all reports a file-system failure instead of throwing, which
    // would end the process from a destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

void Image_folder::write_ppm(const std::string& name, int width, int height, const unsigned char rgb[3]) const
{
    std::ofstream out(file(name), std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int i = 0; i < width * height; ++i)
        out.write(reinterpret_cast<const char*>(rgb), 3);
}

void Image_folder::write_pfm_pixels(const std::string& name, int width, int height,
                                    const std::vector<float>& rgb) const
{
    std::ofstream out(file(name), std::ios::binary);
    out << "PF\n" << width << " " << height << "\n-1.0\n";
    // The byte count comes from the dimensions, not from the vector, so rgb must hold at least
    // width × height × 3 floats: a 2 x 1 picture takes 6 floats, 24 bytes.
    out.write(reinterpret_cast<const char*>(rgb.data()),
              std::streamsize(size_t(width) * size_t(height) * 12));
}

void Image_folder::write_pfm(const std::string& name, int width, int height, const float rgb[3]) const
{
    std::ofstream out(file(name), std::ios::binary);
    out << "PF\n" << width << " " << height << "\n-1.0\n"; // negative scale: little-endian
    for (int i = 0; i < width * height; ++i)
        out.write(reinterpret_cast<const char*>(rgb), 12);
}

std::string card_scene_head(const std::string& definitions)
{
    return R"(camera "active" {
  "position" vector 0 0 5
  "direction" vector 0 0 -1
  "up" vector 0 1 0
  "fov" float 45
  transform 1 0 0 0  0 1 0 0  0 0 1 0  0 0 5 1
}
)" + definitions +
           R"(group "Scene" {
  id 4100
  object "Card" {
    id 4096
    geometry "triangles" {
      "vertices" point[] { -0.5 -0.5 0  0.5 -0.5 0  0.5 0.5 0  -0.5 0.5 0 }
      "triangles" int[] { 0 1 2  0 2 3 }
    }
)";
}

namespace
{

// The chunk checksum of PNG (CRC-32 of type and data), bit by bit.
uint32_t png_crc(const std::string& bytes)
{
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // The bracket is all ones when the lowest bit is set and zero otherwise, so the polynomial
        // is mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string big_endian(uint32_t v)
{
    // Most significant byte first, as PNG wants: 20000 is 0x4E20 and becomes 00 00 4E 20.
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string png_chunk(const std::string& type, const std::string& data)
{
    // The length counts the data alone, while the checksum covers type and data.
    return big_endian(uint32_t(data.size())) + type + data + big_endian(png_crc(type + data));
}

} // namespace

void Image_folder::write_png_header(const std::string& name, int width, int height) const
{
    // The explicit length 5 keeps the zero bytes, which would otherwise end the string early.
    const std::string header = big_endian(uint32_t(width)) + big_endian(uint32_t(height)) +
                               std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, not interlaced
    std::ofstream out(file(name), std::ios::binary);
    out << std::string("\x89PNG\r\n\x1a\n", 8) << png_chunk("IHDR", header) << png_chunk("IDAT", "")
        << png_chunk("IEND", "");
}
