// TIFF through libtiff: RGB(A) and grey(-alpha) of 8 bits, 16 bits (to floats) and 32-bit
// floats, in strips or tiles, read directly; other layouts (palette, CMYK, YCbCr, other
// orientations...) through libtiff's RGBA interface. Colour comes back as the file stores it;
// associated alpha is recorded as premultiplied. Writes 8-bit and float RGB(A).
#include "image/tvk_byte_encoder.h"
#include "image/tvk_image.h"
#include "image/tvk_image_codec.h"
#include "image/tvk_image_write.h"

#include <tiffio.h>

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// libtiff's handlers are process-wide; keep the last error of this thread so the
// reader's own warning can say why, and print nothing from the library.
thread_local std::string tiff_error;

// Replaces the previous message, so only the latest survives. Text beyond 511 characters is cut
// off by vsnprintf.
void on_error(const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    tiff_error = text;
}

void on_warning(const char*, const char*, va_list) {}

// Both decoders and the encoder call this first. call_once lets several threads start at the same
// time while the process-wide handlers are set just once.
void install_handlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(on_error);
        TIFFSetWarningHandler(on_warning);
    });
}

// The caller's bytes with a read position. position never exceeds size: memory_seek refuses to go
// beyond it, and memory_read depends on that in its subtraction.
struct Memory_file {
    const uint8_t* data;
    size_t size;
    size_t position;
};

tsize_t memory_read(thandle_t handle, tdata_t out, tsize_t length)
{
    auto* file = static_cast<Memory_file*>(handle);
    if (length < 0)
        return -1;
    // Near the end the read is shortened, not refused; libtiff sees the smaller count. At the very
    // end it returns 0.
    const size_t n = std::min(size_t(length), file->size - file->position);
    std::memcpy(out, file->data + file->position, n);
    file->position += n;
    return tsize_t(n);
}

// The client interface wants a write callback, but files are opened here for reading, so any write
// is answered with an error. Both decoders share it.
tsize_t memory_write(thandle_t, tdata_t, tsize_t)
{
    return -1;
}

toff_t memory_seek(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<Memory_file*>(handle);
    uint64_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size : 0;
    // A backward seek arrives as a huge unsigned number and works by wraparound: from position
    // 100, an offset of -40 gives 60. A seek that would land before the start wraps to a large
    // value and fails the test below.
    const uint64_t target = base + offset; // libtiff passes offsets as unsigned
    if (target > file->size)
        return toff_t(-1);
    file->position = size_t(target);
    return target;
}

// A file read piece by piece where libtiff asks (no copy of the whole file first).
struct Descriptor_file {
    // Borrowed: neither the callbacks nor TIFFClose close it. The position is kept here because
    // pread leaves the descriptor's own offset alone.
    int fd;
    uint64_t size;
    uint64_t position;
};

tsize_t descriptor_read(thandle_t handle, tdata_t out, tsize_t length)
{
    auto* file = static_cast<Descriptor_file*>(handle);
    if (length < 0)
        return -1;
    size_t done = 0;
    const size_t wanted = size_t(std::min<uint64_t>(uint64_t(length), file->size - file->position));
    // pread may deliver less than asked, so the loop goes on until the wanted bytes are in or a
    // call returns nothing.
    while (done < wanted) {
        const ssize_t n =
            pread(file->fd, static_cast<uint8_t*>(out) + done, wanted - done, off_t(file->position + done));
        if (n <= 0)
            break; // error or the file got shorter: libtiff reports the short read
        done += size_t(n);
    }
    // Advances by what was really read, so the position stays right after a short read.
    file->position += done;
    return tsize_t(done);
}

toff_t descriptor_seek(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<Descriptor_file*>(handle);
    const uint64_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size : 0;
    const uint64_t target = base + offset;
    // Landing exactly on the end is allowed. Refusing anything beyond it keeps size - position in
    // descriptor_read from wrapping.
    if (target > file->size)
        return toff_t(-1);
    file->position = target;
    return target;
}

