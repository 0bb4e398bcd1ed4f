// Readers: one small picture in every format and layout, each stored the way its
// format stores rows, must come back bottom row first with the same pixels.
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "image_fixtures.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{

// Checks an image against the picture: our row 0 is the picture's bottom row. 8-bit files
// read to 8-bit images; 16-bit ones to floats (v × 257 / 65535 = v / 255 exactly). Both
// hold sRGB-encoded straight colour.
void expect_picture(const tvkImage& image, int channels, int tolerance = 0, bool grey = false,
                    bool wide = false)
{
    // A fatal assertion here returns from this helper only, not from the calling test. Size,
    // channel count and sample type are checked first because the loops below index rows on the
    // strength of them.
    ASSERT_EQ(image.width, W);
    ASSERT_EQ(image.height, H);
    ASSERT_EQ(image.channels, channels);
    ASSERT_EQ(image.pixel_type, wide ? tvkPIXEL_FLOAT : tvkPIXEL_BYTE);
    EXPECT_TRUE(image.srgb_encoded);
    EXPECT_FALSE(image.alpha_premultiplied);
    for (int y = 0; y < H; ++y) {
        // kPicture is stored top row first and the image bottom row first, so picture row y is
        // image row H - 1 - y. With two rows, picture row 0 is image row 1.
        const uint8_t* row = image.row(H - 1 - y);
        for (int x = 0; x < W; ++x) {
            const uint8_t* want = kPicture[y][x];
            // Plain average with integer division. png() and jpeg_grey() compute their grey the
            // same way, so all three must change together or lossless grey cases stop matching.
            const int luma = (want[0] + want[1] + want[2]) / 3;
            for (int k = 0; k < channels; ++k) {
                // Grey applies to the colour channels only; channel 3 is alpha and is compared
                // with the picture's own alpha even in a grey case.
                const int expected = grey && k < 3 ? luma : want[k];
                const size_t at = size_t(x * channels + k);
                // The cast makes the index count floats instead of bytes. Multiplying by 255
                // brings a wide sample back to the picture's 0 to 255 scale, so one expected value
                // serves both types.
                const double got = wide ? reinterpret_cast<const float*>(row)[at] * 255.0 : row[at];
                // The 1e-4 absorbs float rounding in wide images. With tolerance 0 a byte that is
                // off by one still fails.
                EXPECT_NEAR(got, expected, tolerance + 1e-4)
                    << "x " << x << " y(top) " << y << " channel " << k;
            }
        }
    }
}

std::unique_ptr<tvkImage> read_as(const Bytes& bytes, const char* name = "fixture")
{
    return tvk_image_read_memory(bytes.data(), bytes.size(), name);
}

// PNG written with libpng directly in the layouts a camera or editor produces.
Bytes png(int color_type, int bit_depth, bool interlaced)
{
    Bytes out;
    png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(write);
    // The lambda captures nothing, so it can be passed as a C callback; it reaches the output
    // vector through the io pointer given as the second argument.
    png_set_write_fn(
        write, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), d, d + n);
        },
        nullptr);
    png_set_IHDR(write, info, W, H, bit_depth, color_type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette gets one entry per pixel, so an entry's number is the pixel's position, y * W +
    // x. Colour goes into PLTE and alpha into tRNS, which is why this case is expected to read
    // back with four channels.
    if (color_type == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[W * H];
        png_byte alpha[W * H];
        for (int i = 0; i < W * H; ++i) {
            const uint8_t* p = kPicture[i / W][i % W];
            palette[i] = {p[0], p[1], p[2]};
            alpha[i] = p[3];
        }
        // Both chunks must be set before png_write_info, which writes them ahead of the image
        // data.
        png_set_PLTE(write, info, palette, W * H);
        png_set_tRNS(write, info, alpha, W * H, nullptr);
    }
    png_write_info(write, info);
    // The outer vector has its full size from the start, and a row's data pointer is taken only
    // after that row is filled. Taking it earlier would leave it dangling when the row grows.
    std::vector<std::vector<uint8_t>> rows(H);
    std::vector<png_bytep> pointers;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const uint8_t* p = kPicture[y][x];
            const uint8_t luma = uint8_t((p[0] + p[1] + p[2]) / 3);
            std::vector<uint8_t> samples;
            switch (color_type) {
            case PNG_COLOR_TYPE_PALETTE:
                samples = {uint8_t(y * W + x)};
                break;
            case PNG_COLOR_TYPE_GRAY:
                samples = {luma};
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                samples = {luma, p[3]};
                break;
            case PNG_COLOR_TYPE_RGB:
                samples = {p[0], p[1], p[2]};
                break;
            default:
                samples = {p[0], p[1], p[2], p[3]};
                break;
            }
            for (uint8_t s : samples) {
                // Writing the byte twice gives v × 257: 0x12 becomes 0x1212, which is 18 × 257 =
                // 4626. Both halves are equal, so PNG's big-endian sample order needs no swap.
                if (bit_depth == 16)
                    rows[size_t(y)].insert(rows[size_t(y)].end(), {s, s}); // v × 257
                else
                    rows[size_t(y)].push_back(s);
            }
        }
        pointers.push_back(rows[size_t(y)].data());
    }
    // Takes whole rows even for an interlaced file: png_write_image makes the Adam7 passes itself.
    png_write_image(write, pointers.data());
    png_write_end(write, info);
    png_destroy_write_struct(&write, &info);
    return out;
}

