// 8-bit values of linear floats for one gain and gamma, as tvk_float_to_byte gives them, without
// a power per value: the smallest linear value of each byte is found once (by bisection over
// the floats, with tvk_float_to_byte itself), and a value's byte is the last whose smallest
// value it reaches, found from a first guess by the value's exponent and leading mantissa bits.
// The same byte as tvk_float_to_byte wherever that function grows with its input; the C
// library's powf rounds within an ulp, so where it does not (next to a byte's edge) the two
// could differ by one there (none do for the usual gammas: checked over every float).
// No destructor: image writers hold one across libpng's and libjpeg's longjmps.
#pragma once
#include <bit>
#include <cstdint>

class tvkByte_encoder
{
  public:
    tvkByte_encoder(float gain, float gamma);

    uint8_t operator()(float value) const
    {
        const float v = value * gain_; // as tvk_float_to_byte scales it
        if (!(v > 0.0f))
            return 0; // also NaN
        if (!(v < 1.0f))
            return 255;
        unsigned byte = first_[std::bit_cast<uint32_t>(v) >> kShift];
        while (v >= starts_[byte + 1])
            ++byte;
        return uint8_t(byte);
    }

  private:
    // Buckets of the positive floats below 1 by their top bits: 2^-7 of a value wide, so at
    // most two bytes' edges fall in one for any gamma of 1 or more.
    static constexpr int kShift = 16;
    static constexpr uint32_t kBuckets = 0x3f800000u >> kShift;
    float gain_;
    // starts_[k]: the smallest positive float whose byte is at least k (k = 1 … 255);
    // starts_[0] = 0 and starts_[256] = 2, beyond every value below 1.
    float starts_[257];
    // first_[b]: the byte of the smallest float of bucket b.
    uint8_t first_[kBuckets];
};