toff_t descriptor_size(thandle_t handle)
{
    return static_cast<Descriptor_file*>(handle)->size;
}
// Returning 0 tells libtiff that no mapping exists, so it goes through descriptor_read and
// descriptor_seek.
int no_map(thandle_t, tdata_t*, toff_t*)
{
    return 0;
}

// Used for memory and descriptor files alike. In both cases the caller owns the source, so closing
// the TIFF releases nothing here.
int memory_close(thandle_t)
{
    return 0;
}
toff_t memory_size(thandle_t handle)
{
    return static_cast<Memory_file*>(handle)->size;
}
// The file is already in memory: libtiff may read raw tiles and strips from it in place.
int memory_map(thandle_t handle, tdata_t* base, toff_t* size)
{
    // Hands out the caller's own buffer, which must stay alive and unchanged until the TIFF is
    // closed. The const_cast only satisfies the callback's signature; the file is opened for
    // reading.
    auto* file = static_cast<Memory_file*>(handle);
    *base = const_cast<uint8_t*>(file->data);
    *size = file->size;
    return 1;
}
// Nothing was allocated by memory_map, so there is nothing to give back.
void memory_unmap(thandle_t, tdata_t, toff_t) {}

// unique_ptr does not call its deleter on a null pointer, so a failed open needs no special case,
// and a throw during decoding still closes the file.
struct Tiff_closer {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using Tiff_ptr = std::unique_ptr<TIFF, Tiff_closer>;

// Appends libtiff's last message on this thread, if there is one. Callers clear tiff_error before
// an operation so that an older message is not blamed for a new failure.
[[noreturn]] void fail(const char* what)
{
    std::string reason = what;
    if (!tiff_error.empty())
        reason += ": " + tiff_error;
    throw tvkImage_format_error(reason);
}

// Needs an extra sample on top of one or three colour samples. The kind of extra sample is not
// examined, so an unspecified one counts as alpha too; associated_alpha looks at the kind.
bool has_alpha(TIFF* tif, uint16_t samples)
{
    uint16_t extra_count = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    return extra_count > 0 && (samples == 2 || samples >= 4);
}

// How the file stores the pixels the direct reader handles: contiguous RGB(A) or grey(-alpha)
// samples of 8 or 16 bits, or 32-bit floats, in strips or tiles, top row first.
struct Layout {
    int width = 0, height = 0;
    int samples = 0;         // per pixel in the file
    int bits = 8;            // 8, 16 or 32 (float)
    bool grey = false;       // one colour sample
    int channels = 3;        // of the image: 3, or 4 with alpha
    bool associated = false; // colour premultiplied by alpha in the file (kept so, and recorded)
    // Only 8-bit files give byte images; 16-bit integers are widened to float, like 32-bit
    // samples.
    int pixel_type() const { return bits == 8 ? tvkPIXEL_BYTE : tvkPIXEL_FLOAT; }
    // The size in the file, not in the image: 16-bit RGBA is 4 * 2 = 8 bytes here but four floats
    // once converted.
    size_t file_pixel_bytes() const { return size_t(samples) * size_t(bits / 8); }
};

// Looks at the first extra sample only, the one next to the colour samples.
bool associated_alpha(TIFF* tif)
{
    uint16_t extra_count = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    return extra_count > 0 && extra && extra[0] == EXTRASAMPLE_ASSOCALPHA;
}

bool top_left(TIFF* tif)
{
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    return orientation == ORIENTATION_TOPLEFT;
}

// The layouts read directly (exactly, alpha and colour as stored); others go through
// libtiff's RGBA interface.
bool direct_layout(TIFF* tif, int width, int height, uint16_t samples, uint16_t bits, bool is_float,
                   Layout& out)
{
    uint16_t planar = PLANARCONFIG_CONTIG, photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // Unsupported float layouts throw instead of returning false, so they never reach the 8-bit
    // RGBA route.
    if (is_float) {
        if (planar != PLANARCONFIG_CONTIG || samples < 1 || samples > 4 || bits != 32)
            throw tvkImage_format_error("unsupported float TIFF layout");
    } else {
        // Returning false is not an error here: decode_opened then uses read_rgba, which handles
        // inverted grey, palettes, separate planes and other orientations.
        if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
            return false;
        if (planar != PLANARCONFIG_CONTIG || (bits != 8 && bits != 16) || !top_left(tif))
            return false;
        const bool rgb = photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4);
        const bool grey = photometric == PHOTOMETRIC_MINISBLACK && (samples == 1 || samples == 2);
        if (!rgb && !grey)
            return false;
    }
    out.width = width;
    out.height = height;
    out.samples = samples;
    out.bits = bits;
    out.grey = samples <= 2;
    // Four float samples count as RGBA even when the file does not declare an extra sample.
    // Integer files with four samples and no declared extra become RGB, and the fourth sample is
    // left out.
    out.channels = has_alpha(tif, samples) || (is_float && samples == 4) ? 4 : 3;
    out.associated = out.channels == 4 && associated_alpha(tif);
    return true;
}