Bytes jpeg_grey()
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer makes libjpeg allocate and grow the memory itself; it then
    // belongs to the caller, hence the free at the end.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = W;
    info.image_height = H;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the input colour space, so in_color_space must be set before this
    // call.
    jpeg_set_defaults(&info);
    // Even quality 100 rounds in the transform, so the jpeg case in the table allows a tolerance
    // of 4.
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < H; ++y) {
        uint8_t row[W];
        for (int x = 0; x < W; ++x)
            row[x] = uint8_t((kPicture[y][x][0] + kPicture[y][x][1] + kPicture[y][x][2]) / 3);
        JSAMPROW r = row;
        jpeg_write_scanlines(&info, &r, 1);
    }
    // Finishing flushes the last data and sets the final buffer and size, so the bytes can be
    // copied only after it.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// An 8-bit TIFF written with libtiff directly: tiled RGBA with unassociated alpha (the
// library's general RGBA path) or 16-bit RGB strips.
Bytes integer_tiff(bool tiled)
{
    Scratch_folder folder;
    const std::string path = folder.file("int.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    const int samples = tiled ? 4 : 3, bits = tiled ? 8 : 16;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, H);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (tiled) {
        // Unassociated means the colours are not multiplied by alpha, so the picture's values go
        // in unchanged and must come back as straight colour.
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        // TIFF tile sides must be multiples of 16. The whole picture fits in one tile, and the
        // rest of that tile stays zero as padding beyond the image edge.
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
        std::vector<uint8_t> tile(16 * 16 * 4, 0);
        // Rows inside the tile are 16 pixels apart, not W: pixel x 2, y 1 starts at byte (16 + 2)
        // × 4 = 72.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                std::memcpy(&tile[size_t(y * 16 + x) * 4], kPicture[y][x], 4);
        TIFFWriteTile(tif, tile.data(), 0, 0, 0, 0);
    } else {
        for (int y = 0; y < H; ++y) {
            // Samples are in host byte order, which libtiff records in the header. Multiplying by
            // 257 maps 255 to 65535, the full 16-bit range.
            uint16_t row[W * 3];
            for (int x = 0; x < W; ++x)
                for (int k = 0; k < 3; ++k)
                    row[x * 3 + k] = uint16_t(kPicture[y][x][k] * 257);
            TIFFWriteScanline(tif, row, uint32_t(y), 0);
        }
    }
    // Closing writes out the pending data and the directory, so the file must not be read back
    // before this.
    TIFFClose(tif);
    return read_bytes(path);
}

