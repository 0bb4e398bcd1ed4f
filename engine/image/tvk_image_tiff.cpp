// TIFF through libtiff: 8/16-bit images of any photometric through the RGBA interface,
// 32-bit float RGB(A) and grey strips directly. Writes 8-bit and float RGB(A).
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

namespace {

// libtiff's handlers are process-wide; keep the last error of this thread so the
// reader's own warning can say why, and print nothing from the library.
thread_local std::string tiff_error;

void on_error(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    tiff_error = text;
}

void on_warning(const char*, const char*, va_list) {}

void install_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(on_error);
        TIFFSetWarningHandler(on_warning);
    });
}

struct Memory_file {
    const uint8_t* data;
    size_t size;
    size_t position;
};

tsize_t memory_read(thandle_t handle, tdata_t out, tsize_t length) {
    auto* file = static_cast<Memory_file*>(handle);
    if (length < 0) return -1;
    const size_t n = std::min(size_t(length), file->size - file->position);
    std::memcpy(out, file->data + file->position, n);
    file->position += n;
    return tsize_t(n);
}

tsize_t memory_write(thandle_t, tdata_t, tsize_t) { return -1; }

toff_t memory_seek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<Memory_file*>(handle);
    uint64_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size : 0;
    const uint64_t target = base + offset; // libtiff passes offsets as unsigned
    if (target > file->size) return toff_t(-1);
    file->position = size_t(target);
    return target;
}

int memory_close(thandle_t) { return 0; }
toff_t memory_size(thandle_t handle) { return static_cast<Memory_file*>(handle)->size; }
int memory_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void memory_unmap(thandle_t, tdata_t, toff_t) {}

struct Tiff_closer {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using Tiff_ptr = std::unique_ptr<TIFF, Tiff_closer>;

[[noreturn]] void fail(const char* what) {
    std::string reason = what;
    if (!tiff_error.empty()) reason += ": " + tiff_error;
    throw tvkImage_format_error(reason);
}

bool has_alpha(TIFF* tif, uint16_t samples) {
    uint16_t extra_count = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    return extra_count > 0 && (samples == 2 || samples >= 4);
}

std::unique_ptr<tvkImage> read_float(TIFF* tif, int width, int height, uint16_t samples, size_t file_size) {
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tif) || samples < 1 || samples > 4)
        throw tvkImage_format_error("unsupported float TIFF layout");
    const bool grey = samples <= 2;
    const int channels = has_alpha(tif, samples) || samples == 4 ? 4 : 3;
    tvk_image_check_size(width, height, int64_t(channels) * 4, file_size, 4096);
    const tmsize_t line_size = TIFFScanlineSize(tif);
    if (line_size < tmsize_t(size_t(width) * samples * sizeof(float))) fail("bad scanline size");
    std::vector<float> line(size_t(line_size) / sizeof(float) + 1);
    auto image = std::make_unique<tvkImage>(width, height, channels, tvkPIXEL_FLOAT);
    for (int y = 0; y < height; ++y) {
        tiff_error.clear();
        if (TIFFReadScanline(tif, line.data(), uint32_t(y), 0) < 0) fail("cannot read pixels");
        float* out = reinterpret_cast<float*>(image->row(height - 1 - y)); // file: top row first
        for (int x = 0; x < width; ++x, out += channels) {
            const float* in = line.data() + size_t(x) * samples;
            for (int k = 0; k < 3; ++k) out[k] = grey ? in[0] : in[k];
            if (channels == 4) out[3] = in[samples - 1];
        }
    }
    return image;
}

// 8 and 16-bit RGB(A) and grey(-alpha) strips, read directly so that unassociated
// alpha stays unassociated (the RGBA interface would premultiply it).
bool plain_integer_layout(TIFF* tif, uint16_t samples, uint16_t bits) {
    uint16_t planar = PLANARCONFIG_CONTIG, photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    if (planar != PLANARCONFIG_CONTIG || TIFFIsTiled(tif) || (bits != 8 && bits != 16)) return false;
    if (photometric == PHOTOMETRIC_RGB) return samples == 3 || samples == 4;
    if (photometric == PHOTOMETRIC_MINISBLACK) return samples == 1 || samples == 2;
    return false;
}

std::unique_ptr<tvkImage> read_integer(TIFF* tif, int width, int height, uint16_t samples, uint16_t bits,
                                       size_t file_size) {
    const bool grey = samples <= 2;
    const int channels = has_alpha(tif, samples) ? 4 : 3;
    tvk_image_check_size(width, height, int64_t(samples) * (bits / 8), file_size, 4096);
    const tmsize_t line_size = TIFFScanlineSize(tif);
    if (line_size < tmsize_t(size_t(width) * samples * (bits / 8))) fail("bad scanline size");
    std::vector<uint8_t> line(static_cast<size_t>(line_size));
    auto image = std::make_unique<tvkImage>(width, height, channels, tvkPIXEL_BYTE);
    for (int y = 0; y < height; ++y) {
        tiff_error.clear();
        if (TIFFReadScanline(tif, line.data(), uint32_t(y), 0) < 0) fail("cannot read pixels");
        uint8_t* out = image->row(height - 1 - y); // file: top row first
        for (int x = 0; x < width; ++x, out += channels) {
            auto sample = [&](int k) -> uint8_t {
                const size_t at = size_t(x) * samples + size_t(k);
                if (bits == 8) return line[at];
                uint16_t v;
                std::memcpy(&v, &line[2 * at], 2); // libtiff delivers native byte order
                return uint8_t((uint32_t(v) * 255 + 32767) / 65535);
            };
            for (int k = 0; k < 3; ++k) out[k] = sample(grey ? 0 : k);
            if (channels == 4) out[3] = sample(samples - 1);
        }
    }
    return image;
}

