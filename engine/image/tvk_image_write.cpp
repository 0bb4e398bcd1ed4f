/*
 * Checks an image request, then encodes float pixels as JPEG, PNG, TIFF or EXR into a temporary
 * file that is renamed over the destination. Both ways in share the same steps: the type and data
 * strings become a Layout, and the size is tested against it before a file is created. The writer
 * then opens a tvkSafe_file, lets encode() pick the codec, and commits only if no error text was
 * collected. The advance query stops after opening a probe file, and the tvkImage overload
 * converts to float and hands over to the pixel version.
 */
#include "image/tvk_image_write.h"

#include "image/tvk_image.h"
#include "image/tvk_image_codec.h"
#include "image/tvk_safe_file.h"
#include "runtime/tvk_messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace
{

enum class Format { jpeg, png, tiff8, tiff_float, exr };

// What one (type, data) pair writes: the format and the channels taken from the pixels.
struct Layout {
    Format format;
    int channels;             // written channels
    // Stays null for the formats other than EXR, whose encoders are not passed names.
    const char* const* names; // EXR channel names
};

// Order matters: entry i names channel i, and an rgb layout uses just the first three entries.
const char* const kRgbaNames[] = {"R", "G", "B", "A"};
const char* const kDepthNames[] = {"Z"};
const char* const kNormalNames[] = {"N.X", "N.Y", "N.Z"};

// Matches exactly and by case, so "PNG" or "exr" with "rg" ends in the last branch. On false,
// layout is left as the caller set it and reason holds the text for the warning.
bool layout_for(const std::string& type, const std::string& data, Layout& layout, std::string& reason)
{
    const bool rgb = data == "rgb", rgba = data == "rgba";
    if (type == "jpeg" && (rgb || rgba))
        layout = {Format::jpeg, 3, nullptr}; // alpha never
    else if (type == "png" && (rgb || rgba))
        layout = {Format::png, rgba ? 4 : 3, nullptr};
    else if (type == "tiff8" && (rgb || rgba))
        layout = {Format::tiff8, rgba ? 4 : 3, nullptr};
    else if (type == "tiff" && (rgb || rgba))
        layout = {Format::tiff_float, rgba ? 4 : 3, nullptr};
    else if (type == "exr" && (rgb || rgba))
        layout = {Format::exr, rgba ? 4 : 3, kRgbaNames};
    else if (type == "exr" && data == "z")
        layout = {Format::exr, 1, kDepthNames};
    else if (type == "exr" && data == "n")
        layout = {Format::exr, 3, kNormalNames};
    else {
        reason = "unsupported type \"" + type + "\" with data \"" + data + "\"";
        return false;
    }
    return true;
}

// The largest side a JPEG file can hold.
constexpr int kJpegMaxSide = 65500;

// Needs no pixels, so it serves both the real write and the query made before a render. The
// product passed on is bytes per pixel at 4 bytes a float, widened to 64 bits first so that a huge
// channel count cannot overflow int.
bool size_valid(int width, int height, int channels, const Layout& layout, std::string& reason)
{
    if (channels < 1 || !tvk_image_size_ok(width, height, int64_t(channels) * 4)) {
        reason = "no pixels or bad image size";
        return false;
    }
    if (layout.format == Format::jpeg && (width > kJpegMaxSide || height > kJpegMaxSide)) {
        reason = "JPEG images are at most 65500 pixels a side";
        return false;
    }
    return true;
}

bool pixels_valid(const tvkFloat_pixels& pixels, const Layout& layout, std::string& reason)
{
    if (!pixels.data) {
        reason = "no pixels or bad image size";
        return false;
    }
    if (!size_valid(pixels.width, pixels.height, pixels.channels, layout, reason))
        return false;
    // Alpha may be missing (written as 1); the colour or vector channels may not.
    const int needed = std::min(layout.channels, 3);
    // The cap of 3 is what lets alpha be absent: rgba has 4 written channels but needs 3 in the
    // pixels, "z" needs 1, and an rgb request on 2-channel pixels is refused.
    if (pixels.channels < needed) {
        reason = "image has too few channels";
        return false;
    }
    return true;
}

// Bridges the codecs that want a FILE* to the descriptor owned by the safe file. Failures leave as
// exceptions, which tvk_image_write turns into a warning.
void write_with_stdio(tvkSafe_file& file, const tvkFloat_pixels& pixels, const Layout& layout,
                      const tvkImage_write_options& options)
{
    // fclose also closes the descriptor under the stream. Working on a duplicate keeps file.fd()
    // open, which commit() needs for its fsync.
    const int own = dup(file.fd());
    FILE* stream = own >= 0 ? fdopen(own, "wb") : nullptr;
    if (!stream) {
        if (own >= 0)
            close(own);
        throw tvkImage_format_error(std::strerror(errno));
    }
    try {
        if (layout.format == Format::jpeg)
            tvk_encode_jpeg(stream, pixels, options);
        else
            tvk_encode_png(stream, pixels, layout.channels, options);
    } catch (...) {
        // The stream has no owner object, so it must be closed by hand before the exception
        // travels on.
        std::fclose(stream);
        throw;
    }
    // Buffered bytes may reach the disk only now, so a full disk can first show up here. errno is
    // saved at once because the fclose below may overwrite it.
    const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    const int saved = errno;
    if (std::fclose(stream) != 0 || !flushed)
        throw tvkImage_format_error(std::strerror(flushed ? errno : saved));
}

void encode(tvkSafe_file& file, const char* path, const tvkFloat_pixels& pixels, const Layout& layout,
            const tvkImage_write_options& options)
{
    switch (layout.format) {
    case Format::jpeg:
    case Format::png:
        write_with_stdio(file, pixels, layout, options);
        break;
    case Format::tiff8:
    case Format::tiff_float:
        tvk_encode_tiff(file.fd(), path, pixels, layout.channels, layout.format == Format::tiff_float,
                        options);
        break;
    case Format::exr:
        // This encoder takes a path instead of a descriptor. It must be the temporary one, or the
        // destination would be touched before commit().
        tvk_encode_exr(file.temporary_path().c_str(), pixels, layout.names, layout.channels);
        break;
    }
}

} // namespace