// A float grey TIFF with an alpha channel, written with libtiff directly.
std::string float_grey_alpha_tiff(const Scratch_folder& folder)
{
    // The caller owns the folder and must keep it until the returned path has been read.
    const std::string path = folder.file("grey.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, H);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
    // Without this tag the 32-bit samples would count as unsigned integers.
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    for (int y = 0; y < H; ++y) {
        // Grey runs from 0 to 5, past 1.0, so a reader that clamps would show up. Alpha is 0.5
        // everywhere.
        float row[W * 2];
        for (int x = 0; x < W; ++x)
            row[2 * x] = float(y * W + x), row[2 * x + 1] = 0.5f;
        TIFFWriteScanline(tif, row, uint32_t(y), 0);
    }
    TIFFClose(tif);
    return path;
}

// Row 0 has exponent 129 and the others 128, which tells the top row from the rest: x 4, y 2 gives
// 14, 22, 200, 128. Red starts at 10, so a flat pixel cannot look like Radiance's 2, 2 scanline
// marker or its 1, 1, 1 repeat mark.
Rgbe hdr_pixel(int x, int y)
{
    // Distinct per pixel, with a run of equal exponents so the encoder makes runs.
    return Rgbe{uint8_t(10 + x), uint8_t(20 + y), uint8_t(200), uint8_t(y == 0 ? 129 : 128)};
}

void expect_hdr(const tvkImage& image, int w, int h)
{
    ASSERT_EQ(image.pixel_type, tvkPIXEL_RGBE);
    ASSERT_EQ(image.channels, 3);
    ASSERT_EQ(image.width, w);
    ASSERT_EQ(image.height, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgbe want = hdr_pixel(x, y);
            // An RGBE pixel takes four bytes although the image reports three channels, so the
            // step is 4 and not image.channels.
            const uint8_t* got = image.row(h - 1 - y) + 4 * x;
            ASSERT_EQ(got[0], want.r);
            ASSERT_EQ(got[1], want.g);
            ASSERT_EQ(got[2], want.b);
            ASSERT_EQ(got[3], want.e);
        }
}

} // namespace

TEST(ImageRead, EightBitLayoutsOfEveryFormat)
{
    // Each case holds a function instead of ready bytes, so its file is built inside the loop,
    // under that case's trace. Grey files are expected widened to three channels, or four with
    // alpha.
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        const char* name;
        int channels;
        int tolerance;
        bool grey;
        bool wide;
    } cases[] = {
        {"bmp 24 bottom-up", [] { return make_bmp(24, false); }, "a.bmp", 3, 0, false, false},
        {"bmp 24 top-down", [] { return make_bmp(24, true); }, "b.bmp", 3, 0, false, false},
        {"bmp 32 alpha mask", [] { return make_bmp(32, false); }, "c.bmp", 4, 0, false, false},
        {"bmp 8 palette", [] { return make_bmp(8, true); }, "d.bmp", 3, 0, false, false},
        {"tga raw bottom-left", [] { return make_tga(false, false, false); }, "a.tga", 3, 0, false, false},
        {"tga rle top-left alpha", [] { return make_tga(true, true, true); }, "b.TGA", 4, 0, false, false},
        {"ppm binary", [] { return make_ppm('6', 255); }, "a.ppm", 3, 0, false, false},
        {"ppm text", [] { return make_ppm('3', 255); }, "b.ppm", 3, 0, false, false},
        {"ppm 16-bit", [] { return make_ppm('6', 65535); }, "c.ppm", 3, 0, false, true},
        {"png rgba", [] { return png(PNG_COLOR_TYPE_RGB_ALPHA, 8, false); }, "a.png", 4, 0, false, false},
        {"png rgb 16-bit interlaced", [] { return png(PNG_COLOR_TYPE_RGB, 16, true); }, "b.png", 3, 0, false,
         true},
        {"png palette with tRNS", [] { return png(PNG_COLOR_TYPE_PALETTE, 8, false); }, "c.png", 4, 0, false,
         false},
        {"png grey", [] { return png(PNG_COLOR_TYPE_GRAY, 8, false); }, "d.png", 3, 0, true, false},
        {"png grey alpha 16-bit", [] { return png(PNG_COLOR_TYPE_GRAY_ALPHA, 16, false); }, "e.png", 4, 0,
         true, true},
        {"jpeg grey", jpeg_grey, "a.jpg", 3, 4, true, false},
        {"tiff tiled unassociated alpha", [] { return integer_tiff(true); }, "a.tif", 4, 0, false, false},
        {"tiff 16-bit strips", [] { return integer_tiff(false); }, "b.tif", 3, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = read_as(c.make(), c.name);
        // A null image ends the whole test here, so later cases do not run; a failure inside
        // expect_picture lets the loop go on.
        ASSERT_TRUE(image);
        expect_picture(*image, c.channels, c.tolerance, c.grey, c.wide);
    }
}

