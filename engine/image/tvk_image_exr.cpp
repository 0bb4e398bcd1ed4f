// OpenEXR: any file with R, G, B (or Y) channels reads as float RGB(A), values as stored
// (colour premultiplied by alpha, as EXR defines it); writes float channels under the names
// the caller gives. Library exceptions never leave here.
#include "image/tvk_image.h"
#include "image/tvk_image_codec.h"
#include "image/tvk_image_write.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{

class Memory_stream : public Imf::IStream
{
  public:
    Memory_stream(const uint8_t* data, size_t size) : Imf::IStream("image"), data_(data), size_(size) {}
    bool read(char c[], int n) override
    {
        if (n < 0 || size_t(n) > size_ - position_)
            throw std::runtime_error("truncated");
        std::memcpy(c, data_ + position_, size_t(n));
        position_ += size_t(n);
        return position_ < size_;
    }
    uint64_t tellg() override { return position_; }
    void seekg(uint64_t pos) override
    {
        if (pos > size_)
            throw std::runtime_error("offset past the end of the file");
        position_ = size_t(pos);
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// Reads an open file where the library asks: no copy of the whole file first.
class Descriptor_stream : public Imf::IStream
{
  public:
    Descriptor_stream(int fd, size_t size) : Imf::IStream("image"), fd_(fd), size_(size) {}
    bool read(char c[], int n) override
    {
        if (n < 0 || size_t(n) > size_ - position_)
            throw std::runtime_error("truncated");
        size_t done = 0;
        while (done < size_t(n)) {
            const ssize_t got = pread(fd_, c + done, size_t(n) - done, off_t(position_ + done));
            if (got <= 0)
                throw std::runtime_error("truncated"); // error, or the file got shorter
            done += size_t(got);
        }
        position_ += done;
        return position_ < size_;
    }
    uint64_t tellg() override { return position_; }
    void seekg(uint64_t pos) override
    {
        if (pos > size_)
            throw std::runtime_error("offset past the end of the file");
        position_ = size_t(pos);
    }

  private:
    int fd_;
    size_t size_;
    size_t position_ = 0;
};

// Checks one attribute value against its type. The library trusts declared sizes and
// counts (it allocates them before reading, and reads typed values by their own length,
// not the declared one), so everything it will allocate or skip must agree here.
void check_attribute(const std::string& name, const std::string& type, const uint8_t* value, uint32_t size)
{
    static const std::map<std::string, uint32_t> fixed = {
        {"box2i", 16},      {"box2f", 16},   {"chromaticities", 32},
        {"compression", 1}, {"double", 8},   {"envmap", 1},
        {"float", 4},       {"int", 4},      {"keycode", 28},
        {"lineOrder", 1},   {"m33f", 36},    {"m33d", 72},
        {"m44f", 64},       {"m44d", 128},   {"rational", 8},
        {"tiledesc", 9},    {"timecode", 8}, {"v2i", 8},
        {"v2f", 8},         {"v2d", 16},     {"v3i", 12},
        {"v3f", 12},        {"v3d", 24},     {"deepImageState", 1}};
    const auto bad = [&] { return tvkImage_format_error("bad attribute \"" + name + "\""); };
    tvkByte_cursor in(value, size);
    if (auto it = fixed.find(type); it != fixed.end()) {
        if (size != it->second)
            throw bad();
    } else if (type == "chlist") {
        // Entries of name, 16 bytes of settings; an empty name ends the list exactly at the end.
        for (;;) {
            size_t length = 0;
            while (in.u8() != 0)
                ++length;
            if (length == 0)
                break;
            in.skip(16);
        }
        if (!in.at_end())
            throw bad();
    } else if (type == "preview") {
        const uint64_t width = in.le32(), height = in.le32();
        if (width * height * 4 != in.remaining())
            throw bad();
    } else if (type == "stringvector") {
        while (!in.at_end())
            in.skip(in.le32());
    } else if (type == "idmanifest") {
        throw tvkImage_format_error("ID manifests are not supported");
    }
}

// Walks the header attributes (name, type, size, value) before the library sees them,
// so a forged size or count is refused here. Multi-part files hold several headers,
// ended by an empty one.
void check_headers(const uint8_t* data, size_t size)
{
    tvkByte_cursor in(data, size);
    in.skip(4);
    const uint32_t version = in.le32();
    const bool multi_part = version & 0x1000;
    const size_t longest_name = (version & 0x400) ? 255 : 31;
    auto read_name = [&](std::string& name) {
        name.clear();
        for (uint8_t c; (c = in.u8()) != 0;) {
            if (name.size() >= longest_name)
                throw tvkImage_format_error("attribute name too long");
            name += char(c);
        }
    };
    for (int header = 0;; ++header) {
        std::string name, type;
        int attributes = 0;
        for (;; ++attributes) {
            read_name(name);
            if (name.empty())
                break;
            read_name(type);
            const uint32_t length = in.le32();
            if (length > in.remaining())
                throw tvkImage_format_error("attribute \"" + name + "\" past the end of the file");
            check_attribute(name, type, in.take(length), length);
        }
        if (!multi_part)
            return;
        if (attributes == 0)
            return; // the empty header that ends the list
        if (header > 1024)
            throw tvkImage_format_error("too many parts");
    }
}

// Checks the headers of a file read from fd: a first piece of it, then larger ones while the
// check runs past the piece (a header broken in the whole file fails on the whole file).
void check_file_headers(int fd, size_t size)
{
    size_t piece = std::min<size_t>(size, 1 << 16);
    for (;;) {
        std::vector<uint8_t> head(piece);
        size_t done = 0;
        while (done < piece) {
            const ssize_t got = pread(fd, head.data() + done, piece - done, off_t(done));
            if (got <= 0)
                throw tvkImage_format_error("truncated");
            done += size_t(got);
        }
        try {
            check_headers(head.data(), piece);
            return;
        } catch (const tvkImage_format_error&) {
            if (piece == size)
                throw;
        }
        piece = std::min(size, piece * 4);
    }
}

std::unique_ptr<tvkImage> decode(Imf::IStream& stream, size_t size)
{
    Imf::InputFile file(stream);
    const Imath::Box2i window = file.header().dataWindow();
    const int64_t width = int64_t(window.max.x) - window.min.x + 1;
    const int64_t height = int64_t(window.max.y) - window.min.y + 1;
    const Imf::ChannelList& channels = file.header().channels();
    const bool rgb = channels.findChannel("R") && channels.findChannel("G") && channels.findChannel("B");
    const bool grey = !rgb && channels.findChannel("Y");
    if (!rgb && !grey)
        throw tvkImage_format_error("no R, G, B or Y channels");
    const int count = channels.findChannel("A") ? 4 : 3;
    // Real EXR images compress far less; a flat colour under PIZ can go beyond a
    // thousand to one, so the bound is wide and still refuses forged sizes.
    tvk_image_check_size(width, height, int64_t(count) * 4, size, 16384);

    auto image = std::make_unique<tvkImage>(int(width), int(height), count, tvkPIXEL_FLOAT);
    float* base = static_cast<float*>(image->data);
    const ptrdiff_t x_stride = ptrdiff_t(sizeof(float)) * count;
    // EXR rows go top to bottom, ours bottom first: file row y lands in our row
    // (height - 1 - y), so the slices step back one row per file row.
    const ptrdiff_t y_stride = -x_stride * ptrdiff_t(width);
    // Slices address pixel (x, y) as base + x × xStride + y × yStride, with (x, y) in the
    // data window; the origin is computed in integers (window corners may be negative).
    const ptrdiff_t top_row = ptrdiff_t(height - 1) * x_stride * ptrdiff_t(width);
    const ptrdiff_t origin =
        top_row - (ptrdiff_t(window.min.x) * x_stride + ptrdiff_t(window.min.y) * y_stride);
    auto slice_at = [&](int channel) {
        char* at = reinterpret_cast<char*>(base + channel) + origin;
        return Imf::Slice(Imf::FLOAT, at, size_t(x_stride), size_t(y_stride), 1, 1, channel == 3 ? 1.0 : 0.0);
    };
    Imf::FrameBuffer frame;
    frame.insert(rgb ? "R" : "Y", slice_at(0));
    if (rgb) {
        frame.insert("G", slice_at(1));
        frame.insert("B", slice_at(2));
    }
    if (count == 4)
        frame.insert("A", slice_at(3));
    file.setFrameBuffer(frame);
    file.readPixels(window.min.y, window.max.y);
    const size_t pixels = size_t(width) * size_t(height);
    if (grey) {
        for (size_t i = 0; i < pixels; ++i)
            base[i * count + 1] = base[i * count + 2] = base[i * count];
    }
    // EXR colour is premultiplied by alpha.
    image->alpha_premultiplied = count == 4;
    image->srgb_encoded = false;
    return image;
}

} // namespace

namespace
{

// Library exceptions become format errors.
template <class Decode> std::unique_ptr<tvkImage> guarded(Decode decode)
{
    // Let the library itself refuse forged sizes before it sizes its own tables.
    static std::once_flag limits;
    std::call_once(limits, [] {
        Imf::Header::setMaxImageSize(1 << 18, 1 << 18);
        Imf::Header::setMaxTileSize(1 << 16, 1 << 16);
    });
    try {
        return decode();
    } catch (const tvkImage_format_error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw tvkImage_format_error(e.what());
    }
}

} // namespace

std::unique_ptr<tvkImage> tvk_decode_exr(const uint8_t* data, size_t size)
{
    return guarded([&] {
        check_headers(data, size);
        Memory_stream stream(data, size);
        return decode(stream, size);
    });
}

std::unique_ptr<tvkImage> tvk_decode_exr_file(int fd, size_t size)
{
    return guarded([&] {
        check_file_headers(fd, size);
        Descriptor_stream stream(fd, size);
        return decode(stream, size);
    });
}

void tvk_encode_exr(const char* path, const tvkFloat_pixels& pixels, const char* const* channel_names,
                    int count)
{
    try {
        // Top row first in the file: copy into EXR row order.
        const size_t row_values = size_t(pixels.width) * size_t(count);
        std::vector<float> buffer(row_values * size_t(pixels.height));
        for (int y = 0; y < pixels.height; ++y) {
            const float* in =
                pixels.data + size_t(pixels.height - 1 - y) * size_t(pixels.width) * size_t(pixels.channels);
            float* out = buffer.data() + size_t(y) * row_values;
            for (int x = 0; x < pixels.width; ++x, in += pixels.channels)
                for (int k = 0; k < count; ++k)
                    out[size_t(x) * size_t(count) + size_t(k)] = k < pixels.channels ? in[k] : 1.0f;
        }
        Imf::Header header(pixels.width, pixels.height);
        header.compression() = Imf::ZIP_COMPRESSION;
        Imf::FrameBuffer frame;
        for (int k = 0; k < count; ++k) {
            header.channels().insert(channel_names[k], Imf::Channel(Imf::FLOAT));
            frame.insert(channel_names[k],
                         Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(buffer.data() + k),
                                    sizeof(float) * size_t(count), sizeof(float) * row_values));
        }
        Imf::OutputFile file(path, header);
        file.setFrameBuffer(frame);
        file.writePixels(pixels.height);
    } catch (const std::exception& e) {
        throw tvkImage_format_error(e.what());
    }
}