// Converts count file pixels at in into image pixels at out.
void convert_pixels(const Layout& L, const uint8_t* in, int count, uint8_t* out)
{
    // Reads the k-th sample of a pixel as float. 16-bit values are scaled so that 65535 becomes
    // 1.0; 32-bit floats pass unchanged. memcpy avoids any alignment demand on the byte buffer.
    auto sample = [&](const uint8_t* pixel, int k) -> float {
        if (L.bits == 16) {
            uint16_t v;
            std::memcpy(&v, pixel + 2 * k, 2); // libtiff delivers native byte order
            return float(v) / 65535.0f;
        }
        float v;
        std::memcpy(&v, pixel + 4 * k, 4);
        return v;
    };
    const size_t step = L.file_pixel_bytes();
    // Alpha is taken from the last sample: index 3 for RGBA, index 1 for grey with alpha.
    const int alpha_at = L.samples - 1;
    // Bytes are copied without a detour through float, so 8-bit values stay exact. A grey sample
    // fills all three colour channels.
    if (L.bits == 8) {
        for (int x = 0; x < count; ++x, in += step, out += L.channels) {
            for (int k = 0; k < 3; ++k)
                out[k] = in[L.grey ? 0 : k];
            if (L.channels == 4)
                out[3] = in[alpha_at];
        }
        return;
    }
    float* f = reinterpret_cast<float*>(out);
    for (int x = 0; x < count; ++x, in += step, f += L.channels) {
        for (int k = 0; k < 3; ++k)
            f[k] = sample(in, L.grey ? 0 : k);
        if (L.channels == 4)
            f[3] = sample(in, alpha_at);
    }
}

// True when file pixels are already image pixels (8-bit RGB or RGBA).
bool same_bytes(const Layout& L)
{
    // The sample count must match too: a four-sample file read as RGB has a pixel to skip over and
    // needs convert_pixels.
    return L.bits == 8 && !L.grey && L.samples == L.channels;
}

void read_strips(TIFF* tif, const Layout& L, tvkImage& image)
{
    const tmsize_t line_size = TIFFScanlineSize(tif);
    // convert_pixels reads width * file_pixel_bytes() from the line, so a shorter scanline would
    // make it run past the buffer.
    if (line_size < tmsize_t(size_t(L.width) * L.file_pixel_bytes()))
        fail("bad scanline size");
    // libtiff may write straight into the image only if a scanline fills a row exactly; otherwise
    // the line buffer is used and converted.
    const bool direct = same_bytes(L) && size_t(line_size) == image.row_size();
    std::vector<uint8_t> line(direct ? 0 : size_t(line_size));
    // Goes through the file from its first row downwards, since compressed strips are decoded
    // sequentially. Just the destination row is flipped.
    for (int y = 0; y < L.height; ++y) {
        uint8_t* out = image.row(L.height - 1 - y); // file: top row first
        tiff_error.clear();
        if (TIFFReadScanline(tif, direct ? out : line.data(), uint32_t(y), 0) < 0)
            fail("cannot read pixels");
        if (!direct)
            convert_pixels(L, line.data(), L.width, out);
    }
}