TEST(ImageRead, FormatIsTakenFromContentNotExtension)
{
    // A PNG named ".jpg" and a BMP named ".png" still read.
    auto png_named_jpg = read_as(png(PNG_COLOR_TYPE_RGB_ALPHA, 8, false), "photo.jpg");
    ASSERT_TRUE(png_named_jpg);
    expect_picture(*png_named_jpg, 4);
    auto bmp_named_png = read_as(make_bmp(24, false), "photo.png");
    ASSERT_TRUE(bmp_named_png);
    expect_picture(*bmp_named_png, 3);
}

TEST(ImageRead, GifFirstFrameWithTransparency)
{
    for (bool transparent : {false, true}) {
        auto image = read_as(make_gif(transparent), "a.gif");
        ASSERT_TRUE(image);
        ASSERT_EQ(image->channels, transparent ? 4 : 3);
        const int c = image->channels;
        // Palette: red, green, blue, white; pixels 0 1 / 2 3 top first.
        const uint8_t* top = image->row(1);
        const uint8_t* bottom = image->row(0);
        EXPECT_EQ(top[0], 255);     // red at top-left
        EXPECT_EQ(top[c + 1], 255); // green at top-right
        EXPECT_EQ(bottom[2], 255);  // blue at bottom-left
        // White would also have blue 255, so the zero red is what proves this pixel is blue.
        EXPECT_EQ(bottom[0], 0);
        if (transparent) {
            EXPECT_EQ(top[3], 255);
            EXPECT_EQ(bottom[c + 3], 0); // index 3 is transparent
        }
    }
}

TEST(ImageRead, GifLzwWithCodeGrowthTableResetsAndInterlace)
{
    // Mostly random indices with some runs: thousands of codes, so the table fills and
    // is cleared several times.
    const int w = 300, h = 40;
    std::vector<uint8_t> indices(size_t(w) * h);
    uint32_t state = 12345;
    for (size_t i = 0; i < indices.size(); ++i) {
        // Unsigned arithmetic wraps at 32 bits, so the sequence is the same on each run.
        state = state * 1664525u + 1013904223u;
        // Of every 35 indices the first 7 form a run: i = 35 to 41 all give 1. The rest take the
        // generator's top byte, since its low bits repeat with short periods.
        indices[i] = (i / 7) % 5 == 0 ? uint8_t(i / 35) : uint8_t(state >> 24);
    }
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "progressive");
        auto image = read_as(make_gif_lzw(w, h, indices, interlaced), "big.gif");
        ASSERT_TRUE(image);
        ASSERT_EQ(image->channels, 3);
        // Mismatches are counted, so a broken decoder gives one failure instead of up to 12000.
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t rgb[3];
                gif_colour(indices[size_t(y) * w + size_t(x)], rgb);
                wrong += std::memcmp(image->row(h - 1 - y) + 3 * x, rgb, 3) != 0;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ImageRead, RadianceScanlinesAndOrientation)
{
    // Radiance run-length scanlines need a width of at least 8, so the 5-wide case is stored flat.
    struct Case {
        const char* what;
        int w, h;
        bool rle;
    } cases[] = {
        {"rle", 40, 3, true},
        {"flat", 40, 3, false},
        {"too narrow for rle", 5, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = read_as(make_hdr(c.w, c.h, c.rle, hdr_pixel), "a.hdr");
        ASSERT_TRUE(image);
        expect_hdr(*image, c.w, c.h);
    }
    // "+Y" stores the bottom row first: the same bytes then read upside down.
    const Bytes bottom_first = make_hdr(10, 2, true, hdr_pixel, "+Y 2 +X 10");
    // The exponent tells the order apart: read as top-first, our row 0 would be hdr_pixel's y = 1,
    // with exponent 128 instead of 129.
    auto flipped = read_as(bottom_first, "b.hdr");
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->row(0)[3], 129); // file's first scanline (y = 0 of hdr_pixel) is our bottom
}

