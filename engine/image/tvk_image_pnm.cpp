// Netpbm: PGM/PPM in text (P2, P3) and binary (P5, P6) form with any maximum value up
// to 65535 (above 255 read to sRGB-encoded floats), and PFM float images (PF colour, Pf
// grey; rows stored bottom first).
#include "image/tvk_image.h"
#include "image/tvk_image_codec.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Moves past any mix of whitespace and # comments, so that the next byte, if there is one, begins
// a token. A comment is consumed together with its newline, and input that ends inside one just
// ends the loop.
void skip_space_and_comments(tvkByte_cursor& in)
{
    while (!in.at_end()) {
        const uint8_t c = *in.here();
        if (c == '#') {
            while (!in.at_end() && in.u8() != '\n') {
            }
        } else if (std::isspace(c)) {
            in.skip(1);
        } else {
            return;
        }
    }
}

// Unsigned decimal token, bounded so a long digit string cannot overflow.
int64_t read_number(tvkByte_cursor& in)
{
    skip_space_and_comments(in);
    int64_t value = 0;
    int digits = 0;
    while (!in.at_end() && std::isdigit(*in.here())) {
        value = value * 10 + (in.u8() - '0');
        // The throw comes at the tenth digit, so the largest value returned is 999999999 and the
        // running value never leaves the range of int64_t.
        if (++digits > 9)
            throw tvkImage_format_error("number too large");
    }
    // A minus sign, a letter or the end of the input gives no digits, so a negative size is
    // refused here instead of being read as zero.
    if (digits == 0)
        throw tvkImage_format_error("bad header number");
    return value;
}

// Leaves the whitespace that ends the token unread; decode_pfm relies on this when it skips
// exactly one byte to reach the samples.
std::string read_token(tvkByte_cursor& in)
{
    skip_space_and_comments(in);
    std::string token;
    while (!in.at_end() && !std::isspace(*in.here()) && token.size() < 64)
        token += char(in.u8());
    return token;
}

std::unique_ptr<tvkImage> decode_pfm(tvkByte_cursor& in, bool colour, size_t file_size)
{
    const int64_t width = read_number(in);
    const int64_t height = read_number(in);
    const std::string scale_text = read_token(in);
    char* end = nullptr;
    const double scale = std::strtod(scale_text.c_str(), &end);
    // *end is non-zero when characters follow the number, so "1.0x" is refused as well as an empty
    // or zero scale.
    if (scale_text.empty() || *end || scale == 0.0 || !std::isfinite(scale))
        throw tvkImage_format_error("bad PFM scale");
    in.skip(1); // the single whitespace before the data
    const int samples = colour ? 3 : 1;
    tvk_image_check_size(width, height, 12, file_size, 0);
    // Asks for the whole sample block before the image is allocated, so a short file fails early
    // and not halfway through the loop.
    in.need(size_t(width) * size_t(height) * size_t(samples) * 4);
    auto image = std::make_unique<tvkImage>(int(width), int(height), 3, tvkPIXEL_FLOAT);
    float* out = static_cast<float*>(image->data);
    // Only the sign of the scale is used: negative means the low byte comes first. The magnitude
    // is not applied to the samples.
    const bool little = scale < 0;
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i, out += 3) { // bottom row first, like ours
        float value[3];
        for (int k = 0; k < samples; ++k) {
            // The bits are assembled by shifts, so the result does not depend on the host's byte
            // order: little-endian bytes 00 00 80 3f give 0x3f800000, which is 1.0.
            const uint8_t* p = in.take(4);
            const uint32_t bits = little ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)
                                         : uint32_t(p[3] | p[2] << 8 | p[1] << 16 | uint32_t(p[0]) << 24);
            std::memcpy(&value[k], &bits, 4);
        }
        for (int k = 0; k < 3; ++k)
            out[k] = value[colour ? k : 0];
    }
    return image;
}

std::unique_ptr<tvkImage> decode_pnm(tvkByte_cursor& in, char kind, size_t file_size)
{
    const bool colour = kind == '3' || kind == '6';
    const bool text = kind == '2' || kind == '3';
    const int64_t width = read_number(in);
    const int64_t height = read_number(in);
    const int64_t max_value = read_number(in);
    if (max_value < 1 || max_value > 65535)
        throw tvkImage_format_error("bad maximum value");
    // One whitespace byte separates the maximum value from binary samples. Skipping more could eat
    // a sample whose value happens to be a space or newline code.
    if (!text)
        in.skip(1);
    const int samples = colour ? 3 : 1;
    const int sample_bytes = max_value > 255 ? 2 : 1;
    // Binary data must all be present; text needs at least two bytes a sample.
    tvk_image_check_size(width, height, max_value > 255 ? 12 : 3, file_size, 0);
    // Computed in 64 bits, after the size test. A 100 x 50 P6 file with 16-bit samples needs 100 *
    // 50 * 3 * 2 = 30000 bytes.
    const uint64_t needed =
        uint64_t(width) * uint64_t(height) * uint64_t(samples) * (text ? 2 : uint64_t(sample_bytes));
    if (needed > in.remaining() + (text ? 1 : 0))
        throw tvkImage_format_error("truncated");
    // Up to 8 bits a sample read to 8-bit images; deeper files keep their precision as floats.
    const bool wide = max_value > 255;
    auto image =
        std::make_unique<tvkImage>(int(width), int(height), 3, wide ? tvkPIXEL_FLOAT : tvkPIXEL_BYTE);
    image->srgb_encoded = true;
    for (int64_t line = 0; line < height; ++line) {
        // out and out_wide point at the same row; only the one that matches the image's pixel type
        // is advanced and written.
        uint8_t* out = image->row(int(height - 1 - line)); // file: top row first
        float* out_wide = reinterpret_cast<float*>(out);
        for (int64_t x = 0; x < width; ++x) {
            int64_t value[3];
            for (int k = 0; k < samples; ++k) {
                int64_t v;
                if (text)
                    v = read_number(in);
                else if (sample_bytes == 2) {
                    // Two-byte samples have the high byte first: 01 02 reads as 258.
                    const uint8_t* p = in.take(2);
                    v = p[0] << 8 | p[1];
                } else
                    v = in.u8();
                // A sample above the declared maximum is clamped, which keeps the scaled result
                // within 255, or 1.0 for floats.
                value[k] = std::min(v, max_value);
            }
            for (int k = 0; k < 3; ++k) {
                const int64_t v = value[colour ? k : 0];
                // Adding half the maximum rounds to nearest: with a maximum of 15, a sample of 7
                // gives (1785 + 7) / 15 = 119.
                if (wide)
                    *out_wide++ = float(v) / float(max_value);
                else
                    *out++ = uint8_t((v * 255 + max_value / 2) / max_value);
            }
        }
    }
    return image;
}

} // namespace

std::unique_ptr<tvkImage> tvk_decode_pnm(const uint8_t* data, size_t size)
{
    tvkByte_cursor in(data, size);
    // The leading P was already matched by the caller that chose this decoder; the second byte
    // selects the variant.
    in.skip(1);
    const char kind = char(in.u8());
    switch (kind) {
    case 'F':
        return decode_pfm(in, true, size);
    case 'f':
        return decode_pfm(in, false, size);
    case '2':
    case '3':
    case '5':
    case '6':
        return decode_pnm(in, kind, size);
    default:
        throw tvkImage_format_error("unsupported Netpbm type");
    }
}