void read_tiles(TIFF* tif, const Layout& L, tvkImage& image)
{
    uint32_t tile_width = 0, tile_height = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_height);
    // A zero size would keep the loops below from ever advancing, and the upper limit keeps the
    // tile products small enough for size_t.
    if (tile_width == 0 || tile_height == 0 || tile_width > 65536 || tile_height > 65536)
        fail("bad tile size");
    const size_t tile_row = size_t(tile_width) * L.file_pixel_bytes();
    const tmsize_t tile_size = TIFFTileSize(tif);
    // A tile larger than the whole image by far is a forged header, not a picture.
    if (tile_size < tmsize_t(tile_row * tile_height) ||
        uint64_t(tile_size) > std::max<uint64_t>(uint64_t(16) << 20, 4 * image.data_size()))
        fail("bad tile size");
    // One buffer serves all tiles; every successful read overwrites it before its rows are copied
    // out.
    std::vector<uint8_t> tile(static_cast<size_t>(tile_size));
    const size_t pixel_size = image.pixel_size();
    for (uint32_t ty = 0; ty < uint32_t(L.height); ty += tile_height)
        for (uint32_t tx = 0; tx < uint32_t(L.width); tx += tile_width) {
            tiff_error.clear();
            if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0)
                fail("cannot read pixels");
            // Tiles at the right and lower edges stick out over the image. With width 100 and
            // tiles of 64, the second tile starts at 64 and supplies 36 columns.
            const int columns = int(std::min<uint32_t>(tile_width, uint32_t(L.width) - tx));
            const int rows = int(std::min<uint32_t>(tile_height, uint32_t(L.height) - ty));
            for (int r = 0; r < rows; ++r) {
                // The step is the full tile width even for a clipped tile, because its padding is
                // present in the buffer.
                const uint8_t* in = tile.data() + size_t(r) * tile_row;
                uint8_t* out =
                    image.row(L.height - 1 - int(ty) - r) + size_t(tx) * pixel_size; // file: top first
                if (same_bytes(L))
                    std::memcpy(out, in, size_t(columns) * pixel_size);
                else
                    convert_pixels(L, in, columns, out);
            }
        }
}

std::unique_ptr<tvkImage> read_direct(TIFF* tif, const Layout& L, size_t file_size)
{
    // Done before the allocation. Up to 4096 decoded bytes per file byte are accepted, counted in
    // the file's own pixel size and not in the wider floats.
    tvk_image_check_size(L.width, L.height, int64_t(L.file_pixel_bytes()), file_size, 4096);
    auto image = std::make_unique<tvkImage>(L.width, L.height, L.channels, L.pixel_type());
    // 8- and 16-bit colour is display-encoded; float samples are linear.
    image->srgb_encoded = L.bits != 32;
    image->alpha_premultiplied = L.associated;
    if (TIFFIsTiled(tif))
        read_tiles(tif, L, *image);
    else
        read_strips(tif, L, *image);
    return image;
}