TEST(ImageRead, RadianceOldStyleRepeatPixels)
{
    std::string head = "#?RADIANCE\n\n-Y 1 +X 6\n";
    Bytes b(head.begin(), head.end());
    // A pixel 1, 1, 1, n repeats the previous one n times. Here one pixel plus 3 copies fills
    // places 0 to 3, the next is place 4 and its single copy place 5, which makes the width of 6.
    b.insert(b.end(), {10, 20, 30, 128, 1, 1, 1, 3, 40, 50, 60, 129, 1, 1, 1, 1});
    auto image = read_as(b, "old.hdr");
    ASSERT_TRUE(image);
    const uint8_t* row = image->row(0);
    // Place 3 is the last copy of the first pixel; a count one too short would put 40 here.
    EXPECT_EQ(row[4 * 3], 10);
    EXPECT_EQ(row[4 * 3 + 3], 128);
    EXPECT_EQ(row[4 * 5], 40);
}

TEST(ImageRead, CompressedRadianceInZlibAndGzipForm)
{
    const Bytes hdr = make_hdr(40, 3, true, hdr_pixel);
    auto zlib_image = read_as(zlib_compress(hdr), "a.hdz");
    ASSERT_TRUE(zlib_image);
    expect_hdr(*zlib_image, 40, 3);

    Scratch_folder folder;
    const std::string path = folder.file("b.hdz");
    // gzopen wraps the data in a gzip header and trailer, unlike the zlib stream above. This half
    // also goes through the reader that takes a path.
    gzFile gz = gzopen(path.c_str(), "wb");
    gzwrite(gz, hdr.data(), unsigned(hdr.size()));
    // Closing flushes the stream and writes the gzip trailer, so it must come before the read.
    gzclose(gz);
    auto gzip_image = tvk_image_read(path.c_str());
    ASSERT_TRUE(gzip_image);
    expect_hdr(*gzip_image, 40, 3);
}

TEST(ImageRead, FloatFormatsKeepValues)
{
    // PFM stores the bottom row first, like the engine.
    std::string head = "PF\n2 1\n-1.0\n";
    // The negative scale in the header marks the floats as little-endian, which matches put_le32
    // below.
    Bytes pfm(head.begin(), head.end());
    for (float v : {1.5f, 2.5f, 3.5f, 100.0f, 0.0f, -1.0f}) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        put_le32(pfm, bits);
    }
    auto image = read_as(pfm, "a.pfm");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel_type, tvkPIXEL_FLOAT);
    const float* f = static_cast<const float*>(image->data);
    EXPECT_FLOAT_EQ(f[0], 1.5f);
    // First channel of the second pixel; 100 and the -1 below must survive without clamping.
    EXPECT_FLOAT_EQ(f[3], 100.0f);
    EXPECT_FLOAT_EQ(f[5], -1.0f);

    Scratch_folder folder;
    // The temporary path string lives until the end of this statement, which covers the whole
    // read.
    auto grey = tvk_image_read(float_grey_alpha_tiff(folder).c_str());
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->pixel_type, tvkPIXEL_FLOAT);
    EXPECT_EQ(grey->channels, 4);
    const float* g = static_cast<const float*>(grey->data);
    // Our row 0 = the file's last row (y = 1): values 3, 4, 5.
    EXPECT_FLOAT_EQ(g[0], 3.0f);
    EXPECT_FLOAT_EQ(g[2], 3.0f);
    // Alpha comes through as stored and the colour is not divided by it: grey stays 3, not 6.
    EXPECT_FLOAT_EQ(g[3], 0.5f);
    // Index 4 * 3 + 1 is the green of the first pixel in our second row, as a row holds three
    // pixels of four floats.
    EXPECT_FLOAT_EQ(g[4 * 3 + 1], 0.0f); // top-left of the file
}
