// Internal to the image layer: bounded reads over a file held in memory.
#pragma once
#include "image/tvk_image_format_error.h"

#include <cstddef>
#include <cstdint>

// Reads from a byte range; every read past the end throws "truncated".
class tvkByte_cursor
{
  public:
    tvkByte_cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t remaining() const { return size_ - pos_; }
    size_t position() const { return pos_; }
    bool at_end() const { return pos_ >= size_; }
    void seek(size_t pos)
    {
        if (pos > size_)
            throw tvkImage_format_error("offset past the end of the file");
        pos_ = pos;
    }
    void need(size_t n) const
    {
        if (n > remaining())
            throw tvkImage_format_error("truncated");
    }
    const uint8_t* take(size_t n)
    {
        need(n);
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    void skip(size_t n) { take(n); }
    uint8_t u8() { return *take(1); }
    uint16_t le16()
    {
        const uint8_t* p = take(2);
        return uint16_t(p[0] | p[1] << 8);
    }
    uint32_t le32()
    {
        const uint8_t* p = take(4);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    const uint8_t* here() const { return data_ + pos_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};
