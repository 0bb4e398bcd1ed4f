#include "image/tvk_byte_encoder.h"

#include "image/tvk_image.h"

tvkByte_encoder::tvkByte_encoder(float gain, float gamma) : gain_(gain)
{
    // Bisection over the bit patterns of positive floats (ordered as the floats are) for the
    // first one whose byte reaches k; 1.0 gives 255 always.
    const auto byte_of = [gamma](uint32_t bits) {
        return tvk_float_to_byte(std::bit_cast<float>(bits), 1.0f, gamma);
    };
    const uint32_t one = std::bit_cast<uint32_t>(1.0f);
    starts_[0] = 0.0f;
    uint32_t lo = 0; // byte_of(lo) < k for the k sought (0 gives 0)
    for (unsigned k = 1; k < 256; ++k) {
        uint32_t hi = one; // byte_of(lo) < k <= byte_of(hi)
        while (hi - lo > 1) {
            const uint32_t mid = lo + (hi - lo) / 2;
            (byte_of(mid) >= k ? hi : lo) = mid;
        }
        starts_[k] = std::bit_cast<float>(hi);
    }
    starts_[256] = 2.0f;
    unsigned byte = 0;
    for (uint32_t b = 0; b < kBuckets; ++b) {
        const float smallest = std::bit_cast<float>(b << kShift);
        while (smallest >= starts_[byte + 1])
            ++byte;
        first_[b] = uint8_t(byte);
    }
}