std::unique_ptr<tvkImage> read_rgba(TIFF* tif, int width, int height, uint16_t samples, size_t file_size) {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) throw tvkImage_format_error(message);
    const int channels = has_alpha(tif, samples) ? 4 : 3;
    // The raster takes 4 bytes a pixel; the ratio applies to what the file stores
    // (bilevel and palette images are small per pixel).
    uint16_t bits = 8;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    if (!tvk_image_size_ok(width, height, 4)) throw tvkImage_format_error("image size out of range");
    tvk_image_check_size(width, height, std::max(1, samples * bits / 8), file_size, 4096);
    std::vector<uint32_t> raster(size_t(width) * size_t(height));
    tiff_error.clear();
    if (!TIFFReadRGBAImageOriented(tif, uint32_t(width), uint32_t(height), raster.data(), ORIENTATION_BOTLEFT, 1))
        fail("cannot read pixels");
    // The RGBA interface premultiplies unassociated alpha; undo that so every path
    // returns alpha the way the file stores it.
    uint16_t extra_count = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    const bool unassociated = channels == 4 && extra_count > 0 && extra && extra[0] == EXTRASAMPLE_UNASSALPHA;
    auto image = std::make_unique<tvkImage>(width, height, channels, tvkPIXEL_BYTE);
    uint8_t* out = static_cast<uint8_t*>(image->data);
    for (uint32_t pixel : raster) {
        const uint32_t alpha = TIFFGetA(pixel);
        const uint32_t rgb[3] = {TIFFGetR(pixel), TIFFGetG(pixel), TIFFGetB(pixel)};
        for (uint32_t v : rgb)
            *out++ = uint8_t(unassociated && alpha ? std::min<uint32_t>(255, (v * 255 + alpha / 2) / alpha) : v);
        if (channels == 4) *out++ = uint8_t(alpha);
    }
    return image;
}

} // namespace

std::unique_ptr<tvkImage> tvk_decode_tiff(const uint8_t* data, size_t size) {
    install_handlers();
    tiff_error.clear();
    Memory_file file{data, size, 0};
    Tiff_ptr tif(TIFFClientOpen("image", "rm", &file, memory_read, memory_write, memory_seek, memory_close,
                                memory_size, memory_map, memory_unmap));
    if (!tif) fail("not a readable TIFF file");
    uint32_t width = 0, height = 0;
    uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
    if (!tvk_image_size_ok(width, height, 4)) throw tvkImage_format_error("image size out of range");
    if (format == SAMPLEFORMAT_IEEEFP) {
        if (bits != 32) throw tvkImage_format_error("only 32-bit float samples are supported");
        return read_float(tif.get(), int(width), int(height), samples, size);
    }
    if (plain_integer_layout(tif.get(), samples, bits))
        return read_integer(tif.get(), int(width), int(height), samples, bits, size);
    return read_rgba(tif.get(), int(width), int(height), samples, size);
}

namespace {

void write_scanlines(TIFF* tif, const tvkFloat_pixels& pixels, int channels, bool float_samples,
                     const tvkImage_write_options& options) {
    const size_t values = size_t(pixels.width) * size_t(channels);
    std::vector<float> float_line(float_samples ? values : 0);
    std::vector<uint8_t> byte_line(float_samples ? 0 : values);
    for (int i = 0; i < pixels.height; ++i) {
        const int y = pixels.height - 1 - i; // file: top row first
        const float* in = pixels.data + size_t(y) * size_t(pixels.width) * size_t(pixels.channels);
        for (int x = 0; x < pixels.width; ++x, in += pixels.channels) {
            for (int k = 0; k < channels; ++k) {
                const float v = k < pixels.channels ? in[k] : 1.0f;
                const size_t at = size_t(x) * size_t(channels) + size_t(k);
                if (float_samples)
                    float_line[at] = v;
                else
                    byte_line[at] = k < 3 ? tvk_float_to_byte(v, options.gain, options.gamma)
                                          : tvk_float_to_byte(v, 1.0f, 1.0f);
            }
        }
        void* line = float_samples ? static_cast<void*>(float_line.data()) : byte_line.data();
        if (TIFFWriteScanline(tif, line, uint32_t(i), 0) < 0) fail("cannot write pixels");
    }
}

} // namespace

void tvk_encode_tiff(int fd, const char* name, const tvkFloat_pixels& pixels, int channels, bool float_samples,
                     const tvkImage_write_options& options) {
    install_handlers();
    tiff_error.clear();
    // libtiff closes the descriptor it is given; the caller keeps its own.
    const int own = dup(fd);
    if (own < 0) fail("cannot open the file");
    Tiff_ptr tif(TIFFFdOpen(own, name, "w"));
    if (!tif) {
        close(own);
        fail("cannot open the file");
    }
    TIFF* t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(pixels.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(pixels.height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(float_samples ? 32 : 8));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, uint16_t(float_samples ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
    if (!float_samples) TIFFSetField(t, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
    if (channels == 4) {
        const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), &alpha);
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    write_scanlines(t, pixels, channels, float_samples, options);
    if (!TIFFFlush(t)) fail("cannot write the file");
}