std::unique_ptr<tvkImage> read_rgba(TIFF* tif, int width, int height, uint16_t samples, size_t file_size)
{
    // libtiff expects room for 1024 characters here and writes its reason when it cannot convert
    // the layout.
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message))
        throw tvkImage_format_error(message);
    const int channels = has_alpha(tif, samples) ? 4 : 3;
    // The raster takes 4 bytes a pixel; the ratio applies to what the file stores
    // (bilevel and palette images are small per pixel).
    uint16_t bits = 8;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    if (!tvk_image_size_ok(width, height, 4))
        throw tvkImage_format_error("image size out of range");
    // Integer division gives 0 for a bilevel file (1 * 1 / 8), so one byte a pixel is the least
    // that is counted.
    tvk_image_check_size(width, height, std::max(1, samples * bits / 8), file_size, 4096);
    std::vector<uint32_t> raster(size_t(width) * size_t(height));
    tiff_error.clear();
    // Asking for bottom-left orientation puts the lowest row first, as tvkImage stores it, so the
    // loop below needs no flip. The final 1 makes libtiff stop and report failure at the first
    // read error.
    if (!TIFFReadRGBAImageOriented(tif, uint32_t(width), uint32_t(height), raster.data(), ORIENTATION_BOTLEFT,
                                   1))
        fail("cannot read pixels");
    // The RGBA interface premultiplies unassociated alpha: undo that, so colour comes back
    // as the file stores it (associated alpha and unspecified extra samples it leaves alone).
    uint16_t extra_count = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    // Only this declared kind is divided out again. Dividing associated alpha would alter colour
    // that the file itself stores premultiplied.
    const bool unassociated = channels == 4 && extra_count > 0 && extra && extra[0] == EXTRASAMPLE_UNASSALPHA;
    auto image = std::make_unique<tvkImage>(width, height, channels, tvkPIXEL_BYTE);
    image->alpha_premultiplied =
        channels == 4 && extra_count > 0 && extra && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    uint8_t* out = static_cast<uint8_t*>(image->data);
    for (uint32_t pixel : raster) {
        const uint32_t alpha = TIFFGetA(pixel);
        const uint32_t rgb[3] = {TIFFGetR(pixel), TIFFGetG(pixel), TIFFGetB(pixel)};
        // Rounded division by alpha: a premultiplied 100 with alpha 128 becomes (25500 + 64) / 128
        // = 199. Where alpha is 0 the value is kept as it is, which also avoids dividing by zero;
        // min caps the result at 255.
        for (uint32_t v : rgb)
            *out++ =
                uint8_t(unassociated && alpha ? std::min<uint32_t>(255, (v * 255 + alpha / 2) / alpha) : v);
        if (channels == 4)
            *out++ = uint8_t(alpha);
    }
    return image;
}

} // namespace

namespace
{

// Common to both openers, which keep ownership of tif. A null tif is reported here together with
// the message libtiff left behind.
std::unique_ptr<tvkImage> decode_opened(TIFF* tif, size_t size)
{
    if (!tif)
        fail("not a readable TIFF file");
    uint32_t width = 0, height = 0;
    // Starting values matter where a tag is absent: without defaults from libtiff, one unsigned
    // sample of one bit is assumed.
    uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    // Has to precede the conversions of width and height to int below.
    if (!tvk_image_size_ok(width, height, 4))
        throw tvkImage_format_error("image size out of range");
    const bool is_float = format == SAMPLEFORMAT_IEEEFP;
    if (is_float && bits != 32)
        throw tvkImage_format_error("only 32-bit float samples are supported");
    // Filled by direct_layout only when it returns true; the other route works from the plain tag
    // values.
    Layout layout;
    if (direct_layout(tif, int(width), int(height), samples, bits, is_float, layout))
        return read_direct(tif, layout, size);
    return read_rgba(tif, int(width), int(height), samples, size);
}

} // namespace

std::unique_ptr<tvkImage> tvk_decode_tiff(const uint8_t* data, size_t size)
{
    install_handlers();
    tiff_error.clear();
    // Declared before tif so that it is destroyed after it: TIFFClose still passes this handle to
    // the callbacks.
    Memory_file file{data, size, 0};
    Tiff_ptr tif(TIFFClientOpen("image", "r", &file, memory_read, memory_write, memory_seek, memory_close,
                                memory_size, memory_map, memory_unmap));
    return decode_opened(tif.get(), size);
}

