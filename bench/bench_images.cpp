// Image reading speed: our readers against the libraries' own plain reading loops on the same
// files (an uncompressed 2048 x 1024 RGBA float EXR and a 2048 x 2048 RGBA 8-bit TIFF in
// 256 x 256 tiles, written once into a scratch folder).
#include <benchmark/benchmark.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <tiffio.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image/tvk_image.h"
#include "image/tvk_image_read.h"

namespace
{

constexpr int kExrW = 2048, kExrH = 1024;
// The side is a whole multiple of the tile (2048 / 256 = 8 tiles each way), so no tile hangs over
// the image's edge. BM_TiledTiffLibraryReader relies on this: it copies full tiles without
// clipping.
constexpr int kTiffSide = 2048, kTile = 256;

// A scratch folder of this process, removed at exit.
struct Scratch {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tvk_bench_images_" + std::to_string(getpid()));
    Scratch() { std::filesystem::create_directories(path); }
    ~Scratch()
    {
        // With an error code, a filesystem failure is dropped here instead of thrown out of a
        // destructor, which would terminate the process.
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

const std::filesystem::path& folder()
{
    // Created on the first call, so the folder exists before either file is written into it.
    static const Scratch scratch;
    return scratch.path;
}

// The index is also the channel's float offset within an interleaved pixel, for the writer and the
// library reader alike.
const char* const kChannels[4] = {"R", "G", "B", "A"};

std::string exr_file()
{
    // The static's initializer writes the file once; later calls only return the path. The
    // benchmarks call this ahead of their loops, so the writing is not timed.
    static const std::string path = [] {
        const std::string p = (folder() / "plain.exr").string();
        std::vector<float> pixels(size_t(kExrW) * kExrH * 4);
        // The values repeat every 1013 floats and stay below 1. As 1013 is not a multiple of 4,
        // the pattern shifts across the channels: it restarts at index 1013, the G of pixel 253.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = float(i % 1013) / 1013.f;
        Imf::Header header(kExrW, kExrH);
        header.compression() = Imf::NO_COMPRESSION;
        Imf::FrameBuffer frame;
        for (int k = 0; k < 4; ++k) {
            header.channels().insert(kChannels[k], Imf::Channel(Imf::FLOAT));
            // Channel k starts k floats into the buffer; pixels are 16 bytes apart and rows 16 *
            // 2048 = 32768 bytes.
            frame.insert(kChannels[k], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(pixels.data() + k),
                                                  4 * sizeof(float), 4 * sizeof(float) * kExrW));
        }
        // The constructor writes the header, so compression and channels must be set by now.
        Imf::OutputFile file(p.c_str(), header);
        file.setFrameBuffer(frame);
        file.writePixels(kExrH);
        return p;
    }();
    return path;
}

std::string tiff_file()
{
    static const std::string path = [] {
        const std::string p = (folder() / "tiled.tif").string();
        TIFF* tif = TIFFOpen(p.c_str(), "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kTiffSide);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kTiffSide);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // RGB accounts for three of the four samples; the fourth has to be declared as an extra
        // one, here alpha not multiplied into the colour.
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
        std::vector<uint8_t> tile(size_t(kTile) * kTile * 4);
        // The remainder stays within 0 to 250 and fits a byte: i = 36 gives 252 % 251 = 1. All
        // tiles share this content.
        for (size_t i = 0; i < tile.size(); ++i)
            tile[i] = uint8_t(i * 7 % 251);
        for (int y = 0; y < kTiffSide; y += kTile)
            for (int x = 0; x < kTiffSide; x += kTile)
                TIFFWriteTile(tif, tile.data(), uint32_t(x), uint32_t(y), 0, 0);
        // Closing writes out the directory, without which the readers could not open the file.
        TIFFClose(tif);
        return p;
    }();
    return path;
}

void BM_ExrOurReader(benchmark::State& state)
{
    const std::string path = exr_file();
    for (auto _ : state) {
        std::unique_ptr<tvkImage> image = tvk_image_read(path.c_str());
        // Keeps the compiler from dropping the unused result. The image is freed within the
        // iteration, so its release is timed too.
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(BM_ExrOurReader)->Unit(benchmark::kMillisecond);

// OpenEXR reading the file itself into one interleaved float buffer.
void BM_ExrLibraryReader(benchmark::State& state)
{
    const std::string path = exr_file();
    for (auto _ : state) {
        Imf::InputFile file(path.c_str());
        // The window's bounds are inclusive, hence the + 1: 0 to 2047 is 2048 columns. The slices
        // below take the buffer's start as pixel (0, 0), which matches the window exr_file writes.
        const Imath::Box2i window = file.header().dataWindow();
        const int w = window.max.x - window.min.x + 1, h = window.max.y - window.min.y + 1;
        // Left uninitialized, unlike a vector, so that no clearing is added to the reading time.
        std::unique_ptr<float[]> pixels(new float[size_t(w) * size_t(h) * 4]);
        Imf::FrameBuffer frame;
        for (int k = 0; k < 4; ++k)
            frame.insert(kChannels[k], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(pixels.get() + k),
                                                  4 * sizeof(float), 4 * sizeof(float) * size_t(w)));
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);
        benchmark::DoNotOptimize(pixels.get());
    }
}
BENCHMARK(BM_ExrLibraryReader)->Unit(benchmark::kMillisecond);

void BM_TiledTiffOurReader(benchmark::State& state)
{
    const std::string path = tiff_file();
    for (auto _ : state) {
        std::unique_ptr<tvkImage> image = tvk_image_read(path.c_str());
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(BM_TiledTiffOurReader)->Unit(benchmark::kMillisecond);

// libtiff reading every tile and copying its rows into one image buffer.
void BM_TiledTiffLibraryReader(benchmark::State& state)
{
    const std::string path = tiff_file();
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(kTiffSide) * kTiffSide * 4]);
        std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
        for (int y = 0; y < kTiffSide; y += kTile)
            for (int x = 0; x < kTiffSide; x += kTile) {
                TIFFReadTile(tif, tile.data(), uint32_t(x), uint32_t(y), 0, 0);
                // Row r of the tile lands in image row y + r. For x = 256, y = 512, r = 3, 1024
                // bytes go from tile offset 3072 to image offset (515 * 2048 + 256) * 4 = 4219904.
                for (int r = 0; r < kTile; ++r)
                    std::memcpy(pixels.get() + (size_t(y + r) * kTiffSide + size_t(x)) * 4,
                                tile.data() + size_t(r) * kTile * 4, size_t(kTile) * 4);
            }
        TIFFClose(tif);
        benchmark::DoNotOptimize(pixels.get());
    }
}
BENCHMARK(BM_TiledTiffLibraryReader)->Unit(benchmark::kMillisecond);

} // namespace
