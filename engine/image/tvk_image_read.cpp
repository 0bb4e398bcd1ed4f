/*
 * Picks a decoder for an image from its leading bytes, or failing that from the name's extension,
 * and turns decoding failures into a null result with a warning. A path goes first to
 * read_in_place, which gives TIFF and OpenEXR files to decoders that work on the open descriptor;
 * other files are loaded whole and passed to tvk_image_read_memory, where decoder_for chooses the
 * function. Both routes run the decoder inside decode_guarded, so a decoder reports trouble by
 * throwing. The Netpbm, TGA and TIFF decoders call back into tvk_image_check_size before
 * allocating pixels, to weigh the declared dimensions against the input.
 */
#include "image/tvk_image_read.h"

#include "image/tvk_image.h"
#include "image/tvk_image_codec.h"
#include "runtime/tvk_messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{

using Decoder = std::unique_ptr<tvkImage> (*)(const uint8_t*, size_t);

// The length is passed separately because some signatures contain zero bytes, where a string
// comparison would stop. Input shorter than the signature does not match.
bool starts_with(const uint8_t* data, size_t size, const char* magic, size_t n)
{
    return size >= n && std::memcmp(data, magic, n) == 0;
}

bool is_tiff(const uint8_t* d, size_t size)
{
    return starts_with(d, size, "II*\0", 4) || starts_with(d, size, "MM\0*", 4) ||
           starts_with(d, size, "II+\0", 4) || starts_with(d, size, "MM\0+", 4);
}

bool is_zlib_header(const uint8_t* d, size_t size)
{
    // Deflate method, window ≤ 32K, header checksum (RFC 1950).
    return size >= 2 && (d[0] & 0x0f) == 8 && (d[0] >> 4) <= 7 && ((d[0] << 8) | d[1]) % 31 == 0;
}

std::string lower_extension(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    const char* slash = std::strrchr(name, '/');
    // A dot before the last slash belongs to a directory, so "maps.v2/sky" has no extension.
    if (!dot || (slash && dot < slash))
        return {};
    std::string ext(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Signatures are tried before the name, so a PNG called "x.tga" is still decoded as PNG. Returns
// nullptr when neither the bytes nor the extension are known.
Decoder decoder_for(const uint8_t* d, size_t size, const char* name)
{
    if (starts_with(d, size, "\x89PNG\r\n\x1a\n", 8))
        return tvk_decode_png;
    if (starts_with(d, size, "\xff\xd8\xff", 3))
        return tvk_decode_jpeg;
    if (is_tiff(d, size))
        return tvk_decode_tiff;
    if (starts_with(d, size, "\x76\x2f\x31\x01", 4))
        return tvk_decode_exr;
    if (starts_with(d, size, "#?", 2))
        return tvk_decode_hdr;
    // The zlib test has no fixed signature, just two bytes that must fit together: 78 9c passes
    // because 0x789c = 30876 = 31 * 996.
    if (starts_with(d, size, "\x1f\x8b", 2) || is_zlib_header(d, size))
        return tvk_decode_hdz;
    if (starts_with(d, size, "BM", 2))
        return tvk_decode_bmp;
    if (starts_with(d, size, "GIF87a", 6) || starts_with(d, size, "GIF89a", 6))
        return tvk_decode_gif;
    // strchr also finds the terminating zero of its string, so a zero second byte has to be
    // excluded separately.
    if (size >= 2 && d[0] == 'P' && std::strchr("2356Ff", d[1]) && d[1] != 0)
        return tvk_decode_pnm;
    const std::string ext = lower_extension(name);
    if (ext == "tga" || ext == "targa" || ext == "icb" || ext == "vda" || ext == "vst")
        return tvk_decode_tga;
    return nullptr;
}

// The file's bytes in a buffer that is not cleared first (every byte is read over it).
struct File_bytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};

// On failure, reason holds the text for the caller's warning; this function prints nothing itself.
bool read_whole_file(const char* path, File_bytes& bytes, std::string& reason)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat info {
    };
    // Requiring a regular file means st_size is a real byte count; a directory or pipe is turned
    // away before the buffer is sized from it.
    bool ok = fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode);
    if (!ok) {
        reason = "not a regular file";
    } else {
        bytes.size = size_t(info.st_size);
        bytes.data = std::make_unique_for_overwrite<uint8_t[]>(std::max<size_t>(bytes.size, 1));
        // An empty file succeeds, since zero bytes are wanted and zero are read; the format test
        // then deals with it. A file that shrank after fstat gives a short count and fails.
        ok = std::fread(bytes.data.get(), 1, bytes.size, f) == bytes.size;
        if (!ok)
            reason = "read error";
    }
    std::fclose(f);
    return ok;
}

} // namespace