bool tvk_image_write(const char* path, const char* type, const char* data, const tvkFloat_pixels& pixels,
                     const tvkImage_write_options& options)
{
    // Tested first because the later messages print path with %s.
    if (!path || !*path) {
        tvk_warning("Cannot write image \"\": no file name\n");
        return false;
    }
    Layout layout{};
    std::string reason;
    if (!layout_for(type ? type : "", data ? data : "", layout, reason) ||
        !pixels_valid(pixels, layout, reason)) {
        tvk_warning("Cannot write image \"%s\": %s\n", path, reason.c_str());
        return false;
    }
    // From here each early return is clean: the destructor of an uncommitted file removes the
    // temporary.
    tvkSafe_file file(path);
    if (!file.open()) {
        tvk_warning("Cannot write image \"%s\": %s\n", path, file.error().c_str());
        return false;
    }
    try {
        encode(file, path, pixels, layout, options);
    } catch (const tvkImage_format_error& e) {
        reason = e.what();
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    } catch (const std::exception& e) {
        reason = e.what();
    }
    // An empty reason means that encoding succeeded; commit() must not run otherwise, since it
    // would replace a good file with a partial one.
    if (reason.empty() && !file.commit())
        reason = file.error();
    if (!reason.empty()) {
        tvk_warning("Cannot write image \"%s\": %s\n", path, reason.c_str());
        return false;
    }
    return true;
}

bool tvk_image_write_possible(const char* path, const char* type, const char* data, int width, int height,
                              int channels, std::string* reason)
{
    std::string why;
    Layout layout{};
    bool ok = path && *path;
    if (!ok)
        why = "no file name";
    // The && chain stops at the first failure, so why keeps the text of that one.
    ok = ok && layout_for(type ? type : "", data ? data : "", layout, why) &&
         size_valid(width, height, channels, layout, why);
    struct stat info;
    // Opening the probe would not reveal this case: the temporary goes beside the folder without
    // trouble, and only the rename at the end would fail.
    if (ok && stat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
        why = "a folder has that name";
        ok = false;
    }
    if (ok) {
        // The folder takes the temporary file the write would use; it is removed again.
        tvkSafe_file probe(path);
        if (!probe.open()) {
            why = probe.error();
            ok = false;
        }
    }
    if (!ok && reason)
        *reason = why;
    return ok;
}

bool tvk_image_write(const char* path, const char* type, const char* data, const tvkImage& image,
                     const tvkImage_write_options& options)
{
    // Owns the converted copy until the function returns, because pixels below only borrows its
    // data pointer.
    std::unique_ptr<tvkImage> converted;
    const tvkImage* source = &image;
    try {
        if (image.pixel_type != tvkPIXEL_FLOAT) {
            converted = tvk_image_to_float(image);
            source = converted.get();
        }
    } catch (const std::exception&) {
        tvk_warning("Cannot write image \"%s\": out of memory\n", path ? path : "");
        return false;
    }
    tvkFloat_pixels pixels;
    pixels.data = static_cast<const float*>(source->data);
    pixels.width = source->width;
    pixels.height = source->height;
    pixels.channels = source->channels;
    return tvk_image_write(path, type, data, pixels, options);
}
