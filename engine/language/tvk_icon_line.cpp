/*
 * Turns icon bytes into one line of text and back, for three readers that differ in what they
 * tolerate. The data and image readers go through decode_strict and refuse a line with one bad
 * digit, while the preview reader pairs up digits itself and steps over foreign characters.
 * Failure is an empty result throughout, so callers test for emptiness.
 */
#include "language/tvk_icon_line.h"
#include "language/tvk_scene_lexer.h"

#include <cstring>

namespace
{

// Strict decode of [begin, end): every character must be a hex digit, even count.
bool decode_strict(const std::string& text, size_t begin, size_t end, std::vector<unsigned char>& out)
{
    out.clear();
    if (end < begin || (end - begin) % 2 != 0)
        return false;
    out.reserve((end - begin) / 2);
    for (size_t i = begin; i < end; i += 2) {
        int hi = tvk_hex_digit_value(text[i]);
        int lo = tvk_hex_digit_value(text[i + 1]);
        // On a bad digit `out` keeps the bytes decoded so far; both callers discard them.
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

bool starts_with(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

} // namespace

std::string tvk_icon_line_encode(const unsigned char* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    // At the limit the line has 7 + 2 * 255000 = 510007 characters, which stays below where line
    // readers stop.
    if (!data || size == 0 || size > tvk_icon_line_max_bytes)
        return {};
    std::string line = "icon bX";
    line.reserve(line.size() + size * 2);
    for (size_t i = 0; i < size; ++i) {
        line.push_back(digits[data[i] >> 4]);
        line.push_back(digits[data[i] & 15]);
    }
    return line;
}

std::vector<unsigned char> tvk_icon_line_decode_data(const std::string& line)
{
    std::vector<unsigned char> out;
    if (!starts_with(line, "icon bX"))
        return out;
    size_t end = line.size();
    // Trailing blanks or a carriage return would fail the strict decode. The bound 7 is the length
    // of "icon bX", so the prefix itself is not trimmed.
    while (end > 7 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r'))
        --end;
    if (!decode_strict(line, 7, end, out))
        out.clear();
    return out;
}

std::vector<unsigned char> tvk_icon_line_decode_image(const std::string& line)
{
    std::vector<unsigned char> out;
    if (!starts_with(line, "icon") || line.size() < 7)
        return out;
    size_t end = line.find("//", 1);
    if (end == std::string::npos)
        end = line.size();
    // A "//" before index 7 leaves no room for data, hence the first test.
    if (end < 7 || !decode_strict(line, 7, end, out) || out.empty() || out[0] != '0')
        return {};
    out.erase(out.begin());
    return out;
}

std::vector<unsigned char> tvk_icon_line_decode_preview(const std::string& line)
{
    std::vector<unsigned char> out;
    if (!starts_with(line, "icon bX") || line.size() < 10)
        return out;
    // The leading byte '0' is 0x30 and is written as "30", so it passes as two decimal digits and
    // is left out by starting at index 9.
    if (tvk_hex_digit_value(line[7]) < 0 || line[7] > '9' || line[8] < '0' || line[8] > '9')
        return out;
    // Holds a high digit until its partner arrives, even across skipped characters; one left over
    // at the end is dropped.
    int pending = -1;
    for (size_t i = 9; i < line.size(); ++i) {
        int d = tvk_hex_digit_value(line[i]);
        if (d < 0)
            continue;
        if (pending < 0) {
            pending = d;
        } else {
            out.push_back(static_cast<unsigned char>(pending * 16 + d));
            pending = -1;
        }
    }
    return out;
}