void tvk_image_check_size(int64_t width, int64_t height, int64_t bytes_per_pixel, size_t input_bytes,
                          uint64_t max_ratio)
{
    // This test comes first, so the products below are formed only from dimensions it accepted.
    if (!tvk_image_size_ok(width, height, bytes_per_pixel))
        throw tvkImage_format_error("image size " + std::to_string(width) + " x " + std::to_string(height) +
                                    " out of range");
    // Small images may be compressed beyond any ratio (a flat colour); only sizes that
    // would take real memory must be backed by enough input.
    const uint64_t decoded = uint64_t(width) * uint64_t(height) * uint64_t(bytes_per_pixel);
    // 64 MiB. Above it the ratio applies: 8000 x 8000 at 3 bytes is 192000000 bytes, and with a
    // ratio of 4096 the input must hold at least 46875. A ratio of 0 turns this test off, for
    // callers that check the data length themselves.
    constexpr uint64_t kAlwaysAllowed = uint64_t(64) << 20;
    if (max_ratio && decoded > kAlwaysAllowed && decoded / max_ratio > input_bytes)
        throw tvkImage_format_error("declared size " + std::to_string(width) + " x " +
                                    std::to_string(height) + " does not fit the file");
}

namespace
{

// Runs a decoder; every failure becomes one warning naming the file.
template <class Decode> std::unique_ptr<tvkImage> decode_guarded(const char* name, Decode decode)
{
    // bad_alloc has to be caught before std::exception, its base class, or it would lose its own
    // message. A decoder that returns null without throwing is warned about too.
    try {
        auto image = decode();
        if (image)
            return image;
        tvk_warning("Cannot read image \"%s\": no image\n", name);
    } catch (const tvkImage_format_error& e) {
        tvk_warning("Cannot read image \"%s\": %s\n", name, e.what());
    } catch (const std::bad_alloc&) {
        tvk_warning("Cannot read image \"%s\": out of memory\n", name);
    } catch (const std::exception& e) {
        tvk_warning("Cannot read image \"%s\": %s\n", name, e.what());
    }
    return nullptr;
}

// TIFF and OpenEXR files are read where their decoders ask (tiles, strips and chunks are
// spread through the file), not copied whole first. Returns false, having done nothing, for
// other files.
bool read_in_place(const char* path, std::unique_ptr<tvkImage>& out)
{
    // A failed open is not reported here; tvk_image_read goes on to read_whole_file, whose own
    // fopen supplies the reason.
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    struct stat info {
    };
    uint8_t head[4] = {};
    const int fd = fileno(f);
    // A file shorter than four bytes fails the pread comparison and takes the whole-file route.
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                         pread(fd, head, sizeof head, 0) == ssize_t(sizeof head);
    const size_t size = size_t(info.st_size);
    bool taken = false;
    if (regular && is_tiff(head, sizeof head)) {
        out = decode_guarded(path, [&] { return tvk_decode_tiff_file(fd, size); });
        // Set even when decoding failed and out is null. The file has been dealt with and warned
        // about, so the caller must not try it a second time.
        taken = true;
    } else if (regular && starts_with(head, sizeof head, "\x76\x2f\x31\x01", 4)) {
        out = decode_guarded(path, [&] { return tvk_decode_exr_file(fd, size); });
        taken = true;
    }
    // Closed only after the decoder has returned, because the decoder reads through fd.
    std::fclose(f);
    return taken;
}

} // namespace

std::unique_ptr<tvkImage> tvk_image_read_memory(const uint8_t* data, size_t size, const char* name)
{
    if (!name)
        name = "";
    const Decoder decode = decoder_for(data, size, name);
    if (!decode) {
        tvk_warning("Cannot read image \"%s\": unknown image format\n", name);
        return nullptr;
    }
    return decode_guarded(name, [&] { return decode(data, size); });
}

std::unique_ptr<tvkImage> tvk_image_read(const char* path)
{
    if (!path || !*path) {
        tvk_warning("Cannot read image \"\": no file name\n");
        return nullptr;
    }
    std::unique_ptr<tvkImage> image;
    // True means the format was handled here, whether or not an image came out of it.
    if (read_in_place(path, image))
        return image;
    File_bytes bytes;
    std::string reason;
    try {
        if (!read_whole_file(path, bytes, reason)) {
            tvk_warning("Cannot read image \"%s\": %s\n", path, reason.c_str());
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        tvk_warning("Cannot read image \"%s\": out of memory\n", path);
        return nullptr;
    }
    return tvk_image_read_memory(bytes.data.get(), bytes.size, path);
}