std::unique_ptr<tvkImage> tvk_decode_tiff_file(int fd, size_t size)
{
    install_handlers();
    tiff_error.clear();
    Descriptor_file file{fd, size, 0};
    // The "m" in the mode turns off memory mapping, in agreement with no_map.
    Tiff_ptr tif(TIFFClientOpen("image", "rm", &file, descriptor_read, memory_write, descriptor_seek,
                                memory_close, descriptor_size, no_map, memory_unmap));
    return decode_opened(tif.get(), size);
}

namespace
{

void write_scanlines(TIFF* tif, const tvkFloat_pixels& pixels, int channels, bool float_samples,
                     const tvkImage_write_options& options)
{
    const size_t values = size_t(pixels.width) * size_t(channels);
    const tvkByte_encoder encode(options.gain, options.gamma);
    // Only the buffer for the chosen sample type gets memory; the other stays empty.
    std::vector<float> float_line(float_samples ? values : 0);
    std::vector<uint8_t> byte_line(float_samples ? 0 : values);
    for (int i = 0; i < pixels.height; ++i) {
        const int y = pixels.height - 1 - i; // file: top row first
        const float* in = pixels.data + size_t(y) * size_t(pixels.width) * size_t(pixels.channels);
        for (int x = 0; x < pixels.width; ++x, in += pixels.channels) {
            for (int k = 0; k < channels; ++k) {
                // A channel the source lacks is written as 1, so three-channel pixels saved with
                // four channels come out opaque.
                const float v = k < pixels.channels ? in[k] : 1.0f;
                const size_t at = size_t(x) * size_t(channels) + size_t(k);
                if (float_samples)
                    float_line[at] = v;
                else
                    byte_line[at] = k < 3 ? encode(v) : tvk_float_to_byte(v, 1.0f, 1.0f);
            }
        }
        void* line = float_samples ? static_cast<void*>(float_line.data()) : byte_line.data();
        // Rows go out in rising order from 0, as sequential strip compression requires.
        if (TIFFWriteScanline(tif, line, uint32_t(i), 0) < 0)
            fail("cannot write pixels");
    }
}

} // namespace

void tvk_encode_tiff(int fd, const char* name, const tvkFloat_pixels& pixels, int channels,
                     bool float_samples, const tvkImage_write_options& options)
{
    install_handlers();
    tiff_error.clear();
    // libtiff closes the descriptor it is given; the caller keeps its own.
    const int own = dup(fd);
    if (own < 0)
        fail("cannot open the file");
    // A successful open makes tif the owner of own, so the explicit close below belongs to the
    // failure path alone.
    Tiff_ptr tif(TIFFFdOpen(own, name, "w"));
    if (!tif) {
        close(own);
        fail("cannot open the file");
    }
    TIFF* t = tif.get();
    // All layout tags must be set before the first scanline is written, because libtiff fixes the
    // layout at that point.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(pixels.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(pixels.height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(float_samples ? 32 : 8));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, uint16_t(float_samples ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
    // The predictor tag belongs to the LZW codec, so it can be set only after the compression has
    // been chosen. It stores differences between neighbouring samples and is used here for 8-bit
    // data only.
    if (!float_samples)
        TIFFSetField(t, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
    if (channels == 4) {
        // Declares the fourth sample as alpha that has not been multiplied into the colour; read
        // back, has_alpha finds it and associated_alpha does not.
        const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), &alpha);
    }
    // The default strip size is worked out from the scanline size, so width, sample count and
    // depth must be set already.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    write_scanlines(t, pixels, channels, float_samples, options);
    // Flushes explicitly because TIFFClose returns nothing, and an error while writing the last
    // strip or the directory would go unnoticed there.
    if (!TIFFFlush(t))
        fail("cannot write the file");
}
