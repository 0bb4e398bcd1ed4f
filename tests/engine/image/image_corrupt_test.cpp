// Bad input: truncated, damaged and forged files of every format give nullptr and a
// warning naming the file, never a crash or a huge allocation.
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "image/tvk_image_write.h"
#include "image_fixtures.h"
#include "capture_sink.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

namespace
{

struct Sample {
    std::string name;
    Bytes bytes;
};

Rgbe gradient(int x, int y)
{
    return Rgbe{uint8_t(x * 3), uint8_t(y * 5), uint8_t(x ^ y), uint8_t(120 + (x + y) % 9)};
}

// A valid file of every format the reader knows, 40 × 8 pixels where the size is ours.
std::vector<Sample> valid_samples()
{
    std::vector<Sample> samples = {
        {"a.hdr", make_hdr(40, 8, true, gradient)},
        {"b.hdr", make_hdr(40, 8, false, gradient)},
        {"a.hdz", zlib_compress(make_hdr(40, 8, true, gradient))},
        {"a.bmp", make_bmp(24, false)},
        {"b.bmp", make_bmp(8, true)},
        {"a.tga", make_tga(true, true, true)},
        {"a.ppm", make_ppm('6', 255)},
        {"b.ppm", make_ppm('3', 255)},
        {"a.gif", make_gif(true)},
    };
    Scratch_folder folder;
    std::vector<float> pixels(40 * 8 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = float(i % 97) / 97.0f;
    const tvkFloat_pixels view{pixels.data(), 40, 8, 4};
    for (const auto& [type, file] : std::vector<std::pair<const char*, const char*>>{
             {"png", "a.png"}, {"jpeg", "a.jpg"}, {"tiff8", "a.tif"}, {"tiff", "b.tif"}, {"exr", "a.exr"}}) {
        const std::string path = folder.file(file);
        EXPECT_TRUE(tvk_image_write(path.c_str(), type, "rgba", view));
        samples.push_back({file, read_bytes(path)});
    }
    return samples;
}

// Refused from memory and from a file (TIFF and OpenEXR files are read in place, the others
// through memory).
void expect_refused(const Bytes& bytes, const std::string& name)
{
    {
        CaptureSink sink;
        EXPECT_FALSE(tvk_image_read_memory(bytes.data(), bytes.size(), name.c_str())) << name;
        EXPECT_NE(sink.texts("warning").find("\"" + name + "\""), std::string::npos) << name;
    }
    if (name.empty() || name.find('/') != std::string::npos)
        return;
    Scratch_folder folder;
    const std::string path = folder.file(name);
    write_bytes(path, bytes);
    CaptureSink sink;
    EXPECT_FALSE(tvk_image_read(path.c_str())) << path;
    EXPECT_NE(sink.texts("warning").find("\"" + path + "\""), std::string::npos) << path;
}

void put_le16_at(Bytes& b, size_t at, unsigned v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void patch_be16(Bytes& b, size_t at, unsigned v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

size_t find(const Bytes& b, const std::string& text)
{
    auto it = std::search(b.begin(), b.end(), text.begin(), text.end(),
                          [](uint8_t a, char c) { return a == static_cast<uint8_t>(c); });
    return it == b.end() ? std::string::npos : size_t(it - b.begin());
}

} // namespace

TEST(ImageCorrupt, EveryValidSampleReads)
{
    for (const Sample& s : valid_samples())
        EXPECT_TRUE(tvk_image_read_memory(s.bytes.data(), s.bytes.size(), s.name.c_str())) << s.name;
}

TEST(ImageCorrupt, TruncatedFilesAreRefused)
{
    for (const Sample& s : valid_samples()) {
        SCOPED_TRACE(s.name);
        // Cut inside the header, in the middle of the pixels, and just before the end
        // (a text file cut inside its last number still reads as a shorter number).
        const bool text = s.name == "b.ppm";
        for (size_t keep : {size_t(0), size_t(5), s.bytes.size() / 2, s.bytes.size() - (text ? 4 : 2)}) {
            const Bytes cut(s.bytes.begin(), s.bytes.begin() + long(keep));
            expect_refused(cut, s.name);
        }
    }
}

// Damaged bytes may or may not still decode (some formats carry no checksum), but
// must never crash, hang or read out of bounds (the sanitizer build checks the last).
TEST(ImageCorrupt, DamagedBytesNeverCrash)
{
    std::mt19937 random(1234);
    for (const Sample& s : valid_samples()) {
        SCOPED_TRACE(s.name);
        CaptureSink quiet;
        for (int round = 0; round < 300; ++round) {
            Bytes damaged = s.bytes;
            const int flips = 1 + int(random() % 4);
            for (int i = 0; i < flips; ++i) {
                // Mostly the header, where sizes and offsets live.
                const size_t span = std::min<size_t>(damaged.size(), round % 2 ? 64 : damaged.size());
                damaged[random() % span] = uint8_t(random());
            }
            auto image = tvk_image_read_memory(damaged.data(), damaged.size(), s.name.c_str());
            if (image) {
                EXPECT_GT(image->width, 0);
                EXPECT_TRUE(image->channels == 3 || image->channels == 4);
            }
        }
    }
}

// Sizes below the absolute bound on images (so the readers' own checks are the ones
// tested) that the file's bytes cannot hold: refused before the pixels are allocated.
TEST(ImageCorrupt, HugeDeclaredSizesInTinyFilesAreRefused)
{
    std::vector<Sample> forged;
    forged.push_back({"huge.hdr", make_hdr(8, 1, true, gradient, "-Y 100000 +X 100000")});
    forged.push_back({"huge-flat.hdr", make_hdr(4, 1, false, gradient, "-Y 30000 +X 30000")});
    {
        Bytes b = make_bmp(24, false);
        const uint32_t w = 30000, h = 30000;
        std::memcpy(&b[18], &w, 4);
        std::memcpy(&b[22], &h, 4);
        forged.push_back({"huge.bmp", b});
    }
    {
        Bytes b = make_tga(false, true, false);
        put_le16_at(b, 12, 30000);
        put_le16_at(b, 14, 30000);
        forged.push_back({"huge.tga", b});
    }
    {
        const std::string head = "P6\n30000 30000\n255\n";
        forged.push_back({"huge.ppm", Bytes(head.begin(), head.end())});
        const std::string pfm = "PF\n15000 15000\n-1.0\n";
        forged.push_back({"huge.pfm", Bytes(pfm.begin(), pfm.end())});
    }
    {
        Bytes b = make_gif(false);
        put_le16_at(b, 6, 20000); // screen of 20000 × 20000
        put_le16_at(b, 8, 20000);
        forged.push_back({"huge.gif", b});
        Bytes frame = make_gif(false);
        put_le16_at(frame, 30, 20000); // a 2 × 2 screen with a 20000 × 20000 frame
        put_le16_at(frame, 32, 20000);
        forged.push_back({"huge-frame.gif", frame});
    }
    Scratch_folder folder;
    std::vector<float> pixels(4 * 4 * 4, 0.5f);
    const tvkFloat_pixels view{pixels.data(), 4, 4, 4};
    {
        const std::string path = folder.file("small.png");
        ASSERT_TRUE(tvk_image_write(path.c_str(), "png", "rgba", view));
        Bytes b = read_bytes(path);
        // IHDR data starts at byte 16; recompute its CRC so only the size is wrong.
        const uint32_t side = 20000;
        for (int i = 0; i < 2; ++i) {
            b[16 + 4 * i] = uint8_t(side >> 24), b[17 + 4 * i] = uint8_t(side >> 16);
            b[18 + 4 * i] = uint8_t(side >> 8), b[19 + 4 * i] = uint8_t(side);
        }
        const uint32_t crc = uint32_t(crc32(0, b.data() + 12, 17));
        b[29] = uint8_t(crc >> 24), b[30] = uint8_t(crc >> 16), b[31] = uint8_t(crc >> 8),
        b[32] = uint8_t(crc);
        forged.push_back({"huge.png", b});
    }
    {
        const std::string path = folder.file("small.jpg");
        ASSERT_TRUE(tvk_image_write(path.c_str(), "jpeg", "rgb", view));
        Bytes b = read_bytes(path);
        const size_t sof = find(b, "\xff\xc0");
        ASSERT_NE(sof, std::string::npos);
        patch_be16(b, sof + 5, 30000);
        patch_be16(b, sof + 7, 30000);
        forged.push_back({"huge.jpg", b});
    }
    {
        const std::string path = folder.file("small.tif");
        ASSERT_TRUE(tvk_image_write(path.c_str(), "tiff", "rgba", view));
        Bytes b = read_bytes(path);
        // Image width (tag 256) and length (257) entries of the first directory.
        uint32_t ifd;
        std::memcpy(&ifd, &b[4], 4);
        uint16_t entries;
        std::memcpy(&entries, &b[ifd], 2);
        for (uint16_t i = 0; i < entries; ++i) {
            const size_t at = ifd + 2 + 12u * i;
            uint16_t tag;
            std::memcpy(&tag, &b[at], 2);
            if (tag == 256 || tag == 257) {
                const uint16_t type = 4; // LONG
                const uint32_t value = 12000;
                std::memcpy(&b[at + 2], &type, 2);
                std::memcpy(&b[at + 8], &value, 4);
            }
        }
        forged.push_back({"huge.tif", b});
    }
    {
        const std::string path = folder.file("small.exr");
        ASSERT_TRUE(tvk_image_write(path.c_str(), "exr", "rgba", view));
        Bytes b = read_bytes(path);
        // dataWindow attribute: name, "box2i", size 16, then xMin yMin xMax yMax.
        const size_t at = find(b, std::string("dataWindow\0box2i", 16));
        ASSERT_NE(at, std::string::npos);
        // Beyond our bound, and far beyond what the library may size its tables for.
        for (const int32_t max : {12000, 0x7ffffff0}) {
            std::memcpy(&b[at + 16 + 1 + 4 + 8], &max, 4);
            std::memcpy(&b[at + 16 + 1 + 4 + 12], &max, 4);
            forged.push_back({"huge" + std::to_string(max) + ".exr", b});
        }
    }
    {
        // An attribute of an unknown type declaring 1.8 GB in a 40-byte file.
        Bytes b = {0x76, 0x2f, 0x31, 0x01, 2, 0, 0, 0};
        for (const char* text : {"note", "blob"})
            b.insert(b.end(), text, text + std::strlen(text) + 1);
        put_le32(b, 0x70000000);
        b.insert(b.end(), 16, 0);
        forged.push_back({"huge-attribute.exr", b});
    }
    for (const Sample& s : forged)
        expect_refused(s.bytes, s.name);
}

// Inputs that once made a reader ask for gigabytes or crash; each must be refused.
TEST(ImageCorrupt, KnownCrashersAreRefused)
{
    const std::filesystem::path folder = std::filesystem::path(VISTREL_TEST_DATA) / "images" / "crashers";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string path = entry.path().string();
        CaptureSink sink;
        EXPECT_FALSE(tvk_image_read(path.c_str())) << path;
        EXPECT_NE(sink.texts("warning").find(path), std::string::npos) << path;
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

TEST(ImageCorrupt, UnknownAndMissingFilesAreRefused)
{
    expect_refused(Bytes{'h', 'e', 'l', 'l', 'o'}, "notes.txt");
    expect_refused(Bytes{}, "empty.png");
    CaptureSink sink;
    EXPECT_FALSE(tvk_image_read("/nonexistent-folder-for-tvk-tests/missing.png"));
    EXPECT_NE(sink.texts("warning").find("/nonexistent-folder-for-tvk-tests/missing.png"), std::string::npos);
    Scratch_folder folder;
    EXPECT_FALSE(tvk_image_read(folder.path().c_str())); // a folder is not an image
}
